#pragma once
// The scene stream: the one persistent form of a scene, of a prefab's payload
// and of a transcoded scene. One fixed sequence of keyed values goes through
// the serializer interface, so it exists in the XML form and in the binary
// form; these are its constants, its encoding sniff, its reader, and the
// helpers that read and write the pieces every stream shares.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::core
{
class ISerializer;
class BinarySerializer;
class SerializerContext;
} // namespace foundation::core

namespace foundation::scene
{

class ComponentManagerBase;

namespace detail
{

inline constexpr u32 kSceneStreamMagic = 0xD5C35CEEu;
inline constexpr u32 kSceneStreamVersion = 3;
// "prefabMode": instances kept as expanded entities with "prefabStates".
inline constexpr u8 kPrefabWireExpanded2 = 3;
// "prefabMode": instances kept as references with deltas in "prefabInstances".
inline constexpr u8 kPrefabWireReferenced3 = 4;
// The largest element count a reader takes for the arrays of prefab records.
inline constexpr u32 kMaxPrefabRecordEntries = 0x100000u;

enum class SceneStreamEncoding : u8
{
    Binary = 0,
    Xml = 1,
};

} // namespace detail

using detail::SceneStreamEncoding;

// The writer's choice of prefab layout.
enum class ScenePrefabMode : u8
{
    Referenced = 0,
    Expanded = 1,
};

namespace detail
{

using ByteViewStream = core::ByteViewStream;

// XML when the first byte that is not a space, tab, line feed or carriage
// return is '<'; binary otherwise, also when the stream ends first. The
// stream is left where it was.
SceneStreamEncoding SniffSceneStreamEncoding(core::IStream& stream);

void WriteSceneStreamHeader(core::ISerializer& serializer);
// The raw binary header, without a serializer: the version after the magic,
// the stream left past the eight bytes; 0, with the stream left where it
// was, when the magic is not there.
u32 ReadSceneStreamVersion(core::IStream& stream);
// Reads "magic" and "version" and checks them; a stream in another format is
// refused with the Error that asks for a re-save, and NotSupported.
bool ReadSceneStreamHeader(core::ISerializer& serializer);

// Opens a stream in the encoding it is in and keeps what reading needs.
class SceneStreamReader
{
public:
    SceneStreamReader();
    ~SceneStreamReader();
    SceneStreamReader(SceneStreamReader const&) = delete;
    SceneStreamReader& operator=(SceneStreamReader const&) = delete;

    // Null when the XML text cannot be read whole or does not parse; binary
    // input always opens. The reader keeps the serializer.
    core::ISerializer* Open(core::IStream& stream);
    SceneStreamEncoding Encoding() const noexcept { return m_encoding; }
    // The serializer Open gave, when the stream is binary; null otherwise.
    core::BinarySerializer* Binary() const noexcept { return m_binary.Get(); }

private:
    SceneStreamEncoding m_encoding = SceneStreamEncoding::Binary;
    core::UniquePtr<core::SerializerContext> m_xml;
    core::UniquePtr<core::BinarySerializer> m_binary;
};

// The manager of each component record's type. Records come grouped by type:
// the manager of the last type is kept.
class RecordManagerLookup
{
public:
    ComponentManagerBase* Find(Scene& scene, core::BasicString<char8_t> const& type)
    {
        if (!m_looked || !(type.View() == m_type.View()))
        {
            m_manager = scene.FindManagerBySerializationId(type);
            m_type = type;
            m_looked = true;
        }
        return m_manager;
    }

private:
    core::BasicString<char8_t> m_type;
    ComponentManagerBase* m_manager = nullptr;
    bool m_looked = false;
};

// One element of "entities"; reading starts from these defaults.
struct EntityRecord
{
    core::Guid id;
    core::BasicString<char8_t> name;
    u8 active = 0;
    core::Guid parent;
    core::Transform transform;
};

void SerializeGuid(core::ISerializer& serializer, char const* key, core::Guid& value);
void SerializeEntityRecord(core::ISerializer& serializer, EntityRecord& record);
// Reads one record into a record reused across a loop: back to the defaults
// first (the name keeps its storage), then SerializeEntityRecord.
void ReadEntityRecord(core::ISerializer& serializer, EntityRecord& record);
// The versioned settings payload of a system with a settings type:
// "dataVersions", then "settings" as an object of SerializeSettings.
void SerializeSettingsPayload(core::ISerializer& serializer, SceneSystem& system);
// "position", "rotation" and "scale" as objects of f32 fields.
void SerializeTransform(core::ISerializer& serializer, core::Transform& transform);
void WriteComponentRecord(core::ISerializer& serializer, Scene& scene, ComponentManagerBase& manager,
                          EntityHandle entity, bool xml);
// The bytes the manager's WriteComponent gives through a binary serializer.
void ComponentToBlob(ComponentManagerBase& manager, EntityHandle entity, core::Array<u8>& out);
// Reads a blob into the entity's component, adding one when missing. False
// when the blob was short or damaged; what the manager made of it stays.
bool ComponentFromBlob(ComponentManagerBase& manager, EntityHandle entity, core::Span<u8 const> blob);
void WritePrefabRecord(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabInstance& instance, bool xml);
// A count above kMaxPrefabRecordEntries fails the serializer with
// InvalidArgument and ends the record.
void ReadPrefabRecord(core::ISerializer& serializer, Scene& scene, Scene::PendingPrefabInstance& instance, bool xml);
void WritePrefabStateRecord(core::ISerializer& serializer, Scene::PrefabInstanceState& state);
void ReadPrefabStateRecord(core::ISerializer& serializer, Scene::PrefabInstanceState& state);
// Fails the serializer, with an Error naming the count, when a stored count
// of prefab records is beyond what a reader takes.
bool CheckPrefabRecordCount(core::ISerializer& serializer, u32 count, char const* what);
// One Warning per damaged nested payload: a damaged record affects only its
// component or system, so the stream still reads, and this says which.
void LogDamagedComponent(core::BasicStringView<char8_t> type, core::Guid const& owner);
void LogDamagedSettings(core::BasicStringView<char8_t> system);
// The root and its subtree in the pre-order of entity records.
void CollectSubtree(Scene& scene, EntityHandle root, core::Array<EntityHandle>& out);

} // namespace detail
} // namespace foundation::scene
