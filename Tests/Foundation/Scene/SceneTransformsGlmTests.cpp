// World matrices of hierarchies and keep-world re-parenting measured against
// glm. glm works on column vectors: its matrix of a placement is the same
// sixteen floats as the row-vector matrix here, and the scene's product
// L(e) x L(parent) is glm's parent * e.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Float3;
using core::Float4x4;
using core::Quaternion;
using core::Transform;

glm::mat4 GlmLocal(Transform const& t)
{
    glm::quat const q(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z);
    return glm::translate(glm::mat4(1.0f), glm::vec3(t.position.x, t.position.y, t.position.z)) * glm::mat4_cast(q) *
           glm::scale(glm::mat4(1.0f), glm::vec3(t.scale.x, t.scale.y, t.scale.z));
}

// Elements compared against the size of the matrix, so that a deep chain of
// scales keeps the same relative demand.
void ExpectSameMatrix(Float4x4 const& actual, glm::mat4 const& expected, float relative, char const* what)
{
    float const* e = glm::value_ptr(expected);
    float magnitude = 1.0f;
    for (int i = 0; i < 16; ++i)
        magnitude = std::max(magnitude, std::fabs(e[i]));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], relative * magnitude) << what << ", element " << i;
}

Quaternion RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return core::Normalized(Quaternion{normal(random), normal(random), normal(random), normal(random)});
}

Transform RandomPlacement(std::mt19937& random, bool mirrored)
{
    std::uniform_real_distribution<float> position(-5.0f, 5.0f);
    std::uniform_real_distribution<float> scale(0.6f, 1.6f);
    Transform t;
    t.position = {position(random), position(random), position(random)};
    t.rotation = RandomRotation(random);
    t.scale = {scale(random), scale(random), scale(random)};
    if (mirrored)
        t.scale.y = -t.scale.y;
    return t;
}

class SceneTransformsGlm : public ::testing::Test
{
protected:
    Scene scene{core::DefaultAllocator(), u8"glm"};
};

// A branching tree of turned, unevenly scaled and mirrored placements: every
// entity's world matrix is the product of its ancestors' locals, composed on
// demand before the pass and cached after it.
TEST_F(SceneTransformsGlm, TreeWorldsAreTheProductsOfTheLocals)
{
    std::mt19937 random(41);
    struct Node
    {
        EntityHandle entity;
        glm::mat4 world;
    };
    std::vector<Node> nodes;
    for (int i = 0; i < 60; ++i)
    {
        Transform const local = RandomPlacement(random, i % 5 == 3);
        EntityHandle const entity = scene.CreateEntity(u8"n");
        scene.SetLocalTransform(entity, local);
        glm::mat4 world = GlmLocal(local);
        if (i > 0)
        {
            // Mostly deep chains, with some branching back to earlier nodes.
            std::size_t const parent = i % 4 == 0 ? static_cast<std::size_t>(random() % nodes.size()) : nodes.size() - 1;
            scene.SetParent(entity, nodes[parent].entity);
            world = nodes[parent].world * world;
        }
        nodes.push_back({entity, world});
    }
    for (Node const& node : nodes)
        ExpectSameMatrix(scene.GetWorldMatrix(node.entity), node.world, 2e-5f, "composed");
    scene.UpdateTransforms();
    for (Node const& node : nodes)
    {
        ExpectSameMatrix(scene.GetWorldMatrix(node.entity), node.world, 2e-5f, "cached");
        glm::vec4 const origin = node.world[3];
        Float3 const position = scene.GetWorldPosition(node.entity);
        EXPECT_NEAR(position.x, origin.x, 2e-5f * std::max(1.0f, std::fabs(origin.x)));
        EXPECT_NEAR(position.y, origin.y, 2e-5f * std::max(1.0f, std::fabs(origin.y)));
        EXPECT_NEAR(position.z, origin.z, 2e-5f * std::max(1.0f, std::fabs(origin.z)));
    }
}

// Setters and getters hand back what was stored, bit for bit.
TEST_F(SceneTransformsGlm, LocalSettersRoundTripExactly)
{
    std::mt19937 random(7);
    EntityHandle const entity = scene.CreateEntity(u8"e");
    for (int i = 0; i < 20; ++i)
    {
        Transform const t = RandomPlacement(random, i % 2 == 1);
        scene.SetLocalTransform(entity, t);
        Transform const back = scene.GetLocalTransform(entity);
        EXPECT_EQ(0, std::memcmp(&back.position, &t.position, sizeof(Float3)));
        EXPECT_EQ(0, std::memcmp(&back.rotation, &t.rotation, sizeof(Quaternion)));
        EXPECT_EQ(0, std::memcmp(&back.scale, &t.scale, sizeof(Float3)));
        Float3 const moved{t.position.z, -0.0f, 1e-40f};
        scene.SetLocalPosition(entity, moved);
        Transform const after = scene.GetLocalTransform(entity);
        EXPECT_EQ(0, std::memcmp(&after.position, &moved, sizeof(Float3)));
        EXPECT_EQ(0, std::memcmp(&after.rotation, &t.rotation, sizeof(Quaternion)));
    }
}

