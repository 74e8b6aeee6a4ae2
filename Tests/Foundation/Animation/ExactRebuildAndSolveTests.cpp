// The pose cache's subtree rebuild against the code it replaced, to the
// bit: a plain walk that composes every marked bone element by element. The
// two-bone solve against its construction computed in double, as is its
// earlier form kept here (every helper out of line, every vector normalised
// where it was), which stands in where that construction does not reach. The
// cases are the ones geometry does not pin
// down: targets out of reach and too close, zero-length bones, scaled and
// non-uniformly scaled parents, poles, tip offsets, weights below one, bones
// outside the hierarchy walk, short pose spans, and a pose changed after
// the cache was built (the solve reads the cache as it stands).
#include "AnimationRigs.h"
#include "Foundation/Animation/TwoBoneIk.h"
#include "Foundation/Core/Math/HalfAngle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace foundation::animation::exact_tests
{

// ---- The solve as it was -------------------------------------------------


bool ValidBone(Skeleton const& skeleton, Span<Transform> pose, int bone)
{
    return bone >= 0 && bone < skeleton.BoneCount() && usize(bone) < pose.Size();
}

bool HasEnd(Skeleton const& skeleton, Span<Transform> pose, TwoBoneIkChain const& chain)
{
    return ValidBone(skeleton, pose, chain.end);
}

// The end bone's position, or the tip offset carried through the mid bone.
Float3 TipOf(ModelPoseCache const& cache, TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings,
             bool hasEnd)
{
    if (settings.useTipOffset || !hasEnd)
        return core::TransformPoint(settings.tipOffset, cache.At(chain.mid));
    Float4x4 const& end = cache.At(chain.end);
    return {end.m[12], end.m[13], end.m[14]};
}

Float3 BindPosition(Skeleton const& skeleton, int bone)
{
    return ik::PositionOf(core::Inverse(skeleton.Bones()[usize(bone)].inverseBind));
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

// Quaternion::FromAxisAngle(unit axis, Acos(cosine) - Atan2(y, x)), the
// cosine in [-1, 1]: the halves of both angles, then their difference.
Quaternion TurnBetweenAngles(Float3 axis, float cosine, float x, float y)
{
    float const r = core::Sqrt(x * x + y * y);
    if (!(r > 0.0f))
        return Quaternion::FromAxisAngle(axis, core::Acos(cosine) - core::Atan2(y, x));
    float currentSine, currentCosine;
    core::HalfOfAngle(x, y, r, currentSine, currentCosine);
    // Acos lies in [0, pi]: both of its halves are positive.
    float const wantedCosine = core::Sqrt(0.5f * (1.0f + cosine));
    float const wantedSine = core::Sqrt(0.5f * (1.0f - cosine));
    float const halfSine = wantedSine * currentCosine - wantedCosine * currentSine;
    float const halfCosine = wantedCosine * currentCosine + wantedSine * currentSine;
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

// The 3x3 block is a rotation times one positive scale: turning a child
// through TurnLocal then turns everything below it rigidly in model space.
bool IsRotationAndUniformScale(Float4x4 const& m)
{
    float const* const e = m.m;
    Float3 const row0{e[0], e[1], e[2]};
    Float3 const row1{e[4], e[5], e[6]};
    Float3 const row2{e[8], e[9], e[10]};
    float const scale = core::Dot(row0, row0);
    float const tolerance = 1e-5f * scale;
    return scale > 0.0f && core::Abs(core::Dot(row1, row1) - scale) <= tolerance &&
           core::Abs(core::Dot(row2, row2) - scale) <= tolerance && core::Abs(core::Dot(row0, row1)) <= tolerance &&
           core::Abs(core::Dot(row0, row2)) <= tolerance && core::Abs(core::Dot(row1, row2)) <= tolerance &&
           core::Dot(core::Cross(row0, row1), row2) > 0.0f;
}

// What TurnLocal needs of a parent's model matrix: under a rotation times
// one positive scale its normalised rows are the rotation's matrix and carry
// an axis into its frame directly; any other matrix goes through its split
// rotation as Decompose gives it.
struct ParentFrame
{
    explicit ParentFrame(Float4x4 const& m) : rigid(IsRotationAndUniformScale(m))
    {
        if (!rigid)
        {
            rotation = SplitRotation(m);
            return;
        }
        float const inverse = 1.0f / core::Sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]);
        for (int row = 0; row < 3; ++row)
            rows[row] = Float3{m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]} * inverse;
    }
    bool rigid;
    Float3 rows[3];
    Quaternion rotation = Quaternion::Identity;
};

void TurnLocal(Quaternion& local, ParentFrame const& parent, Quaternion q)
{
    if (!parent.rigid)
    {
        TurnLocal(local, parent.rotation, q);
        return;
    }
    Float3 const v{q.x, q.y, q.z};
    local = core::Normalized(
        Quaternion{core::Dot(v, parent.rows[0]), core::Dot(v, parent.rows[1]), core::Dot(v, parent.rows[2]), q.w} *
        local);
}

