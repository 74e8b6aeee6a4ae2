// The scene stream's header, sniff, reader and shared records.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/ComponentBlobs.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstring>

namespace foundation::scene::detail
{

namespace
{

// The four characters that XML counts as white space.
bool IsBlank(u8 byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// One call serves both directions: a writing serializer takes the value, a reading one fills it.
// That is why these helpers take plain references even on paths that only write.
void SerializeU32(core::ISerializer& serializer, char const* key, u32& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::U32);
}

void SerializeU8(core::ISerializer& serializer, char const* key, u8& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::U8);
}

void SerializeText(core::ISerializer& serializer, char const* key, core::BasicString<char8_t>& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

void SerializeBytes(core::ISerializer& serializer, char const* key, core::Array<u8>& bytes)
{
    serializer.Key(key);
    core::Serialize(serializer, bytes);
}

template <class T>
void SerializeObject(core::ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    serializer.BeginObject();
    core::Serialize(serializer, value);
    serializer.EndObject();
}

// Opens an array and checks its stored count; false (the array closed again)
// when reading meets a count beyond the limit.
bool BeginRecordArray(core::ISerializer& serializer, char const* key, u32& count)
{
    serializer.Key(key);
    serializer.BeginArray(count);
    // After a reading BeginArray, count holds the number from the stream, so it is checked before
    // a caller loops on it. When writing, count is the caller's own and goes out as it is.
    if (serializer.Mode() == core::SerializeMode::Read && !CheckPrefabRecordCount(serializer, count, key))
    {
        // The array is closed here, so a caller that gets false returns at once and must not call
        // EndArray itself.
        serializer.EndArray();
        return false;
    }
    return true;
}

// A scratch entity that carries one component while it is turned between
// its XML form and its blob.
class ScratchEntity
{
public:
    // Nothing is created yet. The name is kept as a pointer, so it has to outlive this object; the
    // callers pass string literals.
    ScratchEntity(Scene& scene, char8_t const* name) : m_scene(scene), m_name(name) {}
    ~ScratchEntity()
    {
        // Null means Get was never called, and there is nothing to destroy.
        if (!m_entity.IsNull())
            m_scene.DestroyEntity(m_entity);
    }
    // A copy would destroy the same entity a second time.
    ScratchEntity(ScratchEntity const&) = delete;
    ScratchEntity& operator=(ScratchEntity const&) = delete;

    // Creates the entity on first use, so a record whose ops never need a manager leaves the scene
    // untouched. Later calls give the same entity, so each user removes its component again when
    // done.
    EntityHandle Get()
    {
        if (m_entity.IsNull())
            m_entity = m_scene.CreateEntity(m_name);
        return m_entity;
    }

private:
    Scene& m_scene;
    char8_t const* m_name;
    EntityHandle m_entity;
};

void WriteComponentOp(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabComponentOp& op, bool xml,
                      ScratchEntity& scratch)
{
    // The op already holds its data as a blob, and the binary layout stores that blob directly,
    // without the manager or the scratch entity.
    if (!xml)
    {
        SerializeGuid(serializer, "src", op.src);
        SerializeText(serializer, "type", op.type);
        SerializeU8(serializer, "op", op.op);
        SerializeBytes(serializer, "blob", op.data);
        return;
    }
    serializer.BeginObject();
    SerializeGuid(serializer, "src", op.src);
    SerializeText(serializer, "type", op.type);
    SerializeU8(serializer, "op", op.op);
    // In XML an op of value 2 ends after its "op" field, with neither "form" nor a payload.
    // ReadComponentOp makes the same test, and the two must agree. The binary layout writes the
    // blob whatever the value is.
    if (op.op != 2)
    {
        ComponentManagerBase* manager = scene.FindManagerBySerializationId(op.type);
        // Tells the reader which payload follows: 1 for a "data" object with the component's
        // fields, 0 for the raw "blob". Without a manager the bytes cannot be turned into fields,
        // so they are kept as they are.
        u8 form = manager != nullptr ? 1 : 0;
        SerializeU8(serializer, "form", form);
        if (manager != nullptr)
        {
            // Blob to XML takes a detour through a live component: the blob is read into the
            // scratch entity, then the manager writes that component's fields.
            EntityHandle const entity = scratch.Get();
            ComponentFromBlob(*manager, entity, {op.data.Data(), op.data.Size()});
            serializer.Key("data");
            serializer.BeginObject();
            manager->WriteComponent(serializer, entity);
            serializer.EndObject();
            // The next op may have the same type, and must not start from values this one left on
            // the shared entity.
            manager->RemoveComponent(entity);
        }
        else
        {
            SerializeBytes(serializer, "blob", op.data);
        }
    }
    serializer.EndObject();
}

// False when the op is not kept (an XML override of a type without manager).
bool ReadComponentOp(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabComponentOp& op, bool xml,
                     ScratchEntity& scratch)
{
    if (!xml)
    {
        SerializeGuid(serializer, "src", op.src);
        SerializeText(serializer, "type", op.type);
        SerializeU8(serializer, "op", op.op);
        SerializeBytes(serializer, "blob", op.data);
        return true;
    }
    serializer.BeginObject();
    SerializeGuid(serializer, "src", op.src);
    SerializeText(serializer, "type", op.type);
    SerializeU8(serializer, "op", op.op);
    if (op.op != 2)
    {
        u8 form = 0;
        SerializeU8(serializer, "form", form);
        // Only 1 selects the fields; any other value is read as a blob.
        if (form == 1)
        {
            ComponentManagerBase* manager = scene.FindManagerBySerializationId(op.type);
            if (manager == nullptr)
            {
                core::Logf(core::LogLevel::Warning, u8"Scene", u8"dropping override of unknown component type '{}'",
                           op.type);
                // The op's object is closed before leaving, so the next op in the array starts at
                // the right place. The type had a manager when this was written but has none now,
                // and only a manager can turn the fields into a blob.
                serializer.EndObject();
                return false;
            }
            // The reverse of the detour in WriteComponentOp: fields go into the scratch component,
            // and the component into op.data. Whichever encoding was read, the op ends up holding
            // a blob.
            EntityHandle const entity = scratch.Get();
            serializer.Key("data");
            serializer.BeginObject();
            manager->ReadComponent(serializer, entity);
            serializer.EndObject();
            ComponentToBlob(*manager, entity, op.data);
            manager->RemoveComponent(entity);
        }
        else
        {
            SerializeBytes(serializer, "blob", op.data);
        }
    }
    serializer.EndObject();
    return true;
}

} // namespace

SceneStreamEncoding SniffSceneStreamEncoding(core::IStream& stream)
{
    core::i64 const start = stream.Tell();
    SceneStreamEncoding encoding = SceneStreamEncoding::Binary;
    u8 byte = 0;
    // Goes byte by byte and stops at the first one that is not blank. Text starting with a line
    // feed, a space and '<' skips two bytes and gives Xml; a binary header starts with 0xEE, the
    // low byte of the magic, and gives Binary.
    while (stream.Read(&byte, 1) == 1)
    {
        if (IsBlank(byte))
            continue;
        if (byte == '<')
            encoding = SceneStreamEncoding::Xml;
        break;
    }
    // Rewinds over the skipped blanks too, so the serializer opened next sees the stream from
    // where the caller had it.
    stream.Seek(start, core::sys::SeekOrigin::Begin);
    return encoding;
}

void WriteSceneStreamHeader(core::ISerializer& serializer)
{
    // Local copies, because the serializer takes a writable pointer even when it writes, and the
    // constants cannot give one.
    u32 magic = kSceneStreamMagic;
    u32 version = kSceneStreamVersion;
    SerializeU32(serializer, "magic", magic);
    SerializeU32(serializer, "version", version);
}

u32 ReadSceneStreamVersion(core::IStream& stream)
{
    core::i64 const start = stream.Tell();
    u8 bytes[4] = {};
    usize got = 0;
    // A read may give fewer bytes than asked for, so the loop goes on until it has four; a step of
    // zero means the stream gives no more.
    while (got < 4)
    {
        usize const step = stream.Read(bytes + got, 4 - got);
        if (step == 0)
            break;
        got += step;
    }
    // Put together from the low byte up, so the result does not depend on the machine's byte
    // order: EE 5C C3 D5 gives 0xD5C35CEE. The casts come before the shifts so that a high last
    // byte is not shifted into the sign of an int.
    u32 const magic = static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
                      static_cast<u32>(bytes[3]) << 24;
    if (got < 4 || magic != kSceneStreamMagic)
    {
        stream.Seek(start, core::sys::SeekOrigin::Begin);
        return 0;
    }
    got = 0;
    while (got < 4)
    {
        usize const step = stream.Read(bytes + got, 4 - got);
        // A stream that ends inside the version gives 0 as well, but the position is not put back
        // here, as the magic was found.
        if (step == 0)
            return 0;
        got += step;
    }
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

bool ReadSceneStreamHeader(core::ISerializer& serializer)
{
    u32 magic = 0;
    u32 version = 0;
    SerializeU32(serializer, "magic", magic);
    SerializeU32(serializer, "version", version);
    // The version must match exactly, so both older and newer streams are refused.
    if (magic == kSceneStreamMagic && version == kSceneStreamVersion)
        return true;
    // Without the right magic the second number means nothing, so the message shows version 0 for
    // it.
    core::Logf(core::LogLevel::Error, u8"Scene",
               u8"scene stream is not in the current format (version {} - expected {}); re-save it with the build "
               u8"that wrote it",
               magic == kSceneStreamMagic ? version : 0u, kSceneStreamVersion);
    // The serializer is failed as well as false returned, so code that looks only at the
    // serializer's state also learns of the refusal.
    serializer.FailPayload(core::ErrorCode::NotSupported);
    return false;
}

// Defined here and not in the header, which only declares the serializer types: the unique
// pointers need the complete types to destroy what they hold.
SceneStreamReader::SceneStreamReader() = default;
SceneStreamReader::~SceneStreamReader() = default;

core::ISerializer* SceneStreamReader::Open(core::IStream& stream)
{
    // Opening again destroys the serializer of the previous call, so a pointer that call returned
    // must no longer be used.
    m_xml.Reset();
    m_binary.Reset();
    m_encoding = SniffSceneStreamEncoding(stream);
    core::IAllocator& allocator = core::DefaultAllocator();
    if (m_encoding == SceneStreamEncoding::Binary)
    {
        // The header is not checked here; the caller does that by passing the returned serializer
        // to ReadSceneStreamHeader.
        m_binary = core::MakeUnique<core::BinarySerializer>(allocator, stream, core::SerializeMode::Read);
        return m_binary.Get();
    }
    core::i64 const size = stream.Size();
    core::i64 const position = stream.Tell();
    // The XML path needs to know how much text is left, so a stream with a negative size or
    // position, or a position beyond its end, is refused.
    if (size < 0 || position < 0 || position > size)
        return nullptr;
    // Only the text from the current position on belongs to the scene: size 500 at position 120
    // leaves 380 bytes to copy and parse.
    usize const length = static_cast<usize>(size - position);
    // From the start, the rest of the stream is the whole of it: the read
    // context takes it in one copy of its own, failing as this would.
    if (position == 0)
    {
        m_xml = core::MakeUnique<xml::detail::XmlReadSerializerContext>(allocator, stream);
        auto* direct = m_xml ? static_cast<core::Serializer*>(m_xml->serializer) : nullptr;
        if (direct == nullptr || !direct->IsOk())
        {
            m_xml.Reset();
            return nullptr;
        }
        return direct;
    }
    // Allocated, not a container: a length that cannot be met is bad input,
    // not a reason to stop the process.
    void* text = length != 0 ? allocator.Allocate(length, 1) : nullptr;
    if (length != 0 && text == nullptr)
        return nullptr;
    // A short read leaves m_xml null, as it was reset above, and the check at the end turns that
    // into a null result.
    usize const got = length != 0 ? stream.Read(text, length) : 0;
    if (got == length)
    {
        ByteViewStream view(text, length);
        m_xml = core::MakeUnique<xml::detail::XmlReadSerializerContext>(allocator, view);
    }
    // Freed on every path from here, right after the context is built, so the context must not
    // refer to this buffer once its constructor is done.
    allocator.Free(text);
    // A fresh reading serializer fails only when its text would not parse.
    auto* serializer = m_xml ? static_cast<core::Serializer*>(m_xml->serializer) : nullptr;
    if (serializer == nullptr || !serializer->IsOk())
    {
        m_xml.Reset();
        return nullptr;
    }
    return serializer;
}

void SerializeGuid(core::ISerializer& serializer, char const* key, core::Guid& value)
{
    serializer.Key(key);
    serializer.GuidValue(value);
}

// The order of these calls is the stored order. Reading and writing share this function and so
// cannot drift apart, but a change here changes the stream format.
void SerializeEntityRecord(core::ISerializer& serializer, EntityRecord& record)
{
    SerializeGuid(serializer, "id", record.id);
    SerializeText(serializer, "name", record.name);
    SerializeU8(serializer, "active", record.active);
    SerializeGuid(serializer, "parent", record.parent);
    SerializeTransform(serializer, record.transform);
}

void ReadEntityRecord(core::ISerializer& serializer, EntityRecord& record)
{
    // Without the reset, a field that the serializer leaves unfilled would keep the value of the
    // record before.
    record.id = core::Guid();
    record.name.Clear();
    record.active = 0;
    record.parent = core::Guid();
    record.transform = core::Transform();
    SerializeEntityRecord(serializer, record);
}

void SerializeSettingsPayload(core::ISerializer& serializer, SceneSystem& system)
{
    // SettingsType is dereferenced unchecked, so callers must pass only systems that have a
    // settings type. PopVersionScope below pairs with this call, and an early return between them
    // would leave the version scope open.
    core::BeginVersionedPayload(serializer, *system.SettingsType());
    serializer.Key("settings");
    serializer.BeginObject();
    system.SerializeSettings(serializer);
    serializer.EndObject();
    serializer.PopVersionScope();
}

void SerializeTransform(core::ISerializer& serializer, core::Transform& transform)
{
    SerializeObject(serializer, "position", transform.position);
    SerializeObject(serializer, "rotation", transform.rotation);
    SerializeObject(serializer, "scale", transform.scale);
}

void WriteComponentRecord(core::ISerializer& serializer, Scene& scene, ComponentManagerBase& manager,
                          EntityHandle entity, bool xml)
{
    core::Guid owner = scene.GetEntityId(entity);
    core::BasicString<char8_t> type(manager.SerializationTypeId());
    // XML nests the component's fields as an object a person can read. Binary wraps them in a byte
    // array instead, which keeps a damaged component from upsetting the records after it.
    if (xml)
    {
        serializer.BeginObject();
        SerializeGuid(serializer, "owner", owner);
        SerializeText(serializer, "type", type);
        serializer.Key("data");
        serializer.BeginObject();
        manager.WriteComponent(serializer, entity);
        serializer.EndObject();
        serializer.EndObject();
        return;
    }
    SerializeGuid(serializer, "owner", owner);
    SerializeText(serializer, "type", type);
    core::Array<u8> blob;
    ComponentToBlob(manager, entity, blob);
    SerializeBytes(serializer, "data", blob);
}

void ComponentToBlob(ComponentManagerBase& manager, EntityHandle entity, core::Array<u8>& out)
{
    // The temporary starts without a writer, so each call here builds one. Code that converts many
    // components can keep one ComponentBlobs and reuse its writer.
    ComponentBlobs().Write(manager, entity, out);
}

bool ComponentFromBlob(ComponentManagerBase& manager, EntityHandle entity, core::Span<u8 const> blob)
{
    return ComponentBlobs().Read(manager, entity, blob);
}

// A prefab spawn takes one blob per component it reads: the bytes gather on
// the stack and reach `out` in one copy.
void ComponentBlobs::Write(ComponentManagerBase& manager, EntityHandle entity, core::Array<u8>& out)
{
    core::BlobWriteStream stream(out);
    // The first call builds the writer; later calls point it at the new stream, and build another
    // only when Restart declines. The stream is local, so after this method returns the kept
    // writer must be restarted before it is used again.
    if (!m_writer || !m_writer->Restart(stream))
        m_writer.emplace(stream, core::SerializeMode::Write);
    manager.WriteComponent(*m_writer, entity);
    // Has to follow WriteComponent: only now do the gathered bytes reach `out` in full.
    stream.Finish();
}

bool CheckPrefabRecordCount(core::ISerializer& serializer, u32 count, char const* what)
{
    // The limit itself is accepted: 1048576 entries pass, 1048577 fail.
    if (count <= kMaxPrefabRecordEntries)
        return true;
    core::Logf(
        core::LogLevel::Error, u8"Scene",
        u8"prefab records hold a count of {} for '{}', more than the {} a stream may hold; the stream is damaged",
        count, reinterpret_cast<char8_t const*>(what), kMaxPrefabRecordEntries);
    serializer.FailPayload(core::ErrorCode::InvalidArgument);
    return false;
}

// Reading has its own function, ReadPrefabRecord, so a field added, removed or moved here needs
// the same change there.
void WritePrefabRecord(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabInstance& instance, bool xml)
{
    SerializeGuid(serializer, "prefab", instance.prefab);
    SerializeGuid(serializer, "parent", instance.parent);
    SerializeTransform(serializer, instance.transform);
    SerializeGuid(serializer, "rootLive", instance.rootLive);
    SerializeGuid(serializer, "owner", instance.owner);
    SerializeGuid(serializer, "nestedSrcRoot", instance.nestedSrcRoot);
    SerializeGuid(serializer, "nextSibling", instance.nextSibling);
    u8 placement = instance.placement ? 1 : 0;
    SerializeU8(serializer, "placement", placement);

    // memberSrc alone sets the count. With three sources and two live ids, three pairs are written
    // and the last one gets a default Guid, so the reader still finds two values per element.
    u32 count = static_cast<u32>(instance.memberSrc.Size());
    serializer.Key("members");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count; ++i)
    {
        SerializeGuid(serializer, "src", instance.memberSrc[i]);
        core::Guid live = i < instance.memberLive.Size() ? instance.memberLive[i] : core::Guid();
        SerializeGuid(serializer, "live", live);
    }
    serializer.EndArray();

    count = static_cast<u32>(instance.destroyed.Size());
    serializer.Key("destroyed");
    serializer.BeginArray(count);
    for (core::Guid& src : instance.destroyed)
        SerializeGuid(serializer, "src", src);
    serializer.EndArray();

    count = static_cast<u32>(instance.transformOverrideSrc.Size());
    serializer.Key("transformOverrides");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count; ++i)
    {
        SerializeGuid(serializer, "src", instance.transformOverrideSrc[i]);
        // Missing entries are filled in as for the members, here with a default transform.
        core::Transform transform =
            i < instance.transformOverrides.Size() ? instance.transformOverrides[i] : core::Transform();
        SerializeTransform(serializer, transform);
    }
    serializer.EndArray();

