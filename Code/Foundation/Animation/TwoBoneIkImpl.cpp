#include "Foundation/Animation/TwoBoneIk.h"
#include "Foundation/Core/Math/HalfAngle.h"

#include <emmintrin.h>

namespace foundation::animation
{

namespace
{

// The end bone's position, or the tip offset carried through the mid bone,
// from the cache's matrices read unchecked: the solve has checked the
// chain's bones against the bone count the cache holds matrices for.
Float3 TipIn(Float4x4 const* model, TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings, bool hasEnd)
{
    if (settings.useTipOffset || !hasEnd)
        return core::TransformPoint(settings.tipOffset, model[chain.mid]);
    Float4x4 const& end = model[chain.end];
    return {end.m[12], end.m[13], end.m[14]};
}

Float3 BindPosition(Skeleton const& skeleton, int bone)
{
    return ik::PositionOf(core::Inverse(skeleton.Bones()[usize(bone)].inverseBind));
}

// upper + lower - reach for a reach in [|upper - lower|, upper + lower]:
// near a full stretch, where it is a few roundings of the lengths and the
// joint's angle its root, both subtractions are exact (each of two floats
// within a factor two), where the rounded sum would round it whole. Not
// below zero for a reach at the rounded sum.
float ShortOfStretch(float upper, float lower, float reach)
{
    return core::Max(0.0f, (core::Max(upper, lower) - reach) + core::Min(upper, lower));
}

// Quaternion::FromAxisAngle(unit axis, Atan2(y, x)).
Quaternion TurnByAngleOf(Float3 axis, float x, float y)
{
    float const r = core::Sqrt(x * x + y * y);
    if (!(r > 0.0f))
        return Quaternion::FromAxisAngle(axis, core::Atan2(y, x));
    float halfSine, halfCosine;
    core::HalfOfAngle(x, y, r, halfSine, halfCosine);
    return {axis.x * halfSine, axis.y * halfSine, axis.z * halfSine, halfCosine};
}

// Decompose's rotation alone, with one reciprocal per row instead of three
// divisions: the solve reads two parent rotations and nothing else.
Quaternion SplitRotation(Float4x4 const& m)
{
    float const* const e = m.m;
    Float3 const row0{e[0], e[1], e[2]};
    Float3 const row1{e[4], e[5], e[6]};
    Float3 const row2{e[8], e[9], e[10]};
    float const lengthSquared0 = core::Dot(row0, row0);
    float const lengthSquared1 = core::Dot(row1, row1);
    float const lengthSquared2 = core::Dot(row2, row2);
    if (lengthSquared0 == 0.0f || lengthSquared1 == 0.0f || lengthSquared2 == 0.0f)
        return Quaternion::Identity;
    float const inverse0 = 1.0f / core::Sqrt(lengthSquared0);
    float const inverse1 = 1.0f / core::Sqrt(lengthSquared1);
    float inverse2 = 1.0f / core::Sqrt(lengthSquared2);
    if (core::Dot(core::Cross(row0, row1), row2) < 0.0f)
        inverse2 = -inverse2;
    return core::RotationOfRows(row0 * inverse0, row1 * inverse1, row2 * inverse2);
}

// ik::TurnInModel with the parent's model rotation already known. P^-1 q P
// is q with its axis carried into P's frame: one rotated vector instead of
// two products and the inverse's divisions.
void TurnLocal(Quaternion& local, Quaternion parent, Quaternion q)
{
    float const lengthSquared = core::LengthSquared(parent);
    if (lengthSquared <= core::kZeroLengthSquared)
    {
        local = core::Normalized(q * local);
        return;
    }
    Float3 const axis = core::RotateVector(core::Conjugate(parent), {q.x, q.y, q.z}) * (1.0f / lengthSquared);
    local = core::Normalized(Quaternion{axis.x, axis.y, axis.z, q.w} * local);
}

// Float3's arithmetic on x, y, z in lanes 0 to 2: the same operations in the
// same order, so the same bits. Lane 3 holds whatever came along and never
// reaches the other lanes.
namespace lanes
{

__m128 Of(Float3 v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}

Float3 ToFloat3(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return {f[0], f[1], f[2]};
}

Quaternion ToQuaternion(__m128 v)
{
    Quaternion q;
    _mm_storeu_ps(&q.x, v);
    return q;
}

__m128 TranslationOf(Float4x4 const& m)
{
    return _mm_loadu_ps(m.m + 12);
}

__m128 Splat(float s)
{
    return _mm_set1_ps(s);
}

float Dot(__m128 a, __m128 b)
{
    __m128 const p = _mm_mul_ps(a, b);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(p, p)));
}

float Length(__m128 v)
{
    return core::Sqrt(Dot(v, v));
}

__m128 Cross(__m128 a, __m128 b)
{
    __m128 const aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 const aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    __m128 const bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 const bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

__m128 Normalized(__m128 v)
{
    float const lengthSquared = Dot(v, v);
    if (lengthSquared <= core::kZeroLengthSquared)
        return _mm_setzero_ps();
    return _mm_div_ps(v, Splat(core::Sqrt(lengthSquared)));
}

// Dot(a_k, b_k) in lane k, each summed x, y, z in order as Dot sums it.
__m128 Dots(__m128 a0, __m128 b0, __m128 a1, __m128 b1, __m128 a2, __m128 b2, __m128 a3, __m128 b3)
{
    __m128 p0 = _mm_mul_ps(a0, b0);
    __m128 p1 = _mm_mul_ps(a1, b1);
    __m128 p2 = _mm_mul_ps(a2, b2);
    __m128 p3 = _mm_mul_ps(a3, b3);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    return _mm_add_ps(_mm_add_ps(p0, p1), p2);
}

template <int k>
float Lane(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)));
}

