/*
 * Builds small render graphs and compares the text that the validator and the debug exporters
 * produce for them with literal strings. A test declares resources and passes on the fixture's
 * graph, which has no device behind it, then reads a validation report or an export. Validation
 * works on the declarations alone, while exports that show culling or an execution order first
 * need a successful Compile. The expected strings contain slot numbers, so the order of
 * declarations in a test is part of its expectation.
 */
#include "Foundation/RenderGraph/Debug.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Foundation/RenderGraph/Validator.h"
#include "Support/TempFolder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;
using testing::Text;

// GoogleTest constructs a new fixture for each test, so slot numbers start at 0 again; that is why
// literals such as 'index 0', pass0 and res0 hold.
class Diagnostics : public ::testing::Test
{
protected:
    PassBuilder Add(char8_t const* name, RGPassType type = RGPassType::Render)
    {
        return PassBuilder(*graph.AddPass(name, type));
    }

    std::string Report()
    {
        core::BasicString<char8_t> out;
        GraphValidator::ValidateToString(graph, out);
        return Text(out.View());
    }

    // The texts keep the order of the validator's list. kError becomes the prefix "E " and
    // anything else "W ", so a changed severity fails a comparison just as a changed text does.
    std::vector<std::string> Messages()
    {
        core::Array<ValidationMessage> messages;
        GraphValidator::Validate(graph, messages);
        std::vector<std::string> texts;
        for (ValidationMessage const& message : messages)
            texts.push_back((message.severity == ValidationMessage::kError ? "E " : "W ") + Text(message.text.View()));
        return texts;
    }

    RenderGraph graph{core::DefaultAllocator(), nullptr};
    RGTextureDesc const color{TextureFormat::RGBA8Unorm, 8, 8};
};

TEST_F(Diagnostics, AnEmptyGraphValidatesWithoutIssues)
{
    EXPECT_EQ(Report(), "Render graph validation: OK (no issues)\n");
}

TEST_F(Diagnostics, AReadBeforeAnyWriteIsAnErrorNamingTheReader)
{
    RGHandle const t = graph.CreateTransient(u8"t", color);
    Add(u8"a").ReadTexture(t).SetExecute([](rhi::RenderPassEncoder&) {});
    Add(u8"b").WriteStorage(t).SetExecute([](rhi::RenderPassEncoder&) {});
    EXPECT_EQ(Report(), "Render graph validation: 1 issue(s)\n"
                        "  [ERROR] Pass 'a' reads resource 't' (index 0) which has not been written to\n");
}

TEST_F(Diagnostics, ImportsArePersistentsCountAsWrittenAndAReadWriteOfNothingIsReported)
{
    // back and history take slots 0 and 1 and scratch takes 2, the index in the expected message.
    // 'blend' loads back and samples history with no earlier write, and neither is reported.
    RGHandle const back = graph.ImportTarget(u8"back", nullptr, nullptr, ResourceState::Present);
    RGHandle const history = graph.RegisterPersistent(u8"history", nullptr, nullptr);
    RGHandle const scratch = graph.CreateTransient(u8"scratch", color);
    Add(u8"blend")
        .SetColorTarget(0, back, LoadOp::Load, StoreOp::Store)
        .ReadTexture(history)
        .SetExecute([](rhi::RenderPassEncoder&) {});
    // ReadWriteStorage counts as a read as well as a write, so scratch fails on its read half.
    // Index 9 lies past the three declared slots, so there is no name to print and question marks
    // stand in for it.
    Add(u8"accumulate", RGPassType::Compute)
        .ReadWriteStorage(scratch)
        .ReadBuffer(RGHandle{9, 1})
        .SetComputeExecute([](rhi::ComputePassEncoder&) {});
    // The backslashes keep two question marks followed by a quote from being read as a trigraph;
    // the string itself holds three plain question marks.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "E Pass 'accumulate' reads resource 'scratch' (index 2) which has not been written to",
                              "E Pass 'accumulate' reads resource '?\?\?' (index 9) which has not been written to"}));
}

