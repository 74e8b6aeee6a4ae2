#include "Foundation/Render/Api/ViewCamera.h"

namespace foundation::render
{

// Comparisons with 0 are exact: a NaN element counts as non-zero.

core::Float4x4 ViewCamera::ViewProjection() const
{
    return view * projection;
}

bool ViewCamera::IsOrthographic() const
{
    return projection(3, 3) != 0.0f;
}

float ViewCamera::NearZ() const
{
    float const p22 = projection(2, 2);
    float const p32 = projection(3, 2);
    if (p22 == 0.0f)
        return 0.0f;
    if (IsOrthographic())
        return p32 / p22 - 1.0f / p22;
    return p32 / (p22 + 1.0f);
}

float ViewCamera::FarZ() const
{
    float const p22 = projection(2, 2);
    if (p22 == 0.0f)
        return 0.0f;
    return projection(3, 2) / p22;
}

float ViewCamera::OrthoHeight() const
{
    float const p11 = projection(1, 1);
    if (!IsOrthographic() || p11 == 0.0f)
        return 0.0f;
    return 2.0f / p11;
}

} // namespace foundation::render