__m128 Without(__m128 v, __m128 axis)
{
    return _mm_sub_ps(v, _mm_mul_ps(axis, Splat(Dot(v, axis))));
}

// core::RotateVector with q's x, y, z, w in lanes 0 to 3.
__m128 RotateVector(__m128 q, __m128 v)
{
    float const w = _mm_cvtss_f32(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v, Splat(w * w - Dot(q, q))), _mm_mul_ps(q, Splat(2.0f * Dot(q, v)))),
                      _mm_mul_ps(Cross(q, v), Splat(2.0f * w)));
}

} // namespace lanes

// operator*(a, b) with x, y, z, w in lanes 0 to 3: each lane the same four
// products summed in the same order, a subtracted product added negated,
// which is the same operation.
__m128 ProductLanes(__m128 a, __m128 b)
{
    __m128 const negative = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
    // Signs of the x, y and z products in each lane: + - + -, + + - -, - + + -.
    __m128 const signsX = _mm_and_ps(negative, _mm_castsi128_ps(_mm_set_epi32(-1, 0, -1, 0)));
    __m128 const signsY = _mm_and_ps(negative, _mm_castsi128_ps(_mm_set_epi32(-1, -1, 0, 0)));
    __m128 const signsZ = _mm_and_ps(negative, _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, -1)));
    __m128 const byW = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), b);
    __m128 const byX =
        _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)));
    __m128 const byY =
        _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128 const byZ =
        _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(byW, _mm_xor_ps(byX, signsX)), _mm_xor_ps(byY, signsY)),
                      _mm_xor_ps(byZ, signsZ));
}

// Normalized(q) in lanes: the squares summed x, y, z, w in order, the
// identity at or below the zero length, else each lane over the root.
__m128 NormalizedLanes(__m128 q)
{
    __m128 const squares = _mm_mul_ps(q, q);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
    float const lengthSquared = _mm_cvtss_f32(sum);
    if (lengthSquared <= core::kZeroLengthSquared)
        return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    return _mm_div_ps(q, _mm_set1_ps(core::Sqrt(lengthSquared)));
}

namespace lanes
{

// ik::FromTo, the quaternion in lanes.
__m128 FromTo(__m128 from, __m128 to)
{
    float const d = Dot(from, to);
    if (d >= 0.99999988f)
        return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    if (d <= -0.99999988f)
    {
        Quaternion const half = Quaternion::FromAxisAngle(ik::LeastAlignedAxis(ToFloat3(from)), core::kPi);
        return _mm_loadu_ps(&half.x);
    }
    __m128 const c = Cross(from, to);
    return NormalizedLanes(_mm_shuffle_ps(c, _mm_unpackhi_ps(c, Splat(1.0f + d)), _MM_SHUFFLE(1, 0, 1, 0)));
}

// Quaternion::FromAxisAngle(unit axis, wanted - Atan2(y, x)), the wanted
// angle in [0, pi] given by the sine and cosine of its half: the halves of
// both angles, then their difference. The axis, and the turn's x, y, z, w,
// in lanes.
__m128 TurnBetweenAngles(__m128 axis, float wantedSine, float wantedCosine, float x, float y)
{
    float const r = core::Sqrt(x * x + y * y);
    if (!(r > 0.0f))
    {
        Quaternion const turn =
            Quaternion::FromAxisAngle(ToFloat3(axis), 2.0f * core::Atan2(wantedSine, wantedCosine) - core::Atan2(y, x));
        return _mm_loadu_ps(&turn.x);
    }
    float currentSine, currentCosine;
    core::HalfOfAngle(x, y, r, currentSine, currentCosine);
    float const halfSine = wantedSine * currentCosine - wantedCosine * currentSine;
    float const halfCosine = wantedCosine * currentCosine + wantedSine * currentSine;
    __m128 const turned = _mm_mul_ps(axis, Splat(halfSine));
    return _mm_shuffle_ps(turned, _mm_unpackhi_ps(turned, Splat(halfCosine)), _MM_SHUFFLE(1, 0, 1, 0));
}

} // namespace lanes

