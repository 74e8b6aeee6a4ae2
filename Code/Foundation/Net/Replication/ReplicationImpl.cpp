/*
 * Turns the marked properties of a reflected object into a bit stream and back.
 * ReplicatedProperties picks a type's fields once and caches them; their order is the wire format,
 * so sender and receiver must agree on it. Writing goes either straight through that list or
 * through a plan made beforehand, and both end in WriteKind, so they give the same bits.
 * ReadReplicatedState works from a plan cached per type: it copies whole runs of bytes where the
 * type allows it and otherwise decodes field by field. With no tags in the stream, a field that
 * fails ends the read, since nothing after it could be located.
 */
#include "Foundation/Net/Replication/ReplicatedFields.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Net/Replication/ReplicationScene.h"
#include "Foundation/Net/RpcTable.h"

#include <bit>
#include <iterator>
#include <cstring>

namespace foundation::net
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::Quaternion;

namespace
{

// Must match the attribute name given to PropAttribute where a type is built; a typo on either
// side silently leaves the field out.
constexpr char kReplicatedMark[] = "net.replicated";

// Only the name counts; the attribute's value is not looked at. The text is compared rather than
// the pointer, because equal literals in different source files need not share an address.
core::Attribute const* FindReplicatedMark(core::PropertyInfo const& property)
{
    for (core::u32 i = 0; i < property.attributeCount; ++i)
    {
        char const* name = property.attributes[i].name;
        if (name != nullptr && std::strcmp(name, kReplicatedMark) == 0)
            return &property.attributes[i];
    }
    return nullptr;
}

using PropertyList = core::Array<core::PropertyInfo const*>;

core::HashMap<core::TypeInfo const*, PropertyList>& ReplicatedPropertyCache()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    // The key is the address of the type record, which therefore has to stay put.
    static core::HashMap<core::TypeInfo const*, PropertyList> cache{core::DefaultAllocator()};
    return cache;
}

// The supported field types, in the order of their records below.
enum class FieldKind : core::u8
{
    // The value of each enumerator is its index into the tables of KindOf and KindWidth. A new
    // kind goes in at the same position in both tables and needs a case in WriteKind, ReadKind and
    // ReadFieldValue.
    Bool,
    Float,
    Double,
    SignedChar,
    UnsignedChar,
    Short,
    UnsignedShort,
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    Float2,
    Float3,
    Float4,
    Quaternion,
    // Stays last: its value, 15, is the number of supported kinds and the size both tables are
    // checked against.
    None,
};

// The records looked up once, so that a field costs pointer compares only.
FieldKind KindOf(core::TypeInfo const* type)
{
    // Matching is by address, so a type counts as supported only through the very record TypeOf
    // returns. A float property matches entry 1, which is FieldKind::Float.
    static core::TypeInfo const* const records[] = {
        &core::TypeOf<bool>(),           &core::TypeOf<float>(),         &core::TypeOf<double>(),
        &core::TypeOf<signed char>(),    &core::TypeOf<unsigned char>(), &core::TypeOf<short>(),
        &core::TypeOf<unsigned short>(), &core::TypeOf<int>(),           &core::TypeOf<unsigned int>(),
        &core::TypeOf<long>(),           &core::TypeOf<unsigned long>(), &core::TypeOf<Float2>(),
        &core::TypeOf<Float3>(),         &core::TypeOf<Float4>(),        &core::TypeOf<Quaternion>(),
    };
    // Catches a missing entry but not two swapped ones; the order has to be kept by hand.
    static_assert(std::size(records) == static_cast<std::size_t>(FieldKind::None));
    if (type == nullptr)
        return FieldKind::None;
    for (std::size_t i = 0; i < std::size(records); ++i)
    {
        if (records[i] == type)
            return static_cast<FieldKind>(i);
    }
    return FieldKind::None;
}

