// Mesh assets in both envelope forms through the resource manager: records
// kept as written, skinned records refused unless their skinning covers the
// vertices, which factory builds what, the worker build, and the module.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Geometry/Resource/MeshRecords.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace foundation::geometry
{
namespace
{

using namespace geometry::testing;
using ::foundation::testing::Form;
using ::foundation::testing::Text;

// Every test of the fixture authors under this one id, so writing a second record within a test
// takes the place of the first.
core::Guid const kMeshId{0x3E5B'0000'0000'0001ull, 0x0000'0000'0000'0042ull};

// Copies the engine array into a std::vector, which gives the round-trip tests element-wise
// equality and lets a failed check print both sides.
template <class T>
std::vector<T> VectorOf(core::Array<T> const& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Value-parameterised on the stored form: each TEST_P below runs once with XML assets and once
// with binary ones, so an expectation here has to hold for both.
class MeshAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The module's types are then registered before any test
        // authors or reads a record. This runs again for each test in the same process, so
        // registration has to tolerate repeats.
        CookedAssetTest::SetUp();
        kGeometryResourceModule.RegisterTypes();
    }

    ::foundation::testing::AssetLoader Loader(core::TaskPool* pool = nullptr)
    {
        // Each call opens the database anew, so tests call this after Author. A test that authors
        // again needs a new loader as well.
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kGeometryResourceModule}, m_services, pool);
    }

    // Reads the record straight from the content database, with no factory or resource manager in
    // between. An absent instance and a record that refuses to load both come back as an empty
    // reference. The result outlives the database, which is closed on return, so callers may keep
    // it.
    core::RefPtr<core::ISerializable> ReadRecord()
    {
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        content::Instance* const instance = database->GetInstance(kMeshId);
        return instance != nullptr ? instance->ReadObject() : core::RefPtr<core::ISerializable>();
    }

    resource::ResourceServiceTable m_services;
};

// Takes the two vertex counts separately so that a test can make them disagree. Equal counts give
// a consistent record; SkinnedRecord(3, 2) gives three vertices with skinning for just two.
SkinnedMeshSource SkinnedRecord(u32 vertices, u32 skinnedVertices)
{
    SkinnedMeshSource record;
    FillRecord(record, vertices, {0, 1, 2});
    record.skinningBlob = SkinningFor(skinnedVertices);
    record.skeletonIndex = 3;
    return record;
}

TEST_P(MeshAsset, AStaticRecordKeepsEveryKey)
{
    StaticMeshSource written;
    // Two submeshes and two levels of detail: the level arrays hold one range per submesh for the
    // single level beyond level 0, while the coverage array holds one value per level. The odd
    // values, a material of -1 and a level range of 0 indices, have to come back as written, since
    // reading a record does not clean up its ranges.
    FillRecord(written, 3, {0, 1, 2, 2, 1, 0});
    written.subStart = ArrayOf<i32>({0, 3});
    written.subCount = ArrayOf<i32>({3, 3});
    written.subMaterial = ArrayOf<i32>({1, -1});
    written.subPrim = ArrayOf<u8>({0, 4});
    written.lodCount = 2;
    written.lodStart = ArrayOf<i32>({0, 3});
    written.lodIndexCount = ArrayOf<i32>({3, 0});
    // Both values are exact binary fractions, so the float comparison after the round trip can be
    // exact.
    written.lodCoverage = ArrayOf<f32>({1.0f, 0.125f});
    Author(kMeshId, "Line", written);

    core::RefPtr<core::ISerializable> const read = ReadRecord();
    ASSERT_TRUE(read);
    // The exact type is asserted before the static_cast below, which would be undefined on any
    // other record type.
    ASSERT_EQ(&read->GetType(), &StaticMeshSource::StaticType());
    auto const& record = static_cast<StaticMeshSource const&>(*read);
    // The lower-case name is the one FillRecord puts into the record; "Line" is the asset name
    // given to Author. The check shows that the two are kept apart.
    EXPECT_EQ(Text(record.name.View()), "line");
    EXPECT_EQ(VectorOf(record.vertexBlob), VectorOf(written.vertexBlob));
    EXPECT_EQ(VectorOf(record.indexData), VectorOf(written.indexData));
    EXPECT_EQ(VectorOf(record.subStart), (std::vector<i32>{0, 3}));
    EXPECT_EQ(VectorOf(record.subCount), (std::vector<i32>{3, 3}));
    EXPECT_EQ(VectorOf(record.subMaterial), (std::vector<i32>{1, -1}));
    EXPECT_EQ(VectorOf(record.subPrim), (std::vector<u8>{0, 4}));
    EXPECT_EQ(record.lodCount, 2u);
    EXPECT_EQ(VectorOf(record.lodStart), (std::vector<i32>{0, 3}));
    EXPECT_EQ(VectorOf(record.lodIndexCount), (std::vector<i32>{3, 0}));
    EXPECT_EQ(VectorOf(record.lodCoverage), (std::vector<f32>{1.0f, 0.125f}));
}

