#include "Foundation/Net/Replication/ReplicatedFields.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Net/RpcTable.h"

#include <bit>
#include <cstring>

namespace foundation::net
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::Quaternion;

namespace
{

constexpr char kReplicatedMark[] = "net.replicated";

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
    static core::HashMap<core::TypeInfo const*, PropertyList> cache{core::DefaultAllocator()};
    return cache;
}

template <class T>
bool IsType(core::TypeInfo const* type)
{
    return type == &core::TypeOf<T>();
}

void WriteFloats(BitWriter& writer, float const* values, int count)
{
    for (int i = 0; i < count; ++i)
        writer.WriteFloat(values[i]);
}

} // namespace

bool IsFieldTypeSupported(core::TypeInfo const* type)
{
    return type != nullptr &&
           (IsType<bool>(type) || IsType<float>(type) || IsType<double>(type) || IsType<signed char>(type) ||
            IsType<unsigned char>(type) || IsType<short>(type) || IsType<unsigned short>(type) ||
            IsType<int>(type) || IsType<unsigned int>(type) || IsType<long>(type) || IsType<unsigned long>(type) ||
            IsType<Float2>(type) || IsType<Float3>(type) || IsType<Float4>(type) || IsType<Quaternion>(type));
}

bool IsReplicated(core::PropertyInfo const& property)
{
    return FindReplicatedMark(property) != nullptr && IsFieldTypeSupported(property.type);
}

core::Span<core::PropertyInfo const* const> ReplicatedProperties(core::TypeInfo const& type)
{
    auto& cache = ReplicatedPropertyCache();
    if (PropertyList const* cached = cache.Find(&type))
        return {cached->Data(), cached->Size()};
    PropertyList list{core::DefaultAllocator()};
    for (core::u32 i = 0; i < type.propertyCount; ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        if (FindReplicatedMark(property) == nullptr)
            continue;
        if (IsFieldTypeSupported(property.type))
            list.PushBack(&property);
        else
            core::Logf(core::LogLevel::Warning, u8"Net",
                       u8"replicated field '{}' on '{}' has an unsupported type - excluded from replication",
                       reinterpret_cast<char8_t const*>(property.name), reinterpret_cast<char8_t const*>(type.name));
    }
    cache.InsertOrAssign(&type, std::move(list));
    PropertyList const* stored = cache.Find(&type);
    return {stored->Data(), stored->Size()};
}

bool WriteFieldValue(BitWriter& writer, core::Variant const& value)
{
    // One look at the held type instead of a test per table row: the rows'
    // types are distinct records, so the first match is the only one.
    core::TypeInfo const* type = value.Type();
    void const* data = value.Data();
    if (type == nullptr || data == nullptr || !value.IsOwnedValue())
        return false;
    if (IsType<bool>(type))
        writer.WriteBool(*static_cast<bool const*>(data));
    else if (IsType<float>(type))
        writer.WriteFloat(*static_cast<float const*>(data));
    else if (IsType<double>(type))
        writer.WriteU64(std::bit_cast<core::u64>(*static_cast<double const*>(data)));
    else if (IsType<signed char>(type))
        writer.WriteU8(static_cast<core::u8>(*static_cast<signed char const*>(data)));
    else if (IsType<unsigned char>(type))
        writer.WriteU8(*static_cast<unsigned char const*>(data));
    else if (IsType<short>(type))
        writer.WriteU16(static_cast<core::u16>(*static_cast<short const*>(data)));
    else if (IsType<unsigned short>(type))
        writer.WriteU16(*static_cast<unsigned short const*>(data));
    else if (IsType<int>(type))
        writer.WriteI32(*static_cast<int const*>(data));
    else if (IsType<unsigned int>(type))
        writer.WriteU32(*static_cast<unsigned int const*>(data));
    else if (IsType<long>(type))
        writer.WriteU64(static_cast<core::u64>(*static_cast<long const*>(data)));
    else if (IsType<unsigned long>(type))
        writer.WriteU64(*static_cast<unsigned long const*>(data));
    else if (IsType<Float2>(type))
        WriteFloats(writer, &static_cast<Float2 const*>(data)->x, 2);
    else if (IsType<Float3>(type))
        WriteFloats(writer, &static_cast<Float3 const*>(data)->x, 3);
    else if (IsType<Float4>(type))
        WriteFloats(writer, &static_cast<Float4 const*>(data)->x, 4);
    else if (IsType<Quaternion>(type))
    {
        Quaternion const& q = *static_cast<Quaternion const*>(data);
        writer.WriteFloat(q.x);
        writer.WriteFloat(q.y);
        writer.WriteFloat(q.z);
        writer.WriteFloat(q.w);
    }
    else
        return false;
    return true;
}

