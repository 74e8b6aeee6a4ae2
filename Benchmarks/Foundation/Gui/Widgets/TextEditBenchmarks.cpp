// The number field's expressions: 100,000 typed sums and products read by
// the expression parser beside muparser reading the same texts; and the
// colour picker's conversions: 1,000,000 colours to hue, saturation and
// value and back beside Dear ImGui's ColorConvertRGBtoHSV and HSVtoRGB.
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Widgets/ExpressionParser.h"
#include "PeerRatio.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace quoravel::bench
{
// Times two pairs of Google Benchmark cases, with both sides of a pair reading one shared input
// table. Expressions and Colors build those tables on first use, which comes before the timed
// loops, and return references that stay good until exit. Timed passes fold their results into one
// sum and give it to DoNotOptimize, since work whose result nobody reads could be optimised away.
// The main function hands the registered cases to the shared ratio runner.
double MuParserSum(std::vector<std::string> const& expressions);
}

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kExpressionCount = 100000;
constexpr int kColorCount = 1000000;

std::vector<std::string> const& Expressions()
{
    // A static local is filled once, however often the library calls a case to settle its
    // iteration count, so string building stays out of the timings.
    static std::vector<std::string> const texts = [] {
        std::vector<std::string> out;
        out.reserve(kExpressionCount);
        for (int i = 0; i < kExpressionCount; ++i)
        {
            // a runs from 0 to 96 and b from 1 to 13, while i % 4 picks the form. i = 2 gives a =
            // 2 and b = 2, so "2*-2+2", which is -2 and puts a minus sign right after an operator.
            // i = 3 gives a = 3 and b = 9, so "((3+1)*(9-0.25))", which is 35.
            int const a = i % 97;
            int const b = (i * 7) % 13 + 1;
            switch (i % 4)
            {
            case 0: out.push_back(std::to_string(a) + "+" + std::to_string(b) + "*3"); break;
            case 1: out.push_back("(" + std::to_string(a) + ".5-" + std::to_string(b) + ")/4"); break;
            case 2: out.push_back(std::to_string(a) + "*-" + std::to_string(b) + "+" + std::to_string(i % 1000)); break;
            default: out.push_back("((" + std::to_string(a) + "+1)*(" + std::to_string(b) + "-0.25))"); break;
            }
        }
        return out;
    }();
    return texts;
}

void Expressions_Quoravel(benchmark::State& state)
{
    std::vector<std::string> const& texts = Expressions();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (std::string const& text : texts)
        {
            f64 value = 0.0;
            // Text that fails to parse adds nothing, as on the muparser side, where the exception
            // is caught before the sum changes.
            if (detail::ExpressionParser::Evaluate(reinterpret_cast<char8_t const*>(text.data()), text.size(), value))
                sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kExpressionCount);
}
BENCHMARK(Expressions_Quoravel)->Name("Expressions/Quoravel")->Unit(benchmark::kMillisecond);

void Expressions_MuParser(benchmark::State& state)
{
    std::vector<std::string> const& texts = Expressions();
    for (auto _ : state)
        benchmark::DoNotOptimize(quoravel::bench::MuParserSum(texts));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kExpressionCount);
}
BENCHMARK(Expressions_MuParser)->Name("Expressions/muparser")->Unit(benchmark::kMillisecond);

std::vector<core::Color> const& Colors()
{
    static std::vector<core::Color> const colors = [] {
        std::vector<core::Color> out(kColorCount);
        for (int i = 0; i < kColorCount; ++i)
        {
            // The unsigned product wraps modulo 2 to the 32nd, and its three low bytes become red,
            // green and blue. i = 1 gives 0x9E3779B1, so 177, 121 and 55 over 255, about 0.69,
            // 0.47 and 0.22; i = 0 gives black.
            unsigned const h = static_cast<unsigned>(i) * 2654435761u;
            out[static_cast<size_t>(i)] = core::Color(static_cast<float>(h & 255u) / 255.0f,
                                                      static_cast<float>((h >> 8) & 255u) / 255.0f,
                                                      static_cast<float>((h >> 16) & 255u) / 255.0f, 1.0f);
        }
        return out;
    }();
    return colors;
}

void HsvRoundTrip_Quoravel(benchmark::State& state)
{
    std::vector<core::Color> const& colors = Colors();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (core::Color const& color : colors)
        {
            core::Float4 const hsv = detail::RgbToHsv(color, 0.0f);
            core::Color const back = detail::HsvToRgb(hsv);
            // All three channels enter the sum, so neither conversion can be dropped in part as
            // unused.
            sum += back.r + back.g + back.b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kColorCount);
}
BENCHMARK(HsvRoundTrip_Quoravel)->Name("HsvRoundTrip/Quoravel")->Unit(benchmark::kMillisecond);

void HsvRoundTrip_ImGui(benchmark::State& state)
{
    std::vector<core::Color> const& colors = Colors();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (core::Color const& color : colors)
        {
            float h = 0.0f, s = 0.0f, v = 0.0f;
            ImGui::ColorConvertRGBtoHSV(color.r, color.g, color.b, h, s, v);
            float r = 0.0f, g = 0.0f, b = 0.0f;
            ImGui::ColorConvertHSVtoRGB(h, s, v, r, g, b);
            sum += r + g + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kColorCount);
}
BENCHMARK(HsvRoundTrip_ImGui)->Name("HsvRoundTrip/ImGui")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
