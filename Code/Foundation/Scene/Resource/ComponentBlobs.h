#pragma once
// Components to and from the blobs of binary records, one after another:
// each blob as ComponentToBlob and ComponentFromBlob make and read it on a
// serializer of its own, but a serializer that ended its blob clean goes on
// to the next one instead of being made again.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Entity.h"

#include <optional>

namespace foundation::scene
{

class ComponentManagerBase;

namespace detail
{

class ComponentBlobs
{
public:
    // Reads a blob into the entity's component, adding one when missing.
    // False when the blob was short or damaged; what the manager made of it
    // stays.
    bool Read(ComponentManagerBase& manager, EntityHandle entity, core::Span<u8 const> blob);
    // The bytes the manager's WriteComponent gives.
    void Write(ComponentManagerBase& manager, EntityHandle entity, core::Array<u8>& out);

private:
    std::optional<core::BinarySerializer> m_reader;
    std::optional<core::BinarySerializer> m_writer;
};

// Inline: a load reads one blob per component.
inline bool ComponentBlobs::Read(ComponentManagerBase& manager, EntityHandle entity, core::Span<u8 const> blob)
{
    core::ByteViewStream stream(blob.Data(), blob.Size());
    if (!m_reader || !m_reader->Restart(stream))
        m_reader.emplace(stream, core::SerializeMode::Read);
    manager.ReadComponent(*m_reader, entity);
    return m_reader->IsOk();
}

} // namespace detail
} // namespace foundation::scene