// Keep-world re-parenting holds the world matrix whenever the child's
// placement relative to the new parent is a rotation, a scale along its own
// axes and a translation. Each case makes such a pair of world placements.
TEST_F(SceneTransformsGlm, KeepWorldReparentingHoldsTheWorldMatrixWhereALocalCanCarryIt)
{
    struct Case
    {
        char const* name;
        Transform parent;
        Transform child; // world placement of the child before the move
        bool sameTurnAsParent;
    };
    std::mt19937 random(3);
    Quaternion const turn = RandomRotation(random);
    std::vector<Case> cases;
    {
        Case c{"turned, unevenly scaled parent; child turned alike", {}, {}, true};
        c.parent.position = {3, -1, 2};
        c.parent.rotation = turn;
        c.parent.scale = {2.0f, 0.5f, 3.0f};
        c.child.position = {-4, 1, 0.5f};
        c.child.scale = {1.5f, 0.7f, 1.1f};
        cases.push_back(c);
    }
    {
        Case c{"mirrored parent; child turned its own way", {}, {}, false};
        c.parent.position = {1, 2, 3};
        c.parent.rotation = turn;
        c.parent.scale = {-2.0f, 2.0f, 2.0f};
        c.child.position = {0.5f, -3, 2};
        c.child.rotation = RandomRotation(random);
        c.child.scale = {1.0f, 1.0f, 1.0f};
        cases.push_back(c);
    }
    {
        Case c{"mirrored, uneven parent; child turned alike and mirrored", {}, {}, true};
        c.parent.position = {-2, 0, 7};
        c.parent.rotation = RandomRotation(random);
        c.parent.scale = {1.5f, -0.5f, 4.0f};
        c.child.position = {1, 1, 1};
        c.child.scale = {-1.0f, 2.0f, 0.25f};
        cases.push_back(c);
    }
    {
        Case c{"uniformly scaled, turned parent; child turned its own way", {}, {}, false};
        c.parent.position = {10, 0, 0};
        c.parent.rotation = turn;
        c.parent.scale = {0.25f, 0.25f, 0.25f};
        c.child.position = {0, 5, 0};
        c.child.rotation = RandomRotation(random);
        c.child.scale = {3.0f, 1.0f, 0.5f};
        cases.push_back(c);
    }
    for (Case const& c : cases)
    {
        // The parent hangs under a turned grandparent, so its world is a product too.
        EntityHandle const grandparent = scene.CreateEntity(u8"g");
        Transform top;
        top.position = {0, 1, 0};
        top.rotation = Quaternion::FromAxisAngle({0, 0, 1}, 0.4f);
        scene.SetLocalTransform(grandparent, top);
        EntityHandle const parent = scene.CreateEntity(u8"p");
        scene.SetParent(parent, grandparent);
        scene.SetLocalTransform(parent, c.parent);
        Transform childWorld = c.child;
        if (c.sameTurnAsParent)
        {
            // The child's world turn equals the parent's world turn.
            childWorld.rotation = top.rotation * c.parent.rotation;
        }
        EntityHandle const child = scene.CreateEntity(u8"c");
        scene.SetLocalTransform(child, childWorld);
        glm::mat4 const expected = GlmLocal(childWorld);
        scene.UpdateTransforms();

        scene.SetParent(child, parent, true);
        ASSERT_EQ(scene.GetParent(child), parent) << c.name;
        ExpectSameMatrix(scene.GetWorldMatrix(child), expected, 1e-4f, c.name);
        scene.UpdateTransforms();
        ExpectSameMatrix(scene.GetWorldMatrix(child), expected, 1e-4f, c.name);
        // The local is the relative placement glm finds.
        glm::mat4 const relative = glm::inverse(GlmLocal(top) * GlmLocal(c.parent)) * expected;
        ExpectSameMatrix(scene.GetLocalTransform(child).ToMatrix(), relative, 1e-4f, c.name);
    }
}