    count = static_cast<u32>(instance.componentOps.Size());
    serializer.Key("componentOps");
    serializer.BeginArray(count);
    {
        // One scratch entity serves all the ops, and the scope destroys it before the array is
        // closed. A binary write never creates it.
        ScratchEntity scratch(scene, u8"__op_write");
        for (Scene::PendingPrefabComponentOp& op : instance.componentOps)
            WriteComponentOp(serializer, scene, op, xml, scratch);
    }
    serializer.EndArray();
}

// Elements are appended and the arrays are not cleared first, so the instance should come in
// empty.
void ReadPrefabRecord(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabInstance& instance, bool xml)
{
    SerializeGuid(serializer, "prefab", instance.prefab);
    SerializeGuid(serializer, "parent", instance.parent);
    SerializeTransform(serializer, instance.transform);
    SerializeGuid(serializer, "rootLive", instance.rootLive);
    SerializeGuid(serializer, "owner", instance.owner);
    SerializeGuid(serializer, "nestedSrcRoot", instance.nestedSrcRoot);
    SerializeGuid(serializer, "nextSibling", instance.nextSibling);
    // Starts at 1, so an instance counts as placed unless the stream says otherwise; any value but
    // 0 means true.
    u8 placement = 1;
    SerializeU8(serializer, "placement", placement);
    instance.placement = placement != 0;

    u32 count = 0;
    if (!BeginRecordArray(serializer, "members", count))
        return;
    // The state is tested before each element, so a large count in a damaged stream does not run
    // to its end. If the payload fails during the third of 1000 elements, that third one is still
    // appended and the loop then stops.
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        core::Guid src;
        core::Guid live;
        SerializeGuid(serializer, "src", src);
        SerializeGuid(serializer, "live", live);
        // Both ids are appended together, which keeps the two arrays equally long and index i
        // pointing at the same member in each.
        instance.memberSrc.PushBack(src);
        instance.memberLive.PushBack(live);
    }
    serializer.EndArray();

    if (!BeginRecordArray(serializer, "destroyed", count))
        return;
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        core::Guid src;
        SerializeGuid(serializer, "src", src);
        instance.destroyed.PushBack(src);
    }
    serializer.EndArray();

    if (!BeginRecordArray(serializer, "transformOverrides", count))
        return;
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        core::Guid src;
        core::Transform transform;
        SerializeGuid(serializer, "src", src);
        SerializeTransform(serializer, transform);
        instance.transformOverrideSrc.PushBack(src);
        instance.transformOverrides.PushBack(transform);
    }
    serializer.EndArray();

    if (!BeginRecordArray(serializer, "componentOps", count))
        return;
    {
        ScratchEntity scratch(scene, u8"__op_read");
        for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
        {
            Scene::PendingPrefabComponentOp op;
            // A dropped op is not appended, so componentOps can end up shorter than the stored
            // count.
            if (ReadComponentOp(serializer, scene, op, xml, scratch))
                instance.componentOps.PushBack(std::move(op));
        }
    }
    serializer.EndArray();
}