// The size of a supported kind's C++ type.
core::u32 KindWidth(FieldKind kind)
{
    static constexpr core::u32 widths[] = {sizeof(bool),  sizeof(float),          sizeof(double),
                                           sizeof(signed char), sizeof(unsigned char), sizeof(short),
                                           sizeof(unsigned short), sizeof(int),     sizeof(unsigned int),
                                           sizeof(long),  sizeof(unsigned long),  sizeof(Float2),
                                           sizeof(Float3), sizeof(Float4),        sizeof(Quaternion)};
    static_assert(std::size(widths) == static_cast<std::size_t>(FieldKind::None));
    // None yields 0, a width no real kind has.
    return kind < FieldKind::None ? widths[static_cast<std::size_t>(kind)] : 0;
}

// Two floats make one 64-bit write, the first in the low half as two
// 32-bit writes would put it.
void WriteFloats(BitWriter& writer, float const* values, int count)
{
    // For a Float3 the loop sends x and y as one 64-bit write and the line after it sends z alone.
    // With x = 1.0 (0x3F800000) and y = 2.0 (0x40000000) the pair is 0x400000003F800000. The
    // readers fetch one float at a time, so x has to sit in the low half to come out first.
    int i = 0;
    for (; i + 2 <= count; i += 2)
        writer.WriteU64(static_cast<core::u64>(std::bit_cast<core::u32>(values[i])) |
                        (static_cast<core::u64>(std::bit_cast<core::u32>(values[i + 1])) << 32));
    if (i < count)
        writer.WriteFloat(values[i]);
}

} // namespace

bool IsFieldTypeSupported(core::TypeInfo const* type)
{
    return KindOf(type) != FieldKind::None;
}

bool IsReplicated(core::PropertyInfo const& property)
{
    // Both conditions are needed: a marked property of an unsupported type does not count as
    // replicated.
    return FindReplicatedMark(property) != nullptr && IsFieldTypeSupported(property.type);
}

core::Span<core::PropertyInfo const* const> ReplicatedProperties(core::TypeInfo const& type)
{
    auto& cache = ReplicatedPropertyCache();
    // A type without any replicated field is cached as well, as an empty list, so it is scanned
    // only once.
    if (PropertyList const* cached = cache.Find(&type))
        return {cached->Data(), cached->Size()};
    PropertyList list{core::DefaultAllocator()};
    for (core::u32 i = 0; i < type.propertyCount; ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        // The two tests of IsReplicated are made apart here, because an unmarked property is
        // skipped quietly while a marked one of an unsupported type deserves a warning. As the
        // result is cached, the warning is logged when the list is built and not for every object
        // sent.
        if (FindReplicatedMark(property) == nullptr)
            continue;
        if (IsFieldTypeSupported(property.type))
            list.PushBack(&property);
        else
            core::Logf(core::LogLevel::Warning, u8"Net",
                       u8"replicated field '{}' on '{}' has an unsupported type - excluded from replication",
                       reinterpret_cast<char8_t const*>(property.name), reinterpret_cast<char8_t const*>(type.name));
    }
    // The local list is moved from here, so the span has to be taken from the stored copy found
    // afterwards.
    cache.InsertOrAssign(&type, std::move(list));
    PropertyList const* stored = cache.Find(&type);
    return {stored->Data(), stored->Size()};
}

