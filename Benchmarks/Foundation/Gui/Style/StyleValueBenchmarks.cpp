// Declarations expanded and read by the property table beside litehtml's
// style, and style values blended beside a plain lerp of the same floats.

#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "PeerRatio.h"

#include <litehtml/litehtml.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Both strings are owned here, and the benchmark hands out views into them, so a declaration has
// to stay in place while a view of it is in use.
struct Declaration
{
    std::string name;
    std::string value;
};

// Reinterprets the bytes as char8_t without copying them; the view is good only while the string
// lives unchanged.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// 10,000 declarations: every shorthand and a longhand of every grammar, with
// numbers that change from one to the next.
std::vector<Declaration> const& GeneratedDeclarations()
{
    // Built on the first call and kept for the whole run. Both callers fetch it ahead of their
    // timed loop, so the cost of building strings stays out of the figures.
    static std::vector<Declaration> const declarations = [] {
        std::vector<Declaration> out;
        for (int i = 0; i < 10000; ++i)
        {
            // n runs from 0 to 96 and m from 1 to 13, so m is never zero. For i = 100, n is 3 and
            // m is 10, which yields "10px solid #3a6ea5".
            std::string const n = std::to_string(i % 97);
            std::string const m = std::to_string(i % 13 + 1);
            // Twenty shapes, 500 declarations of each. Neither 97 nor 13 shares a factor with 20,
            // so the numbers differ from one use of a shape to its next.
            switch (i % 20)
            {
            case 0: out.push_back({"border", m + "px solid #3a6ea5"}); break;
            case 1: out.push_back({"border-top", m + "px dashed red"}); break;
            case 2: out.push_back({"margin", n + "px " + m + "em 4% auto"}); break;
            case 3: out.push_back({"padding", m + "px " + n + "px"}); break;
            case 4: out.push_back({"border-radius", m + "px"}); break;
            case 5: out.push_back({"flex", m + " 1 " + n + "px"}); break;
            case 6: out.push_back({"background", "linear-gradient(" + n + "deg, red, blue 40%) #202020"}); break;
            case 7: out.push_back({"transition", "opacity 0." + m + "s ease-in, color " + n + "ms linear"}); break;
            case 8: out.push_back({"animation", "spin " + m + "s linear infinite alternate"}); break;
            case 9: out.push_back({"overflow", "hidden auto"}); break;
            // The number is appended as digits, so the value does not grow with n: 5 gives 0.5
            // while 12 gives 0.12. It stays below 1 throughout.
            case 10: out.push_back({"opacity", "0." + n}); break;
            case 11: out.push_back({"width", "calc(100% - " + n + "px)"}); break;
            case 12: out.push_back({"color", "rgba(" + n + ", 40, 200, 0.5)"}); break;
            case 13: out.push_back({"display", "flex"}); break;
            case 14: out.push_back({"box-shadow", m + "px " + m + "px 4px rgba(0,0,0,0.5), inset 0 0 2px #fff"}); break;
            case 15: out.push_back({"transform", "translate(" + n + "px, 4px) rotate(" + m + "deg) scale(1.5)"}); break;
            case 16: out.push_back({"transform-origin", "left " + n + "%"}); break;
            case 17: out.push_back({"filter", "blur(" + m + "px) grayscale(50%)"}); break;
            case 18: out.push_back({"text-outline", m + "px black"}); break;
            default: out.push_back({"font-family", "Noto Sans, sans-serif"}); break;
            }
        }
        return out;
    }();
    return declarations;
}

void ExpandAndRead_Quoravel(benchmark::State& state)
{
    std::vector<Declaration> const& declarations = GeneratedDeclarations();
    // One array serves all declarations. It is cleared before each expansion, so the inner loop
    // reads the longhands of the current declaration alone.
    Array<StyleLonghand> longhands;
    for (auto _ : state)
    {
        usize read = 0;
        for (Declaration const& declaration : declarations)
        {
            longhands.Clear();
            if (!ExpandStyleShorthand(View(declaration.name), View(declaration.value), longhands))
                continue;
            // The comparison yields 0 or 1, so read counts the longhands whose value was
            // understood. A declaration that does not expand adds nothing.
            for (StyleLonghand const& longhand : longhands)
                read += ResolvedStyle::ParseLonghand(longhand.name.View(), longhand.value.View()).kind !=
                        StyleValueKind::None;
        }
        // The check is on the sum of a whole pass: 10,000 declarations must give at least 10,000
        // readable longhands.
        if (read < declarations.size())
            state.SkipWithError("fewer longhands read than declarations given");
        benchmark::DoNotOptimize(read);
    }
    // Items are declarations, not longhands, so the rate has the same unit as the litehtml case.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(declarations.size()));
}
BENCHMARK(ExpandAndRead_Quoravel)->Name("ExpandAndRead/Quoravel")->Unit(benchmark::kMillisecond);