TEST_F(Diagnostics, PassesWithoutTheirCallbackAreWarnings)
{
    Add(u8"bundled").SetBundleExecute([](rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>&) {});
    Add(u8"render");
    // The callback has to match the pass type: a render callback on a compute pass does not count.
    // The pass with type value 5 is warned about in the same way although a render callback is
    // set.
    Add(u8"compute", RGPassType::Compute).SetExecute([](rhi::RenderPassEncoder&) {});
    Add(u8"copy", RGPassType::Copy).SetCopyExecute([](rhi::CommandEncoder&) {});
    Add(u8"other", static_cast<RGPassType>(5)).SetExecute([](rhi::RenderPassEncoder&) {});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"W Pass 'render' has no execute callback",
                                                    "W Pass 'compute' has no execute callback",
                                                    "W Pass 'other' has no execute callback"}));
}

TEST_F(Diagnostics, ASecondWriteWithoutAReadBetweenIsAWarningButReadWritesAreNot)
{
    RGHandle const t = graph.CreateTransient(u8"target", color);
    auto const draw = [](rhi::RenderPassEncoder&) {};
    // After 'first clear' the target is written and unread, so 'second clear' warns. 'blend' loads
    // the old contents, which is a read before its write, and 'sample' reads again, so 'after
    // read' overwrites something that was used. Five passes leave one warning.
    Add(u8"first clear").SetColorTarget(0, t, LoadOp::Clear, StoreOp::Store).SetExecute(draw);
    Add(u8"second clear").SetColorTarget(0, t, LoadOp::Clear, StoreOp::Store).SetExecute(draw);
    Add(u8"blend").SetColorTarget(0, t, LoadOp::Load, StoreOp::Store).SetExecute(draw);
    Add(u8"sample").ReadTexture(t).SetExecute(draw);
    Add(u8"after read").SetColorTarget(0, t, LoadOp::Clear, StoreOp::Store).SetExecute(draw);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"W Resource 'target' written by pass 'second clear' was already "
                                                    "written by 'first clear' without being read"}));
}

TEST_F(Diagnostics, DotExportOfOnePassOneResourceAndOneEdge)
{
    RGHandle const back = graph.ImportTarget(u8"back", nullptr, nullptr, ResourceState::Present);
    Add(u8"draw").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store).SetExecute([](rhi::RenderPassEncoder&) {});
    core::BasicString<char8_t> out;
    GraphDebug::ExportDOT(graph, out);
    EXPECT_EQ(Text(out.View()),
              "digraph RenderGraph {\n"
              "  rankdir=LR;\n"
              "  node [fontname=\"Helvetica\"];\n"
              "\n"
              "  pass0 [label=\"draw\" shape=box style=filled fillcolor=\"#4488cc\" fontcolor=\"white\"];\n"
              "\n"
              "  res0 [label=\"back\\n(imported)\" shape=ellipse];\n"
              "\n"
              "  pass0 -> res0 [label=\"color-out\"];\n"
              "}\n");
}