// What TurnLocal needs of a parent's model matrix: under a rotation times
// one positive scale (the 3x3 block's rows of one positive square length,
// square to each other within 1e-5 of it, right-handed) its normalised rows
// are the rotation's matrix and carry an axis into its frame directly; any
// other matrix goes through its split rotation as Decompose gives it. The
// rows are held by coordinate across lanes (lane k row k), so that each
// row's dot products are the lanes of one sum: the same products, summed x,
// y, z in order, as Dot gives them.
struct ParentFrame
{
    explicit ParentFrame(Float4x4 const& m)
    {
        __m128 x = _mm_loadu_ps(m.m);
        __m128 y = _mm_loadu_ps(m.m + 4);
        __m128 z = _mm_loadu_ps(m.m + 8);
        __m128 w = _mm_loadu_ps(m.m + 12);
        __m128 const row0 = x, row1 = y, row2 = z;
        _MM_TRANSPOSE4_PS(x, y, z, w);
        // Dot(row k, row k), and Dot(row 0, row 1), Dot(row 0, row 2), Dot(row 1, row 2).
        __m128 const squares = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        auto const firsts = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 0)); };
        auto const seconds = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 2, 1)); };
        __m128 const across =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(firsts(x), seconds(x)), _mm_mul_ps(firsts(y), seconds(y))),
                       _mm_mul_ps(firsts(z), seconds(z)));
        float const scale = _mm_cvtss_f32(squares);
        __m128 const allScale = _mm_set1_ps(scale);
        __m128 const tolerance = _mm_set1_ps(1e-5f * scale);
        __m128 const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        int const sameLengths =
            _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(_mm_sub_ps(squares, allScale), magnitude), tolerance));
        int const square = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(across, magnitude), tolerance));
        rigid = scale > 0.0f && (sameLengths & 6) == 6 && (square & 7) == 7 &&
                lanes::Dot(lanes::Cross(row0, row1), row2) > 0.0f;
        __m128 const closely = _mm_set1_ps(1e-6f * scale);
        int const sameLengthsClosely =
            _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(_mm_sub_ps(squares, allScale), magnitude), closely));
        int const squareClosely = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(across, magnitude), closely));
        keepsLengths = rigid && (sameLengthsClosely & 6) == 6 && (squareClosely & 7) == 7;
        if (!rigid)
        {
            rotation = SplitRotation(m);
            return;
        }
        __m128 const inverse = _mm_set1_ps(1.0f / core::Sqrt(scale));
        columns[0] = _mm_mul_ps(x, inverse);
        columns[1] = _mm_mul_ps(y, inverse);
        columns[2] = _mm_mul_ps(z, inverse);
    }
    bool rigid;
    // Rows of one length and square to each other within a few roundings:
    // the frame carries a vector at its length to about as close.
    bool keepsLengths = false;
    // Each left unset on the path that does not read it.
    __m128 columns[3];
    union
    {
        Quaternion rotation;
    };
};

// The turn q (x, y, z, w in lanes) in a rigid parent's frame: Dot(v, row
// k) in lane k, then q.w in lane 3.
inline __m128 InParentFrame(ParentFrame const& parent, __m128 q)
{
    __m128 const axis =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0)), parent.columns[0]),
                              _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)), parent.columns[1])),
                   _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 2, 2)), parent.columns[2]));
    return _mm_shuffle_ps(axis, _mm_unpackhi_ps(axis, q), _MM_SHUFFLE(3, 0, 1, 0));
}

// The turn q with x, y, z, w in lanes.
void TurnLocal(Quaternion& local, ParentFrame const& parent, __m128 q)
{
    if (!parent.rigid)
    {
        TurnLocal(local, parent.rotation, lanes::ToQuaternion(q));
        return;
    }
    // Applied and normalised in lanes.
    __m128 const turn = InParentFrame(parent, q);
    static_assert(sizeof(Quaternion) == 4 * sizeof(float));
    _mm_storeu_ps(&local.x, NormalizedLanes(ProductLanes(turn, _mm_loadu_ps(&local.x))));
}