bool ReadFieldValue(BitReader& reader, core::TypeInfo const* type, core::Variant& out)
{
    core::Variant value;
    if (type == nullptr)
        return false;
    if (IsType<bool>(type))
        value = core::Variant::From<bool>(reader.ReadBool());
    else if (IsType<float>(type))
        value = core::Variant::From<float>(reader.ReadFloat());
    else if (IsType<double>(type))
        value = core::Variant::From<double>(std::bit_cast<double>(reader.ReadU64()));
    else if (IsType<signed char>(type))
        value = core::Variant::From<signed char>(static_cast<signed char>(reader.ReadU8()));
    else if (IsType<unsigned char>(type))
        value = core::Variant::From<unsigned char>(reader.ReadU8());
    else if (IsType<short>(type))
        value = core::Variant::From<short>(static_cast<short>(reader.ReadU16()));
    else if (IsType<unsigned short>(type))
        value = core::Variant::From<unsigned short>(reader.ReadU16());
    else if (IsType<int>(type))
        value = core::Variant::From<int>(reader.ReadI32());
    else if (IsType<unsigned int>(type))
        value = core::Variant::From<unsigned int>(reader.ReadU32());
    else if (IsType<long>(type))
        value = core::Variant::From<long>(static_cast<long>(reader.ReadU64()));
    else if (IsType<unsigned long>(type))
        value = core::Variant::From<unsigned long>(reader.ReadU64());
    else if (IsType<Float2>(type))
    {
        Float2 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        value = core::Variant::From<Float2>(v);
    }
    else if (IsType<Float3>(type))
    {
        Float3 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        v.z = reader.ReadFloat();
        value = core::Variant::From<Float3>(v);
    }
    else if (IsType<Float4>(type))
    {
        Float4 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        v.z = reader.ReadFloat();
        v.w = reader.ReadFloat();
        value = core::Variant::From<Float4>(v);
    }
    else if (IsType<Quaternion>(type))
    {
        Quaternion q;
        q.x = reader.ReadFloat();
        q.y = reader.ReadFloat();
        q.z = reader.ReadFloat();
        q.w = reader.ReadFloat();
        value = core::Variant::From<Quaternion>(q);
    }
    else
        return false;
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
        if (WriteFieldValue(writer, property->get(object)))
            ++written;
    }
    return written;
}

core::usize ReadReplicatedState(BitReader& reader, core::Instance const& object)
{
    if (object.Type() == nullptr)
        return 0;
    core::Span<core::PropertyInfo const* const> properties = ReplicatedProperties(*object.Type());
    for (core::usize i = 0; i < properties.Size(); ++i)
    {
        core::PropertyInfo const& property = *properties[i];
        core::Variant value;
        if (!ReadFieldValue(reader, property.type, value) || !reader.Ok())
            return i;
        // A read-only field is still consumed so that the ones after it line up.
        if (!core::HasFlag(property.flags, core::PropertyFlags::ReadOnly))
            (void)property.set(object, value);
    }
    return properties.Size();
}

core::u32 ComponentHash(core::BasicStringView<char8_t> componentId) noexcept
{
    return RpcTable::Hash(componentId);
}

} // namespace foundation::net