namespace
{

// The caller vouches that data points at a live object of the kind's C++ type, since the casts
// below are unchecked. None is the only kind that returns false, and it writes nothing.
bool WriteKind(BitWriter& writer, FieldKind kind, void const* data)
{
    switch (kind)
    {
    case FieldKind::Bool:
        writer.WriteBool(*static_cast<bool const*>(data));
        break;
    case FieldKind::Float:
        writer.WriteFloat(*static_cast<float const*>(data));
        break;
    case FieldKind::Double:
        writer.WriteU64(std::bit_cast<core::u64>(*static_cast<double const*>(data)));
        break;
    case FieldKind::SignedChar:
        // The signed kinds travel as their bit pattern: -1 goes out as 0xFF, and the cast back to
        // signed char on the reading side restores -1.
        writer.WriteU8(static_cast<core::u8>(*static_cast<signed char const*>(data)));
        break;
    case FieldKind::UnsignedChar:
        writer.WriteU8(*static_cast<unsigned char const*>(data));
        break;
    case FieldKind::Short:
        writer.WriteU16(static_cast<core::u16>(*static_cast<short const*>(data)));
        break;
    case FieldKind::UnsignedShort:
        writer.WriteU16(*static_cast<unsigned short const*>(data));
        break;
    case FieldKind::Int:
        writer.WriteI32(*static_cast<int const*>(data));
        break;
    case FieldKind::UnsignedInt:
        writer.WriteU32(*static_cast<unsigned int const*>(data));
        break;
    case FieldKind::Long:
        // A long is four bytes on some platforms and eight on others, so it is widened to take 64
        // bits on the wire in both cases.
        writer.WriteU64(static_cast<core::u64>(*static_cast<long const*>(data)));
        break;
    case FieldKind::UnsignedLong:
        writer.WriteU64(*static_cast<unsigned long const*>(data));
        break;
    case FieldKind::Float2:
        WriteFloats(writer, &static_cast<Float2 const*>(data)->x, 2);
        break;
    case FieldKind::Float3:
        WriteFloats(writer, &static_cast<Float3 const*>(data)->x, 3);
        break;
    case FieldKind::Float4:
        WriteFloats(writer, &static_cast<Float4 const*>(data)->x, 4);
        break;
    case FieldKind::Quaternion:
    {
        // Gathering the parts by name fixes the wire order as x, y, z, w, whatever order the type
        // declares them in.
        Quaternion const& q = *static_cast<Quaternion const*>(data);
        float const values[4] = {q.x, q.y, q.z, q.w};
        WriteFloats(writer, values, 4);
        break;
    }
    case FieldKind::None:
        return false;
    }
    return true;
}

} // namespace

bool WriteFieldValue(BitWriter& writer, core::Variant const& value)
{
    core::TypeInfo const* type = value.Type();
    void const* data = value.Data();
    // Checked before anything is written, so a getter that yields no value of its own adds no bits
    // to the stream.
    if (type == nullptr || data == nullptr || !value.IsOwnedValue())
        return false;
    return WriteKind(writer, KindOf(type), data);
}

bool ReadFieldValue(BitReader& reader, core::TypeInfo const* type, core::Variant& out)
{
    core::Variant value;
    switch (KindOf(type))
    {
    case FieldKind::Bool:
        value = core::Variant::From<bool>(reader.ReadBool());
        break;
    case FieldKind::Float:
        value = core::Variant::From<float>(reader.ReadFloat());
        break;
    case FieldKind::Double:
        value = core::Variant::From<double>(std::bit_cast<double>(reader.ReadU64()));
        break;
    case FieldKind::SignedChar:
        value = core::Variant::From<signed char>(static_cast<signed char>(reader.ReadU8()));
        break;
    case FieldKind::UnsignedChar:
        value = core::Variant::From<unsigned char>(reader.ReadU8());
        break;
    case FieldKind::Short:
        value = core::Variant::From<short>(static_cast<short>(reader.ReadU16()));
        break;
    case FieldKind::UnsignedShort:
        value = core::Variant::From<unsigned short>(reader.ReadU16());
        break;
    case FieldKind::Int:
        value = core::Variant::From<int>(reader.ReadI32());
        break;
    case FieldKind::UnsignedInt:
        value = core::Variant::From<unsigned int>(reader.ReadU32());
        break;
    case FieldKind::Long:
        value = core::Variant::From<long>(static_cast<long>(reader.ReadU64()));
        break;
    case FieldKind::UnsignedLong:
        value = core::Variant::From<unsigned long>(reader.ReadU64());
        break;
    case FieldKind::Float2:
    {
        Float2 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        value = core::Variant::From<Float2>(v);
        break;
    }
    case FieldKind::Float3:
    {
        // One statement per component, because the reads must happen in wire order; as arguments
        // of a single call their order of evaluation would not be fixed.
        Float3 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        v.z = reader.ReadFloat();
        value = core::Variant::From<Float3>(v);
        break;
    }
    case FieldKind::Float4:
    {
        Float4 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        v.z = reader.ReadFloat();
        v.w = reader.ReadFloat();
        value = core::Variant::From<Float4>(v);
        break;
    }
    case FieldKind::Quaternion:
    {
        Quaternion q;
        q.x = reader.ReadFloat();
        q.y = reader.ReadFloat();
        q.z = reader.ReadFloat();
        q.w = reader.ReadFloat();
        value = core::Variant::From<Quaternion>(q);
        break;
    }
    case FieldKind::None:
        return false;
    }
    out = std::move(value);
    return true;
}

