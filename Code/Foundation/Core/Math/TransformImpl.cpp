#include "Foundation/Core/Math/Transform.h"

namespace foundation::core
{

void Decompose(Float4x4 const& m, Float3& translation, Quaternion& rotation, Float3& scale)
{
    translation = {m.m[12], m.m[13], m.m[14]};

    Float3 const row0{m.m[0], m.m[1], m.m[2]};
    Float3 const row1{m.m[4], m.m[5], m.m[6]};
    Float3 const row2{m.m[8], m.m[9], m.m[10]};
    float const lengthSquared0 = LengthSquared(row0);
    float const lengthSquared1 = LengthSquared(row1);
    float const lengthSquared2 = LengthSquared(row2);
    if (lengthSquared0 == 0.0f || lengthSquared1 == 0.0f || lengthSquared2 == 0.0f)
    {
        scale = Float3::One;
        rotation = Quaternion::Identity;
        return;
    }
    scale = {Sqrt(lengthSquared0), Sqrt(lengthSquared1), Sqrt(lengthSquared2)};
    if (Dot(Cross(row0, row1), row2) < 0.0f)
    {
        scale.z = -scale.z;
    }

    Float3 const r0 = row0 / scale.x;
    Float3 const r1 = row1 / scale.y;
    Float3 const r2 = row2 / scale.z;
    float const trace = r0.x + r1.y + r2.z;
    Quaternion q;
    if (trace > 0.0f)
    {
        float const s = Sqrt(trace + 1.0f);
        float const f = 0.5f / s;
        q = {(r1.z - r2.y) * f, (r2.x - r0.z) * f, (r0.y - r1.x) * f, 0.5f * s};
    }
    else if (r0.x >= r1.y && r0.x >= r2.z)
    {
        float const s = Sqrt(r0.x + 1.0f - r1.y - r2.z);
        float const f = 0.5f / s;
        q = {0.5f * s, (r0.y + r1.x) * f, (r2.x + r0.z) * f, (r1.z - r2.y) * f};
    }
    else if (r1.y > r2.z)
    {
        float const s = Sqrt(r1.y + 1.0f - r0.x - r2.z);
        float const f = 0.5f / s;
        q = {(r0.y + r1.x) * f, 0.5f * s, (r1.z + r2.y) * f, (r2.x - r0.z) * f};
    }
    else
    {
        float const s = Sqrt(r2.z + 1.0f - r0.x - r1.y);
        float const f = 0.5f / s;
        q = {(r2.x + r0.z) * f, (r1.z + r2.y) * f, 0.5f * s, (r0.y - r1.x) * f};
    }
    rotation = q;
}

Transform Transform::FromMatrix(Float4x4 const& m)
{
    Transform result;
    Decompose(m, result.position, result.rotation, result.scale);
    return result;
}

Transform Transform::Lerp(Transform const& a, Transform const& b, float t)
{
    return {foundation::core::Lerp(a.position, b.position, t), Slerp(a.rotation, b.rotation, t),
            foundation::core::Lerp(a.scale, b.scale, t)};
}

} // namespace foundation::core
