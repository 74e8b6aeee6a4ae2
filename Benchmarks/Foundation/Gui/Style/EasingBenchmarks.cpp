// Easing curves over 1,000,000 inputs: ease-out-bounce beside tweeny's
// bounceOut, and "ease" and "steps(5)" beside the floor (the same cubic
// Bézier solve and step formula written inline, without the record); and
// the easing grammar over 10,000 texts beside reading their numbers.
#include "Foundation/Gui/Style/Easing.h"
#include "PeerRatio.h"

#include <tweeny/easing.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kEasingInputs = 1000000;

std::vector<float> const& EasingInputs()
{
    static std::vector<float> const inputs = [] {
        std::vector<float> out(kEasingInputs);
        // 7919 shares no factor with 1,000,000, so the products visit each multiple of one
        // millionth from 0 to 0.999999 once, in scattered order; i = 200 gives 583800 and so
        // 0.5838. The product reaches about 7.9 billion, which is why it is formed in long long.
        for (int i = 0; i < kEasingInputs; ++i)
            out[static_cast<size_t>(i)] = static_cast<float>((static_cast<long long>(i) * 7919) % kEasingInputs) / kEasingInputs;
        return out;
    }();
    return inputs;
}

// Runs one curve over the whole input set per iteration. The curve is a template parameter, not a
// function pointer type fixed here, so a lambda's body can be inlined into the loop. The sum
// depends on all results, which keeps the calls from being removed.
template <class F>
void RunEasing(benchmark::State& state, F&& curve)
{
    std::vector<float> const& inputs = EasingInputs();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float const x : inputs)
            sum += curve(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEasingInputs);
}

// Takes a null-terminated text that the easing grammar reads: the result is dereferenced without a
// test. Callers do this before the timed loop, so parsing is not part of the curve's cost.
Easing EasingBench(char const* text)
{
    return *ParseEasing(StringView(reinterpret_cast<char8_t const*>(text)));
}

void Bounce_Quoravel(benchmark::State& state)
{
    Easing const easing = EasingBench("ease-out-bounce");
    RunEasing(state, [&](float x) { return easing.Evaluate(x); });
}
BENCHMARK(Bounce_Quoravel)->Name("Bounce/Quoravel")->Unit(benchmark::kMillisecond);

void Bounce_Tweeny(benchmark::State& state)
{
    // With 0 and 1 as start and end values, run returns the curve's own value, which is what
    // Evaluate is compared with.
    RunEasing(state, [](float x) { return tweeny::easing::bounceOut.run(x, 0.0f, 1.0f); });
}
BENCHMARK(Bounce_Tweeny)->Name("Bounce/tweeny")->Unit(benchmark::kMillisecond);

void Ease_Quoravel(benchmark::State& state)
{
    Easing const easing = EasingBench("ease");
    RunEasing(state, [&](float x) { return easing.Evaluate(x); });
}
BENCHMARK(Ease_Quoravel)->Name("Ease/Quoravel")->Unit(benchmark::kMillisecond);

// The same Newton and bisection solve of "ease", inline.
float EasingFloorEase(float x)
{
    // The control points of the CSS keyword "ease", (0.25, 0.1) and (0.25, 1).
    constexpr float x1 = 0.25f, y1 = 0.1f, x2 = 0.25f, y2 = 1.0f;
    // One coordinate of a cubic Bézier whose end points are 0 and 1, with a and b as the inner
    // control values. It serves for x and y alike.
    auto const at = [](float t, float a, float b) {
        float const s = 1.0f - t;
        return 3.0f * s * s * t * a + 3.0f * s * t * t * b + t * t * t;
    };
    // Newton's method looks for the t whose x coordinate equals the input. For x = 0.5 the first
    // guess 0.5 lands at 0.3125 with slope 0.75, so the next guess is 0.75, which lands at 0.5625.
    float t = x;
    for (int i = 0; i < 8; ++i)
    {
        float const e = at(t, x1, x2) - x;
        if (std::fabs(e) < 1e-6f)
            return at(t, y1, y2);
        float const s = 1.0f - t;
        // The derivative of the x coordinate at t, which turns the error e into a step.
        float const d = 3.0f * s * s * x1 + 6.0f * s * t * (x2 - x1) + 3.0f * t * t * (1.0f - x2);
        // A nearly flat slope would throw t far away, so the search goes over to bisection
        // instead.
        if (std::fabs(d) < 1e-6f)
            break;
        t -= e / d;
    }
    // Reached when Newton has not converged in eight steps or met a flat slope. The search starts
    // afresh from t = x with the bracket 0 to 1.
    float lo = 0.0f, hi = 1.0f;
    t = x;
    for (int i = 0; i < 32; ++i)
    {
        // With both x controls between 0 and 1 the x coordinate does not fall as t grows, so a
        // value below x means the answer lies above t and lo moves up; otherwise hi moves down.
        float const b = at(t, x1, x2);
        if (std::fabs(b - x) < 1e-6f)
            break;
        (b < x ? lo : hi) = t;
        t = (lo + hi) * 0.5f;
    }
    return at(t, y1, y2);
}

