// Matrix products and transform composition beside a plain scalar reference:
// the textbook triple loop over 16 floats that a renderer would write without
// the engine's math types. At -O3 the compiler may vectorize that loop by
// itself; the engine's rows are four-lane sums whatever the optimiser decides.

#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Transform.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation::core;

// Both sides of a case work on the same 256 inputs, made by SampleTransform, and write the same
// number of outputs. The loops pair entry i with entry kCount - 1 - i, so 0 meets 255 and 127
// meets 128; as the count is even, no matrix is multiplied by itself.
constexpr int kCount = 256;

// Row-major: row r, column c sits at m[4 * r + c], and the translation takes elements 12 to 14.
struct ScalarMatrix
{
    float m[16];
};

// Builds the product in a local, so the caller may assign it over either operand. With row
// vectors, a is the transform applied first and b the one applied second.
ScalarMatrix ScalarMultiply(ScalarMatrix const& a, ScalarMatrix const& b)
{
    ScalarMatrix result;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // For r = 1 and c = 2 this adds a.m[4] * b.m[2], a.m[5] * b.m[6], a.m[6] * b.m[10]
                // and a.m[7] * b.m[14].
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            }
            result.m[4 * r + c] = sum;
        }
    }
    return result;
}

// The rotation is a quaternion stored x, y, z, w; ScalarToMatrix reads it by those positions.
struct ScalarTransform
{
    float position[3];
    float rotation[4];
    float scale[3];
};

// Expects a unit quaternion, since nothing here divides by its length. A quarter turn about z has
// z * z = w * w = z * w = 0.5, which makes the first row (0, 1, 0): the x axis turns onto y.
ScalarMatrix ScalarToMatrix(ScalarTransform const& t)
{
    float const x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    float const rows[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    ScalarMatrix result;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Scaling whole rows applies the scale before the rotation for row vectors, so a
            // non-uniform scale acts along the object's own axes.
            result.m[4 * r + c] = rows[r][c] * t.scale[r];
        }
        result.m[4 * r + 3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
    {
        result.m[12 + c] = t.position[c];
    }
    result.m[15] = 1.0f;
    return result;
}

// The w part starts at 1 and grows with i, so the quaternion handed to Normalized has a length
// above zero. Position, rotation and scale.x vary with i: scale.x runs from 1 to 1.255.
Transform SampleTransform(int i)
{
    float const f = static_cast<float>(i);
    return {{f * 0.5f, -f, 3.0f},
            Normalized(Quaternion(0.1f * f, 0.3f, -0.2f, 1.0f + 0.01f * f)),
            {1.0f + 0.001f * f, 2.0f, 0.5f}};
}

ScalarTransform ToScalar(Transform const& t)
{
    return {{t.position.x, t.position.y, t.position.z},
            {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w},
            {t.scale.x, t.scale.y, t.scale.z}};
}

ScalarMatrix ToScalar(Float4x4 const& m)
{
    ScalarMatrix result;
    for (int i = 0; i < 16; ++i)
    {
        result.m[i] = m.m[i];
    }
    return result;
}

// Built on the first call and then shared by the cases. Each case calls it before its timed loop,
// so building the matrices is not measured.
std::vector<Float4x4> const& Matrices()
{
    static std::vector<Float4x4> const matrices = []
    {
        std::vector<Float4x4> result;
        for (int i = 0; i < kCount; ++i)
        {
            result.push_back(SampleTransform(i).ToMatrix());
        }
        return result;
    }();
    return matrices;
}

void Float4x4Multiply_Quoravel(benchmark::State& state)
{
    std::vector<Float4x4> const& input = Matrices();
    std::vector<Float4x4> output(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            output[i] = input[i] * input[kCount - 1 - i];
        }
        // Lets the output pointer escape and treats memory as read, so the compiler has to keep
        // the stores of each pass.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(Float4x4Multiply_Quoravel)->Name("MathFloat4x4Multiply/Quoravel");

// Converts the engine's matrices up front, so the timed loop holds nothing but scalar products
// over the same values.
void Float4x4Multiply_Scalar(benchmark::State& state)
{
    std::vector<ScalarMatrix> input;
    for (Float4x4 const& m : Matrices())
    {
        input.push_back(ToScalar(m));
    }
    std::vector<ScalarMatrix> output(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            output[i] = ScalarMultiply(input[i], input[kCount - 1 - i]);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(Float4x4Multiply_Scalar)->Name("MathFloat4x4Multiply/Scalar");

// A child's local transform composed with its parent's world matrix, as scene
// hierarchies do per node.
void TransformCompose_Quoravel(benchmark::State& state)
{
    std::vector<Transform> locals;
    for (int i = 0; i < kCount; ++i)
    {
        locals.push_back(SampleTransform(i));
    }
    std::vector<Float4x4> const& parents = Matrices();
    std::vector<Float4x4> output(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // Turning the local transform into a matrix is part of the measured work here, as
            // ScalarToMatrix is in the scalar case. The local stands on the left so that it
            // applies before the parent.
            output[i] = locals[i].ToMatrix() * parents[kCount - 1 - i];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(TransformCompose_Quoravel)->Name("MathTransformCompose/Quoravel");

void TransformCompose_Scalar(benchmark::State& state)
{
    std::vector<ScalarTransform> locals;
    std::vector<ScalarMatrix> parents;
    for (int i = 0; i < kCount; ++i)
    {
        locals.push_back(ToScalar(SampleTransform(i)));
        parents.push_back(ToScalar(Matrices()[i]));
    }
    std::vector<ScalarMatrix> output(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            output[i] = ScalarMultiply(ScalarToMatrix(locals[i]), parents[kCount - 1 - i]);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(TransformCompose_Scalar)->Name("MathTransformCompose/Scalar");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
