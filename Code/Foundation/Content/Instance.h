#pragma once
// One asset of a content database: its Guid, name and record type, its
// envelope file and the data stream files beside it. Instances are made,
// owned and freed by their database only.
//
// ReadObject, ReadData, ReadObjectFrom, ReadEnvelope, OpenEnvelope and
// SourceName may run on task-pool workers while the owning thread looks
// assets up; the cached source name they share is guarded. Everything that
// writes runs on the owning thread only.
#include "Foundation/Content/DataStreams.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::core
{
class IStream;
}

namespace foundation::content
{

class ContentDatabase;
class Group;

// The object an envelope held, or a sentence that says why it did not read.
using EnvelopeReadResult = core::Result<core::RefPtr<core::ISerializable>, core::String>;

class Instance
{
public:
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;

    ContentDatabase& Database() const noexcept { return m_database; }
    core::Guid const& Id() const noexcept { return m_id; }
    core::StringView Name() const noexcept { return m_name.View(); }
    core::StringView TypeNamespace() const noexcept { return m_typeNamespace.View(); }
    core::StringView TypeName() const noexcept { return m_typeName.View(); }
    Group* OwningGroup() const noexcept { return m_group; }

    // The group's path, "/" and the name (the name alone at the top).
    core::String Path() const;
    // Path() and the database's extension.
    core::String EnvelopePath() const;

    // The object of the envelope file, built from the envelope's own type;
    // empty on any failure, which is not reported. Caches the object's
    // source name.
    core::RefPtr<core::ISerializable> ReadObject() const;
    // The envelope in `stream`, refused unless its Guid and type are this
    // instance's.
    EnvelopeReadResult ReadObjectFrom(core::IStream& stream) const;
    EnvelopeReadResult ReadEnvelope(core::IStream& stream, bool check) const;
    // Empty when the file does not open.
    core::UniquePtr<core::IStream> OpenEnvelope() const;

    // Reads the object once when the name is not known yet; a failed read is
    // not repeated. The view stays valid until the cached name changes.
    core::StringView SourceName() const;
    void SetSourceName(core::StringView name);
    void ForgetSourceName();

    // The header this instance records, then the object. A serializer that
    // fails leaves the file as it was and its status is returned.
    core::ErrorCode WriteObject(core::ISerializable& object);

    // The stream name is not checked here.
    core::String DataPath(core::StringView stream, StreamEncoding encoding) const;
    // ".data" first, then ".bin"; empty for an invalid name or when neither
    // file opens. Invalid names never reach the file system.
    core::UniquePtr<core::IStream> ReadData(core::StringView stream) const;
    // Leaves only the written encoding's file in place.
    core::ErrorCode WriteData(core::StringView stream, core::Span<std::byte const> bytes, StreamEncoding encoding);
    // Ok also when neither file exists.
    core::ErrorCode DeleteData(core::StringView stream);

private:
    friend class ContentDatabase;

    Instance(ContentDatabase& database, Group& group, core::Guid const& id, core::StringView name,
             core::StringView typeNamespace, core::StringView typeName);

    // Leaves the text alone when it is already cached as it is, so a view
    // that another thread holds stays valid.
    void CacheSourceName(core::StringView name) const;

    ContentDatabase& m_database;
    Group* m_group;
    core::Guid m_id;
    core::String m_name;
    core::String m_typeNamespace;
    core::String m_typeName;
    mutable core::String m_sourceName;
    mutable bool m_sourceNameKnown = false;
};

} // namespace foundation::content