void WritePrefabStateRecord(core::ISerializer& serializer, Scene::PrefabInstanceState& state)
{
    SerializeGuid(serializer, "prefab", state.prefab);
    SerializeGuid(serializer, "root", state.root);
    SerializeGuid(serializer, "owner", state.owner);
    SerializeGuid(serializer, "nestedSrcRoot", state.nestedSrcRoot);
    u32 count = static_cast<u32>(state.memberSrc.Size());
    serializer.Key("members");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count; ++i)
    {
        SerializeGuid(serializer, "src", state.memberSrc[i]);
        core::Guid live = i < state.memberLive.Size() ? state.memberLive[i] : core::Guid();
        SerializeGuid(serializer, "live", live);
        // Each member carries a third value here, its baseline transform. An array shorter than
        // memberSrc is made up with defaults, as in WritePrefabRecord.
        core::Transform transform =
            i < state.baselineTransforms.Size() ? state.baselineTransforms[i] : core::Transform();
        SerializeTransform(serializer, transform);
    }
    serializer.EndArray();
    count = static_cast<u32>(state.baselines.Size());
    serializer.Key("baselines");
    serializer.BeginArray(count);
    // Baseline data goes out as a blob in both encodings, which is why this function needs neither
    // a scene, a manager nor an XML flag.
    for (Scene::PrefabComponentBaseline& baseline : state.baselines)
    {
        SerializeGuid(serializer, "src", baseline.src);
        SerializeText(serializer, "type", baseline.type);
        SerializeBytes(serializer, "blob", baseline.data);
    }
    serializer.EndArray();
}

