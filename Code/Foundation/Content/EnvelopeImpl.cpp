// Envelope files: the header keys "guid", "typeNamespace", "typeName", in the
// self-describing form "source", then "dataVersions" and "payload".
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/Format.h"

namespace foundation::content
{

using core::ErrorCode;
using core::ISerializable;
using core::ISerializer;
using core::RefPtr;
using core::SerializeMode;
using core::String;
using core::StringView;
using core::UniquePtr;

namespace
{

// ReadObject lays a buffer of this many bytes, 64 KiB, over the envelope file.
constexpr core::usize kEnvelopeReadBuffer = 65536;

// Contexts hand out the interface, but every form a serializer factory makes
// is a Serializer, which alone knows its status and whether it has keys.
core::Serializer& FormOf(ISerializer& serializer)
{
    return static_cast<core::Serializer&>(serializer);
}

// The same keys in both directions.
void SerializeHeaderKeys(ISerializer& serializer, core::Guid& guid, String& typeNamespace, String& typeName)
{
    // Both readers and the writer go through this one sequence, so the order of the three values
    // cannot drift apart between them. A form without keys has only that order to go by.
    serializer.Key("guid");
    serializer.GuidValue(guid);
    serializer.Key("typeNamespace");
    serializer.Text(typeNamespace);
    serializer.Key("typeName");
    serializer.Text(typeName);
}

// The object's own Serialize runs inside one nested object, so the keys it uses cannot meet those
// of the header. Both callers open the version scope before this and pop it afterwards.
void SerializePayload(ISerializer& serializer, ISerializable& object)
{
    serializer.Key("payload");
    serializer.BeginObject();
    object.Serialize(serializer);
    serializer.EndObject();
}

// The type registry is asked with char pointers while String holds char8_t text. The pointer is
// into `text`, so it is good only while that string lives unchanged.
char const* CharText(String const& text)
{
    return reinterpret_cast<char const*>(text.CStr());
}

EnvelopeReadResult Failure(String text)
{
    return EnvelopeReadResult(static_cast<String&&>(text));
}

} // namespace

// Stops before "dataVersions" and "payload", so a header can be read even when its type is not
// registered. The values go straight into `header`, which may be partly filled when the result is
// false.
bool ContentDatabase::ReadHeader(core::IStream& stream, Header& header) const
{
    UniquePtr<core::SerializerContext> const context = CreateSerializer(stream, SerializeMode::Read);
    if (!context || context->serializer == nullptr)
        return false;
    ISerializer& serializer = *context->serializer;
    core::Serializer& form = FormOf(serializer);
    SerializeHeaderKeys(serializer, header.guid, header.typeNamespace, header.typeName);
    if (!form.IsOk())
        return false;
    // Set before the key is looked for, so a Header used a second time does not keep the answer of
    // the first.
    header.hasSource = false;
    if (form.IsSelfDescribing() && serializer.HasKey("source"))
    {
        serializer.Key("source");
        serializer.Text(header.source);
        // A source that is present but does not read leaves this false, and the header as a whole
        // still counts as read.
        header.hasSource = form.IsOk();
    }
    return true;
}

// Works in stages, each with its own failure text: open, header, identity (only with `check`),
// type lookup, object creation, payload. ReadObject passes false and takes whatever type the
// envelope names; ReadObjectFrom passes true because its stream can come from anywhere.
EnvelopeReadResult Instance::ReadEnvelope(core::IStream& stream, bool check) const
{
    core::IAllocator& allocator = m_database.Allocator();
    UniquePtr<core::SerializerContext> const context = m_database.CreateSerializer(stream, SerializeMode::Read);
    if (!context || context->serializer == nullptr)
        return Failure(String(u8"the text did not open as an envelope", allocator));
    ISerializer& serializer = *context->serializer;
    core::Serializer& form = FormOf(serializer);

    core::Guid guid;
    String typeNamespace(allocator);
    String typeName(allocator);
    SerializeHeaderKeys(serializer, guid, typeNamespace, typeName);
    // The three values mean nothing until the form reports success, so this test comes before the
    // first use of them.
    if (!form.IsOk())
        return Failure(String(u8"no envelope header (guid, typeNamespace, typeName)", allocator));

    // Compared ahead of the type lookup, so an envelope of another asset is refused before any
    // object is made.
    if (check)
    {
        if (!(guid == m_id))
            return Failure(core::Format(u8"the envelope's guid {} is not this asset's ({})", guid, m_id));
        // Both parts have to match: for an asset recorded as 'a.Mesh', an envelope of type
        // 'b.Mesh' is refused although the type names agree.
        if (!(typeNamespace == m_typeNamespace) || !(typeName == m_typeName))
            return Failure(core::Format(u8"the envelope's type '{}.{}' is not this asset's ('{}.{}')", typeNamespace,
                                        typeName, m_typeNamespace, m_typeName));
    }

    // The cached source name comes from the object, not from here.
    if (form.IsSelfDescribing() && serializer.HasKey("source"))
    {
        // The text goes into a local and is dropped with it. A source that does not read still
        // counts, through the status tested further down.
        String source(allocator);
        serializer.Key("source");
        serializer.Text(source);
    }

    core::TypeInfo const* const type = m_database.Types().FindByName(CharText(typeNamespace), CharText(typeName));
    if (type == nullptr)
        return Failure(core::Format(u8"the type '{}' is not registered in this build", typeName));
    // A type can be registered and still have nothing that creates it for serialization, hence a
    // second failure text beside the one for an unknown type.
    RefPtr<ISerializable> object = m_database.Serializables().Create(type->id);
    if (!object)
        return Failure(core::Format(u8"the type '{}' is not serializable in this build", typeName));

    // When this step fails, the object's Serialize is not run at all, but the scope is popped on
    // either path. A return placed between here and PopVersionScope would skip the pop.
    core::BeginVersionedPayload(serializer, *type);
    if (form.IsOk())
        SerializePayload(serializer, *object);
    serializer.PopVersionScope();

    // The object is handed over only when everything up to here was read. Otherwise the reference
    // is dropped on return, and no half-filled object reaches the caller.
    if (form.IsOk())
        return EnvelopeReadResult(static_cast<RefPtr<ISerializable>&&>(object));
    String text(u8"the payload did not read: a missing or misspelled key, a value of the wrong kind, or dataVersions "
                u8"other than this build's",
                allocator);
    String description(allocator);
    form.DescribeFailure(description);
    // What the form knows follows the general sentence after " - "; with no description the
    // sentence stands alone.
    if (!description.IsEmpty())
    {
        text.Append(StringView(u8" - "));
        text.Append(description.View());
    }
    return Failure(static_cast<String&&>(text));
}

RefPtr<ISerializable> Instance::ReadObject() const
{
    // Declared ahead of the buffer that reads through it, so it is destroyed after that buffer.
    UniquePtr<core::IStream> const file = OpenEnvelope();
    if (!file)
        return RefPtr<ISerializable>();
    // The serializer's many small reads come from memory, not the file.
    core::BufferedStream buffered(*file, kEnvelopeReadBuffer);
    EnvelopeReadResult result = ReadEnvelope(buffered, false);
    if (!result)
        return RefPtr<ISerializable>();
    RefPtr<ISerializable> object = static_cast<EnvelopeReadResult&&>(result).Value();
    // Reached only after a successful read. CacheSourceName takes the source name mutex itself, so
    // no caller may hold that mutex while calling ReadObject.
    CacheSourceName(object->SourceName());
    return object;
}

EnvelopeReadResult Instance::ReadObjectFrom(core::IStream& stream) const
{
    return ReadEnvelope(stream, true);
}

UniquePtr<core::IStream> Instance::OpenEnvelope() const
{
    return m_database.Mount().Open(EnvelopePath().View(), core::sys::FileMode::Read);
}

// Builds the whole envelope in memory and hands it to the mount in a single Save, so every failure
// of the serializer comes before the file is touched.
ErrorCode Instance::WriteObject(ISerializable& object)
{
    vfs::IWritableFileSystem* const writable = m_database.Mount().AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;
    core::IAllocator& allocator = m_database.Allocator();
    core::MemoryStream memory(allocator);
    UniquePtr<core::SerializerContext> const context = m_database.CreateSerializer(memory, SerializeMode::Write);
    if (!context || context->serializer == nullptr)
        return ErrorCode::Internal;
    ISerializer& serializer = *context->serializer;
    core::Serializer& form = FormOf(serializer);

    // The header names the type this instance records, not the object's.
    core::Guid guid = m_id;
    // The header function takes its values by non-const reference, since it also reads them, so it
    // is given copies and not the members.
    String typeNamespace(m_typeNamespace.View(), allocator);
    String typeName(m_typeName.View(), allocator);
    SerializeHeaderKeys(serializer, guid, typeNamespace, typeName);
    String source(object.SourceName(), allocator);
    // ReadHeader and ReadEnvelope look for the source under the same condition. Written to a form
    // without keys, it would stand where they expect the payload's versions.
    if (form.IsSelfDescribing())
    {
        serializer.Key("source");
        serializer.Text(source);
    }
    // The versions come from the object's own type, while ReadEnvelope looks up the type the
    // header names. The two are the same when the object is of the type this instance records.
    core::BeginVersionedPayload(serializer, object.GetType());
    SerializePayload(serializer, object);
    serializer.PopVersionScope();
    // Comes before both the status test and the use of memory.Bytes(), so that neither sees an
    // envelope still waiting to be flushed.
    context->Flush(memory);

    // A payload that did not write whole must not replace a good envelope.
    if (!form.IsOk())
        return form.GetStatus();
    ErrorCode const saved = writable->Save(EnvelopePath().View(), memory.Bytes());
    // After a failed save the cached name stays as it was.
    if (saved == ErrorCode::Ok)
        CacheSourceName(source.View());
    return saved;
}

} // namespace foundation::content
