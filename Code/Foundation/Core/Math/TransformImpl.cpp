/*
 * Splits affine matrices into translation, rotation and scale, one at a time or four at once with
 * SSE2, and blends two transforms. Decompose measures the rows, divides the scale out and hands
 * the unit rows to RotationOfRows; FromMatrix only wraps it. FromMatrices4 repeats both functions
 * with masks instead of branches, so a change to a formula or its order of operations has to be
 * made on both sides, or the results stop matching bit for bit.
 */
#include "Foundation/Core/Math/Transform.h"

#include <emmintrin.h>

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
    // Leaves before the divisions below, which would divide by zero; the translation is already
    // written and stays valid. The test is on squared lengths, so a row so short that its squares
    // underflow to zero counts as zero too.
    if (lengthSquared0 == 0.0f || lengthSquared1 == 0.0f || lengthSquared2 == 0.0f)
    {
        scale = Float3::One;
        rotation = Quaternion::Identity;
        return;
    }
    scale = {Sqrt(lengthSquared0), Sqrt(lengthSquared1), Sqrt(lengthSquared2)};
    // A negative triple product means a left-handed basis, which no quaternion can express. Rows
    // (-2,0,0), (0,3,0), (0,0,4) give -24, so the scale becomes (2,3,-4); dividing row2 by -4
    // makes the basis right-handed again, and the mirrored X comes out as a half turn about Y,
    // (0,1,0,0).
    if (Dot(Cross(row0, row1), row2) < 0.0f)
    {
        scale.z = -scale.z;
    }

    Float3 const r0 = row0 / scale.x;
    Float3 const r1 = row1 / scale.y;
    Float3 const r2 = row2 / scale.z;
    rotation = RotationOfRows(r0, r1, r2);
}

Transform Transform::FromMatrix(Float4x4 const& m)
{
    Transform result;
    Decompose(m, result.position, result.rotation, result.scale);
    return result;
}

namespace
{

// Picks bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons
// produce.
__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

} // namespace

