/*
 * Turns stored prefab assets into immutable payloads in memory and hands out read streams over
 * them. The factory's Load copies the asset's data stream into a PrefabResource, and ToBinary then
 * replaces an XML payload with its binary form where it can. When a prefab is opened through
 * PrefabPayloads, its id goes on the open list and the stream's destructor takes it off again. The
 * list therefore follows the lifetime of the streams, and both the self-nesting and the depth
 * check read it.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Scene.h"

#include <cstring>

namespace foundation::scene
{

namespace
{

SceneStreamEncoding SniffPayload(core::Array<std::byte> const& payload)
{
    // The first byte that is not a space, tab, CR or LF decides: "\n <" gives Xml, while an empty
    // or all-blank payload falls through to Binary.
    for (std::byte byte : payload)
    {
        auto const value = static_cast<u8>(byte);
        if (value == ' ' || value == '\t' || value == '\n' || value == '\r')
            continue;
        return value == '<' ? SceneStreamEncoding::Xml : SceneStreamEncoding::Binary;
    }
    return SceneStreamEncoding::Binary;
}

core::UniquePtr<core::IStream> AsStream(core::UniquePtr<PrefabPayloadStream> stream)
{
    return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<PrefabPayloadStream>&&>(stream));
}

} // namespace

core::TypeInfo const& PrefabDocument::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<PrefabDocument>("PrefabDocument", "rtti::scene", &core::ISerializable::StaticType())
            .Attribute("displayName", core::BasicString<char8_t>(u8"Prefab"))
            .Build();
    return data.info;
}

void PrefabDocument::Serialize(core::ISerializer& serializer)
{
    serializer.Key("name");
    serializer.Text(name);
}

core::TypeInfo const& PrefabResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<PrefabResource>("PrefabResource", "rtti::scene", &core::Object::StaticType(), 0);
    return info;
}

// The encoding is sniffed from the member, since the parameter has already been moved from. This
// relies on m_payload being declared before m_encoding.
PrefabResource::PrefabResource(core::IAllocator& allocator, core::Guid const& id, core::BasicStringView<char8_t> name,
                               core::Array<std::byte> payload)
    : m_allocator(allocator), m_id(id), m_name(name), m_payload(std::move(payload)), m_encoding(SniffPayload(m_payload))
{
}

core::UniquePtr<core::IStream> PrefabResource::OpenPayload() const
{
    // The stream views the resource's own bytes without holding a reference, so the caller must
    // keep the resource alive while reading.
    return AsStream(
        core::MakeUnique<PrefabPayloadStream>(m_allocator, m_payload.Data(), m_payload.Size(), nullptr, m_id));
}

PrefabPayloadStream::~PrefabPayloadStream()
{
    // The owner is a raw pointer, so a payload set must outlive every stream registered with it.
    if (m_owner != nullptr)
        m_owner->Closed(m_id);
}

PrefabPayloads::PrefabPayloads(resource::ResourceManager* manager)
    : m_manager(manager), m_resolver([this](core::Guid const& id) { return Open(id); })
{
}

PrefabResource* PrefabPayloads::Load(core::Guid const& id)
{
    if (m_manager == nullptr || id.IsNil())
        return nullptr;
    core::RefPtr<resource::ResourceHandle> handle = m_manager->Bind(PrefabResource::StaticType(), id);
    core::Object* product = handle ? handle->Get() : nullptr;
    // The id may belong to another kind of product, so the type is checked before the downcast.
    if (product == nullptr || !core::IsSameOrDerivedFrom(&product->GetType(), PrefabResource::StaticType()))
        return nullptr;
    return static_cast<PrefabResource*>(product);
}

bool PrefabPayloads::Refuses(core::Guid const& id) const
{
    if (m_open.IsEmpty())
        return false;
    for (core::Guid const& open : m_open)
    {
        if (open == id)
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"PrefabPayloads: a prefab nests itself; its nested instance was refused");
            return true;
        }
    }
    // Tested before the new id is added: with 15 open the sixteenth passes, with 16 open the next
    // is refused.
    if (m_open.Size() >= kMaxDepth)
    {
        core::Logf(core::LogLevel::Warning, u8"Scene", u8"PrefabPayloads: a prefab is nested deeper than {}; refused",
                   kMaxDepth);
        return true;
    }
    return false;
}

core::UniquePtr<core::IStream> PrefabPayloads::Register(PrefabResource& resource)
{
    core::Span<std::byte const> const payload = resource.Payload();
    core::UniquePtr<core::IStream> stream = AsStream(core::MakeUnique<PrefabPayloadStream>(
        resource.Allocator(), payload.Data(), payload.Size(), this, resource.Id()));
    // Only a stream's destructor takes an id off the list, so an id is added only once its stream
    // exists; otherwise it would stay and count towards the depth for good.
    if (stream)
        m_open.PushBack(resource.Id());
    return stream;
}

core::UniquePtr<core::IStream> PrefabPayloads::Open(PrefabResource* resource)
{
    if (resource == nullptr || Refuses(resource->Id()))
        return {};
    return Register(*resource);
}

core::UniquePtr<core::IStream> PrefabPayloads::Open(core::Guid const& id)
{
    // Checked before loading, so a refused prefab is never bound.
    if (Refuses(id))
        return {};
    PrefabResource* resource = Load(id);
    if (resource == nullptr)
        return {};
    return Register(*resource);
}

// Asks through Refuses, so a negative answer also logs its warning.
bool PrefabPayloads::MayOpen(core::Guid const& id) const
{
    return !Refuses(id);
}

// The id still goes on the list, possibly a second time, and counts in the checks of later Open
// calls.
core::UniquePtr<core::IStream> PrefabPayloads::OpenLoaded(PrefabResource& resource)
{
    return Register(resource);
}

void PrefabPayloads::Closed(core::Guid const& id)
{
    // Walks from the back and removes one entry per closed stream: with A, B, A open, closing A
    // leaves A, B. The decrement inside the condition keeps the unsigned index from wrapping, and
    // an empty list skips the loop.
    for (usize i = m_open.Size(); i-- > 0;)
    {
        if (m_open[i] == id)
        {
            m_open.RemoveAt(i);
            return;
        }
    }
}

PrefabFactory::PrefabFactory(core::IAllocator& allocator, SceneComposer* composer)
    : m_allocator(allocator), m_composer(composer)
{
}

core::TypeInfo const& PrefabFactory::ProductType() const
{
    return PrefabResource::StaticType();
}

core::TypeInfo const& PrefabFactory::CookedType() const
{
    return PrefabDocument::StaticType();
}

core::RefPtr<core::Object> PrefabFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return ToBinary(Load(instance));
}

// Only reads the payload; the transcoding, which needs the composer and a scene, waits for
// FinalizeStage. Create does both in one go.
core::RefPtr<core::Object> PrefabFactory::DecodeStage(content::Instance& instance)
{
    return Load(instance);
}

core::RefPtr<core::Object> PrefabFactory::FinalizeStage(resource::ResourceManager&, core::RefPtr<core::Object> decoded)
{
    return ToBinary(std::move(decoded));
}

core::RefPtr<core::Object> PrefabFactory::Load(content::Instance& instance) const
{
    core::TypeInfo const& type = PrefabDocument::StaticType();
    if (instance.TypeName() != core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(type.name)) ||
        instance.TypeNamespace() !=
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(type.typeNamespace)))
        return {};
    core::UniquePtr<core::IStream> stream = instance.ReadData(u8"scene");
    if (!stream)
        return {};
    core::i64 const size = stream->Size();
    // Rejects zero and negative sizes before the cast to an unsigned size.
    if (size < 1)
        return {};
    core::Array<std::byte> payload(m_allocator);
    payload.Resize(static_cast<usize>(size));
    if (stream->Read(payload.Data(), payload.Size()) != payload.Size())
        return {};
    return core::RefPtr<core::Object>(
        core::MakeRef<PrefabResource>(m_allocator, m_allocator, instance.Id(), instance.Name(), std::move(payload)));
}

core::RefPtr<core::Object> PrefabFactory::ToBinary(core::RefPtr<core::Object> product) const
{
    // Every early return here gives back the product as it came, null included, so a prefab that
    // cannot be converted stays usable as XML.
    if (!product || !core::IsSameOrDerivedFrom(&product->GetType(), PrefabResource::StaticType()) ||
        m_composer == nullptr)
        return product;
    auto* prefab = static_cast<PrefabResource*>(product.Get());
    if (prefab->Encoding() != SceneStreamEncoding::Xml)
        return product;
    // A scratch scene, dropped on return; the composer sets it up before the transcoder uses it.
    Scene scene(m_allocator, u8"__prefab_transcode");
    m_composer->Install(scene);
    core::Span<std::byte const> const payload = prefab->Payload();
    // The lambda ends the stream's life as soon as the result exists. With no owner, the stream
    // touches no open list.
    core::Result<core::Array<std::byte>, core::ErrorCode> binary = [&]
    {
        PrefabPayloadStream stream(payload.Data(), payload.Size(), nullptr, prefab->Id());
        return TranscodeSceneStreamToBinary(stream, scene, false);
    }();
    if (!binary.HasValue())
        return product;
    // A single component without a manager is enough to keep the whole prefab as text.
    if (!scene.UnresolvedComponents().IsEmpty())
    {
        core::Logf(core::LogLevel::Info, u8"Scene",
                   u8"PrefabFactory: a prefab kept as text, {} of its components have no manager here",
                   static_cast<u64>(scene.UnresolvedComponents().Size()));
        return product;
    }
    // A new resource is made under the same id and name instead of changing the old one, which
    // `product` keeps alive while its name is copied.
    return core::RefPtr<core::Object>(core::MakeRef<PrefabResource>(m_allocator, m_allocator, prefab->Id(),
                                                                    prefab->Name(), std::move(binary).Value()));
}

} // namespace foundation::scene