// TurnLocal for a turn of any positive length under a rigid parent: the
// product's length is the turn's in the parent frame times the local
// rotation's. kBeforeCarrying: the turn's length taken before the frame
// carries it, which a frame that keeps lengths allows, so that the root and
// the division run beside the carrying and the product instead of after
// them.
template <bool kBeforeCarrying>
void TurnLocalScaledIn(Quaternion& local, ParentFrame const& parent, __m128 q)
{
    __m128 const turn = InParentFrame(parent, q);
    __m128 const rotation = _mm_loadu_ps(&local.x);
    __m128 const turnSquares = kBeforeCarrying ? _mm_mul_ps(q, q) : _mm_mul_ps(turn, turn);
    __m128 const localSquares = _mm_mul_ps(rotation, rotation);
    // Both squared lengths in every lane.
    __m128 pairs = _mm_add_ps(_mm_unpacklo_ps(turnSquares, localSquares), _mm_unpackhi_ps(turnSquares, localSquares));
    pairs = _mm_add_ps(pairs, _mm_movehl_ps(pairs, pairs));
    float const lengthSquared = lanes::Lane<0>(pairs) * lanes::Lane<1>(pairs);
    if (lengthSquared <= core::kZeroLengthSquared)
    {
        local = Quaternion::Identity;
        return;
    }
    _mm_storeu_ps(&local.x, _mm_div_ps(ProductLanes(turn, rotation), _mm_set1_ps(core::Sqrt(lengthSquared))));
}

void TurnLocalScaled(Quaternion& local, ParentFrame const& parent, __m128 q)
{
    if (!parent.rigid)
        TurnLocal(local, parent.rotation, lanes::ToQuaternion(q));
    else if (parent.keepsLengths)
        TurnLocalScaledIn<true>(local, parent, q);
    else
        TurnLocalScaledIn<false>(local, parent, q);
}

Float3 Without(Float3 v, Float3 axis)
{
    return v - axis * core::Dot(v, axis);
}

// The swing, then a twist about the target direction t that turns the bend
// (the upper bone `upper` off the line to the bent tip's direction c) toward
// the pole, when the pole lies off that line.
Quaternion TwistedTowardPole(Quaternion const& swing, Float3 upper, Float3 s, Float3 c, Float3 t, Float3 pole,
                             float total)
{
    Float3 const p = core::Normalized(Without(upper, c));
    Float3 const swungBend = core::Normalized(Without(core::RotateVector(swing, p), t));
    Float3 wanted = swungBend;
    Float3 const v = Without(pole - s, t);
    if (core::Length(v) > 1e-4f * total)
        wanted = core::Normalized(v);
    return TurnByAngleOf(t, core::Dot(swungBend, wanted), core::Dot(core::Cross(swungBend, wanted), t)) * swing;
}

} // namespace

