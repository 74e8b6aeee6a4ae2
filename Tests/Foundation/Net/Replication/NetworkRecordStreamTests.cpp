// Both network records through both scene stream encodings.
#include "Foundation/Net/Replication/Support/NetScene.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::net::testing
{
namespace
{

using scene::SceneStreamEncoding;

// A scene holding one entity with a network record and a transform record is written to bytes in
// the encoding given by the test parameter, then read into a second, separate scene. The entity is
// looked up there by its Guid and its fields are compared exactly, so a lossy encoding fails. The
// owner is the exception and must come back as 0.
class NetworkRecordStreams : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

TEST_P(NetworkRecordStreams, StoredFieldsRoundTripAndTheOwnerDoesNot)
{
    auto written = MakeNetScene(false);
    scene::EntityHandle const entity = written->CreateEntity(core::Guid(7, 1), u8"networked");
    NetworkComponent& network = Network(*written).Add(entity);
    // Above 2147483647, so passing through a signed 32-bit value on the way would show.
    network.id.value = 4000000000u;
    network.authority = NetworkAuthority::Client;
    network.prefab = core::Guid(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
    // Not 0, so the 0 expected after reading proves that the owner was left out of the stream.
    network.owner = 12;
    NetworkedTransform& transform = Transforms(*written).Add(entity);
    // Exact equality is asked of these floats later. Text with six fixed decimals would turn 1e-7
    // into 0, so the XML form has to keep enough digits.
    transform.position = {1.5f, -2.25f, 1e-7f};
    transform.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    transform.scale = {3.0f, 0.1f, 1e30f};

    auto read = MakeNetScene(false);
    ASSERT_EQ(scene::testing::ReadSceneBytes(scene::testing::WriteSceneBytes(*written, GetParam()), *read),
              core::ErrorCode::Ok);
    scene::EntityHandle const again = read->FindEntity(core::Guid(7, 1));
    NetworkComponent const* back = Network(*read).Get(again);
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id.value, 4000000000u);
    EXPECT_EQ(back->authority, NetworkAuthority::Client);
    EXPECT_EQ(back->prefab, network.prefab);
    EXPECT_EQ(back->owner, 0u);
    NetworkedTransform const* moved = Transforms(*read).Get(again);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->position.y, -2.25f);
    EXPECT_EQ(moved->position.z, 1e-7f);
    EXPECT_EQ(moved->rotation.y, 0.6f);
    EXPECT_EQ(moved->rotation.w, 0.8f);
    EXPECT_EQ(moved->scale.y, 0.1f);
    EXPECT_EQ(moved->scale.z, 1e30f);
}

INSTANTIATE_TEST_SUITE_P(Encodings, NetworkRecordStreams,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return std::string(scene::testing::EncodingName(info.param)); });

} // namespace
} // namespace foundation::net::testing