void FromMatrices4(Float4x4 const* const m[4], Transform out[4])
{
    // Element e of the four matrices in lanes.
    __m128 e[11];
    // Stops at element 10 because the translation needs no arithmetic and is copied at the end.
    // Matrix n sits in lane n, which the bits of zeroRow rely on.
    for (int i = 0; i < 11; ++i)
        e[i] = _mm_setr_ps(m[0]->m[i], m[1]->m[i], m[2]->m[i], m[3]->m[i]);
    __m128 const one = _mm_set1_ps(1.0f);
    __m128 const half = _mm_set1_ps(0.5f);
    __m128 const zero = _mm_setzero_ps();
    // `row` is the index of the row's first element (0, 4 or 8), not the row's number.
    auto const lengthSquared = [&](int row)
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[row], e[row]), _mm_mul_ps(e[row + 1], e[row + 1])),
                          _mm_mul_ps(e[row + 2], e[row + 2]));
    };
    __m128 const lengthSquared0 = lengthSquared(0);
    __m128 const lengthSquared1 = lengthSquared(4);
    __m128 const lengthSquared2 = lengthSquared(8);
    // Bit n is set when matrix n has a zero row: 4 means matrix 2 alone. Such lanes still run
    // through the divisions, and their meaningless results are dropped in the last loop.
    int const zeroRow = _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(lengthSquared0, zero), _mm_cmpeq_ps(lengthSquared1, zero)),
                                                  _mm_cmpeq_ps(lengthSquared2, zero)));
    __m128 const scaleX = _mm_sqrt_ps(lengthSquared0);
    __m128 const scaleY = _mm_sqrt_ps(lengthSquared1);
    __m128 scaleZ = _mm_sqrt_ps(lengthSquared2);
    // Dot(Cross(row0, row1), row2).
    __m128 const crossX = _mm_sub_ps(_mm_mul_ps(e[1], e[6]), _mm_mul_ps(e[2], e[5]));
    __m128 const crossY = _mm_sub_ps(_mm_mul_ps(e[2], e[4]), _mm_mul_ps(e[0], e[6]));
    __m128 const crossZ = _mm_sub_ps(_mm_mul_ps(e[0], e[5]), _mm_mul_ps(e[1], e[4]));
    __m128 const determinant =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(crossX, e[8]), _mm_mul_ps(crossY, e[9])), _mm_mul_ps(crossZ, e[10]));
    // Flipping the sign bit negates exactly as the scalar code's unary minus does.
    scaleZ = Select(_mm_cmplt_ps(determinant, zero), _mm_xor_ps(scaleZ, _mm_set1_ps(-0.0f)), scaleZ);
    __m128 const r0x = _mm_div_ps(e[0], scaleX), r0y = _mm_div_ps(e[1], scaleX), r0z = _mm_div_ps(e[2], scaleX);
    __m128 const r1x = _mm_div_ps(e[4], scaleY), r1y = _mm_div_ps(e[5], scaleY), r1z = _mm_div_ps(e[6], scaleY);
    __m128 const r2x = _mm_div_ps(e[8], scaleZ), r2y = _mm_div_ps(e[9], scaleZ), r2z = _mm_div_ps(e[10], scaleZ);
    __m128 const trace = _mm_add_ps(_mm_add_ps(r0x, r1y), r2z);
    // Decompose's four cases, each lane taking its own.
    __m128 const caseW = _mm_cmpgt_ps(trace, zero);
    // _mm_andnot_ps inverts its first operand, so each case excludes those before it, like the
    // early returns of RotationOfRows. The masks never overlap, and caseZ takes whatever is left.
    __m128 const caseX = _mm_andnot_ps(caseW, _mm_and_ps(_mm_cmpge_ps(r0x, r1y), _mm_cmpge_ps(r0x, r2z)));
    __m128 const caseY = _mm_andnot_ps(_mm_or_ps(caseW, caseX), _mm_cmpgt_ps(r1y, r2z));
    __m128 const caseZ = _mm_andnot_ps(_mm_or_ps(_mm_or_ps(caseW, caseX), caseY), _mm_castsi128_ps(_mm_set1_epi32(-1)));
    __m128 radicand = _mm_add_ps(trace, one);
    radicand = Select(caseX, _mm_sub_ps(_mm_sub_ps(_mm_add_ps(r0x, one), r1y), r2z), radicand);
    radicand = Select(caseY, _mm_sub_ps(_mm_sub_ps(_mm_add_ps(r1y, one), r0x), r2z), radicand);
    radicand = Select(caseZ, _mm_sub_ps(_mm_sub_ps(_mm_add_ps(r2z, one), r0x), r1y), radicand);
    // For orthonormal rows the chosen radicand is about 1 or more, which keeps the division by s
    // well conditioned.
    __m128 const s = _mm_sqrt_ps(radicand);
    __m128 const f = _mm_div_ps(half, s);
    __m128 const halfS = _mm_mul_ps(half, s);
    __m128 const yzMinus = _mm_mul_ps(_mm_sub_ps(r1z, r2y), f);
    __m128 const zxMinus = _mm_mul_ps(_mm_sub_ps(r2x, r0z), f);
    __m128 const xyMinus = _mm_mul_ps(_mm_sub_ps(r0y, r1x), f);
    __m128 const xyPlus = _mm_mul_ps(_mm_add_ps(r0y, r1x), f);
    __m128 const zxPlus = _mm_mul_ps(_mm_add_ps(r2x, r0z), f);
    __m128 const yzPlus = _mm_mul_ps(_mm_add_ps(r1z, r2y), f);
    // Starts from the positive-trace case; the selects then overwrite the lanes of the other
    // three. A quarter turn about Z has trace 1, s = 1.414 and f = 0.354, giving (0, 0, 0.707,
    // 0.707).
    __m128 qx = yzMinus, qy = zxMinus, qz = xyMinus, qw = halfS;
    qx = Select(caseX, halfS, qx), qy = Select(caseX, xyPlus, qy), qz = Select(caseX, zxPlus, qz), qw = Select(caseX, yzMinus, qw);
    qx = Select(caseY, xyPlus, qx), qy = Select(caseY, halfS, qy), qz = Select(caseY, yzPlus, qz), qw = Select(caseY, zxMinus, qw);
    qx = Select(caseZ, zxPlus, qx), qy = Select(caseZ, yzPlus, qy), qz = Select(caseZ, halfS, qz), qw = Select(caseZ, xyMinus, qw);
    // _mm_store_ps needs 16-byte alignment, which every row of four floats keeps. Indexed by part
    // first, then by matrix.
    alignas(16) float lanes[7][4];
    __m128 const parts[7] = {scaleX, scaleY, scaleZ, qx, qy, qz, qw};
    for (int i = 0; i < 7; ++i)
        _mm_store_ps(lanes[i], parts[i]);
    for (int lane = 0; lane < 4; ++lane)
    {
        Float4x4 const& matrix = *m[lane];
        out[lane].position = {matrix.m[12], matrix.m[13], matrix.m[14]};
        if ((zeroRow & (1 << lane)) != 0)
        {
            out[lane].scale = Float3::One;
            out[lane].rotation = Quaternion::Identity;
            continue;
        }
        out[lane].scale = {lanes[0][lane], lanes[1][lane], lanes[2][lane]};
        out[lane].rotation = {lanes[3][lane], lanes[4][lane], lanes[5][lane], lanes[6][lane]};
    }
}

Transform Transform::Lerp(Transform const& a, Transform const& b, float t)
{
    // Qualified because the member Lerp hides the namespace's overloads inside this class.
    return {foundation::core::Lerp(a.position, b.position, t), Slerp(a.rotation, b.rotation, t),
            foundation::core::Lerp(a.scale, b.scale, t)};
}

} // namespace foundation::core
