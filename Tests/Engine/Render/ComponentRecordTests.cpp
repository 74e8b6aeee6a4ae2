// The stored records of the render components: their keys and scalar kinds
// in order, every stored field through both scene stream encodings, and the
// data versions each reader takes.
#include "Support/RenderWorld.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;
using fscene::EntityHandle;
using fscene::Scene;

// Spells out a nested colour as the key recorder does: the key with an opening brace, four named
// floats and a closing brace. Colour("tint") gives six entries starting with "tint{".
std::vector<std::string> Colour(char const* key)
{
    return {std::string(key) + "{", "r:f32", "g:f32", "b:f32", "a:f32", "}"};
}

// Flattens the parts in the order given, so a row can mix literal keys with the result of Colour
// and still compare as one flat list.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (std::vector<std::string> const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Gives one entity a default component of each of the eight types. Callers later look them up with
// Get and dereference the result, so a type left out here would give them a null pointer.
void AddComponentsOfEveryType(Scene& scene, EntityHandle entity)
{
    ManagerOf<MeshComponentManager>(scene).Add(entity);
    ManagerOf<SpriteComponentManager>(scene).Add(entity);
    ManagerOf<DecalComponentManager>(scene).Add(entity);
    ManagerOf<CameraComponentManager>(scene).Add(entity);
    ManagerOf<LightComponentManager>(scene).Add(entity);
    ManagerOf<ReflectionProbeComponentManager>(scene).Add(entity);
    ManagerOf<InstancedMeshComponentManager>(scene).Add(entity);
    ManagerOf<InstanceMemberComponentManager>(scene).Add(entity);
}

// Pins the layout of each record. Renaming, reordering or retyping a stored field fails here, a
// sign that scenes already saved may no longer read and that the data version needs thought.
TEST(RenderComponentRecords, KeysAndKindsInTheirStoredOrder)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(u8"all");
    AddComponentsOfEveryType(*scene, entity);
    InstancedMeshComponent& instanced = *ManagerOf<InstancedMeshComponentManager>(*scene).Get(entity);
    // An empty array records just its count and closing bracket, as "materials[0" shows. One
    // element in each of these brings the element's own layout into the list.
    instanced.tints.PushBack({1, 1, 1, 1});
    instanced.poseIndices.PushBack(3);

    struct Case
    {
        char const* what;
        fscene::ComponentManagerBase* manager;
        std::vector<std::string> keys;
    };
    // A matrix is recorded as an array of 16 unnamed floats, which makes 18 entries with its
    // brackets. It sits inside "instances[1", the single identity instance that a new set holds.
    std::vector<std::string> matrix = {"[16"};
    for (int i = 0; i < 16; ++i)
        matrix.push_back(":f32");
    matrix.push_back("]");
    // Enum widths follow the record and not the type in memory: the light's type is four bytes
    // there but u8 here, while the sprite's orientation is stored as u32. Run-time fields such as
    // worldUi, texture views and revisions must not appear in any row.
    Case const cases[] = {
        {"sprite",
         &ManagerOf<SpriteComponentManager>(*scene),
         Joined({{"texture:guid", "size{", "x:f32", "y:f32", "}", "uvRect{", "x:f32", "y:f32", "z:f32", "w:f32", "}"},
                 Colour("tint"),
                 {"orientation:u32", "additive:bool", "visible:bool"}})},
        {"decal",
         &ManagerOf<DecalComponentManager>(*scene),
         Joined({{"texture:guid", "size{", "x:f32", "y:f32", "z:f32", "}"},
                 Colour("color"),
                 {"fadeStart:f32", "fadeEnd:f32", "visible:bool"}})},
        {"camera",
         &ManagerOf<CameraComponentManager>(*scene),
         Joined({{"fovYRadians:f32", "aspect:f32", "nearZ:f32", "farZ:f32"},
                 Colour("clearColor"),
                 {"primary:bool", "projection:u8", "orthoHeight:f32", "target:guid", "targetInterval:u32"}})},
        {"light",
         &ManagerOf<LightComponentManager>(*scene),
         Joined({{"type:u8"},
                 Colour("color"),
                 {"intensity:f32", "range:f32", "innerAngle:f32", "outerAngle:f32", "shadowUpdate:u8", "enabled:bool",
                  "castsShadows:bool", "shadowDepthBiasScale:f32", "shadowNormalBias:f32", "shadowStrength:f32"}})},
        {"reflection probe",
         &ManagerOf<ReflectionProbeComponentManager>(*scene),
         {"halfExtents{", "x:f32", "y:f32", "z:f32", "}", "blendDistance:f32", "intensity:f32", "priority:u32",
          "update:u8", "parallax:bool", "enabled:bool"}},
        {"instanced mesh",
         &ManagerOf<InstancedMeshComponentManager>(*scene),
         Joined({{"mesh:guid", "materials[0", "]", "instances[1"},
                 matrix,
                 {"]"},
                 Colour("color"),
                 {"tints[1", "{", "r:f32", "g:f32", "b:f32", "a:f32", "}", "]", "visible:bool", "poseAssignment:u8",
                  "poseIndices[1", ":u32", "]", "instanceClips[0", "]"}})},
        {"instance member",
         &ManagerOf<InstanceMemberComponentManager>(*scene),
         Joined({{"instancedMesh:guid", "clip:u32"}, Colour("tint")})},
    };
    for (Case const& item : cases)
        EXPECT_EQ(RecordedKeys(*item.manager, entity), item.keys) << item.what;
}

