// The umbrella header gives the module as a whole: the reflected identity of a
// value type and its stored form meet through one include.
#include "Foundation/Core/Core.h"

#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

TEST(CoreModule, ARegisteredValueTypeIsFoundByNameAndRoundTripsThroughTheBinaryForm)
{
    RegisterCoreTypes();
    TypeInfo const* type = GlobalTypeRegistry().FindByName("rtti::core", "Float3");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, &TypeOf<Float3>());
    EXPECT_EQ(type->id, ComputeTypeId("rtti::core", "Float3"));

    MemoryStream stream(DefaultAllocator());
    Float3 written{1.5f, -2.0f, 8.25f};
    {
        BinarySerializer writer(stream, SerializeMode::Write);
        Serialize(writer, written);
        ASSERT_EQ(writer.GetStatus(), ErrorCode::Ok);
    }
    ASSERT_EQ(stream.Seek(0, sys::SeekOrigin::Begin), 0);
    Float3 read{};
    BinarySerializer reader(stream, SerializeMode::Read);
    Serialize(reader, read);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Ok);
    EXPECT_EQ(read.x, written.x);
    EXPECT_EQ(read.y, written.y);
    EXPECT_EQ(read.z, written.z);
}

} // namespace
} // namespace foundation::core
