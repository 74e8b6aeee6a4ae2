#pragma once
// The view and projection of one rendered view. Matrices are row-vector
// (translation in the fourth row, A * B applies A first); projections are
// right-handed with reversed depth, the near plane at depth 1.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"

namespace foundation::render
{

struct ViewCamera
{
    // World to view: the inverse of the camera's world matrix.
    core::Float4x4 view = core::Float4x4::Identity();
    // View to clip, perspective or orthographic.
    core::Float4x4 projection = core::Float4x4::Identity();
    core::Float3 position;
    // The far clip distance the camera was authored with.
    float farDistance = 1000.0f;
    // Added to the scene's shadow distance before the sum is clamped to farDistance.
    float shadowDistanceOffset = 0.0f;

    core::Float4x4 ViewProjection() const;
    bool IsOrthographic() const;
    // Both 0 for an infinite reversed-depth perspective (m[2][2] == 0).
    float NearZ() const;
    float FarZ() const;
    // 0 for a perspective projection.
    float OrthoHeight() const;
};

} // namespace foundation::render