// Carries the encoding as its parameter, so each TEST_P below runs once for XML and once for
// binary.
class RenderComponentStreams : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

// Nearly every field is given a value other than its default; otherwise a field missing from the
// record would still come back looking right. A new stored field needs a line both in the writing
// half and in the checking half.
TEST_P(RenderComponentStreams, EveryStoredFieldRoundTripsAndRunTimeFieldsDoNot)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(Guid(7, 1), u8"all");
    // The set lives on a second entity so that the member's reference has to find its way across
    // entities by GUID.
    EntityHandle const target = scene->CreateEntity(Guid(7, 2), u8"set");
    // A made-up address that this test never dereferences. It just has to be non-null, so that a
    // null view after the read shows the pointer was not stored.
    auto* const view = reinterpret_cast<foundation::rhi::TextureView*>(std::uintptr_t(0x1000));

    SpriteComponent& sprite = ManagerOf<SpriteComponentManager>(*scene).Add(entity);
    sprite.textureView = view;
    sprite.textureAsset.SetGuid(Guid(3, 1));
    sprite.size = {3, 4};
    sprite.uvRect = {0.25f, 0.5f, 0.75f, 1};
    sprite.tint = {0.1f, 0.2f, 0.3f, 0.4f};
    sprite.orientation = SpriteOrientation::EntityOriented;
    sprite.additive = true;
    sprite.worldUi = true;
    sprite.visible = false;

    DecalComponent& decal = ManagerOf<DecalComponentManager>(*scene).Add(entity);
    decal.textureView = view;
    decal.textureAsset.SetGuid(Guid(3, 2));
    decal.size = {2, 1, 0.5f};
    decal.color = {0.5f, 0.6f, 0.7f, 0.8f};
    // The start lies above the end on purpose: a reader that sorted or clamped the pair would
    // change these values.
    decal.fadeStart = 1.0f;
    decal.fadeEnd = 0.2f;
    decal.visible = false;

    CameraComponent& camera = ManagerOf<CameraComponentManager>(*scene).Add(entity);
    camera.fovYRadians = 0.9f;
    camera.aspect = 1.25f;
    camera.nearZ = 0.5f;
    camera.farZ = 250;
    camera.clearColor = {0, 0.25f, 0.5f, 0.75f};
    camera.primary = false;
    camera.projection = CameraProjection::Orthographic;
    camera.orthoHeight = 32;
    camera.target.SetGuid(Guid(3, 3));
    camera.targetInterval = 5;

    LightComponent& light = ManagerOf<LightComponentManager>(*scene).Add(entity);
    light.type = LightType::Spot;
    light.color = {1, 0.5f, 0.25f, 1};
    light.intensity = 7;
    light.range = 25;
    light.innerAngle = 0.3f;
    light.outerAngle = 0.45f;
    light.shadowUpdate = ShadowUpdateMode::Static;
    light.enabled = false;
    light.castsShadows = true;
    light.shadowDepthBiasScale = 2;
    light.shadowNormalBias = 0.5f;
    light.shadowStrength = 0.25f;

    ReflectionProbeComponent& probe = ManagerOf<ReflectionProbeComponentManager>(*scene).Add(entity);
    probe.halfExtents = {1, 2, 3};
    probe.blendDistance = 0.5f;
    probe.intensity = 2;
    probe.priority = 9;
    probe.update = ProbeUpdateMode::Manual;
    probe.parallax = false;
    probe.enabled = false;
    // Leaves a capture request pending, so the zero counter after the read means that the request
    // was dropped and not that none was made.
    probe.capture();

    InstancedMeshComponent& set = ManagerOf<InstancedMeshComponentManager>(*scene).Add(target);
    set.mesh.SetGuid(Guid(3, 4));
    set.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(3, 5)));
    core::Float4x4 moved = core::Float4x4::Identity();
    moved.m[12] = 4;
    moved.m[13] = 5;
    // The set already holds its default identity instance, so this one lands at index 1 and the
    // count becomes 2. The tints, pose indices and clips below get two entries each to match.
    set.Add(moved);
    set.color = {0.9f, 0.8f, 0.7f, 0.6f};
    set.tints.PushBack({1, 0, 0, 1});
    set.tints.PushBack({0, 1, 0, 1});
    set.visible = false;
    set.poseAssignment = foundation::render::PoseAssignment::Explicit;
    set.poseIndices.PushBack(3);
    set.poseIndices.PushBack(1);
    set.instanceClips.PushBack(2);
    set.instanceClips.PushBack(0);

    InstanceMemberComponent& member = ManagerOf<InstanceMemberComponentManager>(*scene).Add(entity);
    // The reference is held as a GUID, which stays meaningful in the scene that is read back,
    // whereas a handle belongs to the scene that issued it.
    member.instancedMesh = fscene::EntityRef(Guid(7, 2));
    member.clip = 4;
    member.tint = {0.2f, 0.4f, 0.6f, 0.8f};

    // Starting from an error means the check after the read fails if the status is never written.
    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<Scene> read = RoundTrip(*scene, GetParam(), &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    // The read builds a separate scene, so the old handles do not apply and the entities are found
    // again by GUID.
    EntityHandle const again = read->FindEntity(Guid(7, 1));

    SpriteComponent const& s = *ManagerOf<SpriteComponentManager>(*read).Get(again);
    EXPECT_EQ(s.textureView, nullptr);
    EXPECT_EQ(s.textureAsset.GetGuid(), Guid(3, 1));
    EXPECT_EQ(s.size.y, 4.0f);
    EXPECT_EQ(s.uvRect.x, 0.25f);
    EXPECT_EQ(s.uvRect.w, 1.0f);
    EXPECT_EQ(s.tint.a, 0.4f);
    EXPECT_EQ(s.orientation, SpriteOrientation::EntityOriented);
    EXPECT_TRUE(s.additive);
    EXPECT_FALSE(s.worldUi) << "not stored: a read sprite draws as Transparent";
    EXPECT_FALSE(s.visible);

    DecalComponent const& d = *ManagerOf<DecalComponentManager>(*read).Get(again);
    EXPECT_EQ(d.textureView, nullptr);
    EXPECT_EQ(d.textureAsset.GetGuid(), Guid(3, 2));
    EXPECT_EQ(d.size.z, 0.5f);
    EXPECT_EQ(d.color.g, 0.6f);
    EXPECT_EQ(d.fadeStart, 1.0f) << "fade angles in either order";
    EXPECT_EQ(d.fadeEnd, 0.2f);
    EXPECT_FALSE(d.visible);

    CameraComponent const& c = *ManagerOf<CameraComponentManager>(*read).Get(again);
    EXPECT_EQ(c.fovYRadians, 0.9f);
    EXPECT_EQ(c.aspect, 1.25f);
    EXPECT_EQ(c.nearZ, 0.5f);
    EXPECT_EQ(c.farZ, 250.0f);
    EXPECT_EQ(c.clearColor.b, 0.5f);
    EXPECT_FALSE(c.primary);
    EXPECT_EQ(c.projection, CameraProjection::Orthographic);
    EXPECT_EQ(c.orthoHeight, 32.0f);
    EXPECT_EQ(c.target.GetGuid(), Guid(3, 3));
    EXPECT_EQ(c.targetInterval, 5u);

    LightComponent const& l = *ManagerOf<LightComponentManager>(*read).Get(again);
    EXPECT_EQ(l.type, LightType::Spot) << "a one-byte 2 reads back as Spot";
    EXPECT_EQ(l.color.g, 0.5f);
    EXPECT_EQ(l.intensity, 7.0f);
    EXPECT_EQ(l.range, 25.0f);
    EXPECT_EQ(l.innerAngle, 0.3f);
    EXPECT_EQ(l.outerAngle, 0.45f);
    EXPECT_EQ(l.shadowUpdate, ShadowUpdateMode::Static);
    EXPECT_FALSE(l.enabled);
    EXPECT_TRUE(l.castsShadows);
    EXPECT_EQ(l.shadowDepthBiasScale, 2.0f);
    EXPECT_EQ(l.shadowNormalBias, 0.5f);
    EXPECT_EQ(l.shadowStrength, 0.25f);

    ReflectionProbeComponent const& p = *ManagerOf<ReflectionProbeComponentManager>(*read).Get(again);
    EXPECT_EQ(p.halfExtents.y, 2.0f);
    EXPECT_EQ(p.blendDistance, 0.5f);
    EXPECT_EQ(p.intensity, 2.0f);
    EXPECT_EQ(p.priority, 9u);
    EXPECT_EQ(p.update, ProbeUpdateMode::Manual);
    EXPECT_FALSE(p.parallax);
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.captureCounter, 0u) << "capture requests are not stored";

    InstancedMeshComponent const& i = *ManagerOf<InstancedMeshComponentManager>(*read).Get(read->FindEntity(Guid(7, 2)));
    EXPECT_EQ(i.mesh.GetGuid(), Guid(3, 4));
    // The size is asserted before indexing, here and for the arrays below, because a lost element
    // would otherwise mean an access past the end.
    ASSERT_EQ(i.materials.Size(), 1u);
    EXPECT_EQ(i.materials[0].GetGuid(), Guid(3, 5));
    ASSERT_EQ(i.Count(), 2u);
    EXPECT_EQ(i.instances[0], core::Float4x4::Identity());
    EXPECT_EQ(i.instances[1], moved);
    EXPECT_EQ(i.color.r, 0.9f);
    ASSERT_EQ(i.tints.Size(), 2u);
    EXPECT_EQ(i.tints[1].g, 1.0f);
    EXPECT_FALSE(i.visible);
    EXPECT_EQ(i.poseAssignment, foundation::render::PoseAssignment::Explicit);
    ASSERT_EQ(i.poseIndices.Size(), 2u);
    EXPECT_EQ(i.poseIndices[0], 3u);
    ASSERT_EQ(i.instanceClips.Size(), 2u);
    EXPECT_EQ(i.instanceClips[0], 2u);
    // The revision is not among the stored keys. The 2 comes from the reader raising the new
    // component's 1, which tells anything keyed on the revision that the instances have changed.
    EXPECT_EQ(i.instanceRevision, 2u) << "the default 1, raised by the read";

    InstanceMemberComponent const& m = *ManagerOf<InstanceMemberComponentManager>(*read).Get(again);
    EXPECT_EQ(m.instancedMesh.Id(), Guid(7, 2));
    EXPECT_EQ(m.clip, 4u);
    EXPECT_EQ(m.tint.b, 0.6f);
}

