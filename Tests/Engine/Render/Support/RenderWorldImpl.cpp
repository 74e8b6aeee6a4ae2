#include "RenderWorld.h"

#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/RecordBytes.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace engine::render::testing
{

std::unique_ptr<fscene::Scene> MakeRenderScene()
{
    auto scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"render");
    AddRenderSceneManagers(*scene);
    return scene;
}

// The scene comes back even when reading fails, so a caller that passes no `status` cannot tell a
// failed read from a good one.
std::unique_ptr<fscene::Scene> ReadIntoRenderScene(std::string const& bytes, core::ErrorCode* status)
{
    std::unique_ptr<fscene::Scene> target = MakeRenderScene();
    core::ErrorCode const read = fscene::testing::ReadSceneBytes(bytes, *target);
    if (status != nullptr)
        *status = read;
    return target;
}

std::unique_ptr<fscene::Scene> RoundTrip(fscene::Scene& source, SceneStreamEncoding encoding, core::ErrorCode* status)
{
    // `encoding` steers the writing only; the reader is handed the bytes without being told which
    // encoding they use.
    return ReadIntoRenderScene(fscene::testing::WriteSceneBytes(source, encoding), status);
}

std::string WriteRecord(RecordWriter const& write, SceneStreamEncoding encoding)
{
    return foundation::testing::WriteRecordBytes(encoding == SceneStreamEncoding::Xml, write);
}

core::ErrorCode ReadRecord(std::string const& bytes, SceneStreamEncoding encoding, RecordWriter const& read)
{
    return foundation::testing::ReadRecordBytes(encoding == SceneStreamEncoding::Xml, bytes, read);
}

std::vector<std::string> RecordedSettingsKeys(fscene::SceneSystem& system)
{
    KeyRecorder recorder;
    system.SerializeSettings(recorder);
    return recorder.entries;
}

// Both values are by-value copies, so a serializer that reads into them changes nothing for the
// caller; this suits writing only.
void WriteSourceAndProfile(core::ISerializer& serializer, core::u32 source, core::Guid profile)
{
    serializer.Key("source");
    serializer.Scalar(&source, core::ScalarKind::U32);
    serializer.Key("profile");
    serializer.GuidValue(profile);
}

core::TypeInfo const* TypeAtVersion(core::TypeInfo const& type, core::u32 version)
{
    // The render types' records are registered first: `type` may still be
    // a placeholder slot, which registration fills in place.
    (void)MakeRenderScene();
    // Records never move while the test process lives.
    static std::deque<core::TypeInfo> copies;
    // Each call adds a new record, even for the same type and version. The pointer handed out
    // stays valid as more are added, which the legacy writers need because they keep it raw.
    core::TypeInfo& copy = copies.emplace_back(type);
    copy.dataVersion = version;
    return &copy;
}

void LegacyComponentWriter::WriteComponent(core::ISerializer& serializer, fscene::EntityHandle entity)
{
    // Leaves before the payload is opened, so the version scope below is pushed and popped in
    // pairs.
    if (!HasComponent(entity))
        return;
    core::BeginVersionedPayload(serializer, *m_type);
    m_write(serializer);
    serializer.PopVersionScope();
}

std::string LegacyComponentScene(core::Guid const& guid, char8_t const* key, core::TypeInfo const* type,
                                 RecordWriter write, SceneStreamEncoding encoding)
{
    fscene::Scene scene(core::DefaultAllocator(), u8"legacy");
    LegacyComponentWriter* writer = scene.AddSystem<LegacyComponentWriter>(key, type, std::move(write));
    // `WriteComponent` skips entities without the component, so without this `Add` the record
    // would be missing from the bytes.
    writer->Add(scene.CreateEntity(guid, u8"old"));
    return fscene::testing::WriteSceneBytes(scene, encoding);
}

std::string LegacySettingsScene(char8_t const* id, core::TypeInfo const* type, RecordWriter write,
                                SceneStreamEncoding encoding)
{
    fscene::Scene scene(core::DefaultAllocator(), u8"legacy");
    scene.AddSystem<LegacySettingsWriter>(id, type, std::move(write));
    return fscene::testing::WriteSceneBytes(scene, encoding);
}

core::RefPtr<foundation::geometry::StaticMesh> MakeBox(core::Float3 min, core::Float3 max)
{
    using foundation::geometry::StaticMesh;
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(core::DefaultAllocator());
    for (int corner = 0; corner < 8; ++corner)
    {
        foundation::geometry::StaticMeshVertex vertex;
        // Bits 0, 1 and 2 of the corner number choose max over min for x, y and z: corner 5
        // (binary 101) is (max.x, min.y, max.z).
        vertex.position = {(corner & 1) != 0 ? max.x : min.x, (corner & 2) != 0 ? max.y : min.y,
                           (corner & 4) != 0 ? max.z : min.z};
        mesh->vertices.PushBack(vertex);
    }
    // Two triangles per face; the ray test takes either side.
    core::u32 const faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    mesh->indices.Resize(36);
    for (auto const& face : faces)
    {
        // Each face lists its corners around the edge, so the two triangles share the diagonal
        // from the first to the third: {0, 1, 3, 2} gives 0-1-3 and 0-3-2.
        mesh->indices.AddTriangle(face[0], face[1], face[2]);
        mesh->indices.AddTriangle(face[0], face[2], face[3]);
    }
    mesh->CalculateBounds();
    return mesh;
}

NullDeviceRender::NullDeviceRender()
{
    if (foundation::rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok ||
        m_backend->EnumerateAdapters()[0]->CreateDevice(foundation::rhi::DeviceDesc{}, m_device) != core::ErrorCode::Ok)
        std::abort();
    // With the variable unset the path becomes "./Data", relative to the working directory.
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
    m_files = std::make_unique<foundation::vfs::NativeFileSystem>(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(data.data()), data.size()),
        core::DefaultAllocator());
    m_subsystem = std::make_unique<RenderSubsystem>(core::DefaultAllocator(), *m_device, 2, *m_files);
}

NullDeviceRender::~NullDeviceRender()
{
    // Teardown runs against the order of construction: the subsystem holds on to the device and
    // the files, and the device came from the backend's adapter. `m_files` goes last, as a member,
    // after this body.
    m_subsystem.reset();
    m_device->Destroy();
    m_backend->Destroy();
}

} // namespace engine::render::testing
