// Building a node tree from GUI markup beside pugixml parsing the same text:
// the ratio is what making, configuring and binding the nodes costs over
// reading the XML.

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "PeerRatio.h"

#include <pugixml.hpp>
#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// A plain styled container.
class BenchBox final : public UIWidget
{
public:
    // The type record is built on the first call and kept for the life of the program, so the
    // returned reference stays valid. The creator lets a box be made from its type record alone,
    // and the "element" attribute gives the tag the generated document uses.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<BenchBox> builder("MarkupBenchBox", "rtti::bench", &UIWidget::StaticType());
            builder.creator = core::TypeBuilder<BenchBox>::Creator();
            builder.Attribute("element", core::String(u8"Box"));
            return builder.Build();
        }();
        return data.info;
    }
    // Makes a box reached through a base pointer report its own type instead of UIWidget's.
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// 2,000 elements: a root container holding 200 containers of nine labels
// (the last one eight), each element with an id, classes and one data binding.
std::string const& GeneratedDocument()
{
    // Generated once and shared, so both cases read the same bytes and generation is not part of
    // the timed loops.
    static std::string const text = [] {
        std::string out = "<Box id=\"root\" class=\"screen\" opacity=\"{{alpha}}\">\n";
        // Starts at 1 because the root counts as an element. A full box takes ten numbers, b1 with
        // l2 to l10, then b11 and so on. The 200th box is b1991 with l1992 to l1999, and there the
        // limit of 2000 ends it after eight labels.
        int element = 1;
        for (int group = 0; group < 10 && element < 2000; ++group)
        {
            for (int box = 0; box < 20 && element < 2000; ++box)
            {
                std::string const n = std::to_string(element++);
                out += " <Box id=\"b" + n + "\" class=\"box row\" opacity=\"{{alpha}}\">\n";
                for (int i = 0; i < 9 && element < 2000; ++i)
                {
                    std::string const m = std::to_string(element++);
                    out += "  <Label id=\"l" + m + "\" class=\"cell\" text=\"Score: {{points}}\"/>\n";
                }
                out += " </Box>\n";
            }
        }
        out += "</Box>\n";
        return out;
    }();
    return text;
}

// Reinterprets the bytes without copying them, so the string must outlive the view. The length is
// in bytes, not characters.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

void LoadMarkup_Quoravel(benchmark::State& state)
{
    // Both registrations come before the element set is taken, so that the Label and Box tags of
    // the document can be found in it.
    RegisterGuiElements();
    ElementTypes::Register(BenchBox::StaticType());
    ElementSet const elements = ElementSet::All();
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"title", core::Variant::From(core::String(u8"Title")));
    // The names "alpha" and "points" must match those between the double braces in the generated
    // text, or the bindings would have nothing to read.
    model->Set(u8"alpha", core::Variant::From<f64>(0.5));
    model->Set(u8"points", core::Variant::From<i32>(3));
    std::string const& text = GeneratedDocument();
    core::Array<GuiDiagnostic> diagnostics;
    for (auto _ : state)
    {
        // A new loader is made for each pass, so its set-up is timed too. The root reference ends
        // with the pass, so releasing the tree is also part of the figure.
        MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr,
                            LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
        loader.SetDataModel(model);
        loader.SetDiagnostics(&diagnostics);
        core::RefPtr<Node> root = loader.LoadFromString(View(text));
        benchmark::DoNotOptimize(root.Get());
        // A missing root or a single diagnostic ends the case, because a document loaded only in
        // part would give a time that looks too good. The array outlives the passes, so a message
        // from any of them is noticed.
        if (!root || !diagnostics.IsEmpty())
        {
            state.SkipWithError("the document did not load cleanly");
            break;
        }
    }
    // Counts elements rather than documents, so the reported rate is elements per second, as in
    // the pugixml case.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
}
BENCHMARK(LoadMarkup_Quoravel)->Name("LoadMarkup/Quoravel")->Unit(benchmark::kMillisecond);

void LoadMarkup_Pugixml(benchmark::State& state)
{
    std::string const& text = GeneratedDocument();
    for (auto _ : state)
    {
        pugi::xml_document document;
        // load_buffer parses a private copy and leaves the shared text unchanged for the next
        // pass. That copy, and freeing the document at the end of the pass, are within the
        // measured time.
        pugi::xml_parse_result const result = document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(document.first_child().internal_object());
        // The result converts to true only when parsing succeeded. The loop must be left after
        // SkipWithError.
        if (!result)
        {
            state.SkipWithError("pugixml refused the document");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
}
BENCHMARK(LoadMarkup_Pugixml)->Name("LoadMarkup/pugixml")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