core::usize WriteReplicatedState(BitWriter& writer, core::Instance const& object)
{
    if (object.Type() == nullptr)
        return 0;
    core::usize written = 0;
    for (core::PropertyInfo const* property : ReplicatedProperties(*object.Type()))
    {
        // A member field is read where it lies, without a copy into a value
        // (a nested one's getter gives no value, so it goes the long way).
        if (property->address != nullptr && !core::HasFlag(property->flags, core::PropertyFlags::Nested))
        {
            // A null address means the object has no such field at the moment; nothing is written
            // and the count stays as it is.
            void const* data = property->address(object);
            if (data != nullptr && WriteKind(writer, KindOf(property->type), data))
                ++written;
            continue;
        }
        if (WriteFieldValue(writer, property->get(object)))
            ++written;
    }
    return written;
}

// Settles kind, offset and route for each field ahead of time, so that handling an object later
// needs no type lookups. The plan keeps the order of ReplicatedProperties, and with it the wire
// order, and points at the type's property records, which have to outlive it.
void PlanReplicatedFields(core::TypeInfo const& type, core::Array<ReplicatedFieldPlan>& out)
{
    out.Clear();
    for (core::PropertyInfo const* property : ReplicatedProperties(type))
    {
        ReplicatedFieldPlan& field = out.EmplaceBack();
        field.property = property;
        // Never None, as ReplicatedProperties lets only supported types through. The kind is held
        // as a plain u8 because FieldKind is private to this source file.
        field.kind = static_cast<core::u8>(KindOf(property->type));
        // A member's setter records its offset, which its address function
        // also gives; a nested one's getter gives no value and goes the long way.
        field.member = property->address != nullptr && !core::HasFlag(property->flags, core::PropertyFlags::Nested) &&
                       property->set.memberOps != nullptr &&
                       property->set.memberWidth == KindWidth(static_cast<FieldKind>(field.kind));
        // Means something only when member is true; the other routes ignore it.
        field.offset = property->set.memberOffset;
    }
}

// Joins fields that follow each other both in the plan and in memory. Float3 at offset 0,
// Quaternion at 12 and Float3 at 28 become one run of 40 bytes from offset 0; with the quaternion
// at 16 instead, a second run starts there. On false the runs gathered so far stay in out and must
// not be used.
bool PlanReplicatedBytes(core::Span<ReplicatedFieldPlan const> plan, core::Array<ReplicatedByteRun>& out)
{
    static_assert(std::endian::native == std::endian::little, "a field's wire bytes are its memory bytes");
    static_assert(sizeof(Float2) == 8 && sizeof(Float3) == 12 && sizeof(Float4) == 16 && sizeof(Quaternion) == 16,
                  "the vector kinds lie as their floats");
    out.Clear();
    for (ReplicatedFieldPlan const& field : plan)
    {
        auto const kind = static_cast<FieldKind>(field.kind);
        // A bool is one bit on the wire.
        if (!field.member || kind == FieldKind::Bool || kind == FieldKind::None)
            return false;
        core::u32 const size = KindWidth(kind);
        // Only the last run can grow. Runs keep the order of the plan, not of the offsets, because
        // the stream is consumed in that order; a field lying earlier in memory starts a new run.
        if (out.Size() != 0 && out[out.Size() - 1].offset + out[out.Size() - 1].size == field.offset)
            out[out.Size() - 1].size += size;
        else
            out.PushBack(ReplicatedByteRun{field.offset, size});
    }
    // An empty plan also ends here, with true and no runs, which is why ReplicatedPlan tests for
    // that case itself.
    return true;
}