TEST_P(MeshAsset, ASkinnedRecordReadsOnlyWhenItsSkinningCoversItsVertices)
{
    // Three vertices (156 bytes) need 72 bytes of skinning.
    SkinnedMeshSource shortSkin = SkinnedRecord(3, 2);
    // One vertex takes 52 bytes, so 3 * 52 = 156. One skinning entry takes 24 bytes, so two of
    // them give the 48 checked next, one entry too few.
    ASSERT_EQ(shortSkin.vertexBlob.Size(), 156u);
    ASSERT_EQ(shortSkin.skinningBlob.Size(), 48u);
    Author(kMeshId, "Hero", shortSkin);
    // The refusal happens while the record is being read, before any factory is involved.
    EXPECT_FALSE(ReadRecord());

    SkinnedMeshSource written = SkinnedRecord(3, 3);
    // Same id and name with a complete record. It shows that the empty result above came from the
    // short skinning and not from the asset setup.
    Author(kMeshId, "Hero", written);
    core::RefPtr<core::ISerializable> const read = ReadRecord();
    ASSERT_TRUE(read);
    ASSERT_EQ(&read->GetType(), &SkinnedMeshSource::StaticType());
    auto const& record = static_cast<SkinnedMeshSource const&>(*read);
    EXPECT_EQ(VectorOf(record.skinningBlob), VectorOf(written.skinningBlob));
    EXPECT_EQ(record.skeletonIndex, 3);
    EXPECT_EQ(VectorOf(record.indexData), (std::vector<u32>{0, 1, 2}));

    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<SkinnedMesh> const mesh = loader.manager.Bind<SkinnedMesh>(kMeshId);
    ASSERT_NE(mesh.Get(), nullptr);
    // SkinningFor names joints 0, 1 and 2, one per vertex, which makes three joint boxes.
    EXPECT_EQ(mesh.Get()->jointBounds.Size(), 3u);
    EXPECT_EQ(mesh.Get()->skeletonIndex, 3);
}

// The record's type decides what is built, not the type asked for: the request is for a
// StaticMesh, yet the product's exact type is SkinnedMesh. That is valid for the caller because
// the skinned mesh can be used through the static interface.
TEST_P(MeshAsset, TheStaticFactoryGivesASkinnedMeshForASkinnedRecord)
{
    SkinnedMeshSource record = SkinnedRecord(3, 3);
    Author(kMeshId, "Hero", record);
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<StaticMesh> const mesh = loader.manager.Bind<StaticMesh>(kMeshId);
    ASSERT_NE(mesh.Get(), nullptr);
    EXPECT_TRUE(mesh.Get()->IsSkinned());
    EXPECT_EQ(mesh.Get()->SkinningStream().Size(), 3u);
    EXPECT_EQ(&mesh.Get()->GetType(), &SkinnedMesh::StaticType());
}

