#pragma once
// The keys a record writes, in order, with their kinds: what the record
// tests of the component features compare against their tables.
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/ComponentManager.h"

#include <string>
#include <vector>

namespace foundation::testing
{

// Each key in the order written, with its kind: "name:f32", "name:u8",
// "name:bool", "name:guid", "name:text", "name{" ... "}", "name[2" ... "]".
class KeyRecorder final : public core::Serializer
{
public:
    KeyRecorder() : core::Serializer(core::SerializeMode::Write) {}

    void Key(char const* name) override { m_key = name; }
    void BeginObject() override { Emit("{"); }
    void EndObject() override { entries.push_back("}"); }
    void BeginArray(core::u32& count) override { Emit("[" + std::to_string(count)); }
    void EndArray() override { entries.push_back("]"); }
    void Scalar(void* value, core::ScalarKind kind) override
    {
        (void)value;
        Emit(std::string(":") + KindName(kind));
    }
    void Text(core::String& text) override
    {
        (void)text;
        Emit(":text");
    }
    void Blob(void* data, core::usize size) override
    {
        (void)data;
        Emit(":blob" + std::to_string(size));
    }
    void GuidValue(core::Guid& value) override
    {
        (void)value;
        Emit(":guid");
    }

    // The entries after the payload's "dataVersions" record.
    std::vector<std::string> Fields() const
    {
        // "dataVersions[n", then n pairs of "type:u64", "version:u32", then "]".
        std::size_t skip = 0;
        if (!entries.empty() && entries[0].rfind("dataVersions[", 0) == 0)
        {
            std::size_t const count = std::stoul(entries[0].substr(13));
            skip = 1 + 2 * count + 1;
        }
        return std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(skip), entries.end());
    }

    std::vector<std::string> entries;

private:
    static char const* KindName(core::ScalarKind kind)
    {
        switch (kind)
        {
        case core::ScalarKind::Bool:
            return "bool";
        case core::ScalarKind::U8:
            return "u8";
        case core::ScalarKind::I32:
            return "i32";
        case core::ScalarKind::U32:
            return "u32";
        case core::ScalarKind::U64:
            return "u64";
        case core::ScalarKind::F32:
            return "f32";
        default:
            return "other";
        }
    }

    void Emit(std::string const& suffix)
    {
        entries.push_back(m_key + suffix);
        m_key.clear();
    }

    std::string m_key;
};

// What the manager writes for the entity, as recorded keys.
inline std::vector<std::string> RecordedKeys(scene::ComponentManagerBase& manager, scene::EntityHandle entity)
{
    KeyRecorder recorder;
    manager.WriteComponent(recorder, entity);
    return recorder.Fields();
}

} // namespace foundation::testing