// The plan must have been made for the type of this very object, since its offsets are applied to
// the object's memory without a check. Takes the same routes as WriteReplicatedState, plus a
// direct one for plain members, but reports no count.
void WritePlannedFields(BitWriter& writer, core::Instance const& object, core::Span<ReplicatedFieldPlan const> plan)
{
    auto const* base = static_cast<unsigned char const*>(object.Pointer());
    for (ReplicatedFieldPlan const& field : plan)
    {
        core::PropertyInfo const& property = *field.property;
        // The quickest route, with neither a call through the property nor a Variant. An object
        // without a pointer falls through to the slower ones.
        if (field.member && base != nullptr)
        {
            (void)WriteKind(writer, static_cast<FieldKind>(field.kind), base + field.offset);
            continue;
        }
        // For fields that have an address but did not qualify as members, for instance because
        // their setter stores another width than the kind has.
        if (property.address != nullptr && !core::HasFlag(property.flags, core::PropertyFlags::Nested))
        {
            if (void const* data = property.address(object))
                (void)WriteKind(writer, static_cast<FieldKind>(field.kind), data);
            continue;
        }
        (void)WriteFieldValue(writer, property.get(object));
    }
}

namespace
{

// The value of a supported kind as its C++ type lies in memory; its width.
core::u32 ReadKind(BitReader& reader, FieldKind kind, unsigned char* out)
{
    // The type of the argument decides how many bytes are copied and returned, hence the casts in
    // the cases below: a ReadU16 result cast to short stores two bytes. memcpy makes no demand on
    // the alignment of out.
    auto put = [out](auto value)
    {
        std::memcpy(out, &value, sizeof value);
        return static_cast<core::u32>(sizeof value);
    };
    // Three floats land at byte offsets 0, 4 and 8, and the result is 12.
    auto floats = [&reader, out](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            float const value = reader.ReadFloat();
            std::memcpy(out + 4 * i, &value, 4);
        }
        return static_cast<core::u32>(4 * count);
    };
    switch (kind)
    {
    case FieldKind::Bool:
        return put(reader.ReadBool());
    case FieldKind::Float:
        return put(reader.ReadFloat());
    case FieldKind::Double:
        return put(std::bit_cast<double>(reader.ReadU64()));
    case FieldKind::SignedChar:
        return put(static_cast<signed char>(reader.ReadU8()));
    case FieldKind::UnsignedChar:
        return put(static_cast<unsigned char>(reader.ReadU8()));
    case FieldKind::Short:
        return put(static_cast<short>(reader.ReadU16()));
    case FieldKind::UnsignedShort:
        return put(static_cast<unsigned short>(reader.ReadU16()));
    case FieldKind::Int:
        return put(static_cast<int>(reader.ReadI32()));
    case FieldKind::UnsignedInt:
        return put(static_cast<unsigned int>(reader.ReadU32()));
    case FieldKind::Long:
        // Takes 64 bits from the stream, as WriteKind put them there, but stores and returns only
        // sizeof(long).
        return put(static_cast<long>(reader.ReadU64()));
    case FieldKind::UnsignedLong:
        return put(static_cast<unsigned long>(reader.ReadU64()));
    case FieldKind::Float2:
        return floats(2);
    case FieldKind::Float3:
        return floats(3);
    // Both kinds are filled as four floats in a row, so Quaternion has to declare x, y, z and w in
    // that order to match what WriteKind sends.
    case FieldKind::Float4:
    case FieldKind::Quaternion:
        return floats(4);
    case FieldKind::None:
        // Leads to a width of 0, which ReadReplicatedState takes as a failed field.
        break;
    }
    return 0;
}

// A type's plan for reading, and whether its state is its members' bytes
// as they lie, none of them read-only: then runs of them are one copy each.
struct ReadPlan
{
    core::Array<ReplicatedFieldPlan> fields{core::DefaultAllocator()};
    // Says whether runs and rawBytes may be used; when it is false they can hold the remains of an
    // abandoned attempt.
    bool raw = false;
    // The sum of the run sizes, compared with what the reader has left before anything is copied.
    core::u32 rawBytes = 0;
    core::Array<ReplicatedByteRun> runs{core::DefaultAllocator()};
};

core::HashMap<core::TypeInfo const*, ReadPlan>& ReplicatedPlanCache()
{
    static core::HashMap<core::TypeInfo const*, ReadPlan> cache{core::DefaultAllocator()};
    return cache;
}