// The opposite direction has no such leeway: a static record carries no skinning, so a request for
// a skinned mesh must fail.
TEST_P(MeshAsset, TheSkinnedFactoryRefusesAStaticRecord)
{
    StaticMeshSource record;
    FillRecord(record, 3, {0, 1, 2});
    Author(kMeshId, "Line", record);
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<SkinnedMesh> const skinned = loader.manager.Bind<SkinnedMesh>(kMeshId);
    EXPECT_EQ(skinned.Get(), nullptr);
    // The handle has to end in Failed, which tells a refused load from one that is still pending.
    EXPECT_EQ(skinned.Handle()->State(), resource::ResourceState::Failed);

    // The static factory is called directly on the same asset, to show that the record itself is
    // sound and that only the requested type was wrong.
    StaticMeshFactory factory(core::DefaultAllocator());
    // The database is held in a local because the instance passed to Create is reached through it.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    core::RefPtr<core::Object> const built = factory.Create(loader.manager, *database->GetInstance(kMeshId));
    ASSERT_TRUE(built);
    EXPECT_FALSE(static_cast<StaticMesh const&>(*built).IsSkinned());
    EXPECT_EQ(static_cast<StaticMesh const&>(*built).VertexCount(), 3u);
}

TEST_P(MeshAsset, AnIndexPastTheVerticesBuildsNoMesh)
{
    StaticMeshSource record;
    // With 3 vertices the valid indices are 0 to 2, so 3 is the smallest one that must be refused.
    FillRecord(record, 3, {0, 1, 3});
    Author(kMeshId, "Broken", record);
    ::foundation::testing::AssetLoader loader = Loader();
    foundation::testing::LogCapture log;
    // Bound after the log capture is in place, otherwise the warning compared below would be
    // missed.
    core::RefPtr<resource::ResourceHandle> const handle = loader.manager.Bind(StaticMesh::StaticType(), kMeshId);
    EXPECT_EQ(handle->Get(), nullptr);
    // The user sees why the mesh is missing.
    std::string const path = foundation::testing::Text(OpenDatabase()->GetInstance(kMeshId)->Path().View());
    // The whole list is compared, so a second warning in this category would fail the test too. It
    // is read before the next Bind, whose own messages therefore play no part.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Mesh"),
              std::vector<std::string>{"mesh '" + path + "' is not made: an index runs past its 3 vertices"});
    EXPECT_EQ(loader.manager.Bind(SkinnedMesh::StaticType(), kMeshId)->Get(), nullptr) << "not a skinned record";

    SkinnedMeshSource skinned = SkinnedRecord(3, 3);
    // The skinned factory has to apply the same index check: the skinning is complete here, and
    // index 7 among 3 vertices is the only damage.
    skinned.indexData[1] = 7;
    Author(kMeshId, "Broken", skinned);
    ::foundation::testing::AssetLoader again = Loader();
    EXPECT_EQ(again.manager.Bind<SkinnedMesh>(kMeshId).Get(), nullptr);
}