void Ease_Floor(benchmark::State& state)
{
    RunEasing(state, EasingFloorEase);
}
BENCHMARK(Ease_Floor)->Name("Ease/Floor")->Unit(benchmark::kMillisecond);

void Steps_Quoravel(benchmark::State& state)
{
    Easing const easing = EasingBench("steps(5)");
    RunEasing(state, [&](float x) { return easing.Evaluate(x); });
}
BENCHMARK(Steps_Quoravel)->Name("Steps/Quoravel")->Unit(benchmark::kMillisecond);

void Steps_Floor(benchmark::State& state)
{
    RunEasing(state, [](float x) {
        // For x = 0.5, floor(2.5) is 2 and the result 0.4. The test holds the output at 1 for
        // inputs of 1 or more.
        float const s = x >= 1.0f ? 5.0f : std::floor(5.0f * x);
        return s / 5.0f;
    });
}
BENCHMARK(Steps_Floor)->Name("Steps/Floor")->Unit(benchmark::kMillisecond);

// 10,000 easing texts through the grammar beside std::from_chars of the
// numbers those texts hold (the floor: reading the numbers alone).
struct EasingTexts
{
    std::vector<std::string> texts;
    // Holds four entries for a cubic-bezier text, one for a steps text and none for a keyword, so
    // its indices do not match those of texts: 12,500 numbers for 10,000 texts.
    std::vector<std::string> numbers;
};

EasingTexts const& EasingTextInputs()
{
    static EasingTexts const inputs = [] {
        EasingTexts out;
        char buffer[96];
        for (int i = 0; i < 10000; ++i)
        {
            // a stays in 0 to 1, as CSS requires of the x controls, and so does 1 - a. b runs from
            // -1 to just under 1 and serves for y, which may leave that range. For i = 4 the text
            // is cubic-bezier(0.041, -0.910, 0.959, 0.910).
            float const a = static_cast<float>(i % 97) / 97.0f;
            float const b = static_cast<float>(i % 89) / 44.5f - 1.0f;
            switch (i % 4)
            {
            case 0:
                std::snprintf(buffer, sizeof buffer, "cubic-bezier(%.3f, %.3f, %.3f, %.3f)", a, b, 1.0f - a, -b);
                out.texts.emplace_back(buffer);
                // The buffer can be reused because emplace_back has already copied the text. The
                // same format gives the numbers the same digits as in the text.
                for (float const n : {a, b, 1.0f - a, -b})
                {
                    std::snprintf(buffer, sizeof buffer, "%.3f", n);
                    out.numbers.emplace_back(buffer);
                }
                break;
            case 1:
                // The count runs from 1 to 9, so it is never zero; i = 5 gives steps(6,
                // jump-both).
                std::snprintf(buffer, sizeof buffer, "steps(%d, jump-both)", 1 + i % 9);
                out.texts.emplace_back(buffer);
                std::snprintf(buffer, sizeof buffer, "%d", 1 + i % 9);
                out.numbers.emplace_back(buffer);
                break;
            case 2:
                // The surrounding spaces make the grammar deal with white space around a keyword.
                out.texts.emplace_back(" ease-in-out ");
                break;
            default:
                out.texts.emplace_back("ease-out-elastic");
                break;
            }
        }
        return out;
    }();
    return inputs;
}

void ParseEasing_Quoravel(benchmark::State& state)
{
    EasingTexts const& inputs = EasingTextInputs();
    for (auto _ : state)
    {
        int parsed = 0;
        for (std::string const& text : inputs.texts)
            parsed += ParseEasing(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size())) ? 1 : 0;
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.texts.size()));
}
BENCHMARK(ParseEasing_Quoravel)->Name("ParseEasing/Quoravel")->Unit(benchmark::kMicrosecond);

void ParseEasing_FromChars(benchmark::State& state)
{
    EasingTexts const& inputs = EasingTextInputs();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (std::string const& number : inputs.numbers)
        {
            double value = 0.0;
            std::from_chars(number.data(), number.data() + number.size(), value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counted in texts, not numbers, so that the rate has the same unit as the grammar's.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.texts.size()));
}
BENCHMARK(ParseEasing_FromChars)->Name("ParseEasing/from_chars")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