// Returns a writer for the component's fields alone, without a version, so the caller can put any
// version in front. The manager is captured by reference and must outlive the writer. The
// component is looked up on each call and must exist by then, since the result of Get is
// dereferenced.
template <class M>
RecordWriter FieldsOf(M& manager, EntityHandle entity)
{
    return [&manager, entity](core::ISerializer& serializer) { Serialize(serializer, *manager.Get(entity)); };
}

// The current fields under each claimed version, read through the manager:
// the versions each type declares are taken, the others fail the payload.
TEST_P(RenderComponentStreams, ReadersTakeOnlyTheirDeclaredVersions)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    AddComponentsOfEveryType(*scene, entity);
    // A row keeps the declared version apart from the accepted ones, so a type that learns to read
    // an older layout needs just another entry in its list.
    struct Case
    {
        char const* what;
        fscene::ComponentManagerBase* manager;
        RecordWriter fields;
        core::u32 current;
        std::vector<core::u32> accepted;
    };
    // Kept in a variable because the loop below compares against its address to pass over one
    // version.
    auto& probes = ManagerOf<ReflectionProbeComponentManager>(*scene);
    Case const cases[] = {
        {"mesh", &ManagerOf<MeshComponentManager>(*scene), FieldsOf(ManagerOf<MeshComponentManager>(*scene), entity),
         5, {5}},
        {"instanced mesh", &ManagerOf<InstancedMeshComponentManager>(*scene),
         FieldsOf(ManagerOf<InstancedMeshComponentManager>(*scene), entity), 1, {1}},
        {"instance member", &ManagerOf<InstanceMemberComponentManager>(*scene),
         FieldsOf(ManagerOf<InstanceMemberComponentManager>(*scene), entity), 1, {1}},
        {"sprite", &ManagerOf<SpriteComponentManager>(*scene),
         FieldsOf(ManagerOf<SpriteComponentManager>(*scene), entity), 0, {0}},
        {"decal", &ManagerOf<DecalComponentManager>(*scene), FieldsOf(ManagerOf<DecalComponentManager>(*scene), entity),
         0, {0}},
        {"camera", &ManagerOf<CameraComponentManager>(*scene),
         FieldsOf(ManagerOf<CameraComponentManager>(*scene), entity), 2, {2}},
        {"light", &ManagerOf<LightComponentManager>(*scene), FieldsOf(ManagerOf<LightComponentManager>(*scene), entity),
         1, {1}},
        // Version 0 holds other fields; its own test reads it.
        {"reflection probe", &probes, FieldsOf(probes, entity), 1, {1}},
    };
    for (Case const& item : cases)
    {
        core::TypeInfo const& type = *item.manager->ComponentType();
        EXPECT_EQ(type.dataVersion, item.current) << item.what;
        // Runs one past the highest current version, the mesh's 5, so every type is tried with at
        // least one version newer than its own.
        for (core::u32 version = 0; version <= 6; ++version)
        {
            if (item.manager == &probes && version == 0)
                continue;
            // The fields are the current ones whatever version is claimed, so the version number
            // is the sole reason a read can be refused. The same component is written from and
            // read into, which leaves its values unchanged from one pass to the next.
            std::string const bytes = WriteRecord(
                [&](core::ISerializer& serializer)
                {
                    core::BeginVersionedPayload(serializer, *TypeAtVersion(type, version));
                    item.fields(serializer);
                    // Closes the version scope opened by BeginVersionedPayload. The two calls have
                    // to pair up around the fields, or whatever follows would be handled under the
                    // wrong version.
                    serializer.PopVersionScope();
                },
                GetParam());
            bool const accepted =
                std::find(item.accepted.begin(), item.accepted.end(), version) != item.accepted.end();
            core::ErrorCode const status = ReadRecord(bytes, GetParam(), [&](core::ISerializer& serializer)
                                                      { item.manager->ReadComponent(serializer, entity); });
            // For the camera, which accepts just 2, version 2 gives Ok while 0, 1 and 3 to 6 each
            // give NotSupported. The sprite and decal accept just 0.
            EXPECT_EQ(status, accepted ? core::ErrorCode::Ok : core::ErrorCode::NotSupported)
                << item.what << " version " << version;
        }
    }
}

// Without this the parameterised tests above would have no encoding to run with. EncodingName
// supplies the suffix that tells the two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Encodings, RenderComponentStreams,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary), EncodingName);

} // namespace
} // namespace engine::render::testing