namespace ik
{

Float3 BendSide(Skeleton const& skeleton, ModelPoseCache const& cache, TwoBoneIkChain const& chain,
                TwoBoneIkSettings const& settings, Float3 dir, float upperLength)
{
    float const epsilon = 0.01f * upperLength;
    Float3 const s = PositionOf(cache.At(chain.start));
    Float3 const m = PositionOf(cache.At(chain.mid));
    Float3 const v = Reject(m - s, dir);
    if (core::Length(v) > epsilon)
        return core::Normalized(v);

    Quaternion const startRotation = RotationOf(cache.At(chain.start));
    bool const bindTipKnown = settings.useTipOffset || skeleton.InBounds(chain.end);
    if (bindTipKnown)
    {
        Float4x4 const bindStart = core::Inverse(skeleton.Bones()[usize(chain.start)].inverseBind);
        Float4x4 const bindMid = core::Inverse(skeleton.Bones()[usize(chain.mid)].inverseBind);
        Float3 const bindTip = settings.useTipOffset ? core::TransformPoint(settings.tipOffset, bindMid)
                                                     : BindPosition(skeleton, chain.end);
        Float3 const b = core::Normalized(bindTip - PositionOf(bindStart));
        if (core::Length(b) > 0.5f)
        {
            Float3 const u = Reject(PositionOf(bindMid) - PositionOf(bindStart), b);
            if (core::Length(u) > epsilon)
            {
                Quaternion const toCurrent = startRotation * core::Inverse(RotationOf(bindStart));
                Float3 const turned = Reject(core::RotateVector(toCurrent, u), dir);
                if (core::Length(turned) > epsilon)
                    return core::Normalized(turned);
            }
        }
    }

    if (core::LengthSquared(settings.hingeAxis) > core::kZeroLengthSquared)
    {
        Float3 const h = core::RotateVector(startRotation, core::Normalized(settings.hingeAxis));
        Float3 const c = core::Cross(h, dir);
        if (core::LengthSquared(c) > 1e-8f)
            return core::Normalized(Reject(c, dir));
    }
    return LeastAlignedAxis(dir);
}

IkSolveResult SolveDetached(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                            TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
{
    Float3 const s = PositionOf(cache.At(chain.start));
    Float3 const m = PositionOf(cache.At(chain.mid));
    Float3 const e = PositionOf(cache.At(chain.end));
    float const total = core::Length(m - s) + core::Length(e - m);
    float const w = core::Clamp(settings.weight, 0.0f, 1.0f);
    if (!(w > 0.0f))
    {
        float const error = core::Length(e - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }
    // Model matrices at any scale: a rig kept in centimetres is far from singular.
    Float3 const tipInMid = settings.useTipOffset
                                ? settings.tipOffset
                                : core::TransformPoint(e, core::InverseAtAnyScale(cache.At(chain.mid)));

    Quaternion rotation = RotationOf(cache.At(chain.end));
    if (settings.matchRotation)
        rotation = core::Slerp(rotation, settings.targetRotation, w);
    Float3 const newEnd = e + (settings.target - e) * w;
    Float4x4 const parent = ParentModel(skeleton, cache, chain.end);
    Transform& local = pose[usize(chain.end)];
    local.position = core::TransformPoint(newEnd, core::InverseAtAnyScale(parent));
    local.rotation = core::Normalized(core::Inverse(RotationOf(parent)) * rotation);
    cache.RebuildFrom(skeleton, pose, chain.end);

    TwoBoneIkSettings pair = settings;
    pair.target = newEnd;
    pair.matchRotation = false;
    pair.weight = 1.0f;
    pair.useTipOffset = true;
    pair.tipOffset = tipInMid;
    IkSolveResult const solved = SolveTwoBone(skeleton, pose, cache, {chain.start, chain.mid, -1}, pair);
    float const error = core::Max(solved.error, core::Length(newEnd - settings.target));
    return {true, error <= 0.001f * core::Max(1e-6f, total), false, error};
}

} // namespace ik

namespace
{

// The solve's mid turn and the start's turn for the chains the planar form
// does not cover: a chain straight or folded onto the line to its tip, whose
// bend side comes from BendSide, and a tip that does not turn rigidly with
// the mid bone. Returns the start bone's model-space turn.
[[gnu::noinline]] __m128 BendOffThePlane(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                                         TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings, bool hasEnd,
                                         bool rigidTip, ParentFrame const& midParent, __m128 sL, __m128 mL, __m128 tipL,
                                         float upper, float lower, float total, float extension, float distance,
                                         float reach)
{
    Float4x4 const* const model = cache.Model().Data();
    Transform* const poses = pose.Data();
    Bone const* const bones = skeleton.Bones().Data();
    Transform& mid = poses[chain.mid];
    __m128 const upperL = _mm_sub_ps(mL, sL);
    __m128 const lowerL = _mm_sub_ps(tipL, mL);
    __m128 const reachL = _mm_sub_ps(tipL, sL);
    __m128 const toTarget = _mm_sub_ps(lanes::Of(settings.target), sL);
    float const upperSquared = lanes::Dot(upperL, upperL);
    __m128 const dir =
        extension > 1e-6f * total ? _mm_div_ps(reachL, lanes::Splat(extension)) : lanes::Normalized(upperL);
    // BendSide's first choice, the current bend, is the usual one: inline.
    __m128 const currentBend = lanes::Without(upperL, dir);
    float const bendLength = lanes::Length(currentBend);
    __m128 const side = bendLength > 0.01f * upper
                            ? _mm_div_ps(currentBend, lanes::Splat(bendLength))
                            : lanes::Of(ik::BendSide(skeleton, cache, chain, settings, lanes::ToFloat3(dir), upper));
    __m128 const axis = lanes::Normalized(lanes::Cross(dir, side));

    // The mid joint opens to the angle the reach needs, by its halves as the
    // planar form takes them.
    float const difference = core::Abs(upper - lower);
    float const opening = core::Min(core::Max(reach, difference), total);
    float const perRoot = 1.0f / core::Sqrt(4.0f * upper * lower);
    float const wantedSine = core::Sqrt((opening - difference) * (opening + difference)) * perRoot;
    float const wantedCosine = core::Sqrt(ShortOfStretch(upper, lower, opening) * (total + opening)) * perRoot;
    // Normalized(s - m), whose square is the upper bone's to the bit.
    __m128 const toStart = upperSquared <= core::kZeroLengthSquared
                               ? _mm_setzero_ps()
                               : _mm_div_ps(_mm_sub_ps(sL, mL), lanes::Splat(upper));
    __m128 const toTip =
        lower * lower > core::kZeroLengthSquared ? _mm_div_ps(lowerL, lanes::Splat(lower)) : _mm_setzero_ps();
    __m128 const bend = lanes::TurnBetweenAngles(axis, wantedSine, wantedCosine, lanes::Dot(toStart, toTip),
                                                 lanes::Dot(lanes::Cross(toStart, toTip), axis));
    TurnLocal(mid.rotation, midParent, bend);
    // The swing needs only the bent tip. The rest of the subtree waits for
    // the start bone's rebuild, which covers the mid bone of a chain reached
    // from a root.
    __m128 bentTip;
    if (rigidTip)
        bentTip = _mm_add_ps(mL, lanes::RotateVector(bend, lowerL));
    else if (settings.useTipOffset || !hasEnd)
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = lanes::Of(TipIn(model, chain, settings, hasEnd));
    }
    else if (bones[chain.end].parent == chain.mid && skeleton.ComposesWithParent(chain.end))
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = lanes::Of(core::TransformPoint(poses[chain.end].position, model[chain.mid]));
    }
    else
    {
        cache.RebuildFrom(skeleton, pose, chain.mid);
        bentTip = lanes::Of(TipIn(model, chain, settings, hasEnd));
    }

    // The start bone swings the new tip onto the target direction, then
    // twists the bend toward the pole.
    __m128 const cL = lanes::Normalized(_mm_sub_ps(bentTip, sL));
    __m128 const tL = distance > 1e-6f * total ? _mm_div_ps(toTarget, lanes::Splat(distance)) : cL;
    __m128 const swingL = lanes::FromTo(cL, tL);
    if (!settings.usePole)
        return swingL;
    Float3 const s = lanes::ToFloat3(sL);
    Quaternion const twisted = TwistedTowardPole(lanes::ToQuaternion(swingL), lanes::ToFloat3(mL) - s, s,
                                                 lanes::ToFloat3(cL), lanes::ToFloat3(tL), settings.pole, total);
    return _mm_loadu_ps(&twisted.x);
}

} // namespace

