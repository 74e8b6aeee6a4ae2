// The model record: its stored keys in both serializer forms (nodes without
// an object of their own), versions 2 and 3, and the material GUIDs of each
// mesh's submesh slots.
#include "Foundation/Model/Resource/ModelResource.h"
#include "ModelRecords.h"
#include "Support/StoredRecords.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace foundation::model
{
namespace
{

using namespace testing;
using ::foundation::testing::Form;
using ::foundation::testing::ReadAsVersion;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::TextOf;
using ::foundation::testing::WriteRecord;

// The parameter is the stored form, so each case below runs once as XML and once as binary. SetUp
// runs before every one of them, which means RegisterModelResourceTypes is called many times in
// one program and has to bear repetition.
class ModelRecordForms : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override { RegisterModelResourceTypes(); }
};

TEST_P(ModelRecordForms, EveryArrayNodeGuidAndBoundComesBack)
{
    ModelManifestSource written = FullManifest();
    std::vector<u8> const bytes = WriteRecord(GetParam(), written);
    ModelManifestSource read;
    ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    ExpectSameManifest(read, written);
    // Comparing the records alone would not notice a changed layout that the writer and reader
    // agree on, so the XML text is looked at as well.
    if (GetParam() == Form::Xml)
    {
        // A node's keys sit in the array directly.
        std::string const text = TextOf(bytes);
        // The count of 2 stands for the "root" and "arm" nodes of FullManifest; a third node there
        // means a change here.
        std::size_t const nodes = text.find("<array name=\"nodes\" count=\"2\">");
        ASSERT_NE(nodes, std::string::npos) << text;
        // Searching from nodes + 1 steps over the '<' of the array tag itself, so this finds the
        // first tag inside the array. It must be the name key, whose tag is 20 characters long; a
        // wrapper around each node would show up here instead.
        std::size_t const first = text.find('<', nodes + 1);
        EXPECT_EQ(text.substr(first, 20), "<string name=\"name\">") << text.substr(nodes, 200);
    }
}

TEST_P(ModelRecordForms, AnEmptyRecordComesBackWithItsDefaults)
{
    ModelManifestSource written;
    ModelManifestSource read;
    // The target starts with one node while the written record has none. Reading must replace the
    // array: a reader that appended or skipped empty arrays would leave this node and fail the
    // size check.
    read.nodes.PushBack(ModelNode{});
    ASSERT_EQ(ReadRecord(GetParam(), WriteRecord(GetParam(), written), read), core::ErrorCode::Ok);
    ExpectSameManifest(read, written);
    // The comparison above only shows that both records agree; this pins the default itself, -2,
    // which is not the -1 that a root node has as its parent.
    EXPECT_EQ(read.skeletonParentNode, -2);
}

TEST_P(ModelRecordForms, VersionTwoHasNoSkeletonParentNode)
{
    ModelManifestSource record = FullManifest();
    ModelManifestSource read;
    ASSERT_EQ(ReadRecord(GetParam(), WriteVersionTwo(GetParam(), record), read), core::ErrorCode::Ok);
    // The record held 1 when it was written, so -2 here is the default of a key that version 2
    // does not store.
    EXPECT_EQ(read.skeletonParentNode, -2);
    record.skeletonParentNode = -2;
    ExpectSameManifest(read, record);
}

TEST_P(ModelRecordForms, OnlyVersionsTwoAndThreeAreRead)
{
    // 1 and 4 are the nearest numbers on either side of the accepted range. The error must be
    // NotSupported, not just some failed read.
    for (u32 version : {1u, 4u})
    {
        ModelManifestSource record = FullManifest();
        ModelManifestSource read;
        EXPECT_EQ(ReadAsVersion(GetParam(), record, version, read), core::ErrorCode::NotSupported) << version;
    }
}

// A record cut short at any byte does not read; only a cut of the XML form
// that drops nothing but trailing blanks still gives the whole record.
TEST_P(ModelRecordForms, ARecordCutShortAtAnyByteDoesNotRead)
{
    ModelManifestSource written = FullManifest();
    std::vector<u8> const bytes = WriteRecord(GetParam(), written);
    ASSERT_FALSE(bytes.empty());
    // The loop runs from empty input up to one byte short of the whole record, with a fresh target
    // for each cut.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<u8> const cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        // Looks at the dropped tail, not at what is kept. In the binary form a byte such as 0x20
        // is data, so there the flag stays false and every cut has to fail.
        bool const onlyBlanksDropped =
            GetParam() == Form::Xml &&
            std::all_of(bytes.begin() + std::ptrdiff_t(length), bytes.end(),
                        [](u8 byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; });
        ModelManifestSource read;
        core::ErrorCode const result = ReadRecord(GetParam(), cut, read);
        if (onlyBlanksDropped)
        {
            ASSERT_EQ(result, core::ErrorCode::Ok) << "cut at " << length << " of " << bytes.size();
            ExpectSameManifest(read, written);
        }
        else
        {
            // Which error comes back depends on where the cut falls, so anything but Ok will do.
            EXPECT_NE(result, core::ErrorCode::Ok) << "cut at " << length << " of " << bytes.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, ModelRecordForms, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

TEST(ModelRecord, TypesAndTheirVersionsOnceRegistered)
{
    RegisterModelResourceTypes();
    core::TypeInfo const& manifest = ModelManifestSource::StaticType();
    EXPECT_STREQ(manifest.name, "ModelManifestSource");
    EXPECT_STREQ(manifest.typeNamespace, "rtti::modelimporter");
    // Compares addresses: each type must have a single TypeInfo object for this to hold.
    EXPECT_EQ(manifest.base, &core::ISerializable::StaticType());
    EXPECT_EQ(manifest.propertyCount, 0u);
    // These two numbers and the flag are the declared side of what the version tests above check
    // by reading: 2 and 3 are accepted, 1 and 4 refused.
    EXPECT_EQ(manifest.dataVersion, 3u);
    EXPECT_EQ(manifest.minDataVersion, 2u);
    EXPECT_TRUE(manifest.readsOlderVersions);
    core::TypeInfo const& product = ModelResource::StaticType();
    EXPECT_STREQ(product.name, "ModelResource");
    EXPECT_STREQ(product.typeNamespace, "rtti::modelimporter");
    EXPECT_EQ(product.base, &core::Object::StaticType());
    EXPECT_EQ(product.dataVersion, 0u);
}

TEST(ModelRecord, MaterialGuidsOfEachMeshsSlots)
{
    // Three different ids, so that a wrong order or a wrong pick shows in the result.
    Guid const a(1, 1), b(2, 2), c(3, 3);
    ModelManifestSource record;
    for (Guid const& id : {a, b, c})
        record.materialGuids.PushBack(id);
    struct Case
    {
        char const* what;
        std::vector<std::vector<i32>> slots;
        usize mesh;
        std::vector<Guid> guids;
    };
    // A slot is an index into materialGuids: {2, 0} gives c, then a. A slot out of range keeps its
    // place with an empty Guid, so {7, 1} gives Guid() and b. The mesh number matters only when
    // there are lists: mesh 5 without lists gets every material, mesh 2 of two lists gets none.
    // The last case holds one empty list, which is not the same as no lists.
    Case const cases[] = {
        {"no slot lists: every material", {}, 5, {a, b, c}},
        {"a mesh's slots", {{2, 0}, {1}}, 0, {c, a}},
        {"the second mesh", {{2, 0}, {1}}, 1, {b}},
        {"slot 7 of three materials", {{7, 1}}, 0, {Guid(), b}},
        {"a negative slot", {{-1}}, 0, {Guid()}},
        {"a mesh past the lists", {{0}, {1}}, 2, {}},
        {"an empty list", {{}}, 0, {}},
    };
    for (Case const& item : cases)
    {
        // One record serves all the cases, so the lists of the case before must go first.
        record.meshMaterialSlots.Clear();
        for (std::vector<i32> const& slots : item.slots)
            record.meshMaterialSlots.PushBack(SlotsOf(slots));
        core::Array<Guid> out;
        // A leftover entry shows that MeshMaterialGuids replaces the contents of the array instead
        // of adding to them, also where the expected result is empty.
        out.PushBack(Guid(9, 9));
        record.MeshMaterialGuids(item.mesh, out);
        EXPECT_EQ(std::vector<Guid>(out.begin(), out.end()), item.guids) << item.what;
    }
}

} // namespace
} // namespace foundation::model
