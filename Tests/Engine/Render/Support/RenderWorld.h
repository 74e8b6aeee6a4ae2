#pragma once
// What the render component tests share: scenes with the render feature's
// managers, round trips through the scene stream encodings, a recording of
// the keys a record writes, writers of records in older data versions, box
// meshes and a render subsystem on the null device.
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/EmptyResources.h"
#include "Support/RecordedKeys.h"
#include "Support/StdText.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::render::testing
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
using fscene::SceneStreamEncoding;

std::unique_ptr<fscene::Scene> MakeRenderScene();

template <class M>
M& ManagerOf(fscene::Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

// The scene written in `encoding` and read into a new render scene; the
// reader's status goes to `status`.
std::unique_ptr<fscene::Scene> RoundTrip(fscene::Scene& source, SceneStreamEncoding encoding,
                                         core::ErrorCode* status = nullptr);
// Bytes read into a new render scene.
std::unique_ptr<fscene::Scene> ReadIntoRenderScene(std::string const& bytes, core::ErrorCode* status = nullptr);

using RecordWriter = std::function<void(core::ISerializer&)>;

// A record written alone in `encoding` (at the document's root), and read
// back; reading answers the serializer's status.
std::string WriteRecord(RecordWriter const& write, SceneStreamEncoding encoding);
core::ErrorCode ReadRecord(std::string const& bytes, SceneStreamEncoding encoding, RecordWriter const& read);

using foundation::testing::KeyRecorder;
using foundation::testing::RecordedKeys;

// What the system's settings record writes.
std::vector<std::string> RecordedSettingsKeys(fscene::SceneSystem& system);

// The "source" (u32) and "profile" keys that end a stored settings record.
void WriteSourceAndProfile(core::ISerializer& serializer, core::u32 source, core::Guid profile);

// A copy of `type` that claims another data version.
core::TypeInfo const* TypeAtVersion(core::TypeInfo const& type, core::u32 version);

// Writes records under a component key as an older writer of that type did:
// the versioned payload of `type` (at the version it holds) around `write`.
class LegacyComponentWriter final : public fscene::ComponentManager<bool>
{
public:
    LegacyComponentWriter(char8_t const* key, core::TypeInfo const* type, RecordWriter write)
        : m_key(key), m_type(type), m_write(std::move(write))
    {
    }

    bool IsSerializable() const override { return true; }
    core::BasicStringView<char8_t> SerializationTypeId() const override { return m_key; }
    void WriteComponent(core::ISerializer& serializer, fscene::EntityHandle entity) override;

private:
    core::BasicStringView<char8_t> m_key;
    core::TypeInfo const* m_type;
    RecordWriter m_write;
};

// Writes a settings record under an id as an older writer did.
class LegacySettingsWriter final : public fscene::SceneSystem
{
public:
    LegacySettingsWriter(char8_t const* id, core::TypeInfo const* type, RecordWriter write)
        : m_id(id), m_type(type), m_write(std::move(write))
    {
    }

    core::TypeInfo const* SettingsType() const override { return m_type; }
    core::BasicStringView<char8_t> SettingsId() const override { return m_id; }
    void SerializeSettings(core::ISerializer& serializer) override { m_write(serializer); }

private:
    core::BasicStringView<char8_t> m_id;
    core::TypeInfo const* m_type;
    RecordWriter m_write;
};

// A scene of one entity `guid` whose record under `key` was written by an
// older writer, in `encoding`.
std::string LegacyComponentScene(core::Guid const& guid, char8_t const* key, core::TypeInfo const* type,
                                 RecordWriter write, SceneStreamEncoding encoding);
std::string LegacySettingsScene(char8_t const* id, core::TypeInfo const* type, RecordWriter write,
                                SceneStreamEncoding encoding);

using foundation::testing::EmptyResources;

// A render subsystem over the null device and the engine's Data/, for what
// reaches its debug lists from scripts; the subsystem is not initialised.
class NullDeviceRender
{
public:
    NullDeviceRender();
    ~NullDeviceRender();
    NullDeviceRender(NullDeviceRender const&) = delete;
    NullDeviceRender& operator=(NullDeviceRender const&) = delete;

    RenderSubsystem& Subsystem() { return *m_subsystem; }

private:
    foundation::rhi::Backend* m_backend = nullptr;
    foundation::rhi::Device* m_device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_files;
    std::unique_ptr<RenderSubsystem> m_subsystem;
};

// A quality level offered under the asset id (7, id).
inline OfferedQualityLevel OfferedLevel(core::u64 id, char8_t const* label)
{
    OfferedQualityLevel level;
    level.guid = core::Guid(7, id);
    level.settings.label = core::String(label);
    return level;
}

// An axis-aligned box of 12 triangles with its bounds.
core::RefPtr<foundation::geometry::StaticMesh> MakeBox(core::Float3 min, core::Float3 max);

inline std::string EncodingName(::testing::TestParamInfo<SceneStreamEncoding> const& info)
{
    return info.param == SceneStreamEncoding::Xml ? "Xml" : "Binary";
}

} // namespace engine::render::testing
