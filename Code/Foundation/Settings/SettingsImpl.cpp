#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/Settings.h"

namespace foundation::settings
{

using core::BasicString;
using core::ErrorCode;
using core::ISerializable;
using core::ISerializer;
using core::RefPtr;
using core::ScalarKind;
using core::SerializeMode;
using core::u32;
using core::u64;
using core::UniquePtr;

namespace
{

// The binary form has no keys and no way to tell one document from another:
// its documents begin with this number.
constexpr u32 kFormatVersion = 2;

constexpr char8_t kCategory[] = u8"Settings";

BasicString<char8_t> NameText(char const* name)
{
    return BasicString<char8_t>(reinterpret_cast<char8_t const*>(name != nullptr ? name : ""));
}

char const* CharText(BasicString<char8_t> const& text)
{
    return reinterpret_cast<char const*>(text.CStr());
}

// Contexts hand out the interface, but every form that factories make is a
// Serializer, which alone knows its status code and whether it has keys.
bool SelfDescribing(ISerializer& serializer)
{
    return static_cast<core::Serializer&>(serializer).IsSelfDescribing();
}

ErrorCode StatusOf(ISerializer& serializer)
{
    return static_cast<core::Serializer&>(serializer).GetStatus();
}

// The names a section is found by: the same keys in both directions, known
// section or not.
void SerializeSectionNames(ISerializer& serializer, BasicString<char8_t>& typeNamespace, BasicString<char8_t>& typeName)
{
    serializer.Key("typeNamespace");
    serializer.Text(typeNamespace);
    serializer.Key("typeName");
    serializer.Text(typeName);
}

// A known section's own fields, under its version.
void SerializeSectionPayload(ISerializer& serializer, core::TypeInfo const& type, ISerializable& section)
{
    core::BeginVersionedPayload(serializer, type);
    serializer.Key("payload");
    serializer.BeginObject();
    section.Serialize(serializer);
    serializer.EndObject();
    serializer.PopVersionScope();
}

void WriteSection(ISerializer& serializer, ISerializable& section)
{
    core::TypeInfo const& type = section.GetType();
    BasicString<char8_t> typeNamespace = NameText(type.typeNamespace);
    BasicString<char8_t> typeName = NameText(type.name);
    serializer.BeginObject();
    SerializeSectionNames(serializer, typeNamespace, typeName);
    serializer.BeginFramedRegion();
    SerializeSectionPayload(serializer, type, section);
    serializer.EndFramedRegion();
    serializer.EndObject();
}

} // namespace

Settings::Settings(core::IAllocator& allocator) : m_allocator(allocator), m_sections(allocator) {}

Settings::~Settings() = default;

void Settings::OnChanged(core::Function<void(core::BasicStringView<char8_t>)> callback)
{
    m_changed = static_cast<core::Function<void(core::BasicStringView<char8_t>)>&&>(callback);
}

ErrorCode Settings::Save(core::IStream& stream, core::SerializerFactory factory) const
{
    UniquePtr<core::SerializerContext> context = factory(stream, SerializeMode::Write);
    if (!context || context->serializer == nullptr)
        return ErrorCode::Internal;
    ISerializer& serializer = *context->serializer;

    if (!SelfDescribing(serializer))
    {
        u32 version = kFormatVersion;
        serializer.Key("formatVersion");
        serializer.Scalar(&version, ScalarKind::U32);
    }
    u32 count = static_cast<u32>(m_sections.Size() + m_unknownSections.Size());
    serializer.Key("sections");
    serializer.BeginArray(count);
    for (auto const& entry : m_sections)
        WriteSection(serializer, *entry.value);
    for (UnknownSection const& unknown : m_unknownSections)
    {
        BasicString<char8_t> typeNamespace = unknown.typeNamespace;
        BasicString<char8_t> typeName = unknown.typeName;
        core::Array<core::u8> payload = unknown.payload;
        serializer.BeginObject();
        SerializeSectionNames(serializer, typeNamespace, typeName);
        serializer.BeginFramedRegion();
        serializer.RawRemainder(payload);
        serializer.EndFramedRegion();
        serializer.EndObject();
    }
    serializer.EndArray();

    if (!serializer.IsPayloadOk())
        return StatusOf(serializer);
    context->Flush(stream);
    // A form that writes on Flush records there whether the stream took it all.
    return serializer.IsPayloadOk() ? ErrorCode::Ok : ErrorCode::Internal;
}

ErrorCode Settings::Load(core::IStream& stream, core::SerializerFactory factory, core::TypeRegistry& types,
                         core::SerializableRegistry& serializables)
{
    UniquePtr<core::SerializerContext> context = factory(stream, SerializeMode::Read);
    if (!context || context->serializer == nullptr)
        return ErrorCode::Internal;
    ISerializer& serializer = *context->serializer;

    if (!SelfDescribing(serializer))
    {
        u32 version = 0;
        serializer.Key("formatVersion");
        serializer.Scalar(&version, ScalarKind::U32);
        if (!serializer.IsPayloadOk() || version != kFormatVersion)
            return ErrorCode::NotSupported;
    }

    // Read aside and committed only when the whole document has been read.
    core::HashMap<u64, RefPtr<ISerializable>> loaded(m_allocator);
    core::Array<UnknownSection> unknown;

    u32 count = 0;
    serializer.Key("sections");
    serializer.BeginArray(count);
    for (u32 index = 0; index < count; ++index)
    {
        serializer.BeginObject();
        BasicString<char8_t> typeNamespace;
        BasicString<char8_t> typeName;
        SerializeSectionNames(serializer, typeNamespace, typeName);
        if (!serializer.IsPayloadOk())
            return StatusOf(serializer);

        core::TypeInfo const* type = types.FindByName(CharText(typeNamespace), CharText(typeName));
        RefPtr<ISerializable> section;
        if (type != nullptr)
            section = serializables.Create(type->id);

        serializer.BeginFramedRegion();
        if (section)
        {
            SerializeSectionPayload(serializer, *type, *section);
            loaded.InsertOrAssign(type->id, static_cast<RefPtr<ISerializable>&&>(section));
        }
        else
        {
            core::Array<core::u8> payload;
            if (serializer.RawRemainder(payload))
            {
                core::Logf(core::LogLevel::Warning, kCategory, u8"preserving unknown settings section '{}::{}'",
                           typeNamespace, typeName);
                UnknownSection& kept = unknown.EmplaceBack();
                kept.typeNamespace = static_cast<BasicString<char8_t>&&>(typeNamespace);
                kept.typeName = static_cast<BasicString<char8_t>&&>(typeName);
                kept.payload = static_cast<core::Array<core::u8>&&>(payload);
            }
            else
            {
                core::Logf(core::LogLevel::Warning, kCategory,
                           u8"dropping unknown settings section '{}::{}' (backend cannot preserve it)", typeNamespace,
                           typeName);
            }
        }
        serializer.EndFramedRegion();
        serializer.EndObject();
        if (!serializer.IsPayloadOk())
            return StatusOf(serializer);
    }
    serializer.EndArray();
    if (!serializer.IsPayloadOk())
        return StatusOf(serializer);

    for (auto& entry : loaded)
        m_sections.InsertOrAssign(entry.key, static_cast<RefPtr<ISerializable>&&>(entry.value));
    m_unknownSections = static_cast<core::Array<UnknownSection>&&>(unknown);
    return ErrorCode::Ok;
}

} // namespace foundation::settings
