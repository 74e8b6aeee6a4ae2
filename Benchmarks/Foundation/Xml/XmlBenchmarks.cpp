// Parsing a few megabytes of generated XML beside pugixml and beside the
// floor of its node allocations, and writing it beside pugixml.

#include "Foundation/Xml/Xml.h"
#include "PeerRatio.h"

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using namespace foundation;

// Records with attributes and escaped text, and every so often a chain of
// deeply nested elements.
std::string const& GeneratedDocument()
{
    static std::string const text = []
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalog version=\"3\" generator=\"bench\">\n";
        for (int i = 0; i < 12000; ++i)
        {
            std::string const n = std::to_string(i);
            out += "\t<item id=\"" + n + "\" name=\"item &quot;" + n +
                   "&quot;\" price=\"12.50\" available=\"true\" category=\"tools\">\n";
            out += "\t\t<title>Title " + n + " &amp; more</title>\n";
            out += "\t\t<description>A long description of the item, with &lt;markup&gt; and text that goes on for "
                   "a while so that text copying shows in the profile.</description>\n";
            out += "\t\t<tags><tag>a</tag><tag>b</tag><tag>c" + n + "</tag></tags>\n";
            if (i % 50 == 0)
            {
                for (int depth = 0; depth < 100; ++depth)
                    out += "<level depth=\"" + std::to_string(depth) + "\">";
                out += "deep";
                for (int depth = 0; depth < 100; ++depth)
                    out += "</level>";
                out += "\n";
            }
            out += "\t</item>\n";
        }
        out += "</catalog>";
        return out;
    }();
    return text;
}

void ParseXml_Quoravel(benchmark::State& state)
{
    std::string const& text = GeneratedDocument();
    xml::StringView const view(reinterpret_cast<char8_t const*>(text.data()), text.size());
    for (auto _ : state)
    {
        xml::XmlDocument document(core::DefaultAllocator());
        xml::XmlResult const result = document.Parse(view);
        if (result != xml::XmlResult::Ok)
            state.SkipWithError("the generated document does not parse");
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseXml_Quoravel)->Name("ParseXml/Quoravel")->Unit(benchmark::kMillisecond);

void ParseXml_Pugixml(benchmark::State& state)
{
    std::string const& text = GeneratedDocument();
    for (auto _ : state)
    {
        pugi::xml_document document;
        // A copying parse, as ours is: the input stays untouched.
        pugi::xml_parse_result const result = document.load_buffer(text.data(), text.size());
        if (!result)
            state.SkipWithError("the generated document does not parse");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseXml_Pugixml)->Name("ParseXml/pugixml")->Unit(benchmark::kMillisecond);

// Every block a document takes from its allocator and hands back, in order:
// a size for an allocation, or the index of the allocation a free returns.
struct AllocatorEvent
{
    std::size_t size;
    std::size_t alignment;
    std::size_t freed;
};

class RecordingAllocator final : public core::IAllocator
{
public:
    void* Allocate(core::usize size, core::usize alignment) override
    {
        void* const block = core::DefaultAllocator().Allocate(size, alignment);
        m_index.emplace(block, m_events.size());
        m_events.push_back({size, alignment, 0});
        return block;
    }

    void Free(void* pointer) override
    {
        auto const found = m_index.find(pointer);
        m_events.push_back({0, 0, found->second});
        m_index.erase(found);
        core::DefaultAllocator().Free(pointer);
    }

    std::vector<AllocatorEvent> m_events;

private:
    std::unordered_map<void*, std::size_t> m_index;
};

// On an allocator of the caller's, a parse and destruction of the document
// make and free every node through that allocator, one block per node (on
// the default allocator the parse carves them from large blocks instead).
// This floor replays exactly those allocations and frees on the default
// allocator, with nothing parsed: what one block per node would cost.
void ParseXml_NodeAllocations(benchmark::State& state)
{
    std::string const& text = GeneratedDocument();
    RecordingAllocator recorder;
    {
        xml::XmlDocument document(recorder);
        document.Parse(xml::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    }
    std::vector<AllocatorEvent> const events = std::move(recorder.m_events);
    std::vector<void*> blocks(events.size());
    core::IAllocator& allocator = core::DefaultAllocator();
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            if (events[i].size != 0)
            {
                blocks[i] = allocator.Allocate(events[i].size, events[i].alignment);
                // A constructor writes the block's first line.
                *static_cast<unsigned char*>(blocks[i]) = 1;
            }
            else
            {
                allocator.Free(blocks[events[i].freed]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseXml_NodeAllocations)->Name("ParseXml/NodeAllocations")->Unit(benchmark::kMillisecond);

// The trees the writers walk, each parsed once before any case runs. A tree
// parsed inside a write case lay wherever the heap's history put its
// blocks: after the parse cases, some repetitions walked a scattered tree and
// took six times the CPU time of others, so the ratio depended on the run
// order. Built first, on a fresh heap, every repetition in every order walks
// the same two trees.
xml::XmlDocument const& OurTree()
{
    static xml::XmlDocument const* const document = []
    {
        std::string const& text = GeneratedDocument();
        auto* made = new xml::XmlDocument(core::DefaultAllocator());
        made->Parse(xml::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        return made;
    }();
    return *document;
}

pugi::xml_document const& PeerTree()
{
    static pugi::xml_document const* const document = []
    {
        std::string const& text = GeneratedDocument();
        auto* made = new pugi::xml_document;
        made->load_buffer(text.data(), text.size());
        return made;
    }();
    return *document;
}

void WriteXml_Quoravel(benchmark::State& state)
{
    xml::XmlDocument const& document = OurTree();
    // Both sides reserve the size of the previous round, so that the writers
    // are compared rather than the growth of their output strings.
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        xml::String out;
        out.Reserve(bytes);
        document.WriteTo(out);
        benchmark::DoNotOptimize(out.Data());
        bytes = out.Size();
    }
}
BENCHMARK(WriteXml_Quoravel)->Name("WriteXml/Quoravel")->Unit(benchmark::kMillisecond);

struct StringWriter final : pugi::xml_writer
{
    void write(void const* data, size_t size) override { out.append(static_cast<char const*>(data), size); }
    std::string out;
};

void WriteXml_Pugixml(benchmark::State& state)
{
    pugi::xml_document const& document = PeerTree();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        StringWriter writer;
        writer.out.reserve(bytes);
        document.save(writer, "\t");
        benchmark::DoNotOptimize(writer.out.data());
        bytes = writer.out.size();
    }
}
BENCHMARK(WriteXml_Pugixml)->Name("WriteXml/pugixml")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OurTree();
    PeerTree();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
