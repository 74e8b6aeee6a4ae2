// Reflection probes: version 0 records with their per-probe resolution, and
// capture requests.
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Support/RenderWorld.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;

// Checks that a reflection probe record of data version 0, which still holds a resolution, reads
// into the current component and is written again without it, and that capture requests are
// counted. The old record is written key by key into a scene, read back, looked up through the
// component manager and recorded once more. The fixture only carries the encoding, so the version
// test runs for XML and for binary.
class ProbeVersions : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

TEST_P(ProbeVersions, VersionZeroReadsAndDropsItsResolution)
{
    // Gives the type under data version 0, so that the record is marked as old although the
    // current version is 1.
    core::TypeInfo const* old = TypeAtVersion(core::TypeOf<ReflectionProbeComponent>(), 0);
    std::string const bytes = LegacyComponentScene(
        Guid(4, 4), u8"reflection_probe", old,
        [](core::ISerializer& serializer)
        {
            core::Float3 half{2, 3, 4};
            float blend = 0.25f;
            float intensity = 1.5f;
            // The resolution and the priority are neighbours of the same kind, so they get
            // different numbers: if 256 turned up as the priority, the resolution had not been
            // skipped.
            core::u32 resolution = 256;
            core::u32 priority = 7;
            // Stored as one byte; 1 must come back as ProbeUpdateMode::Realtime.
            core::u8 update = 1;
            bool parallax = false;
            bool enabled = true;
            serializer.Key("halfExtents");
            serializer.BeginObject();
            core::Serialize(serializer, half);
            serializer.EndObject();
            serializer.Key("blendDistance");
            serializer.Scalar(&blend, core::ScalarKind::F32);
            serializer.Key("intensity");
            serializer.Scalar(&intensity, core::ScalarKind::F32);
            serializer.Key("resolution");
            serializer.Scalar(&resolution, core::ScalarKind::U32);
            serializer.Key("priority");
            serializer.Scalar(&priority, core::ScalarKind::U32);
            serializer.Key("update");
            serializer.Scalar(&update, core::ScalarKind::U8);
            serializer.Key("parallax");
            serializer.Scalar(&parallax, core::ScalarKind::Bool);
            serializer.Key("enabled");
            serializer.Scalar(&enabled, core::ScalarKind::Bool);
        },
        GetParam());
    // Starts as an error, so an Ok below can only have been set by the read.
    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<fscene::Scene> read = ReadIntoRenderScene(bytes, &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    ReflectionProbeComponentManager& probes = ManagerOf<ReflectionProbeComponentManager>(*read);
    // The guid is the one handed to LegacyComponentScene, which ties the lookup to the stored
    // entity.
    fscene::EntityHandle const entity = read->FindEntity(Guid(4, 4));
    ReflectionProbeComponent const* probe = probes.Get(entity);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->halfExtents.z, 4.0f);
    EXPECT_EQ(probe->blendDistance, 0.25f);
    EXPECT_EQ(probe->intensity, 1.5f);
    EXPECT_EQ(probe->priority, 7u) << "the resolution is skipped, not taken for the priority";
    EXPECT_EQ(probe->update, ProbeUpdateMode::Realtime);
    EXPECT_FALSE(probe->parallax);

    // Written again, it is a current record without the resolution.
    std::vector<std::string> const keys = RecordedKeys(probes, entity);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "resolution:u32"), 0);
    // A second recorder takes the complete component, whose first entry is the version header
    // ahead of the fields.
    KeyRecorder versions;
    probes.WriteComponent(versions, entity);
    EXPECT_EQ(versions.entries[0], "dataVersions[1");
    EXPECT_EQ(core::TypeOf<ReflectionProbeComponent>().dataVersion, 1u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ProbeVersions,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary), EncodingName);

// Requests add up and do not merge into a flag: two calls on a new probe give 2.
TEST(ReflectionProbeComponent, EveryCaptureRaisesTheCounter)
{
    ReflectionProbeComponent probe;
    probe.capture();
    probe.capture();
    EXPECT_EQ(probe.captureCounter, 2u);
}

} // namespace
} // namespace engine::render::testing