void ReadPrefabStateRecord(core::ISerializer& serializer, Scene::PrefabInstanceState& state)
{
    SerializeGuid(serializer, "prefab", state.prefab);
    SerializeGuid(serializer, "root", state.root);
    SerializeGuid(serializer, "owner", state.owner);
    SerializeGuid(serializer, "nestedSrcRoot", state.nestedSrcRoot);
    u32 count = 0;
    if (!BeginRecordArray(serializer, "members", count))
        return;
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        core::Guid src;
        core::Guid live;
        core::Transform transform;
        SerializeGuid(serializer, "src", src);
        SerializeGuid(serializer, "live", live);
        SerializeTransform(serializer, transform);
        // Three parallel arrays grow together, so one index gives a member's source, live id and
        // baseline transform.
        state.memberSrc.PushBack(src);
        state.memberLive.PushBack(live);
        state.baselineTransforms.PushBack(transform);
    }
    serializer.EndArray();
    // A refused count returns here with the members already read left in the state.
    if (!BeginRecordArray(serializer, "baselines", count))
        return;
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        Scene::PrefabComponentBaseline baseline;
        SerializeGuid(serializer, "src", baseline.src);
        SerializeText(serializer, "type", baseline.type);
        SerializeBytes(serializer, "blob", baseline.data);
        state.baselines.PushBack(std::move(baseline));
    }
    serializer.EndArray();
}