TEST_F(Diagnostics, DotExportMarksCulledPassesAndDrawsReadWritesBothWays)
{
    RGHandle const buffer = graph.CreateTransientBuffer(u8"counts", {16, rhi::BufferUsage::Storage});
    Add(u8"count", RGPassType::Compute).ReadWriteStorage(buffer).SetComputeExecute([](rhi::ComputePassEncoder&) {});
    // NeverCull keeps 'copy', and its read of the buffer in turn keeps 'count'. Slot 4 does not
    // exist, since counts is the one resource and holds slot 0.
    Add(u8"copy", RGPassType::Copy).NeverCull().CopySrc(buffer).ReadBuffer(RGHandle{4, 1});
    ASSERT_EQ(graph.Compile(), 0);
    core::BasicString<char8_t> out;
    GraphDebug::ExportDOT(graph, out);
    std::string const text = Text(out.View());
    EXPECT_NE(
        text.find("  pass0 [label=\"count\" shape=box style=filled fillcolor=\"#cc8844\" fontcolor=\"white\"];\n"),
        std::string::npos);
    EXPECT_NE(text.find("  pass1 [label=\"copy\" shape=box style=filled fillcolor=\"#44aa44\" fontcolor=\"white\"];\n"),
              std::string::npos);
    EXPECT_NE(text.find("  res0 [label=\"counts\\n(transient)\" shape=diamond];\n"), std::string::npos);
    EXPECT_NE(text.find("  res0 -> pass0 [label=\"rw-storage\"];\n  pass0 -> res0 [label=\"rw-storage\"];\n"),
              std::string::npos);
    EXPECT_EQ(text.find("res4"), std::string::npos) << "accesses of slots that do not exist are left out";

    // A new frame drops the earlier declarations, so numbering begins at pass0 and res0 again.
    // Nothing reads 'nobody', so Compile culls 'idle' and still returns 0.
    graph.BeginFrame(1);
    Add(u8"idle", RGPassType::Compute).WriteStorage(graph.CreateTransient(u8"nobody", color));
    ASSERT_EQ(graph.Compile(), 0);
    out.Clear();
    GraphDebug::ExportDOT(graph, out);
    std::string const culled = Text(out.View());
    EXPECT_NE(culled.find("  pass0 [label=\"idle\" shape=box style=dashed fillcolor=\"#cc8844\" fontcolor=\"gray\" "
                          "color=gray];\n"),
              std::string::npos);
    EXPECT_NE(culled.find("  pass0 -> res0 [label=\"storage-write\" style=dashed color=gray];\n"), std::string::npos);
}