// Where the relative placement shears (a turned child under an unevenly
// scaled parent), no local transform can carry it: the local is then the
// decomposition of the relative matrix - its translation, its row lengths as
// scale, a negative Z scale for a mirroring - and only the world origin is
// kept exactly.
TEST_F(SceneTransformsGlm, KeepWorldReparentingUnderAShearTakesTheDecomposedRelativeMatrix)
{
    std::mt19937 random(11);
    for (bool const mirrored : {false, true})
    {
        Transform parentPlacement;
        parentPlacement.position = {2, 3, -1};
        parentPlacement.rotation = RandomRotation(random);
        parentPlacement.scale = {3.0f, 0.5f, mirrored ? -1.0f : 1.0f};
        EntityHandle const parent = scene.CreateEntity(u8"p");
        scene.SetLocalTransform(parent, parentPlacement);
        Transform childWorld;
        childWorld.position = {-1, 4, 2};
        childWorld.rotation = RandomRotation(random);
        childWorld.scale = {1.0f, 2.0f, 1.0f};
        EntityHandle const child = scene.CreateEntity(u8"c");
        scene.SetLocalTransform(child, childWorld);

        scene.SetParent(child, parent, true);
        glm::mat4 const relative = glm::inverse(GlmLocal(parentPlacement)) * GlmLocal(childWorld);
        Transform const local = scene.GetLocalTransform(child);
        EXPECT_NEAR(local.position.x, relative[3][0], 1e-4f);
        EXPECT_NEAR(local.position.y, relative[3][1], 1e-4f);
        EXPECT_NEAR(local.position.z, relative[3][2], 1e-4f);
        float const sign = glm::determinant(glm::mat3(relative)) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(local.scale.x, glm::length(glm::vec3(relative[0])), 1e-4f);
        EXPECT_NEAR(local.scale.y, glm::length(glm::vec3(relative[1])), 1e-4f);
        EXPECT_NEAR(local.scale.z, sign * glm::length(glm::vec3(relative[2])), 1e-4f);
        EXPECT_EQ(sign < 0.0f, mirrored);

        glm::vec4 const origin = GlmLocal(childWorld)[3];
        Float3 const position = scene.GetWorldPosition(child);
        EXPECT_NEAR(position.x, origin.x, 1e-4f);
        EXPECT_NEAR(position.y, origin.y, 1e-4f);
        EXPECT_NEAR(position.z, origin.z, 1e-4f);
    }
}

// The other keep-world moves: out to the top, and before a sibling under a
// turned, mirrored parent of another branch. The world matrix stays where
// the relative placement has no shear.
TEST_F(SceneTransformsGlm, KeepWorldUnparentingAndSiblingMovesHoldTheWorldMatrix)
{
    std::mt19937 random(23);
    Transform from;
    from.position = {4, -2, 1};
    from.rotation = RandomRotation(random);
    from.scale = {1.5f, 1.5f, -1.5f};
    Transform to;
    to.position = {-3, 0, 2};
    to.rotation = RandomRotation(random);
    to.scale = {-0.5f, 0.5f, 0.5f};
    EntityHandle const oldParent = scene.CreateEntity(u8"from");
    scene.SetLocalTransform(oldParent, from);
    EntityHandle const newParent = scene.CreateEntity(u8"to");
    scene.SetLocalTransform(newParent, to);
    EntityHandle const sibling = scene.CreateEntity(u8"sibling");
    scene.SetParent(sibling, newParent);

    struct Move
    {
        char const* name;
        bool beforeSibling;
    };
    for (Move const move : {Move{"unparent", false}, Move{"before a sibling", true}})
    {
        EntityHandle const child = scene.CreateEntity(u8"c");
        scene.SetParent(child, oldParent);
        Transform local;
        local.position = {1, 2, 3};
        local.rotation = RandomRotation(random);
        local.scale = {2.0f, 0.5f, 1.0f};
        scene.SetLocalTransform(child, local);
        glm::mat4 const expected = GlmLocal(from) * GlmLocal(local);
        ExpectSameMatrix(scene.GetWorldMatrix(child), expected, 1e-5f, move.name);
        if (move.beforeSibling)
        {
            scene.MoveBefore(child, sibling, true);
            ASSERT_EQ(scene.GetParent(child), newParent) << move.name;
            ASSERT_EQ(scene.GetNextSibling(child), sibling) << move.name;
        }
        else
        {
            scene.SetParent(child, kInvalidEntity, true);
            ASSERT_TRUE(scene.GetParent(child).IsNull()) << move.name;
        }
        ExpectSameMatrix(scene.GetWorldMatrix(child), expected, 1e-4f, move.name);
        scene.UpdateTransforms();
        ExpectSameMatrix(scene.GetWorldMatrix(child), expected, 1e-4f, move.name);
    }
}

} // namespace
} // namespace foundation::scene