// These kinds of damage are softer than a bad index: the mesh is still made and one warning
// describes the problem. The text gives the number of faulty entries and details of the first one.
TEST_P(MeshAsset, PositionsThatAreNotNumbersAndSubMeshesPastTheIndicesAreSaidAndTheMeshIsBuilt)
{
    struct Case
    {
        // Changes a sound record in place, before it is authored.
        std::function<void(StaticMeshSource&)> damage;
        // The warning text after the mesh path, or null when the record must load without one.
        char const* said;
    };
    // Overwrites one float inside the raw vertex bytes, relying on the position being the first
    // member of the vertex. For vertex 2 and axis 1 the offset is 2 * 52 + 4 = 108. memcpy avoids
    // treating the byte array as floats.
    auto const position = [](StaticMeshSource& record, usize vertex, usize axis, float value)
    {
        std::memcpy(record.vertexBlob.Data() + vertex * sizeof(StaticMeshVertex) + axis * sizeof(float), &value,
                    sizeof(float));
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    // Each case starts from 4 vertices, 6 indices and one submesh covering all six. A count of 7
    // from start 0 ends past 6. In the three-submesh case, start -1 is out and so is 6 + 1 = 7,
    // which gives two faulty ones with sub-mesh 1 first.
    Case const cases[] = {
        {[&](StaticMeshSource& r) { position(r, 2, 1, nan); },
         "1 of its 4 vertices (the first is vertex 2) have a position that is not a finite number"},
        {[&](StaticMeshSource& r)
         {
             // Two different vertices are damaged, on different axes and with both signs, so the
             // count and the first index have to come from a scan of every vertex.
             position(r, 1, 0, -infinity);
             position(r, 3, 2, infinity);
         },
         "2 of its 4 vertices (the first is vertex 1) have a position that is not a finite number"},
        {[](StaticMeshSource& r) { r.subCount[0] = 7; },
         "1 of its 1 sub-meshes lie outside its 6 indices (the first, sub-mesh 0, starts at 0 and counts 7); they "
         "draw nothing"},
        {[](StaticMeshSource& r)
         {
             r.subStart = ArrayOf<i32>({0, -1, 6});
             r.subCount = ArrayOf<i32>({6, 2, 1});
         },
         "2 of its 3 sub-meshes lie outside its 6 indices (the first, sub-mesh 1, starts at -1 and counts 2); they "
         "draw nothing"},
        // Ending at the last index is inside; a sub-mesh without a count counts 0.
        {[](StaticMeshSource& r)
         {
             r.subStart = ArrayOf<i32>({0, 6});
             r.subCount = ArrayOf<i32>({6});
         },
         nullptr},
    };
    // Record, loader and log capture are made afresh for each case, so neither a mesh already
    // loaded nor an earlier warning can leak into the next one.
    for (Case const& c : cases)
    {
        StaticMeshSource record;
        FillRecord(record, 4, {0, 1, 2, 3, 2, 1});
        c.damage(record);
        Author(kMeshId, "Damaged", record);
        ::foundation::testing::AssetLoader loader = Loader();
        foundation::testing::LogCapture log;
        resource::Proxy<StaticMesh> const mesh = loader.manager.Bind<StaticMesh>(kMeshId);
        EXPECT_NE(mesh.Get(), nullptr) << (c.said != nullptr ? c.said : "");
        std::string const path = foundation::testing::Text(OpenDatabase()->GetInstance(kMeshId)->Path().View());
        // A null text requires an empty list, so a needless warning fails as well. The expected
        // string is put together only when there is a text, since appending a null pointer to a
        // std::string is undefined.
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Mesh"),
                  c.said != nullptr ? std::vector<std::string>{"mesh '" + path + "': " + c.said}
                                    : std::vector<std::string>{});
    }
}

// Empty input is not an error: a default record gives a mesh with nothing in it, not a failed
// load.
TEST_P(MeshAsset, ARecordWithoutVerticesOrIndicesStillBuildsAMesh)
{
    StaticMeshSource record;
    Author(kMeshId, "Empty", record);
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<StaticMesh> const mesh = loader.manager.Bind<StaticMesh>(kMeshId);
    ASSERT_NE(mesh.Get(), nullptr);
    EXPECT_EQ(mesh.Get()->VertexCount(), 0u);
    EXPECT_EQ(mesh.Get()->IndexCount(), 0u);
    // With no vertices to measure, the bounds must still be a defined value and not the starting
    // extremes of a min/max scan.
    EXPECT_EQ(mesh.Get()->bounds.min, Float3::Zero);
}