// Graphviz's dot reads the export: every pass and resource is a node whose
// label is its name as dot reads a quoted string (a backslash escaping the
// next character, a quote ending it), and every access an edge.
TEST_F(Diagnostics, DotExportReadsBackThroughGraphvizWithEveryNameAndEdge)
{
    std::string const folder = foundation::testing::MakeTemporaryFolder("dot-export");
    ASSERT_FALSE(folder.empty());
    // The names cover quotes, a backslash inside, a backslash at the end, which unescaped would
    // swallow the closing quote, DOT punctuation and a tab.
    std::vector<std::string> const names = {"plain", "say \"hi\"", "back\\slash", "ends\\", "a -> b; }", "tab\there"};
    // A label keeps its backslashes as written, where two stand for one.
    auto const label = [](std::string const& name)
    {
        std::string text;
        for (char c : name)
            text += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return text;
    };
    // Sets, because dot may list nodes and edges in another order than the export does. Six names
    // give 6 resource nodes, 6 pass nodes and 12 edges, 24 distinct lines.
    std::set<std::string> expected;
    std::vector<RGHandle> handles;
    for (usize i = 0; i < names.size(); ++i)
    {
        core::BasicStringView<char8_t> const name(reinterpret_cast<char8_t const*>(names[i].data()), names[i].size());
        handles.push_back(graph.CreateTransient(name, color));
        expected.insert("N res" + std::to_string(i) + " " + label(names[i]) + "\\n(transient)");
    }
    for (usize i = 0; i < names.size(); ++i)
    {
        core::BasicStringView<char8_t> const name(reinterpret_cast<char8_t const*>(names[i].data()), names[i].size());
        PassBuilder pass(*graph.AddPass(name, RGPassType::Compute));
        // The passes form a ring: pass 0 reads res0 and writes res1, and pass 5 reads res5 and
        // writes (5 + 1) % 6 = res0. The graph is not compiled, so the ring is drawn as declared.
        pass.ReadTexture(handles[i]).WriteStorage(handles[(i + 1) % names.size()]);
        expected.insert("N pass" + std::to_string(i) + " " + label(names[i]));
        expected.insert("E res" + std::to_string(i) + " pass" + std::to_string(i) + " read");
        expected.insert("E pass" + std::to_string(i) + " res" + std::to_string((i + 1) % names.size()) +
                        " storage-write");
    }
    core::BasicString<char8_t> out;
    GraphDebug::ExportDOT(graph, out);
    std::string const dotFile = folder + "/graph.dot";
    // The temporary stream closes at the end of this statement, so the file is complete before dot
    // opens it. Binary mode keeps the bytes as exported.
    std::ofstream(dotFile, std::ios::binary) << Text(out.View());

    // dot's own reading of the file, as JSON, turned into one line per node and edge.
    std::string const script = folder + "/read.py";
    std::ofstream(script) << "import json, sys\n"
                             "g = json.load(sys.stdin)\n"
                             "names = {}\n"
                             "for o in g.get('objects', []):\n"
                             "    names[o['_gvid']] = o['name']\n"
                             "    print('N', o['name'], o.get('label', ''))\n"
                             "for e in g.get('edges', []):\n"
                             "    print('E', names[e['tail']], names[e['head']], e.get('label', ''))\n";
    // The shell returns the status of the last command in the pipe, python3. A dot that fails and
    // prints nothing still shows up, as json.load raises on empty input.
    std::string const command = "dot -Tjson '" + dotFile + "' | python3 '" + script + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string read;
    char buffer[4096];
    for (usize n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        read.append(buffer, n);
    int const status = pclose(pipe);
    ASSERT_EQ(status, 0) << "dot (Graphviz) could not read the export:\n" << read << "\n" << Text(out.View());
    std::set<std::string> got;
    for (usize begin = 0; begin < read.size();)
    {
        // A name with a line break in it would go on past the line: none has one.
        usize const end = read.find('\n', begin);
        // At a last line without a line break, end is npos: substr clamps the huge length to the
        // rest of the text, and begin then moves to the size and ends the loop.
        got.insert(read.substr(begin, end - begin));
        begin = end == std::string::npos ? read.size() : end + 1;
    }
    EXPECT_EQ(got, expected) << Text(out.View());
    // A directory can be removed only when it is empty, so the two files go first.
    std::remove(dotFile.c_str());
    std::remove(script.c_str());
    std::remove(folder.c_str());
}

TEST_F(Diagnostics, SummaryCountsPassesAndResourcesAndListsTheExecutionOrder)
{
    graph.SetOutputSize(1280, 720);
    RGHandle const back = graph.ImportTarget(u8"back", nullptr, nullptr, ResourceState::Present);
    RGHandle const scratch = graph.CreateTransient(u8"scratch", color);
    graph.RegisterPersistent(u8"history", nullptr, nullptr);
    Add(u8"a").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    Add(u8"unused", RGPassType::Compute).WriteStorage(scratch);
    // 'b' accesses nothing and stays through NeverCull, 'a' stays because it writes an imported
    // target, and 'unused' writes a transient nobody reads and is culled.
    Add(u8"b", RGPassType::Copy).NeverCull();
    core::BasicString<char8_t> before;
    // Before Compile nothing is known to be culled, so the three passes count as active and no
    // execution order is listed.
    GraphDebug::ExportSummary(graph, before);
    EXPECT_EQ(Text(before.View()), "=== Render Graph Summary ===\n"
                                   "Passes: 3 active, 0 culled, 3 total\n"
                                   "Resources: 3 total (1 transient, 1 persistent, 1 imported)\n"
                                   "Output: 1280x720\n\n");
    ASSERT_EQ(graph.Compile(), 0);
    core::BasicString<char8_t> after;
    GraphDebug::ExportSummary(graph, after);
    EXPECT_EQ(Text(after.View()), "=== Render Graph Summary ===\n"
                                  "Passes: 2 active, 1 culled, 3 total\n"
                                  "Resources: 3 total (1 transient, 1 persistent, 1 imported)\n"
                                  "Output: 1280x720\n\n"
                                  "Execution order:\n"
                                  "  1. [Render] a\n"
                                  "  2. [Copy] b\n");
}

} // namespace
} // namespace foundation::rendergraph