// The peer keeps its longhands as text and reads them later, when it lays
// out; here it does less than the engine's side, which reads every value.
void ExpandAndRead_Litehtml(benchmark::State& state)
{
    std::vector<Declaration> const& declarations = GeneratedDeclarations();
    // Blocks of ten declarations, as a rule holds them.
    std::vector<std::string> blocks;
    // Makes 1,000 blocks before timing starts. Since the shapes repeat every twenty, blocks
    // alternate between shapes 0 to 9 and shapes 10 to 19.
    for (std::size_t i = 0; i < declarations.size(); ++i)
    {
        if (i % 10 == 0)
            blocks.emplace_back();
        // The semicolon closes each declaration, so the next one appended to the block is parsed
        // separately.
        blocks.back() += declarations[i].name + ": " + declarations[i].value + "; ";
    }
    for (auto _ : state)
    {
        std::size_t count = 0;
        for (std::string const& block : blocks)
        {
            // A new style for each block keeps properties from piling up across blocks; its
            // construction and destruction are therefore part of the measured time.
            litehtml::style style;
            style.add(block.c_str(), nullptr, nullptr);
            // The lookup gives the loop a result that depends on the parsed style. Only blocks
            // holding shapes 10 to 19 declare display, which is 500 of the 1,000.
            count += style.get_property("display") != nullptr;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(declarations.size()));
}
BENCHMARK(ExpandAndRead_Litehtml)->Name("ExpandAndRead/litehtml")->Unit(benchmark::kMillisecond);

// The two ends of one blend, parsed under the same property name so that they can share a kind.
struct ValuePair
{
    StyleValue from;
    StyleValue to;
};

// 10,000 pairs: numbers, lengths, colours, three-function transforms and
// two-shadow lists, a fifth each.
std::vector<ValuePair> const& GeneratedPairs()
{
    static std::vector<ValuePair> const pairs = [] {
        std::vector<ValuePair> out;
        for (int i = 0; i < 10000; ++i)
        {
            // Since 5 divides 50, n also fixes the shape: opacity sees only 0, 5, 10 up to 45.
            // That makes 50 distinct pairs, each occurring 200 times.
            std::string const n = std::to_string(i % 50);
            std::string name;
            std::string a;
            std::string b;
            switch (i % 5)
            {
            case 0: name = "opacity"; a = "0.1"; b = "0." + n; break;
            case 1: name = "left"; a = n + "px"; b = "120px"; break;
            case 2: name = "color"; a = "rgb(" + n + ", 10, 200)"; b = "#ff8000"; break;
            case 3:
                name = "transform";
                // Both ends list the same three functions in the same order, so they match one to
                // one when blended or flattened.
                a = "translate(" + n + "px, 0px) rotate(0deg) scale(1)";
                b = "translate(10px, " + n + "px) rotate(90deg) scale(2)";
                break;
            default:
                name = "box-shadow";
                a = "0 0 4px red, inset 1px 1px 0 #000";
                b = n + "px 2px 8px blue, inset 3px 3px 2px #fff";
                break;
            }
            // Parsing happens here, once, so the interpolation cases time blending and not reading
            // text.
            ValuePair pair{ResolvedStyle::ParseLonghand(View(name), View(a)),
                           ResolvedStyle::ParseLonghand(View(name), View(b))};
            out.push_back(std::move(pair));
        }
        return out;
    }();
    return pairs;
}

void Interpolate_Quoravel(benchmark::State& state)
{
    std::vector<ValuePair> const& pairs = GeneratedPairs();
    // Checked before timing: text that could not be read gives None, and ends of different kinds
    // are no pair to blend. Either one ends the case with an error.
    for (ValuePair const& pair : pairs)
        if (pair.from.kind == StyleValueKind::None || pair.from.kind != pair.to.kind)
        {
            state.SkipWithError("a pair does not read as one kind");
            return;
        }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (ValuePair const& pair : pairs)
        {
            // Blends a quarter of the way: opacity from 0.1 to 0.5 comes to 0.2. The resulting
            // StyleValue is also destroyed inside the loop.
            StyleValue const mixed = InterpolateStyleValue(pair.from, pair.to, 0.25f, nullptr);
            // The sum only keeps the results in use. Kinds such as lengths and colours hold their
            // blend in other fields.
            sum += mixed.number;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(Interpolate_Quoravel)->Name("Interpolate/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: the same floats of each pair, flattened, blended in one loop.
void Interpolate_Floor(benchmark::State& state)
{
    std::vector<ValuePair> const& pairs = GeneratedPairs();
    std::vector<float> from;
    std::vector<float> to;
    // Appends one float for a number or a length, four for a colour, five per transform function
    // and eight per shadow. Five pairs, one of each shape, thus come to 1 + 1 + 4 + 15 + 16 = 37
    // floats, or 74,000 in all.
    auto const flatten = [](StyleValue const& value, std::vector<float>& into) {
        switch (value.kind)
        {
        case StyleValueKind::Number: into.push_back(value.number); break;
        case StyleValueKind::Length: into.push_back(value.length.value); break;
        case StyleValueKind::Color: into.insert(into.end(), {value.color.r, value.color.g, value.color.b, value.color.a}); break;
        // Transforms and shadows share this branch; a list that is empty adds nothing.
        default:
            for (TransformFunction const& function : value.transforms)
                into.insert(into.end(), {function.x.value, function.y.value, function.angleX, function.scaleX,
                                         function.scaleY});
            for (ShadowValue const& shadow : value.shadows)
                into.insert(into.end(), {shadow.offsetX.value, shadow.offsetY.value, shadow.blur.value,
                                         shadow.spread.value, shadow.color.r, shadow.color.g, shadow.color.b,
                                         shadow.color.a});
            break;
        }
    };
    // Both arrays are filled in the same order, so from[i] and to[i] are the same component of the
    // same pair. This needs both ends of a pair to flatten to the same number of floats.
    for (ValuePair const& pair : pairs)
    {
        flatten(pair.from, from);
        flatten(pair.to, to);
    }
    std::vector<float> mixed(from.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < from.size(); ++i)
            mixed[i] = from[i] + (to[i] - from[i]) * 0.25f;
        // Nothing reads mixed afterwards. Exposing its pointer and then clobbering memory forces
        // the stores to happen; otherwise the compiler could drop the loop.
        benchmark::DoNotOptimize(mixed.data());
        benchmark::ClobberMemory();
    }
    // Counts pairs and not floats, to match the engine's case.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(Interpolate_Floor)->Name("Interpolate/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
