#pragma once
// How prefab content travels from the content database to the spawner: the
// authored asset record, the built product with its payload, read-only
// streams over payloads, the per-operation set that opens nested payloads
// (refusing a prefab inside itself and nesting past kMaxDepth), and the
// factory that builds the product and turns XML payloads into binary ones.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Scene/Resource/SceneStream.h"

#include <cstddef>

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

class SceneComposer;
class PrefabPayloads;

// "PrefabDocument" of "rtti::scene", displayed as "Prefab": the envelope of a
// prefab asset holds its name; the stream is its "scene" data stream.
class PrefabDocument final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> name;
};

// The built prefab: Guid, name and the whole payload, immutable once made.
class PrefabResource final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The encoding is the payload's first non-blank byte: XML for '<'.
    PrefabResource(core::IAllocator& allocator, core::Guid const& id, core::BasicStringView<char8_t> name,
                   core::Array<std::byte> payload);

    core::IAllocator& Allocator() const noexcept { return m_allocator; }
    core::Guid const& Id() const noexcept { return m_id; }
    core::BasicStringView<char8_t> Name() const noexcept { return m_name.View(); }
    SceneStreamEncoding Encoding() const noexcept { return m_encoding; }
    usize PayloadSize() const noexcept { return m_payload.Size(); }
    core::Span<std::byte const> Payload() const noexcept { return {m_payload.Data(), m_payload.Size()}; }
    // A stream of its own, belonging to no payload set.
    core::UniquePtr<core::IStream> OpenPayload() const;

private:
    core::IAllocator& m_allocator;
    core::Guid m_id;
    core::BasicString<char8_t> m_name;
    core::Array<std::byte> m_payload;
    SceneStreamEncoding m_encoding;
};

// A read-only view of a payload; it tells its payload set when it closes.
class PrefabPayloadStream final : public core::IStream
{
public:
    PrefabPayloadStream(void const* data, usize size, PrefabPayloads* owner, core::Guid const& id) noexcept
        : m_view(data, size), m_owner(owner), m_id(id)
    {
    }
    ~PrefabPayloadStream() override;
    PrefabPayloadStream(PrefabPayloadStream const&) = delete;
    PrefabPayloadStream& operator=(PrefabPayloadStream const&) = delete;

    usize Read(void* buffer, usize count) override { return m_view.Read(buffer, count); }
    usize Write(void const*, usize) override { return 0; }
    // A target below 0 or past the end gives -1 and leaves the position.
    core::i64 Seek(core::i64 offset, core::sys::SeekOrigin origin) override { return m_view.Seek(offset, origin); }
    core::i64 Tell() const override { return m_view.Tell(); }
    core::i64 Size() const override { return m_view.Size(); }
    bool IsValid() const override { return true; }

private:
    detail::ByteViewStream m_view;
    PrefabPayloads* m_owner;
    core::Guid m_id;
};

// The payloads open during one spawn or resolve operation, outermost first.
// Its resolver and streams point back at it, so it stays where it was made.
class PrefabPayloads
{
public:
    using Resolver = core::Function<core::UniquePtr<core::IStream>(core::Guid const&)>;

    static constexpr u64 kMaxDepth = 16;

    explicit PrefabPayloads(resource::ResourceManager* manager);
    PrefabPayloads(PrefabPayloads const&) = delete;
    PrefabPayloads& operator=(PrefabPayloads const&) = delete;

    // Bound synchronously; the manager keeps the resource alive.
    PrefabResource* Load(core::Guid const& id);
    // Refuses, with a warning, a prefab already open and a seventeenth level.
    core::UniquePtr<core::IStream> Open(PrefabResource* resource);
    core::UniquePtr<core::IStream> Open(core::Guid const& id);
    bool MayOpen(core::Guid const& id) const;
    // Without either check.
    core::UniquePtr<core::IStream> OpenLoaded(PrefabResource& resource);
    // Removes the last occurrence of the id.
    void Closed(core::Guid const& id);
    Resolver const& GetResolver() const noexcept { return m_resolver; }
    usize Depth() const noexcept { return m_open.Size(); }
    resource::ResourceManager* Manager() const noexcept { return m_manager; }

private:
    bool Refuses(core::Guid const& id) const;
    core::UniquePtr<core::IStream> Register(PrefabResource& resource);

    resource::ResourceManager* m_manager;
    core::Array<core::Guid> m_open;
    Resolver m_resolver;
};

class PrefabFactory final : public resource::IResourceFactory
{
public:
    // Without a composer, XML payloads stay XML.
    PrefabFactory(core::IAllocator& allocator, SceneComposer* composer);

    core::TypeInfo const& ProductType() const override;
    core::TypeInfo const& CookedType() const override;
    bool ReadsAuthoredRecord() const override { return true; }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // The payload of a PrefabDocument asset's "scene" stream; empty when the
    // asset is of another type, has no stream, or it is empty or short.
    core::RefPtr<core::Object> Load(content::Instance& instance) const;
    // The binary form of an XML payload when every component has a manager.
    core::RefPtr<core::Object> ToBinary(core::RefPtr<core::Object> product) const;

private:
    core::IAllocator& m_allocator;
    SceneComposer* m_composer;
};

} // namespace foundation::scene
