#pragma once
// The test side of the fixture plugins: the board they report to, with two
// registration recorders behind its channels, and whether a library is
// mapped in the process.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Runtime/Fixtures/FixturePlugins.h"
#include "Foundation/Runtime/Plugins/PluginLoader.h"
#include "Support/BuiltFiles.h"

#include <algorithm>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace foundation::runtime::testing
{

inline char const* FixturePlugins()
{
    return ::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_PLUGINS);
}

// Without loading it.
inline bool IsMapped(char const* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

class TestRecorder final : public IRegistrationRecorder
{
public:
    TestRecorder(char const* name, std::vector<std::string>& journal) : m_name(name), m_journal(journal) {}

    void Arm(core::Array<u64>& marks) override { m_marks = &marks; }
    void Disarm() override { m_marks = nullptr; }
    void Reverse(u64 mark) override
    {
        m_journal.push_back(m_name + " reverses " + std::to_string(mark));
        recordedHeldAtReverse.push_back(
            core::GlobalTypeRegistry().FindByName(fixtures::kFixtureNamespace, "Recorded") != nullptr &&
            core::GlobalSerializableRegistry().Contains(
                core::ComputeTypeId(fixtures::kFixtureNamespace, "RecordedSerializable")));
        contributions.erase(std::find(contributions.begin(), contributions.end(), mark));
    }

    void Accept(u64 value)
    {
        contributions.push_back(value);
        if (m_marks != nullptr)
            m_marks->PushBack(value);
    }

    std::vector<u64> contributions;
    // Whether the recording plugin's type and serializable were still
    // registered at each Reverse.
    std::vector<bool> recordedHeldAtReverse;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    core::Array<u64>* m_marks = nullptr;
};

class TestBoard final : public fixtures::IFixtureBoard
{
public:
    void Contribute(core::u32 channel, u64 value) override { (channel == 0 ? first : second).Accept(value); }
    void Note(char const* event) override { journal.push_back(event); }

    std::vector<std::string> journal;
    TestRecorder first{"first", journal};
    TestRecorder second{"second", journal};
};

inline bool IsRegistered(char const* name, char const* ns = fixtures::kFixtureNamespace)
{
    return core::GlobalTypeRegistry().FindByName(ns, name) != nullptr;
}

} // namespace foundation::runtime::testing
