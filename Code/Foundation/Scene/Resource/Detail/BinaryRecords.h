#pragma once
// The records of a binary scene stream read where they lie, for the scene
// load and the prefab spawn: taken in place by the serializer when it reads
// straight from a byte view that holds them and no read has failed. Anything
// else goes the general way, so every value reads and fails as it always
// does. Included only by the module's sources.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Resource/SceneStream.h"

#include <cstddef>
#include <cstring>

namespace foundation::scene::detail
{

// Whether `size` stored bytes are those of `text`: types and names are
// short, so up to sixteen bytes compare as two overlapping words.
[[gnu::always_inline]] inline bool SameBytes(u8 const* stored, char8_t const* text, usize size) noexcept
{
    if (size > 16)
        return std::memcmp(stored, text, size) == 0;
    if (size >= 8)
    {
        u64 a = 0;
        u64 b = 0;
        u64 c = 0;
        u64 d = 0;
        std::memcpy(&a, stored, 8);
        std::memcpy(&b, text, 8);
        std::memcpy(&c, stored + size - 8, 8);
        std::memcpy(&d, text + size - 8, 8);
        return ((a ^ b) | (c ^ d)) == 0;
    }
    if (size >= 4)
    {
        u32 a = 0;
        u32 b = 0;
        u32 c = 0;
        u32 d = 0;
        std::memcpy(&a, stored, 4);
        std::memcpy(&b, text, 4);
        std::memcpy(&c, stored + size - 4, 4);
        std::memcpy(&d, text + size - 4, 4);
        return ((a ^ b) | (c ^ d)) == 0;
    }
    for (usize i = 0; i < size; ++i)
        if (stored[i] != static_cast<u8>(text[i]))
            return false;
    return true;
}

class BinaryRecords
{
public:
    using Text = core::BasicString<char8_t>;

    // Null only for a stream of another form; then no member is called.
    explicit BinaryRecords(core::BinarySerializer* binary) : m_binary(binary) {}

    // Keyless values, as a record without keys reads them.
    void Guid(core::Guid& value)
    {
        if (!m_binary->TakeInPlace(&value, sizeof(value)))
            m_binary->GuidValue(value);
    }

    void U8(u8& value)
    {
        if (!m_binary->TakeInPlace(&value, 1))
            m_binary->Scalar(&value, core::ScalarKind::U8);
    }

    void Raw(void* data, usize size)
    {
        if (!m_binary->TakeInPlace(data, size))
            m_binary->RawBytes(data, size);
    }

    // A byte array where it lies, or false with nothing read.
    bool ByteArray(core::Span<u8 const>& bytes) { return m_binary->ViewByteArray(bytes); }

    // Names and types repeat from record to record: a stored text that is
    // `text` again is passed over, as reading it would leave `text` as it
    // is. False, with nothing read, otherwise.
    bool SkipSameText(Text const& text)
    {
        u8 const* const head = m_binary->PeekInPlace(sizeof(u32));
        if (head == nullptr)
            return false;
        u32 length = 0;
        std::memcpy(&length, head, sizeof(length));
        if (length != text.Size())
            return false;
        u8 const* const whole = m_binary->PeekInPlace(sizeof(u32) + usize(length));
        if (whole == nullptr || !SameBytes(whole + sizeof(u32), text.Data(), length))
            return false;
        m_binary->SkipInPlace(sizeof(u32) + usize(length));
        return true;
    }

    // How many of the component records after the current one, whose byte
    // array comes next, have the type `type`: only those the view holds
    // whole are seen, so the answer is bounded by the bytes there are.
    u32 SameTypeAhead(Text const& type) const
    {
        // The records are walked where they lie, each bound checked against
        // the bytes the view holds, found once: a run is thousands of records
        // and a look at the view per value cost several times the walk.
        u8 const* const base = m_binary->PeekInPlace(0);
        if (base == nullptr)
            return 0;
        usize const held = m_binary->HeldInPlace();
        usize const typeSize = type.Size();
        char8_t const* const typeText = type.Data();
        if (held < sizeof(u32))
            return 0;
        u32 length = 0;
        std::memcpy(&length, base, sizeof(length));
        usize offset = sizeof(u32) + usize(length);
        u32 run = 0;
        for (;;)
        {
            usize const typeAt = offset + sizeof(core::Guid);
            if (typeAt + sizeof(u32) > held)
                return run;
            std::memcpy(&length, base + typeAt, sizeof(length));
            if (length != typeSize)
                return run;
            usize const dataAt = typeAt + sizeof(u32) + usize(length);
            if (dataAt + sizeof(u32) > held || !SameBytes(base + typeAt + sizeof(u32), typeText, length))
                return run;
            std::memcpy(&length, base + dataAt, sizeof(length));
            usize const next = dataAt + sizeof(u32) + usize(length);
            if (next > held)
                return run;
            offset = next;
            ++run;
        }
    }