void LogDamagedComponent(core::BasicStringView<char8_t> type, core::Guid const& owner)
{
    core::Logf(core::LogLevel::Warning, u8"Scene",
               u8"component record of type '{}' of entity {} is damaged; the component keeps what could be read", type,
               owner);
}

void LogDamagedSettings(core::BasicStringView<char8_t> system)
{
    core::Logf(core::LogLevel::Warning, u8"Scene",
               u8"settings record of system '{}' is damaged; the system keeps what could be read", system);
}

void CollectSubtree(Scene& scene, EntityHandle root, core::Array<EntityHandle>& out)
{
    // An invalid root adds nothing. `out` is appended to and never cleared, so several subtrees
    // can be gathered in one array.
    if (!scene.IsValid(root))
        return;
    // An explicit stack replaces recursion, so a very deep hierarchy does not use up the call
    // stack. Siblings are followed only from a first child, so the root's own siblings are left
    // out.
    core::Array<EntityHandle> stack;
    core::Array<EntityHandle> children;
    stack.PushBack(root);
    while (!stack.IsEmpty())
    {
        EntityHandle const entity = stack.Back();
        stack.PopBack();
        out.PushBack(entity);
        children.Clear();
        for (EntityHandle child = scene.GetFirstChild(entity); scene.IsValid(child);
             child = scene.GetNextSibling(child))
            children.PushBack(child);
        // Pushed last to first, so that the first child is popped first. For A with children B and
        // C, and D under B, the result is A, B, D, C: each parent before its children, and
        // siblings in scene order.
        for (usize i = children.Size(); i-- > 0;)
            stack.PushBack(children[i]);
    }
}

} // namespace foundation::scene::detail