Float3 Translation(Float4x4 const& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

Float3 Without(Float3 v, Float3 axis)
{
    return v - axis * core::Dot(v, axis);
}


IkSolveResult ReferenceSolve(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                     TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
{
    bool const hasEnd = HasEnd(skeleton, pose, chain);
    bool const detached = hasEnd && !ik::IsBelow(skeleton, chain.end, chain.mid);
    if (!ValidBone(skeleton, pose, chain.start) || !ValidBone(skeleton, pose, chain.mid) ||
        !ik::IsBelow(skeleton, chain.mid, chain.start))
        return {};
    if (!hasEnd && !settings.useTipOffset)
        return {};
    if (detached)
    {
        if (chain.end == chain.start || chain.end == chain.mid || ik::IsBelow(skeleton, chain.end, chain.start) ||
            ik::IsBelow(skeleton, chain.start, chain.end))
            return {};
        ik::EnsureModel(skeleton, pose, cache);
        return ik::SolveDetached(skeleton, pose, cache, chain, settings);
    }

    ik::EnsureModel(skeleton, pose, cache);
    Float3 const s = Translation(cache.At(chain.start));
    Float3 const m = Translation(cache.At(chain.mid));
    Float3 const tip = TipOf(cache, chain, settings, hasEnd);
    float const upper = core::Length(m - s);
    float const lower = core::Length(tip - m);
    float const total = upper + lower;
    if (upper <= 1e-6f || lower <= 1e-6f || !(settings.weight > 0.0f))
    {
        float const error = core::Length(tip - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }

    Transform& start = pose[usize(chain.start)];
    Transform& mid = pose[usize(chain.mid)];
    Quaternion const savedStart = start.rotation;
    Quaternion const savedMid = mid.rotation;
    Quaternion const savedEnd = hasEnd ? pose[usize(chain.end)].rotation : Quaternion::Identity;
    ParentFrame const midParent(ik::ParentModel(skeleton, cache, chain.mid));

    float const extension = core::Length(tip - s);
    Float3 const dir = extension > 1e-6f * total ? (tip - s) / extension : core::Normalized(m - s);
    // BendSide's first choice, the current bend, is the usual one: inline.
    Float3 const currentBend = Without(m - s, dir);
    float const bendLength = core::Length(currentBend);
    Float3 const side = bendLength > 0.01f * upper ? currentBend / bendLength
                                                   : ik::BendSide(skeleton, cache, chain, settings, dir, upper);
    Float3 const axis = core::Normalized(core::Cross(dir, side));

    float const minReach = core::Max(1e-4f * total, core::Abs(upper - lower));
    float const maxReach = core::Max(0.995f * total, core::Min(total, extension));
    float const distance = core::Length(settings.target - s);
    float const reach = distance < minReach ? minReach : core::Min(maxReach, distance);

    // The mid joint opens to the angle the reach needs.
    float const cosAngle =
        core::Clamp((upper * upper + lower * lower - reach * reach) / (2.0f * upper * lower), -1.0f, 1.0f);
    Float3 const toStart = core::Normalized(s - m);
    Float3 const toTip = lower * lower > core::kZeroLengthSquared ? (tip - m) / lower : Float3::Zero;
    Quaternion const bend = TurnBetweenAngles(axis, cosAngle, core::Dot(toStart, toTip),
                                              core::Dot(core::Cross(toStart, toTip), axis));
    TurnLocal(mid.rotation, midParent, bend);
    // The swing needs only the bent tip. Under a parent of rotation and
    // uniform scale the bend turns the tip rigidly about the mid joint;
    // otherwise the mid bone, and an end right below it carried through it
    // as its own matrix would be. The rest of the subtree waits for the start
    // bone's rebuild, which covers the mid bone of a chain reached from a root.
    bool const rigidTip = (settings.useTipOffset || !hasEnd ||
                           (skeleton.Bones()[usize(chain.end)].parent == chain.mid &&
                            skeleton.ComposesWithParent(chain.end))) &&
                          skeleton.ComposesWithParent(chain.mid) && midParent.rigid;
    Float3 bentTip;
    if (rigidTip)
        bentTip = m + core::RotateVector(bend, tip - m);
    else if (settings.useTipOffset || !hasEnd)
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = TipOf(cache, chain, settings, hasEnd);
    }
    else if (skeleton.Bones()[usize(chain.end)].parent == chain.mid && skeleton.ComposesWithParent(chain.end))
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = core::TransformPoint(pose[usize(chain.end)].position, cache.At(chain.mid));
    }
    else
    {
        cache.RebuildFrom(skeleton, pose, chain.mid);
        bentTip = TipOf(cache, chain, settings, hasEnd);
    }

    // The start bone swings the new tip onto the target direction, then
    // twists the bend toward the pole.
    Float3 const c = core::Normalized(bentTip - s);
    Float3 const t = distance > 1e-6f * total ? (settings.target - s) / distance : c;
    Quaternion const swing = ik::FromTo(c, t);
    Quaternion turn = swing;
    // Without a pole the bend is wanted where the swing puts it: no twist.
    if (settings.usePole)
    {
        Float3 const p = core::Normalized(Without(m - s, c));
        Float3 const swungBend = core::Normalized(Without(core::RotateVector(swing, p), t));
        Float3 wanted = swungBend;
        Float3 const v = Without(settings.pole - s, t);
        if (core::Length(v) > 1e-4f * total)
            wanted = core::Normalized(v);
        turn = TurnByAngleOf(t, core::Dot(swungBend, wanted), core::Dot(core::Cross(swungBend, wanted), t)) * swing;
    }
    TurnLocal(start.rotation, ParentFrame(ik::ParentModel(skeleton, cache, chain.start)), turn);
    cache.RebuildFrom(skeleton, pose, chain.start);

    if (settings.matchRotation && hasEnd)
    {
        pose[usize(chain.end)].rotation = core::Normalized(
            core::Inverse(ik::ParentModelRotation(skeleton, cache, chain.end)) * settings.targetRotation);
        cache.RebuildFrom(skeleton, pose, chain.end);
    }
    if (settings.weight < 1.0f)
    {
        start.rotation = core::Slerp(savedStart, start.rotation, settings.weight);
        mid.rotation = core::Slerp(savedMid, mid.rotation, settings.weight);
        if (hasEnd)
            pose[usize(chain.end)].rotation = core::Slerp(savedEnd, pose[usize(chain.end)].rotation, settings.weight);
        cache.RebuildFrom(skeleton, pose, chain.start);
    }

    float const error = core::Length(TipOf(cache, chain, settings, hasEnd) - settings.target);
    return {true, error <= 0.001f * total, false, error};
}

// ---- The construction in double precision ----------------------------------

// The attached chain's solve as its steps state it, on doubles read from
// the float cache and pose: the law of cosines and Acos for the mid joint,
// Atan2 for the current angle and the twist, FromAxisAngle turns, a subtree
// rebuild after each. Only the current bend as the bend side: `planar`
// is false (and nothing is solved) for a chain bent by at most 1.5 % of its
// upper bone off the line to its tip.
namespace precise
{

struct V
{
    double x = 0.0, y = 0.0, z = 0.0;
};
V operator+(V a, V b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V operator-(V a, V b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V operator*(V a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(V a, V b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V Cross(V a, V b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(V a)
{
    return std::sqrt(Dot(a, a));
}
V Normalized(V a)
{
    double const squared = Dot(a, a);
    return squared <= 1e-12 ? V{} : a * (1.0 / std::sqrt(squared));
}
V Reject(V v, V axis)
{
    return v - axis * Dot(v, axis);
}
V Of(Float3 v)
{
    return {v.x, v.y, v.z};
}

struct Q
{
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};
Q operator*(Q a, Q b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
double Dot(Q a, Q b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
Q Normalized(Q q)
{
    double const squared = Dot(q, q);
    if (squared <= 1e-12)
        return {};
    double const s = 1.0 / std::sqrt(squared);
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}
Q Inverse(Q q)
{
    double const squared = Dot(q, q);
    if (squared <= 1e-12)
        return {};
    return {-q.x / squared, -q.y / squared, -q.z / squared, q.w / squared};
}
Q AxisAngle(V axis, double angle)
{
    V const n = Normalized(axis);
    double const s = std::sin(0.5 * angle);
    return {n.x * s, n.y * s, n.z * s, std::cos(0.5 * angle)};
}
V Rotate(Q q, V v)
{
    Q const p = q * Q{v.x, v.y, v.z, 0.0} * Inverse(q);
    return {p.x, p.y, p.z};
}
Q Of(Quaternion q)
{
    return {q.x, q.y, q.z, q.w};
}

V LeastAligned(V v)
{
    double const ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    V const axis = ax <= ay && ax <= az ? V{1.0, 0.0, 0.0} : ay <= az ? V{0.0, 1.0, 0.0} : V{0.0, 0.0, 1.0};
    return Normalized(Reject(axis, v));
}

Q FromTo(V a, V b)
{
    double const d = Dot(a, b);
    if (d >= 0.99999988)
        return {};
    if (d <= -0.99999988)
        return AxisAngle(LeastAligned(a), std::acos(-1.0));
    V const c = Cross(a, b);
    return Normalized(Q{c.x, c.y, c.z, 1.0 + d});
}

Q Blend(Q a, Q b, double w)
{
    double d = Dot(a, b);
    if (d < 0.0)
    {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995)
        return Normalized(
            Q{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w});
    double const theta = std::acos(d);
    double const s1 = std::sin(w * theta) / std::sin(theta);
    double const s0 = std::cos(w * theta) - d * s1;
    return {a.x * s0 + b.x * s1, a.y * s0 + b.y * s1, a.z * s0 + b.z * s1, a.w * s0 + b.w * s1};
}

// Row vectors, the translation in the fourth row.
struct M
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
M Of(Float4x4 const& f)
{
    M r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = f.m[i];
    return r;
}
V Row(M const& a, int row)
{
    return {a.m[4 * row], a.m[4 * row + 1], a.m[4 * row + 2]};
}
V Point(V p, M const& a)
{
    return Row(a, 0) * p.x + Row(a, 1) * p.y + Row(a, 2) * p.z + Row(a, 3);
}

// The local matrix of `local`'s translation and scale and the rotation q,
// times the parent.
M Compose(Transform const& local, Q q, M const& parent)
{
    double const x = q.x, y = q.y, z = q.z, w = q.w;
    V const rows[3] = {V{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)} * local.scale.x,
                       V{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)} * local.scale.y,
                       V{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)} * local.scale.z};
    M r;
    for (int row = 0; row < 4; ++row)
    {
        V const l = row < 3 ? rows[row] : Of(local.position);
        for (int c = 0; c < 4; ++c)
            r.m[4 * row + c] =
                l.x * parent.m[c] + l.y * parent.m[4 + c] + l.z * parent.m[8 + c] + (row == 3 ? parent.m[12 + c] : 0.0);
    }
    return r;
}

// Decompose's rotation: the rows over their lengths, the third negated for
// a mirroring matrix, as a quaternion.
Q RotationOf(M const& a)
{
    V r[3] = {Row(a, 0), Row(a, 1), Row(a, 2)};
    for (V& row : r)
        if (Dot(row, row) == 0.0)
            return {};
    for (V& row : r)
        row = row * (1.0 / Length(row));
    if (Dot(Cross(r[0], r[1]), r[2]) < 0.0)
        r[2] = r[2] * -1.0;
    double const e[3][3] = {{r[0].x, r[0].y, r[0].z}, {r[1].x, r[1].y, r[1].z}, {r[2].x, r[2].y, r[2].z}};
    double const trace = e[0][0] + e[1][1] + e[2][2];
    Q q;
    if (trace > 0.0)
    {
        double const s = 2.0 * std::sqrt(1.0 + trace);
        q = {(e[1][2] - e[2][1]) / s, (e[2][0] - e[0][2]) / s, (e[0][1] - e[1][0]) / s, 0.25 * s};
    }
    else if (e[0][0] >= e[1][1] && e[0][0] >= e[2][2])
    {
        double const s = 2.0 * std::sqrt(1.0 + e[0][0] - e[1][1] - e[2][2]);
        q = {0.25 * s, (e[0][1] + e[1][0]) / s, (e[2][0] + e[0][2]) / s, (e[1][2] - e[2][1]) / s};
    }
    else if (e[1][1] >= e[2][2])
    {
        double const s = 2.0 * std::sqrt(1.0 + e[1][1] - e[0][0] - e[2][2]);
        q = {(e[0][1] + e[1][0]) / s, 0.25 * s, (e[1][2] + e[2][1]) / s, (e[2][0] - e[0][2]) / s};
    }
    else
    {
        double const s = 2.0 * std::sqrt(1.0 + e[2][2] - e[0][0] - e[1][1]);
        q = {(e[2][0] + e[0][2]) / s, (e[1][2] + e[2][1]) / s, 0.25 * s, (e[0][1] - e[1][0]) / s};
    }
    return Normalized(q);
}

// The chain's limb rig: every bone's parent comes before it and every bone
// composes with its parent (root: its rootParent).
struct Solve
{
    Solve(Skeleton const& skeleton, std::vector<Transform> const& floatPose, ModelPoseCache const& cache)
        : skeleton(skeleton), pose(floatPose)
    {
        for (int i = 0; i < skeleton.BoneCount(); ++i)
        {
            model.push_back(Of(cache.At(i)));
            rotations.push_back(Of(floatPose[usize(i)].rotation));
        }
    }
    Skeleton const& skeleton;
    // Translations and scales as given; the rotations in `rotations`.
    std::vector<Transform> pose;
    std::vector<Q> rotations;
    std::vector<M> model;
    bool planar = true;
    // The current bend off the line to the tip over the upper bone, and the
    // cosine of the mid joint's wanted angle.
    double bendShare = 1.0;
    double wantedCosine = 0.0;
    double reach = 1.0;
    // The cosine of the start bone's swing.
    double swingCosine = 1.0;
    double error = 0.0;

    M ParentOf(int bone) const
    {
        int const parent = skeleton.Bones()[usize(bone)].parent;
        return parent >= 0 ? model[usize(parent)] : Of(skeleton.Bones()[usize(bone)].rootParent);
    }
    void RebuildFrom(int bone)
    {
        std::vector<bool> marked(model.size(), false);
        for (int i = bone; i < int(model.size()); ++i)
        {
            int const parent = skeleton.Bones()[usize(i)].parent;
            if (i != bone && !(parent >= 0 && marked[usize(parent)]))
                continue;
            marked[usize(i)] = true;
            model[usize(i)] = Compose(pose[usize(i)], rotations[usize(i)], ParentOf(i));
        }
    }
    void TurnInModel(int bone, Q q)
    {
        Q const p = RotationOf(ParentOf(bone));
        rotations[usize(bone)] = Normalized(Inverse(p) * q * p * rotations[usize(bone)]);
    }

    void Run(TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
    {
        bool const hasEnd = chain.end >= 0;
        auto const tipOf = [&]
        {
            return settings.useTipOffset || !hasEnd ? Point(Of(settings.tipOffset), model[usize(chain.mid)])
                                                    : Row(model[usize(chain.end)], 3);
        };
        V const target = Of(settings.target);
        V const s = Row(model[usize(chain.start)], 3);
        V const m = Row(model[usize(chain.mid)], 3);
        V const tip = tipOf();
        double const upper = Length(m - s);
        double const lower = Length(tip - m);
        double const total = upper + lower;
        if (upper <= 1e-6 || lower <= 1e-6 || !(settings.weight > 0.0f))
        {
            error = Length(tip - target);
            return;
        }
        Q const saved[3] = {rotations[usize(chain.start)], rotations[usize(chain.mid)],
                            hasEnd ? rotations[usize(chain.end)] : Q{}};
        double const extension = Length(tip - s);
        V const dir = extension > 1e-6 * total ? (tip - s) * (1.0 / extension) : Normalized(m - s);
        double const minReach = std::max(1e-4 * total, std::fabs(upper - lower));
        double const maxReach = std::max(0.995 * total, std::min(total, extension));
        double const distance = Length(target - s);
        reach = distance < minReach ? minReach : std::min(maxReach, distance);
        double const cosAngle =
            std::clamp((upper * upper + lower * lower - reach * reach) / (2.0 * upper * lower), -1.0, 1.0);
        wantedCosine = cosAngle;
        V const bend = Reject(m - s, dir);
        bendShare = Length(bend) / upper;
        if (!(bendShare > 0.015))
        {
            planar = false;
            return;
        }
        V const axis = Normalized(Cross(dir, Normalized(bend)));
        V const a = Normalized(s - m);
        V const b = (tip - m) * (1.0 / lower);
        double const current = std::atan2(Dot(Cross(a, b), axis), Dot(a, b));
        TurnInModel(chain.mid, AxisAngle(axis, std::acos(cosAngle) - current));
        RebuildFrom(chain.mid);

        V const c = Normalized(tipOf() - s);
        V const p = Normalized(Reject(m - s, c));
        V const t = distance > 1e-6 * total ? (target - s) * (1.0 / distance) : c;
        swingCosine = Dot(c, t);
        Q const swing = FromTo(c, t);
        V const swung = Normalized(Reject(Rotate(swing, p), t));
        V wanted = swung;
        V const v = Reject(Of(settings.pole) - s, t);
        if (settings.usePole && Length(v) > 1e-4 * total)
            wanted = Normalized(v);
        double const twist = std::atan2(Dot(Cross(swung, wanted), t), Dot(swung, wanted));
        TurnInModel(chain.start, AxisAngle(t, twist) * swing);
        RebuildFrom(chain.start);

        if (settings.matchRotation && hasEnd)
        {
            rotations[usize(chain.end)] =
                Normalized(Inverse(RotationOf(ParentOf(chain.end))) * Of(settings.targetRotation));
            RebuildFrom(chain.end);
        }
        if (settings.weight < 1.0f)
        {
            int const bones[3] = {chain.start, chain.mid, chain.end};
            for (int k = 0; k < (hasEnd ? 3 : 2); ++k)
                rotations[usize(bones[k])] = Blend(saved[k], rotations[usize(bones[k])], settings.weight);
            RebuildFrom(chain.start);
        }
        error = Length(tipOf() - target);
    }
};

// The largest difference of a float solve's positions (relative to the
// limb's size) and local rotations (up to sign) from the double one's.
struct Differences
{
    double position = 0.0;
    double rotation = 0.0;
    double error = 0.0;
};

Differences Compare(Solve const& precise, std::vector<Transform> const& pose, ModelPoseCache const& cache, double size)
{
    Differences d;
    for (usize i = 0; i < pose.size(); ++i)
    {
        V const position = Row(precise.model[i], 3);
        Float3 const got = ik::PositionOf(cache.At(int(i)));
        d.position = std::max(d.position, Length(Of(got) - position) / size);
        Q const q = Of(pose[i].rotation);
        Q const r = precise.rotations[i];
        double same = 0.0, opposite = 0.0;
        for (double const diff : {q.x - r.x, q.y - r.y, q.z - r.z, q.w - r.w})
            same = std::max(same, std::fabs(diff));
        for (double const sum : {q.x + r.x, q.y + r.y, q.z + r.z, q.w + r.w})
            opposite = std::max(opposite, std::fabs(sum));
        d.rotation = std::max(d.rotation, std::min(same, opposite));
    }
    return d;
}

} // namespace precise

// ---- The rebuild as a plain walk -------------------------------------------

// The local matrix (scale, then rotation, then translation) times the
// parent, element by element: each sum over the local row's three terms in
// order, the translation row adding the parent's own last.
Float4x4 PlainCompose(Transform const& local, Float4x4 const& parent)
{
    float const x = local.rotation.x, y = local.rotation.y, z = local.rotation.z, w = local.rotation.w;
    float const rows[3][3] = {
        {local.scale.x * (1.0f - 2.0f * (y * y + z * z)), local.scale.x * (2.0f * (x * y + w * z)),
         local.scale.x * (2.0f * (x * z - w * y))},
        {local.scale.y * (2.0f * (x * y - w * z)), local.scale.y * (1.0f - 2.0f * (x * x + z * z)),
         local.scale.y * (2.0f * (y * z + w * x))},
        {local.scale.z * (2.0f * (x * z + w * y)), local.scale.z * (2.0f * (y * z - w * x)),
         local.scale.z * (1.0f - 2.0f * (x * x + y * y))},
    };
    Float4x4 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[4 * r + c] = rows[r][0] * parent.m[c] + rows[r][1] * parent.m[4 + c] + rows[r][2] * parent.m[8 + c];
    for (int c = 0; c < 4; ++c)
        result.m[12 + c] = local.position.x * parent.m[c] + local.position.y * parent.m[4 + c] +
                           local.position.z * parent.m[8 + c] + parent.m[12 + c];
    return result;
}

// `bone` and every bone whose parent the walk has marked, in the skeleton's
// order (index order before one is built): a bone the order reached from a
// root under its parent's matrix, any other under its rootParent, a bone
// past the pose span in its bind pose. Every bone with `everyBone` (a
// whole build).
void ReferenceRebuild(Skeleton const& skeleton, Span<Transform const> pose, std::vector<Float4x4>& model, int bone,
                      bool everyBone = false)
{
    int const count = skeleton.BoneCount();
    if (!skeleton.InBounds(bone) || model.size() != usize(count))
        return;
    std::vector<bool> marked(usize(count), false);
    marked[usize(bone)] = true;
    std::vector<int> order;
    for (i32 const i : skeleton.HierarchicalOrder())
        order.push_back(i);
    if (order.empty())
        for (int i = 0; i < count; ++i)
            order.push_back(i);
    for (int const i : order)
    {
        Bone const& b = skeleton.Bones()[usize(i)];
        if (everyBone || i == bone || (b.parent >= 0 && b.parent < count && marked[usize(b.parent)]))
        {
            marked[usize(i)] = true;
            Transform const& local = usize(i) < pose.Size() ? pose[usize(i)] : b.localBind;
            model[usize(i)] =
                PlainCompose(local, skeleton.ComposesWithParent(i) ? model[usize(b.parent)] : b.rootParent);
        }
    }
}

::testing::AssertionResult SameBits(Float4x4 const& a, Float4x4 const& b)
{
    if (std::memcmp(a.m, b.m, sizeof(a.m)) == 0)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (int i = 0; i < 16; ++i)
        if (std::memcmp(&a.m[i], &b.m[i], sizeof(float)) != 0)
            failure << "element " << i << ": " << a.m[i] << " vs " << b.m[i] << "; ";
    return failure;
}

template <typename T>
bool SameBits(T const& a, T const& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

Quaternion RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return core::Normalized(Quaternion{normal(random), normal(random), normal(random), normal(random)});
}

Float3 RandomVector(std::mt19937& random, float scale)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return Float3{unit(random), unit(random), unit(random)} * scale;
}

struct RebuildCase
{
    char const* name;
    std::vector<int> parents;
    // Local scales by bone; bones past the list keep one.
    std::vector<Float3> scales;
    // Bones given to the cache; fewer than the skeleton's take their bind pose.
    int poseBones;
    // The skeleton's order and reach built (a loader's last step).
    bool ordered;
    int from;
    // After the loader's steps, (child, owner): the child leaves its parent's
    // children list for the front of the owner's (none for -1), and the
    // order is rebuilt.
    std::vector<std::pair<int, int>> relisted = {};
};

// Bone i under bone (i - 1) / 2: a tree of `count` bones.
std::vector<int> BinaryTree(int count)
{
    std::vector<int> parents;
    for (int i = 0; i < count; ++i)
        parents.push_back(i == 0 ? -1 : (i - 1) / 2);
    return parents;
}

TEST(ExactRebuild, BuildsAndSubtreeRebuildsMatchAPlainWalkToTheBit)
{
    Float3 const uneven{0.5f, 2.0f, -1.5f};
    RebuildCase const cases[] = {
        {"limb from its start", {-1, 0, 1, 2}, {}, 4, true, 1},
        {"limb from the root", {-1, 0, 1, 2}, {}, 4, true, 0},
        {"limb from its last bone", {-1, 0, 1, 2}, {}, 4, true, 3},
        {"uniformly scaled root", {-1, 0, 1, 2}, {Float3::One * 2.5f}, 4, true, 1},
        {"non-uniform and mirrored scales", {-1, 0, 1, 2, 3}, {uneven, Float3::One, uneven}, 5, true, 1},
        {"a zero scale", {-1, 0, 1, 2}, {Float3::One, Float3::Zero}, 4, true, 1},
        {"scales of one but in one axis", {-1, 0, 1, 2}, {{1.0f, 1.0f, 3.0f}, {1.0f, -1.0f, 1.0f}, {2.0f, 1.0f, 1.0f}}, 4,
         true, 0},
        {"branches: siblings stay", {-1, 0, 1, 1, 2, 3, 0, 6}, {}, 8, true, 1},
        {"a parent after its child", {2, 0, -1, 1}, {uneven}, 4, true, 2},
        {"a parent out of range", {-1, 0, 7, 2, 3}, {}, 5, true, 2},
        {"a cycle outside the walk", {-1, 0, 3, 2, 3}, {}, 5, true, 2},
        {"short pose span", {-1, 0, 1, 2, 3}, {uneven}, 2, true, 1},
        {"no order built yet", {-1, 0, 1, 2, 1}, {uneven}, 5, false, 1},
        {"no order built, a parent after its child", {-1, 3, 1, 0}, {}, 4, false, 3},
        {"a wide tree", BinaryTree(70), {uneven}, 70, true, 1},
        {"a wide tree from its last bone", BinaryTree(70), {}, 70, true, 69},
        {"a wide tree, no order built, short span", BinaryTree(70), {}, 60, false, 2},
        {"two trees, from the second", {-1, 0, 1, -1, 3, 4, 3}, {uneven}, 7, true, 3},
        {"a mid-tree subtree of a deep branch", BinaryTree(40), {}, 40, true, 4},
        {"a bone out of its parent's list, not reached", {-1, 0, 1, 2, 2}, {}, 5, true, 1, {{3, -1}}},
        {"a bone listed under its grandparent, ahead of its parent", {-1, 0, 1, 2}, {}, 4, true, 2, {{3, 1}}},
        {"a bone listed under its parent's later sibling", {-1, 0, 0, 1}, {}, 4, true, 1, {{3, 2}}},
        {"a bone listed ahead of its parent", {-1, 0, 3, 0}, {}, 4, true, 3, {{2, 0}}},
    };
    std::mt19937 random(5);
    for (RebuildCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::RefPtr<Skeleton> skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
        skeleton->ClearForReload(int(c.parents.size()));
        for (usize i = 0; i < c.parents.size(); ++i)
        {
            skeleton->Bones()[i].parent = c.parents[i];
            skeleton->Bones()[i].localBind.position = RandomVector(random, 1.0f);
            skeleton->Bones()[i].localBind.rotation = RandomRotation(random);
            skeleton->Bones()[i].rootParent.m[12] = float(i);
        }
        if (c.ordered)
        {
            skeleton->FindRootBones();
            skeleton->BuildChildIndices();
        }
        for (auto const& [child, owner] : c.relisted)
        {
            Array<i32>& list = skeleton->Bones()[usize(c.parents[usize(child)])].children;
            for (usize k = 0; k < list.Size(); ++k)
                if (list[k] == child)
                    list.RemoveAt(k);
            if (owner >= 0)
                skeleton->Bones()[usize(owner)].children.Insert(0, child);
        }
        if (!c.relisted.empty())
            skeleton->BuildHierarchicalOrder();
        std::vector<Transform> pose(usize(c.poseBones));
        for (usize i = 0; i < pose.size(); ++i)
        {
            pose[i].position = RandomVector(random, 1.0f);
            pose[i].rotation = RandomRotation(random);
            if (i < c.scales.size())
                pose[i].scale = c.scales[i];
        }
        ModelPoseCache cache;
        cache.Build(*skeleton, {pose.data(), pose.size()});
        std::vector<Float4x4> expected(usize(skeleton->BoneCount()));
        ReferenceRebuild(*skeleton, {pose.data(), pose.size()}, expected, 0, true);
        for (int i = 0; i < skeleton->BoneCount(); ++i)
            EXPECT_TRUE(SameBits(cache.At(i), expected[usize(i)])) << "bone " << i << ", built";
        // A changed pose everywhere: only the rebuilt bones may take it.
        for (Transform& bone : pose)
        {
            bone.rotation = RandomRotation(random);
            bone.position = bone.position + RandomVector(random, 0.25f);
        }
        for (int round = 0; round < 2; ++round)
        {
            cache.RebuildFrom(*skeleton, {pose.data(), pose.size()}, c.from);
            ReferenceRebuild(*skeleton, {pose.data(), pose.size()}, expected, c.from);
            for (int i = 0; i < skeleton->BoneCount(); ++i)
                EXPECT_TRUE(SameBits(cache.At(i), expected[usize(i)])) << "bone " << i << ", round " << round;
            pose[usize(c.from) < pose.size() ? usize(c.from) : 0].rotation = RandomRotation(random);
        }
    }
}

// Root 0, the limb 1 -> 2 -> 3 and bone 4 below the end.
struct SolveCase
{
    char const* name;
    Float3 rootScale = Float3::One;
    // The start bone's own scale: the mid joint's parent frame.
    Float3 startScale = Float3::One;
    float upper = 1.0f;
    float lower = 0.8f;
    // Target distances from the start, as shares of the reach upper + lower.
    float nearShare = 0.0f;
    float farShare = 1.5f;
    bool usePole = false;
    Float3 hingeAxis = Float3::Zero;
    float weight = 1.0f;
    bool matchRotation = false;
    bool useTipOffset = false;
    bool noEnd = false;
    // Rotations changed after the cache was built and before the solve.
    bool staleCache = false;
};

struct SolveRig
{
    SolveRig(SolveCase const& c, std::mt19937& random)
    {
        std::vector<Float3> const offsets = {RandomVector(random, 1.0f), RandomVector(random, 0.4f),
                                             core::Normalized(RandomVector(random, 1.0f)) * c.upper,
                                             core::Normalized(RandomVector(random, 1.0f)) * c.lower,
                                             {0.0f, 0.3f, 0.0f}};
        skeleton = rigs::BuildSkeleton({-1, 0, 1, 2, 3}, offsets);
        pose = rigs::BindPose(*skeleton);
        for (Transform& bone : pose)
            bone.rotation = RandomRotation(random);
        pose[0].scale = c.rootScale;
        pose[1].scale = c.startScale;
    }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
};

// The solve and the earlier solve against the construction in double
// precision, on frames rigid, scaled, uneven and mirrored; where the
// construction here does not reach, the solve against the earlier one.
TEST(ExactSolve, TwoBoneSolvesMatchTheConstructionInDoubleAndOffItsPlaneTheEarlierSolve)
{
    Float3 const uneven{0.6f, 1.7f, 1.1f};
    SolveCase cases[] = {
        {.name = "reachable targets"},
        {.name = "targets too close", .farShare = 0.2f},
        {.name = "targets out of reach", .nearShare = 1.0f, .farShare = 3.0f},
        {.name = "a zero-length upper bone", .upper = 0.0f},
        {.name = "a zero-length lower bone", .lower = 0.0f},
        {.name = "equal bones folding onto the start", .upper = 0.9f, .lower = 0.9f, .farShare = 0.05f},
        {.name = "a limb of a hundredth", .upper = 0.01f, .lower = 0.008f},
        {.name = "a limb of a thousandth, a pole", .upper = 0.001f, .lower = 0.0008f, .usePole = true},
        {.name = "uniformly scaled root", .rootScale = Float3::One * 1.8f},
        {.name = "non-uniformly scaled root", .rootScale = uneven},
        {.name = "mirrored root", .rootScale = {-1.0f, 1.0f, 1.0f}},
        {.name = "non-uniformly scaled start", .startScale = uneven},
        {.name = "root and start scaled along one axis",
         .rootScale = {1.0f, 1.0f, 1.6f},
         .startScale = {1.0f, 1.0f, 1.6f}},
        {.name = "a pole", .usePole = true},
        {.name = "a pole under scaled parents", .rootScale = uneven, .startScale = uneven, .usePole = true},
        {.name = "a hinge axis, straight limbs", .hingeAxis = {0.0f, 0.0f, 1.0f}},
        {.name = "half weight and the end's rotation", .usePole = true, .weight = 0.5f, .matchRotation = true},
        {.name = "a tip offset", .useTipOffset = true},
        {.name = "no end, a tip offset", .useTipOffset = true, .noEnd = true},
        {.name = "a stale cache", .staleCache = true},
        {.name = "a stale cache under scaled parents", .rootScale = uneven, .usePole = true, .staleCache = true},
    };
    std::mt19937 random(17);
    for (SolveCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 40; ++trial)
        {
            SCOPED_TRACE(trial);
            SolveRig rig(c, random);
            if (c.hingeAxis.x != 0.0f || c.hingeAxis.y != 0.0f || c.hingeAxis.z != 0.0f)
            {
                // Mid on the line from start to end: the bend comes from the bind pose or the hinge.
                rig.pose[2].rotation = Quaternion::Identity;
                rig.pose[3].rotation = Quaternion::Identity;
                rig.skeleton->Bones()[3].localBind.position = rig.skeleton->Bones()[2].localBind.position;
                rig.pose[3].position = rig.pose[2].position;
            }
            std::vector<Transform> referencePose = rig.pose;
            ModelPoseCache cache;
            ModelPoseCache referenceCache;
            cache.Build(*rig.skeleton, rigs::SpanOf(rig.pose));
            referenceCache.Build(*rig.skeleton, rigs::SpanOf(referencePose));
            if (c.staleCache)
            {
                Quaternion const turn = RandomRotation(random);
                for (int bone = 0; bone < 3; ++bone)
                    rig.pose[usize(bone)].rotation = referencePose[usize(bone)].rotation = turn;
            }

            Float3 const s = rigs::TranslationOf(cache.At(1));
            float const reach = core::Length(rigs::TranslationOf(cache.At(2)) - s) +
                                core::Length(rigs::TranslationOf(cache.At(3)) - rigs::TranslationOf(cache.At(2)));
            std::uniform_real_distribution<float> share(c.nearShare, c.farShare);
            TwoBoneIkSettings settings;
            settings.target = s + core::Normalized(RandomVector(random, 1.0f)) * (share(random) * reach);
            if (trial == 0)
                settings.target = s;
            settings.usePole = c.usePole;
            settings.pole = s + RandomVector(random, 2.0f);
            settings.hingeAxis = c.hingeAxis;
            settings.weight = c.weight;
            settings.matchRotation = c.matchRotation;
            settings.targetRotation = RandomRotation(random);
            settings.useTipOffset = c.useTipOffset;
            settings.tipOffset = RandomVector(random, 0.5f);
            TwoBoneIkChain const chain{1, 2, c.noEnd ? -1 : 3};

            std::vector<Transform> const before = rig.pose;
            precise::Solve exact(*rig.skeleton, before, cache);
            exact.Run(chain, settings);
            IkSolveResult const result = SolveTwoBone(*rig.skeleton, rigs::SpanOf(rig.pose), cache, chain, settings);
            IkSolveResult const expected =
                ReferenceSolve(*rig.skeleton, rigs::SpanOf(referencePose), referenceCache, chain, settings);
            EXPECT_EQ(result.solved, expected.solved);
            EXPECT_EQ(result.beyondLimits, expected.beyondLimits);
            double const size = std::max(1.0, double(reach));
            // A tip bent close to the start has its direction from there out
            // of a difference of bone-long vectors, or of positions far larger
            // than the limb: float's rounding of those over the reach. At a
            // fold the earlier solve's cosine rounds too, which its angle's
            // halves take to some 1e-3 of the lower bone and the swing to that
            // over the reach, and a pole turns the folded chain about a line
            // the rounding picks: there only the tip is defined, and not even
            // that once a weight blends toward the turned chain.
            // (The earlier solve's rounding reaches some way past a fold.)
            bool const folded = 1.0 - std::fabs(exact.wantedCosine) < 1e-5;
            bool const nearFold = 1.0 - std::fabs(exact.wantedCosine) < 1e-3;
            // A swing near a half turn takes its axis from a cross product
            // of nearly opposite directions: their rounding over its sine.
            double const swingSine = std::sqrt(std::max(1e-12, 1.0 - exact.swingCosine * exact.swingCosine));
            double const tight = (1e-5 + 1e-6 * size / exact.reach) * (exact.swingCosine < 0.0 ? 1.0 / swingSine : 1.0);
            double const loose = 2e-3 * (1.0 + size / exact.reach);
            double const tolerance = folded ? loose : tight;
            double const earlierTolerance = nearFold ? loose : tight;
            // Where the construction here does not reach, the earlier solve
            // is the reference: a chain on (within 0.5 % of) its tip's line,
            // whose bend side comes from the bind pose, the hinge or an axis,
            // and a cache that is not the pose's, of which the construction
            // reads the rebuilt mid bone and the solves the cached tip.
            if (!exact.planar && exact.bendShare >= 0.005)
                continue;
            if (folded && settings.usePole && settings.weight < 1.0f)
                continue;
            bool const againstEarlier = c.staleCache || !exact.planar;
            precise::Solve const earlier(*rig.skeleton, referencePose, referenceCache);
            precise::Solve const& reference = againstEarlier ? earlier : exact;
            double const referenceError = againstEarlier ? double(expected.error) : exact.error;
            auto const tipOf = [&](precise::Solve const& solve)
            {
                return chain.end < 0 ? precise::Point(precise::Of(settings.tipOffset), solve.model[2])
                                     : precise::Row(solve.model[3], 3);
            };
            double const solvedTolerance = againstEarlier ? earlierTolerance : tolerance;
            precise::Solve const solved(*rig.skeleton, rig.pose, cache);
            EXPECT_LE(precise::Length(tipOf(solved) - tipOf(reference)) / size, solvedTolerance);
            EXPECT_NEAR(result.error, referenceError, solvedTolerance * size);
            if (!againstEarlier)
            {
                EXPECT_LE(precise::Length(tipOf(earlier) - tipOf(exact)) / size, earlierTolerance);
                EXPECT_NEAR(expected.error, exact.error, earlierTolerance * size);
            }
            if (std::fabs(referenceError - 0.001 * reach) > solvedTolerance * size)
            {
                EXPECT_EQ(result.reached, referenceError <= 0.001 * reach);
            }
            if (folded && settings.usePole)
                continue;
            precise::Differences const apart = precise::Compare(reference, rig.pose, cache, size);
            EXPECT_LE(apart.position, solvedTolerance);
            EXPECT_LE(apart.rotation, solvedTolerance);
            if (!againstEarlier)
            {
                precise::Differences const earlierApart = precise::Compare(exact, referencePose, referenceCache, size);
                EXPECT_LE(earlierApart.position, earlierTolerance);
                EXPECT_LE(earlierApart.rotation, earlierTolerance);
            }
            // The same hemisphere as the earlier solve's rotations.
            for (int i = 0; i < rig.skeleton->BoneCount(); ++i)
                EXPECT_GT(precise::Dot(precise::Of(rig.pose[usize(i)].rotation),
                                       precise::Of(referencePose[usize(i)].rotation)),
                          0.0)
                    << "bone " << i;
        }
    }
}

} // namespace foundation::animation::exact_tests

namespace foundation::animation::exact_tests
{

// One cache solved again and again, as a frame loop does it: the pose
// sampled (here reset, or changed), the cache rebuilt, a new target. Each
// solve against the same solve on a pose copy and a cache built afresh, to
// the bit, so that nothing a solve keeps with the cache for the next one is reused
// over matrices it was not derived from. The changes are the ones that
// leave some of the matrices the solve reads as they were: the tip alone,
// the mid joint and tip, the start's parent alone (a half turn of the root
// undone by the start at the root's origin), the mid's parent alone (a half
// turn of the start about its bone undone by the mid). Every chain here is
// bent in its plane: the fresh solve also meets the construction in double.
TEST(ExactSolve, RepeatedSolvesOnOneCacheMatchFreshSolvesToTheBitAndTheConstructionInDouble)
{
    enum class Change
    {
        None,
        EndPosition,
        MidPosition,
        StartRotation,
        RootRotation,
        TipOffset,
        RootTurnUndoneByStart,
        StartTurnUndoneByMid,
    };
    struct RepeatCase
    {
        char const* name;
        Change change;
        bool useTipOffset = false;
        bool usePole = false;
    };
    RepeatCase const cases[] = {
        {"the same pose each time", Change::None},
        {"the same pose, a pole", Change::None, false, true},
        {"the end moved", Change::EndPosition},
        {"the mid joint moved", Change::MidPosition},
        {"the start turned", Change::StartRotation},
        {"the root turned", Change::RootRotation, false, true},
        {"another tip offset", Change::TipOffset, true},
        {"the root's half turn undone by the start", Change::RootTurnUndoneByStart},
        {"the start's half turn undone by the mid", Change::StartTurnUndoneByMid},
    };
    // The start at the root's origin, the mid along the start's x axis.
    core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton(
        {-1, 0, 1, 2, 3}, {{0.3f, 0.2f, 0.1f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}, {0.0f, 0.3f, 0.0f}});
    Quaternion const halfTurnX{1.0f, 0.0f, 0.0f, 0.0f};
    Quaternion const halfTurnZ{0.0f, 0.0f, 1.0f, 0.0f};
    std::mt19937 random(29);
    for (RepeatCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Transform> base = [&] {
            std::vector<Transform> pose = rigs::BindPose(*skeleton);
            // Bent square at the mid joint; the end's own turn reaches only bone 4.
            pose[3].rotation = RandomRotation(random);
            return pose;
        }();
        std::vector<Transform> changed = base;
        switch (c.change)
        {
        case Change::None:
        case Change::TipOffset:
            break;
        case Change::EndPosition:
            changed[3].position = changed[3].position + Float3{0.1f, -0.2f, 0.05f};
            break;
        case Change::MidPosition:
            changed[2].position = changed[2].position + Float3{0.0f, 0.3f, 0.2f};
            break;
        case Change::StartRotation:
            changed[1].rotation = RandomRotation(random);
            break;
        case Change::RootRotation:
            changed[0].rotation = RandomRotation(random);
            break;
        case Change::RootTurnUndoneByStart:
            changed[0].rotation = halfTurnZ;
            changed[1].rotation = halfTurnZ;
            break;
        case Change::StartTurnUndoneByMid:
            changed[1].rotation = halfTurnX;
            changed[2].rotation = halfTurnX;
            break;
        }
        if (c.change == Change::RootTurnUndoneByStart || c.change == Change::StartTurnUndoneByMid)
        {
            // The case is what it says: the start, mid joint and tip keep
            // their bits, and of the two parents only the one named changes.
            ModelPoseCache before;
            ModelPoseCache after;
            before.Build(*skeleton, rigs::SpanOf(base));
            after.Build(*skeleton, rigs::SpanOf(changed));
            for (int bone = 1; bone <= 3; ++bone)
                ASSERT_TRUE(SameBits(rigs::TranslationOf(before.At(bone)), rigs::TranslationOf(after.At(bone))))
                    << "bone " << bone;
            bool const rootChanges = c.change == Change::RootTurnUndoneByStart;
            ASSERT_EQ(!SameBits(before.At(0), after.At(0)), rootChanges);
            ASSERT_EQ(!SameBits(before.At(1), after.At(1)), !rootChanges);
        }

        ModelPoseCache cache;
        std::vector<Transform> pose;
        Float3 const s = rigs::TranslationOf([&] {
            ModelPoseCache built;
            built.Build(*skeleton, rigs::SpanOf(base));
            return built.At(1);
        }());
        // Twice over the base, then the change, then back, and so on.
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE(round);
            bool const useChanged = round % 4 >= 2;
            pose = useChanged ? changed : base;
            cache.Build(*skeleton, rigs::SpanOf(pose));
            std::vector<Transform> referencePose = pose;
            ModelPoseCache referenceCache;
            referenceCache.Build(*skeleton, rigs::SpanOf(referencePose));

            TwoBoneIkSettings settings;
            settings.target = s + core::Normalized(RandomVector(random, 1.0f)) * (1.7f * float(round % 5 + 1) / 5.0f);
            settings.usePole = c.usePole;
            settings.pole = s + RandomVector(random, 2.0f);
            settings.useTipOffset = c.useTipOffset;
            settings.tipOffset = c.change == Change::TipOffset && useChanged ? Float3{0.2f, 0.9f, -0.1f}
                                                                             : Float3{0.1f, 0.7f, 0.3f};
            TwoBoneIkChain const chain{1, 2, 3};

            precise::Solve exact(*skeleton, referencePose, referenceCache);
            exact.Run(chain, settings);
            IkSolveResult const result = SolveTwoBone(*skeleton, rigs::SpanOf(pose), cache, chain, settings);
            IkSolveResult const expected =
                SolveTwoBone(*skeleton, rigs::SpanOf(referencePose), referenceCache, chain, settings);
            EXPECT_EQ(result.solved, expected.solved);
            EXPECT_EQ(result.reached, expected.reached);
            EXPECT_TRUE(SameBits(result.error, expected.error)) << result.error << " vs " << expected.error;
            for (int i = 0; i < skeleton->BoneCount(); ++i)
            {
                EXPECT_TRUE(SameBits(pose[usize(i)].rotation, referencePose[usize(i)].rotation)) << "bone " << i;
                EXPECT_TRUE(SameBits(cache.At(i), referenceCache.At(i))) << "bone " << i;
            }
            ASSERT_TRUE(exact.planar);
            precise::Differences const solved = precise::Compare(exact, pose, cache, 1.8);
            EXPECT_LE(solved.position, 1e-5);
            EXPECT_LE(solved.rotation, 1e-5);
            EXPECT_NEAR(result.error, exact.error, 1e-5 * 1.8);
        }
    }
}

} // namespace foundation::animation::exact_tests