TEST_P(MeshAsset, TheWholeMeshIsBuiltOnAWorker)
{
    StaticMeshSource record;
    FillRecord(record, 4, {0, 1, 2, 3, 2, 1});
    Author(kMeshId, "Line", record);
    // Declared before the loader, so it is destroyed after it and outlives everything that uses
    // it.
    core::TaskPool pool(core::DefaultAllocator(), 2);
    ::foundation::testing::AssetLoader loader = Loader(&pool);
    core::RefPtr<resource::ResourceHandle> const handle = loader.manager.BindAsync(StaticMesh::StaticType(), kMeshId);
    // This must hold however fast a worker is, so the handle may not become ready before the loop
    // below starts pumping.
    EXPECT_EQ(handle->State(), resource::ResourceState::Pending);
    // Limits the wait: a job that never completes ends in the failed state check below instead of
    // a hanging test run. The steady clock is not affected by changes to the system time.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
    {
        // The handle is finished from the thread that pumps, so waiting alone would never make it
        // ready. The short sleep leaves the workers time to run.
        loader.manager.Pump(0.002);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the test on failure, because the mesh pointer is dereferenced next.
    ASSERT_EQ(handle->State(), resource::ResourceState::Ready);
    auto const* mesh = static_cast<StaticMesh const*>(handle->Get());
    EXPECT_EQ(mesh->VertexCount(), 4u);
    EXPECT_EQ(mesh->IndexCount(), 6u);
    EXPECT_TRUE(mesh->bounds.IsValid());

    // The finalize stage hands the decoded product over as it is.
    StaticMeshFactory factory(core::DefaultAllocator());
    // An empty mesh is enough here: the check compares pointers, so a copy with equal contents
    // would fail.
    core::RefPtr<core::Object> const decoded(core::MakeRef<StaticMesh>(core::DefaultAllocator()));
    EXPECT_EQ(factory.FinalizeStage(loader.manager, decoded).Get(), decoded.Get());
}

INSTANTIATE_TEST_SUITE_P(BothForms, MeshAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

// Uses TEST and not the fixture, since no stored asset is involved and one run is enough.
TEST(GeometryResourceModule, RegistersItsFourTypesAndTwoFactories)
{
    EXPECT_EQ(Text(kGeometryResourceModule.name), "geometry");
    kGeometryResourceModule.RegisterTypes();
    // The second call is deliberate: registering again must leave each id pointing at the same
    // type object, which the loop below checks.
    kGeometryResourceModule.RegisterTypes();
    struct Row
    {
        core::TypeInfo const* type;
        char const* name;
        u32 version;
        bool serializable;
    };
    // Only the two record types are serializable and carry a data version. The meshes built from
    // them are never stored, so their version stays 0. A change of a record's version has to be
    // repeated here.
    Row const rows[] = {
        {&StaticMeshSource::StaticType(), "StaticMeshSource", 5, true},
        {&StaticMesh::StaticType(), "StaticMesh", 0, false},
        {&SkinnedMeshSource::StaticType(), "SkinnedMeshSource", 4, true},
        {&SkinnedMesh::StaticType(), "SkinnedMesh", 0, false},
    };
    for (Row const& row : rows)
    {
        EXPECT_STREQ(row.type->name, row.name);
        EXPECT_STREQ(row.type->typeNamespace, "rtti::geometry");
        EXPECT_EQ(row.type->dataVersion, row.version) << row.name;
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(row.type->id), row.type) << row.name;
        EXPECT_EQ(core::GlobalSerializableRegistry().Contains(row.type->id), row.serializable) << row.name;
    }
    EXPECT_EQ(SkinnedMeshSource::StaticType().base, &StaticMeshSource::StaticType());

    // Asserted because the loop indexes the list. The order matters as well: the static factory
    // comes first, then the skinned one.
    ASSERT_EQ(kGeometryResourceModule.Factories().Size(), 2u);
    // Neither factory asks for a service, so both must be creatable from an empty table.
    resource::NoResourceServices const none;
    core::TypeInfo const* const products[] = {&StaticMesh::StaticType(), &SkinnedMesh::StaticType()};
    core::TypeInfo const* const records[] = {&StaticMeshSource::StaticType(), &SkinnedMeshSource::StaticType()};
    for (usize i = 0; i < 2; ++i)
    {
        resource::ResourceFactoryDesc const& desc = kGeometryResourceModule.Factories()[i];
        EXPECT_EQ(desc.productType(), products[i]);
        EXPECT_EQ(desc.sourceType(), records[i]);
        EXPECT_EQ(desc.serviceType, nullptr);
        core::UniquePtr<resource::IResourceFactory> const factory = desc.create(core::DefaultAllocator(), none);
        ASSERT_TRUE(factory);
        EXPECT_TRUE(factory->SupportsAsync());
        EXPECT_EQ(&factory->ProductType(), products[i]);
    }
}

} // namespace
} // namespace foundation::geometry
