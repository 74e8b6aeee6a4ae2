/*
 * Builds, stores and compares whole model records for round-trip tests. FullManifest puts a record
 * together with NodeOf and SlotsOf; a test writes it, reads it into a second record and passes
 * both to ExpectSameManifest, which hands the nested arrays to ExpectSameNodes and
 * ExpectSameSlots. WriteVersionTwo takes the other way in, storing the keys that
 * SerializeVersionTwo lists under version number 2. A new field of the record belongs in both
 * FullManifest and ExpectSameManifest, or its loss in storage goes unnoticed.
 */
#pragma once
// What the model record and factory tests share: a record with every field
// filled, the version 2 layout written key by key (it has no
// "skeletonParentNode"), and whole-record comparison.
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Model/Resource/ModelResource.h"
#include "Support/StdText.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::model::testing
{

using foundation::testing::Text;
using foundation::testing::View;

// Copies into a std::vector, whose == compares length and elements in one go and which gtest can
// print when two arrays differ.
template <class T>
std::vector<T> Values(core::Array<T> const& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// An empty vector gives a list without slots, which still counts as one mesh's entry once it is
// pushed into meshMaterialSlots.
inline ModelMeshMaterialSlots SlotsOf(std::vector<i32> const& slots)
{
    ModelMeshMaterialSlots list;
    for (i32 slot : slots)
        list.slots.PushBack(slot);
    return list;
}

// FullManifest shows the use of the two numbers: the root has parent -1 and mesh 0, the arm has
// parent 0, the index of the root, and mesh -1.
inline ModelNode NodeOf(char const* name, i32 parent, Float3 t, core::Quaternion r, Float3 s, i32 mesh)
{
    ModelNode node;
    node.name = String(View(name));
    node.parent = parent;
    node.t = t;
    node.r = r;
    node.s = s;
    node.mesh = mesh;
    return node;
}

inline ModelManifestSource FullManifest()
{
    ModelManifestSource record;
    // The first number of a Guid differs for each array or field (0x10 for meshes up to 0x60 for
    // animations) and the second counts within it, so a value that lands in the wrong array or at
    // the wrong index fails the comparison.
    record.meshGuids.PushBack(Guid(0x10, 1));
    record.meshGuids.PushBack(Guid(0x10, 2));
    record.meshSkinned.PushBack(0);
    record.meshSkinned.PushBack(1);
    record.meshMaterial.PushBack(1);
    // A negative entry checks that the sign survives both forms.
    record.meshMaterial.PushBack(-1);
    record.meshMaterialSlots.PushBack(SlotsOf({0, 1}));
    // The second mesh has an empty list. It must come back as an entry of its own, or the outer
    // array would shrink from 2 to 1.
    record.meshMaterialSlots.PushBack(SlotsOf({}));
    record.collisionGuids.PushBack(Guid(0x20, 1));
    record.materialGuids.PushBack(Guid(0x30, 1));
    record.materialGuids.PushBack(Guid(0x30, 2));
    record.materialAlbedo.PushBack(Guid(0x40, 1));
    // An empty Guid is stored like any other element: the array keeps two entries, one for each
    // material. The same goes for the second animation below.
    record.materialAlbedo.PushBack(Guid());
    // The rotation has unit length (0.36 + 0.64 = 1) and differs from the default that the second
    // node uses.
    record.nodes.PushBack(NodeOf("root", -1, Float3(1, 2, 3), core::Quaternion(0, 0.6f, 0, 0.8f), Float3(2, 2, 2), 0));
    record.nodes.PushBack(NodeOf("arm", 0, Float3(-1, 0, 0.5f), core::Quaternion(), Float3(1, 1, 1), -1));
    record.skeletonGuid = Guid(0x50, 1);
    // Must differ from the default of -2, otherwise the version 2 test could not tell a default
    // from a stored value.
    record.skeletonParentNode = 1;
    record.animationGuids.PushBack(Guid(0x60, 1));
    record.animationGuids.PushBack(Guid());
    record.boundsMin = Float3(-1.5f, -2.0f, -0.25f);
    record.boundsMax = Float3(4.0f, 5.5f, 6.0f);
    return record;
}

// Compares exactly, without a tolerance. The XML form therefore has to write enough digits for a
// value such as 0.6f to be read back as the same float.
inline void ExpectSameVector(Float3 const& read, Float3 const& written, char const* what)
{
    EXPECT_EQ(read.x, written.x) << what;
    EXPECT_EQ(read.y, written.y) << what;
    EXPECT_EQ(read.z, written.z) << what;
}

inline void ExpectSameNodes(core::Array<ModelNode> const& read, core::Array<ModelNode> const& written)
{
    // The loop indexes both arrays by the size of the first, so differing sizes must end the
    // helper here. ASSERT_EQ leaves only this function; ExpectSameManifest goes on with its
    // remaining fields.
    ASSERT_EQ(read.Size(), written.Size());
    for (usize i = 0; i < read.Size(); ++i)
    {
        EXPECT_EQ(Text(read[i].name), Text(written[i].name));
        EXPECT_EQ(read[i].parent, written[i].parent);
        ExpectSameVector(read[i].t, written[i].t, "t");
        EXPECT_EQ(read[i].r.x, written[i].r.x);
        EXPECT_EQ(read[i].r.y, written[i].r.y);
        EXPECT_EQ(read[i].r.z, written[i].r.z);
        EXPECT_EQ(read[i].r.w, written[i].r.w);
        ExpectSameVector(read[i].s, written[i].s, "s");
        EXPECT_EQ(read[i].mesh, written[i].mesh);
    }
}

inline void ExpectSameSlots(core::Array<ModelMeshMaterialSlots> const& read,
                            core::Array<ModelMeshMaterialSlots> const& written)
{
    ASSERT_EQ(read.Size(), written.Size());
    // The message names the mesh, since the inner lists are compared as whole vectors.
    for (usize i = 0; i < read.Size(); ++i)
        EXPECT_EQ(Values(read[i].slots), Values(written[i].slots)) << "mesh " << i;
}

inline void ExpectSameManifest(ModelManifestSource const& read, ModelManifestSource const& written)
{
    // Mostly EXPECT checks, so that one run reports each field that differs and not just the
    // first.
    EXPECT_EQ(Values(read.meshGuids), Values(written.meshGuids));
    EXPECT_EQ(Values(read.meshSkinned), Values(written.meshSkinned));
    EXPECT_EQ(Values(read.meshMaterial), Values(written.meshMaterial));
    ExpectSameSlots(read.meshMaterialSlots, written.meshMaterialSlots);
    EXPECT_EQ(Values(read.collisionGuids), Values(written.collisionGuids));
    EXPECT_EQ(Values(read.materialGuids), Values(written.materialGuids));
    EXPECT_EQ(Values(read.materialAlbedo), Values(written.materialAlbedo));
    ExpectSameNodes(read.nodes, written.nodes);
    EXPECT_EQ(read.skeletonGuid, written.skeletonGuid);
    EXPECT_EQ(read.skeletonParentNode, written.skeletonParentNode);
    EXPECT_EQ(Values(read.animationGuids), Values(written.animationGuids));
    ExpectSameVector(read.boundsMin, written.boundsMin, "boundsMin");
    ExpectSameVector(read.boundsMax, written.boundsMax, "boundsMax");
}

// The keys of data version 2 in their order: everything but
// "skeletonParentNode".
inline void SerializeVersionTwo(core::ISerializer& s, ModelManifestSource& record)
{
    // These keys are spelled out by hand instead of going through the record's own serialization.
    // That keeps the old layout fixed when the current one changes, so this list must not follow
    // later edits of the record.
    core::SerializeKeyed(s, "meshGuids", record.meshGuids);
    core::SerializeKeyed(s, "meshSkinned", record.meshSkinned);
    core::SerializeKeyed(s, "meshMaterial", record.meshMaterial);
    core::SerializeKeyed(s, "meshMaterialSlots", record.meshMaterialSlots);
    core::SerializeKeyed(s, "collisionGuids", record.collisionGuids);
    core::SerializeKeyed(s, "materialGuids", record.materialGuids);
    core::SerializeKeyed(s, "materialAlbedo", record.materialAlbedo);
    core::SerializeKeyed(s, "nodes", record.nodes);
    core::SerializeKeyed(s, "skeletonGuid", record.skeletonGuid);
    core::SerializeKeyed(s, "animationGuids", record.animationGuids);
    core::SerializeKeyed(s, "boundsMin", record.boundsMin);
    core::SerializeKeyed(s, "boundsMax", record.boundsMax);
}

// The record is taken by value: serializing needs a non-const reference, and the copy leaves the
// caller's record as it was. The callback refers to that copy, so it may only run during the
// WriteVersioned call.
inline std::vector<u8> WriteVersionTwo(foundation::testing::Form form, ModelManifestSource record)
{
    return foundation::testing::WriteVersioned(form, ModelManifestSource::StaticType(), 2,
                                               [&](core::ISerializer& s) { SerializeVersionTwo(s, record); });
}

} // namespace foundation::model::testing