ReadPlan const& ReplicatedPlan(core::TypeInfo const& type)
{
    // The type read last is asked for again record after record; kept per
    // thread, so that threads reading known types do not race on it.
    thread_local core::TypeInfo const* lastType = nullptr;
    thread_local ReadPlan const* last = nullptr;
    // Both thread-local values are set together at the end, so a matching type implies a valid
    // pointer.
    if (lastType == &type)
        return *last;
    auto& cache = ReplicatedPlanCache();
    ReadPlan* plan = cache.Find(&type);
    if (plan == nullptr)
    {
        ReadPlan made;
        PlanReplicatedFields(type, made.fields);
        // The size test keeps a type without replicated fields off the raw path, because
        // PlanReplicatedBytes accepts an empty plan.
        made.raw = made.fields.Size() != 0 &&
                   PlanReplicatedBytes({made.fields.Data(), made.fields.Size()}, made.runs);
        for (ReplicatedFieldPlan const& field : made.fields)
        {
            // A run is copied whole and could not spare one member inside it, so a single
            // read-only field sends the whole type through the field-by-field loop.
            if (core::HasFlag(field.property->flags, core::PropertyFlags::ReadOnly))
                made.raw = false;
        }
        for (ReplicatedByteRun const& run : made.runs)
            made.rawBytes += run.size;
        plan = &cache.InsertOrAssign(&type, std::move(made));
    }
    lastType = &type;
    last = plan;
    return *plan;
}

} // namespace

// A result below the number of planned fields means failure at that index, and the fields before
// it have already been stored. If a NetworkedTransform's stream ends inside the rotation, the
// result is 1: the position is new, rotation and scale keep their old values.
core::usize ReadReplicatedState(BitReader& reader, core::Instance const& object)
{
    if (object.Type() == nullptr)
        return 0;
    ReadPlan const& read = ReplicatedPlan(*object.Type());
    core::Span<ReplicatedFieldPlan const> const plan{read.fields.Data(), read.fields.Size()};
    auto* const base = static_cast<unsigned char*>(object.Pointer());
    // The bytes of the complete state must be present before the copy starts. A shorter stream
    // goes to the loop below instead, which stores what is there and finds the exact field where
    // it ends.
    if (read.raw && base != nullptr && reader.Ok() && reader.BytesLeft() >= read.rawBytes)
    {
        // Every field is there: its bytes land where its setter would store them.
        for (ReplicatedByteRun const& run : read.runs)
            reader.ReadBytes({reinterpret_cast<std::byte*>(base) + run.offset, run.size});
        return plan.Size();
    }
    for (core::usize i = 0; i < plan.Size(); ++i)
    {
        ReplicatedFieldPlan const& field = plan[i];
        core::PropertyInfo const& property = *field.property;
        bool const readOnly = core::HasFlag(property.flags, core::PropertyFlags::ReadOnly);
        if (field.member && base != nullptr)
        {
            // Its setter would store exactly these bytes where the member lies.
            alignas(16) unsigned char value[16];
            // Decoding into a local buffer first keeps a value cut short by the end of the stream
            // out of the object. The widest kinds, Float4 and Quaternion, fill its 16 bytes
            // exactly.
            core::u32 const width = ReadKind(reader, static_cast<FieldKind>(field.kind), value);
            if (width == 0 || !reader.Ok())
                return i;
            if (!readOnly)
                std::memcpy(base + field.offset, value, width);
            continue;
        }
        // Fields that are not plain members go through their setter, which may do more than store
        // bytes. Its result is dropped, so a value the setter turns down still counts as read.
        core::Variant value;
        if (!ReadFieldValue(reader, property.type, value) || !reader.Ok())
            return i;
        // A read-only field is still consumed so that the ones after it line up.
        if (!readOnly)
            (void)property.set(object, value);
    }
    return plan.Size();
}

core::u32 ComponentHash(core::BasicStringView<char8_t> componentId) noexcept
{
    // Shares the hash used for RPCs. Peers compare these values, so changing the function changes
    // the keys on both sides.
    return RpcTable::Hash(componentId);
}

} // namespace foundation::net
