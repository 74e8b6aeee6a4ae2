#pragma once
// The key-value store of a saved game: text keys with one typed value each,
// kept sorted by key so that lookups are binary searches and the stored
// document comes out in a stable order. It is the section of its type in a
// saved game's settings document.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::settings
{

class SaveValues final : public core::ISerializable
{
public:
    enum class Kind : core::u8
    {
        Bool = 0,
        Int = 1,
        Float = 2,
        Text = 3,
        Floats = 4,
    };

    // Only the member of the entry's kind means anything; the others stay
    // false, 0 or empty.
    struct Entry
    {
        core::BasicString<char8_t> key;
        Kind kind = Kind::Int;
        bool boolValue = false;
        core::i32 intValue = 0;
        core::f32 floatValue = 0.0f;
        core::BasicString<char8_t> textValue;
        core::Array<float> floatsValue;
    };

    // "SaveValues" in "rtti::foundation::settings", data version 1.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::usize Count() const { return m_entries.Size(); }
    Entry const& At(core::usize index) const { return m_entries[index]; }

    bool Has(core::BasicStringView<char8_t> key) const;
    Entry const* Find(core::BasicStringView<char8_t> key) const;
    // The first entry whose key is not less than `key`, by unsigned bytes.
    core::usize LowerBound(core::BasicStringView<char8_t> key) const;

    // Each reports whether the stored value changed.
    bool SetBool(core::BasicStringView<char8_t> key, bool value);
    bool SetInt(core::BasicStringView<char8_t> key, int value);
    bool SetFloat(core::BasicStringView<char8_t> key, float value);
    bool SetText(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> value);
    bool SetFloats(core::BasicStringView<char8_t> key, core::Span<float const> values);

    // The fallback when the key is absent or holds another kind; GetFloat
    // also takes an int entry.
    bool GetBool(core::BasicStringView<char8_t> key, bool fallback) const;
    int GetInt(core::BasicStringView<char8_t> key, int fallback) const;
    float GetFloat(core::BasicStringView<char8_t> key, float fallback) const;
    core::BasicString<char8_t> GetText(core::BasicStringView<char8_t> key,
                                       core::BasicStringView<char8_t> fallback) const;
    core::Array<float> GetFloats(core::BasicStringView<char8_t> key) const;

    bool Remove(core::BasicStringView<char8_t> key);
    bool Clear();

    // Reading replaces the whole content and sorts what it reads; a later
    // entry of the same key wins, and an entry of an unknown kind is skipped.
    void Serialize(core::ISerializer& serializer) override;

private:
    Entry& Slot(core::BasicStringView<char8_t> key);

    core::Array<Entry> m_entries;
    bool m_created = false;
};

// Registers the type with the global type and serializable registries once
// per process; later calls do nothing.
void RegisterSaveValuesType();

} // namespace foundation::settings