// Flattened: the small math of the solve is one dependency chain, and
// calls in between cost it more than the work they do. Not SLP-vectorized:
// packing the three-float vectors into lanes took more shuffles and spills
// than the sums it saved (the same operations either way).
[[gnu::flatten, gnu::optimize("no-tree-slp-vectorize")]] IkSolveResult
SolveTwoBone(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache, TwoBoneIkChain const& chain,
             TwoBoneIkSettings const& settings)
{
    // A bone is valid below both the bone count and the pose's size: one
    // unsigned comparison, a negative index wrapping above both. IsBelow's
    // usual answer, a direct parent, is read before its walk.
    Bone const* const bones = skeleton.Bones().Data();
    usize const count = usize(skeleton.BoneCount());
    usize const limit = pose.Size() < count ? pose.Size() : count;
    auto const valid = [limit](i32 bone) { return usize(bone) < limit; };
    if (!valid(chain.start) || !valid(chain.mid) ||
        !(bones[chain.mid].parent == chain.start || ik::IsBelow(skeleton, chain.mid, chain.start)))
        return {};
    bool const hasEnd = valid(chain.end);
    if (!hasEnd && !settings.useTipOffset)
        return {};
    bool const apart = hasEnd && !(bones[chain.end].parent == chain.mid || ik::IsBelow(skeleton, chain.end, chain.mid));
    if (apart)
    {
        if (chain.end == chain.start || chain.end == chain.mid || ik::IsBelow(skeleton, chain.end, chain.start) ||
            ik::IsBelow(skeleton, chain.start, chain.end))
            return {};
        ik::EnsureModel(skeleton, pose, cache);
        return ik::SolveDetached(skeleton, pose, cache, chain, settings);
    }

    ik::EnsureModel(skeleton, pose, cache);
    // The chain's bones are in range of the pose and of the bone count, for
    // which the cache now holds one matrix each; the mid bone's parent is on
    // the checked walk up to the start. Read those without the containers'
    // checks. The matrices keep their storage through the rebuilds below.
    Float4x4 const* const model = cache.Model().Data();
    Transform* const poses = pose.Data();
    Float3 const tip = TipIn(model, chain, settings, hasEnd);
    // The start, the mid joint and the tip in lanes, the sums below on them.
    __m128 const sL = lanes::TranslationOf(model[chain.start]);
    __m128 const mL = lanes::TranslationOf(model[chain.mid]);
    __m128 const tipL = settings.useTipOffset || !hasEnd ? lanes::Of(tip) : lanes::TranslationOf(model[chain.end]);
    __m128 const upperL = _mm_sub_ps(mL, sL);
    __m128 const lowerL = _mm_sub_ps(tipL, mL);
    __m128 const reachL = _mm_sub_ps(tipL, sL);
    __m128 const toTarget = _mm_sub_ps(lanes::Of(settings.target), sL);
    // r x u: along the bend axis, as long as the bend plane's area.
    __m128 const planeL = lanes::Cross(reachL, upperL);
    // |u|^2, |l|^2, |g|^2, |r|^2, whose roots the reach needs, in one go;
    // the plane's square apart.
    __m128 const squares = lanes::Dots(upperL, upperL, lowerL, lowerL, toTarget, toTarget, reachL, reachL);
    float const planeSquared = lanes::Dot(planeL, planeL);
    __m128 const roots = _mm_sqrt_ps(squares);
    float const upperSquared = lanes::Lane<0>(squares);
    float const upper = lanes::Lane<0>(roots);
    float const lower = lanes::Lane<1>(roots);
    float const total = upper + lower;
    if (upper <= 1e-6f || lower <= 1e-6f || !(settings.weight > 0.0f))
    {
        float const error = core::Length(tip - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }

    Transform& start = poses[chain.start];
    Transform& mid = poses[chain.mid];
    // Kept for the blend alone.
    bool const blends = settings.weight < 1.0f;
    Quaternion savedStart, savedMid, savedEnd;
    if (blends)
    {
        savedStart = start.rotation;
        savedMid = mid.rotation;
        if (hasEnd)
            savedEnd = poses[chain.end].rotation;
    }
    ParentFrame const midParent(model[bones[chain.mid].parent]);
    ParentFrame const startParent(ik::ParentModel(skeleton, cache, chain.start));

    float const distance = lanes::Lane<2>(roots);
    float const extension = lanes::Lane<3>(roots);
    float const minReach = core::Max(1e-4f * total, core::Abs(upper - lower));
    float const maxReach = core::Max(0.995f * total, core::Min(total, extension));
    float const reach = distance < minReach ? minReach : core::Min(maxReach, distance);
    // Under a parent of rotation and uniform scale the bend turns the tip
    // rigidly about the mid joint; otherwise the mid bone, and an end right
    // below it carried through it as its own matrix would be.
    // ComposesWithParent of the mid bone and of an end right below it: both
    // have parents in range (the checked walk), so only the reached marks.
    u8 const* const reached = skeleton.ReachedOrNull();
    bool const rigidTip = (settings.useTipOffset || !hasEnd ||
                           (bones[chain.end].parent == chain.mid && (reached == nullptr || reached[chain.end] != 0))) &&
                          (reached == nullptr || reached[chain.mid] != 0) && midParent.rigid;
    // The bend plane is the current one (the chain bent by more than 1 % of
    // the upper bone off the line to the tip: |r x u| / |r| against |u|).
    bool const planar =
        extension > 1e-6f * total && planeSquared > 1e-4f * upperSquared * lanes::Lane<3>(squares) && rigidTip;
    __m128 turn;
    // Applied after the start bone's: its rebuild below waits on the start's
    // turn first and reads the mid bone only for the next compose.
    __m128 midTurn;
    if (planar)
    {
        // The bend axis is r x u over its length, perpendicular to u and l.
        // The current angle at the mid joint, from s - m to the tip - m, has
        // cosine -u.l / (U L) and sine |r x u| / (U L); the wanted one has
        // cosine (U^2 + L^2 - reach^2) / (2 U L), kept in [-1, 1] by the reach
        // kept in [|U - L|, U + L]. Both go in by the sines and cosines of
        // their halves, taken from factors that do not cancel.
        float const across = core::Sqrt(planeSquared);
        float const dotUL = lanes::Dot(upperL, lowerL);
        float const product = upper * lower;
        float const difference = core::Abs(upper - lower);
        float const opening = core::Min(core::Max(reach, difference), total);
        // 4 U L sin^2 and cos^2 of half the wanted angle.
        float const sineSquared = (opening - difference) * (opening + difference);
        float const cosineSquared = ShortOfStretch(upper, lower, opening) * (total + opening);
        // Half the current angle, by whichever of 1 +- cos does not cancel:
        // (sin, cos) along (|r x u|, U L - u.l) or (U L + u.l, |r x u|).
        float const open = product + core::Abs(dotUL);
        __m128 const halves = _mm_sqrt_ps(_mm_set_ps(1.0f, 1.0f, cosineSquared, sineSquared));
        // Off the roots' path. The turn is normalised where it is applied:
        // over U L (U + L) it is of one length whatever the limb's size.
        __m128 const inverses =
            _mm_div_ps(_mm_set1_ps(1.0f), _mm_set_ps(distance > 1e-6f * total ? opening * distance : 1.0f, upperSquared,
                                                     across, product * total));
        float const unit = lanes::Lane<0>(inverses);
        float const wantedSine = lanes::Lane<0>(halves);
        float const wantedCosine = lanes::Lane<1>(halves);
        float const currentSine = dotUL <= 0.0f ? across : open;
        float const currentCosine = dotUL <= 0.0f ? open : across;
        float const perAcross = lanes::Lane<1>(inverses);
        __m128 const axis = _mm_mul_ps(planeL, lanes::Splat(perAcross));
        float const halfSine = (wantedSine * currentCosine - wantedCosine * currentSine) * unit;
        float const halfCosine = (wantedCosine * currentCosine + wantedSine * currentSine) * unit;
        __m128 const turned = _mm_mul_ps(axis, lanes::Splat(halfSine));
        midTurn = _mm_shuffle_ps(turned, _mm_unpackhi_ps(turned, lanes::Splat(halfCosine)), _MM_SHUFFLE(1, 0, 1, 0));

        // The bent tip: m plus l turned to the wanted angle from s - m, that
        // is s + u - (L / U)(cos u + sin (axis x u)), at the reach from s:
        // e = a u - b (r x u) x u. Its products with g are a and b on u's and
        // that side's, which do not wait on the wanted angle's roots.
        float const perUpperSquared = lanes::Lane<2>(inverses);
        __m128 const side = lanes::Cross(planeL, upperL);
        float const a = 1.0f - 0.25f * (cosineSquared - sineSquared) * perUpperSquared;
        float const perSide = 0.5f * perAcross * perUpperSquared;
        float const b = (wantedSine * wantedCosine) * perSide;
        auto const bentTip = [&]
        { return _mm_sub_ps(_mm_mul_ps(upperL, lanes::Splat(a)), _mm_mul_ps(side, lanes::Splat(b))); };

        // The start bone swings the bent tip onto the target direction:
        // FromTo(e / reach, g / distance) up to its length, which the turn's
        // normalisation takes out. Over the reach and the distance on a and
        // b, the products are the unit directions'.
        float const perReachDistance = lanes::Lane<3>(inverses);
        float const aPer = a * perReachDistance;
        float const bPer = (wantedSine * wantedCosine) * (perSide * perReachDistance);
        float const d = aPer * lanes::Dot(upperL, toTarget) - bPer * lanes::Dot(side, toTarget);
        __m128 swingL;
        if (!(distance > 1e-6f * total) || d >= 0.99999988f)
            swingL = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
        else if (d <= -0.99999988f)
            swingL = lanes::FromTo(_mm_div_ps(bentTip(), lanes::Splat(opening)),
                                   _mm_div_ps(toTarget, lanes::Splat(distance)));
        else
        {
            __m128 const c = _mm_sub_ps(_mm_mul_ps(lanes::Cross(upperL, toTarget), lanes::Splat(aPer)),
                                        _mm_mul_ps(lanes::Cross(side, toTarget), lanes::Splat(bPer)));
            swingL = _mm_shuffle_ps(c, _mm_unpackhi_ps(c, lanes::Splat(1.0f + d)), _MM_SHUFFLE(1, 0, 1, 0));
        }
        turn = swingL;
        // Without a pole the bend is wanted where the swing puts it: no twist.
        if (settings.usePole)
        {
            Float3 const c = lanes::ToFloat3(_mm_div_ps(bentTip(), lanes::Splat(opening)));
            Float3 const t =
                distance > 1e-6f * total ? lanes::ToFloat3(_mm_div_ps(toTarget, lanes::Splat(distance))) : c;
            Quaternion const twisted =
                TwistedTowardPole(lanes::ToQuaternion(NormalizedLanes(swingL)), lanes::ToFloat3(upperL),
                                  lanes::ToFloat3(sL), c, t, settings.pole, total);
            turn = _mm_loadu_ps(&twisted.x);
        }
    }
    else
        turn = BendOffThePlane(skeleton, pose, cache, chain, settings, hasEnd, rigidTip, midParent, sL, mL, tipL, upper,
                               lower, total, extension, distance, reach);
    if (planar)
    {
        TurnLocalScaled(start.rotation, startParent, turn);
        TurnLocalScaled(mid.rotation, midParent, midTurn);
    }
    else
        TurnLocal(start.rotation, startParent, turn);
    cache.RebuildFrom(skeleton, pose, chain.start);

    if (settings.matchRotation && hasEnd)
    {
        pose[usize(chain.end)].rotation = core::Normalized(
            core::Inverse(ik::ParentModelRotation(skeleton, cache, chain.end)) * settings.targetRotation);
        cache.RebuildFrom(skeleton, pose, chain.end);
    }
    if (blends)
    {
        start.rotation = core::Slerp(savedStart, start.rotation, settings.weight);
        mid.rotation = core::Slerp(savedMid, mid.rotation, settings.weight);
        if (hasEnd)
            pose[usize(chain.end)].rotation = core::Slerp(savedEnd, pose[usize(chain.end)].rotation, settings.weight);
        cache.RebuildFrom(skeleton, pose, chain.start);
    }

    float const error = core::Length(TipIn(model, chain, settings, hasEnd) - settings.target);
    return {true, error <= 0.001f * total, false, error};
}

} // namespace foundation::animation