    // One component record ("owner", "type", then the byte array "data")
    // whose stored type is `type` again, read whole: the owner, and the
    // blob where it lies. Only when the view holds the whole record and
    // nothing has failed; false, with nothing read, otherwise. The
    // serializer is left as reading the three values one by one leaves it.
    bool ComponentOfType(Text const& type, core::Guid& owner, core::Span<u8 const>& blob)
    {
        constexpr usize kGuid = sizeof(core::Guid);
        usize const typeSize = type.Size();
        usize const dataAt = kGuid + sizeof(u32) + typeSize;
        if (!m_binary->IsOk())
            return false;
        u8 const* const head = m_binary->PeekInPlace(dataAt + sizeof(u32));
        if (head == nullptr)
            return false;
        u32 length = 0;
        std::memcpy(&length, head + kGuid, sizeof(length));
        if (length != typeSize || !SameBytes(head + kGuid + sizeof(u32), type.Data(), typeSize))
            return false;
        u32 count = 0;
        std::memcpy(&count, head + dataAt, sizeof(count));
        usize const whole = dataAt + sizeof(u32) + usize(count);
        u8 const* const bytes = m_binary->PeekInPlace(whole);
        if (bytes == nullptr)
            return false;
        std::memcpy(&owner, bytes, kGuid);
        blob = core::Span<u8 const>(bytes + dataAt + sizeof(u32), count);
        m_binary->SkipInPlace(whole);
        // Where the array's end leaves the key.
        m_binary->Key(nullptr);
        return true;
    }

    // ComponentOfType for a record SameTypeAhead counted: its type, of
    // `typeSize` bytes, is known to be the run's, so only its place is
    // checked again.
    bool ComponentOfRun(usize typeSize, core::Guid& owner, core::Span<u8 const>& blob)
    {
        constexpr usize kGuid = sizeof(core::Guid);
        usize const dataAt = kGuid + sizeof(u32) + typeSize;
        u8 const* const head = m_binary->PeekInPlace(dataAt + sizeof(u32));
        if (head == nullptr)
            return false;
        u32 count = 0;
        std::memcpy(&count, head + dataAt, sizeof(count));
        usize const whole = dataAt + sizeof(u32) + usize(count);
        if (m_binary->PeekInPlace(whole) == nullptr)
            return false;
        std::memcpy(&owner, head, kGuid);
        blob = core::Span<u8 const>(head + dataAt + sizeof(u32), count);
        m_binary->SkipInPlace(whole);
        // Where the array's end leaves the key.
        m_binary->Key(nullptr);
        return true;
    }

    // A keyless text: true when `text` kept what it held.
    bool RepeatedText(Text& text)
    {
        if (SkipSameText(text))
            return true;
        m_binary->Text(text);
        return false;
    }

    // One entity record as SerializeEntityRecord reads it, in one piece:
    // only when the byte view holds all of it. False, with nothing read,
    // otherwise.
    bool EntityInPlace(EntityRecord& record)
    {
        core::BasicStringView<char8_t> name;
        if (!EntityInPlace(record, name))
            return false;
        record.name.Assign(name);
        return true;
    }

    // The same, but the name is left where it lies, as `name`, and the
    // record's name is not touched.
    bool EntityInPlace(EntityRecord& record, core::BasicStringView<char8_t>& name)
    {
        // "id", the length and bytes of "name", "active", "parent", then the
        // ten f32 of "position", "rotation" (x, y, z, w) and "scale" - the
        // transform's own layout.
        static_assert(sizeof(core::Guid) == 16 && offsetof(core::Guid, low) == 8);
        static_assert(sizeof(core::Transform) == 10 * sizeof(core::f32) && offsetof(core::Transform, rotation) == 12 &&
                      offsetof(core::Transform, scale) == 28);
        constexpr usize kGuid = sizeof(core::Guid);
        constexpr usize kText = kGuid + sizeof(u32);
        u8 const* const head = m_binary->PeekInPlace(kText);
        if (head == nullptr)
            return false;
        u32 length = 0;
        std::memcpy(&length, head + kGuid, sizeof(length));
        usize const whole = kText + usize(length) + 1 + kGuid + sizeof(core::Transform);
        u8 const* const bytes = m_binary->PeekInPlace(whole);
        if (bytes == nullptr)
            return false;
        std::memcpy(&record.id, bytes, kGuid);
        name = core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(bytes + kText), length);
        u8 const* const at = bytes + kText + length;
        record.active = at[0];
        std::memcpy(&record.parent, at + 1, kGuid);
        std::memcpy(&record.transform, at + 1 + kGuid, sizeof(core::Transform));
        m_binary->SkipInPlace(whole);
        return true;
    }

    // Whether the view holds the next `count` entity records whole and each
    // has "active" set. Reads nothing.
    bool EntitiesWholeAndActive(u32 count) const
    {
        constexpr usize kGuid = sizeof(core::Guid);
        constexpr usize kText = kGuid + sizeof(u32);
        usize offset = 0;
        for (u32 i = 0; i < count; ++i)
        {
            u32 length = 0;
            if (!LengthAt(offset + kGuid, length))
                return false;
            usize const whole = kText + usize(length) + 1 + kGuid + sizeof(core::Transform);
            u8 const* const bytes = m_binary->PeekInPlace(offset + whole);
            if (bytes == nullptr || bytes[offset + kText + length] == 0)
                return false;
            offset += whole;
        }
        return true;
    }

    // An entity record without keys: in one piece, or value by value.
    void Entity(EntityRecord& record)
    {
        if (EntityInPlace(record))
            return;
        Guid(record.id);
        RepeatedText(record.name);
        U8(record.active);
        Guid(record.parent);
        Raw(&record.transform, sizeof(core::Transform));
    }

private:
    // The u32 stored `at` bytes ahead, when the view holds it.
    bool LengthAt(usize at, u32& length) const
    {
        u8 const* const head = m_binary->PeekInPlace(at + sizeof(u32));
        if (head == nullptr)
            return false;
        std::memcpy(&length, head + at, sizeof(length));
        return true;
    }

    core::BinarySerializer* const m_binary;
};

} // namespace foundation::scene::detail
