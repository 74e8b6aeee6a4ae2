// The camera matrices the renderer and extraction build, against glm on the
// same input: right-handed, reversed depth (near plane to 1, far plane to 0).
// glm works on column vectors, so its matrix is the row-vector one transposed,
// which is the same sixteen floats; its zero-to-one projections with near and
// far swapped give reversed depth.
#include "Foundation/Render/Api/ViewCamera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

namespace foundation::render
{
namespace
{

using core::Float3;
using core::Float4x4;

// Compares element by element in storage order. The allowed error is absolute near zero and
// relative for large elements: at 1e-5, an element of 0 may be off by 1e-5 and one of 999 by 0.01.
void ExpectSameMatrix(Float4x4 const& ours, glm::mat4 const& reference, float tolerance)
{
    float const* theirs = glm::value_ptr(reference);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours.m[i], theirs[i], tolerance * (1.0f + std::fabs(theirs[i]))) << "element " << i;
}

TEST(ProjectionReference, PerspectiveMatchesGlmWithReversedDepth)
{
    struct Case
    {
        float fovY, aspect, nearZ, farZ;
    };
    // Besides ordinary views, the cases take a very narrow angle, one just short of pi, where the
    // tangent of half the angle grows large, and a near and far plane close together.
    Case const cases[] = {
        {1.0471976f, 16.0f / 9.0f, 0.1f, 1000.0f},
        {0.1f, 1.0f, 0.01f, 10.0f},
        {3.04f, 0.5f, 2.0f, 2.5f},
        {1.2f, 4.0f / 3.0f, 0.5f, 200.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.fovY);
        Float4x4 const ours = Float4x4::PerspectiveFovRH(c.fovY, c.aspect, c.nearZ, c.farZ);
        ExpectSameMatrix(ours, glm::perspectiveRH_ZO(c.fovY, c.aspect, c.farZ, c.nearZ), 1e-5f);
        ViewCamera camera;
        camera.projection = ours;
        EXPECT_FALSE(camera.IsOrthographic());
        // The tolerances grow with the far distance: for a far plane at 10, near may be off by
        // 0.001 and far by 0.01.
        EXPECT_NEAR(camera.NearZ(), c.nearZ, 1e-4f * c.farZ);
        EXPECT_NEAR(camera.FarZ(), c.farZ, 1e-3f * c.farZ);
    }
}

TEST(ProjectionReference, OrthographicMatchesGlmWithReversedDepth)
{
    struct Case
    {
        float width, height, nearZ, farZ;
    };
    // The third case has a tiny volume that starts at the eye. The last has its near plane behind
    // the eye, which an orthographic projection allows.
    Case const cases[] = {
        {17.777779f, 10.0f, 0.1f, 1000.0f},
        {400.0f, 200.0f, 0.1f, 1000.0f},
        {1e-4f * 1.5f, 1e-4f, 0.0f, 6.0f},
        {2.0f, 2.0f, -5.0f, 5.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.width);
        Float4x4 const ours = Float4x4::OrthographicRH(c.width, c.height, c.nearZ, c.farZ);
        // glm takes the four edges instead of a width and height, so the halves centre the volume
        // on the view axis.
        glm::mat4 const reference =
            glm::orthoRH_ZO(-c.width / 2.0f, c.width / 2.0f, -c.height / 2.0f, c.height / 2.0f, c.farZ, c.nearZ);
        ExpectSameMatrix(ours, reference, 1e-5f);
        ViewCamera camera;
        camera.projection = ours;
        EXPECT_TRUE(camera.IsOrthographic());
        // Relative to the height: for the case of height 1e-4, a fixed 1e-5 would allow a tenth of
        // the value.
        EXPECT_NEAR(camera.OrthoHeight(), c.height, 1e-5f * c.height);
    }
}

TEST(ProjectionReference, LookAtMatchesGlm)
{
    struct Case
    {
        Float3 eye, target, up;
    };
    // The second case looks straight down, so its up vector is Z; Y would be parallel to the view
    // direction and leave the sideways axis undefined. The last already looks along -Z, so only
    // the translation by (-1, -1, -1) remains.
    Case const cases[] = {
        {{3, 4, 10}, {0, 0, 0}, {0, 1, 0}},
        {{0, 10, 0}, {0, 0, 0}, {0, 0, 1}},
        {{-2, 1, 5}, {8, -3, -1}, {0, 1, 0}},
        {{1, 1, 1}, {1, 1, 0}, {0, 1, 0}},
    };
    for (Case const& c : cases)
    {
        Float4x4 const ours = Float4x4::LookAtRH(c.eye, c.target, c.up);
        glm::mat4 const reference = glm::lookAtRH(glm::vec3(c.eye.x, c.eye.y, c.eye.z),
                                                  glm::vec3(c.target.x, c.target.y, c.target.z),
                                                  glm::vec3(c.up.x, c.up.y, c.up.z));
        ExpectSameMatrix(ours, reference, 1e-5f);
    }
}

} // namespace
} // namespace foundation::render
