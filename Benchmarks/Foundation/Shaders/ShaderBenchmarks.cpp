// The shader vocabulary's hot paths beside the best peer at hand: cached
// variant lookups by key and cooked-pack lookups beside absl::flat_hash_map,
// and the source scans (variant directives, effect blocks, expansion) beside
// raw floors that do only the unavoidable part of the same work (a plain
// find-and-compare, one pass over the lines, one copy of the text).

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Shaders/EffectLibrary.h"
#include "Foundation/Shaders/Pack.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::shaders;

// Built once, on the first call, and never changed afterwards. Requests keep pointers to these
// strings, so the vector must not grow or be rebuilt once it is returned.
std::vector<std::string> const& ShaderNames()
{
    static std::vector<std::string> const names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i)
            out.push_back("Engine/Shaders/mesh_variant_" + std::to_string(i));
        return out;
    }();
    return names;
}

// Borrows the string's bytes and copies nothing, so the string must outlive the view. The callers
// here pass strings held in function-local statics.
StringView View(std::string const& text)
{
    return StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// Requests as a renderer makes them: a name, a stage and flags.
struct Request
{
    // Points into the static vector of ShaderNames, which makes a request cheap to copy and keeps
    // the pointer valid until the program ends.
    std::string const* name;
    ShaderStage stage;
    ShaderFlags flags;
};

std::vector<Request> const& Requests()
{
    static std::vector<Request> const requests = [] {
        std::vector<Request> out;
        // The fixed seed gives the same 4096 requests in every run, so both sides of a pair look
        // up the same keys in the same order.
        u32 state = 12345;
        for (int i = 0; i < 4096; ++i)
        {
            // A linear congruential step whose unsigned arithmetic wraps modulo 2^32. From the
            // seed 12345 the first state is 87628868: shifted by 8 that is 342300, and modulo 200
            // it picks name 100; shifted by 4 it is even, so stage 0; shifted by 16 it is 1337,
            // which fits the 11-bit flag mask unchanged. Requests may repeat, which the maps must
            // accept.
            state = state * 1664525u + 1013904223u;
            out.push_back({&ShaderNames()[(state >> 8) % ShaderNames().size()], ShaderStage((state >> 4) % 2),
                           (state >> 16) & 0x7FF});
        }
        return out;
    }();
    return requests;
}

// Holds the hash of the name in place of its text, so comparing keys never touches a string. Equal
// keys must hash alike: the defaulted comparison takes in each field, and a field added here
// belongs in AbslHashValue too.
struct AbseilKey
{
    u64 nameHash;
    u32 stage;
    u32 flags;
    bool operator==(AbseilKey const&) const = default;
    template <typename H>
    friend H AbslHashValue(H h, AbseilKey const& key)
    {
        return H::combine(std::move(h), key.nameHash, key.stage, key.flags);
    }
};

// The map is filled before the timed loop with the very keys the loop looks up, so each Find hits
// and its result is dereferenced without a test. The key is made inside the loop, so that cost is
// measured along with the lookup.
void VariantLookup_Quoravel(benchmark::State& state)
{
    core::HashMap<ShaderVariantKey, u64> variants;
    for (Request const& request : Requests())
        variants.InsertOrAssign(ShaderVariantKey::Make(View(*request.name), request.stage, request.flags), 1);
    for (auto _ : state)
    {
        u64 sum = 0;
        for (Request const& request : Requests())
            sum += *variants.Find(ShaderVariantKey::Make(View(*request.name), request.stage, request.flags));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Requests().size());
}

void VariantLookup_Abseil(benchmark::State& state)
{
    absl::flat_hash_map<AbseilKey, u64> variants;
    for (Request const& request : Requests())
        variants[AbseilKey{ShaderNameHash(View(*request.name)), u32(request.stage), request.flags}] = 1;
    for (auto _ : state)
    {
        u64 sum = 0;
        // ShaderNameHash runs for each lookup here as well, since the other side also starts from
        // the name. The iterator is not compared with end() because each key was inserted above.
        for (Request const& request : Requests())
            sum += variants.find(AbseilKey{ShaderNameHash(View(*request.name)), u32(request.stage), request.flags})
                       ->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Requests().size());
}

// Entry i is the name hash of request i, so the pack cases can walk both arrays with one index.
// Hashing ahead keeps it out of their timed loops.
std::vector<u64> const& RequestHashes()
{
    static std::vector<u64> const hashes = [] {
        std::vector<u64> out;
        for (Request const& request : Requests())
            out.push_back(ShaderNameHash(View(*request.name)));
        return out;
    }();
    return hashes;
}

CookedShaderPack& Pack()
{
    static CookedShaderPack pack;
    // Only the first call fills the pack; later calls find it non-empty and return it as it is.
    // PackBytes keeps a serialized copy, so a change to the pack after that would not reach the
    // read cases.
    if (pack.IsEmpty())
    {
        std::vector<u8> code(256, 7);
        for (Request const& request : Requests())
            pack.Add(View(*request.name), request.stage, request.flags, CookedShaderFormat::SpirV,
                     core::Span<u8 const>(code.data(), code.size()));
    }
    return pack;
}

void PackFind_Quoravel(benchmark::State& state)
{
    CookedShaderPack const& pack = Pack();
    std::vector<u64> const& hashes = RequestHashes();
    for (auto _ : state)
    {
        usize sum = 0;
        for (usize i = 0; i < hashes.size(); ++i)
            sum += pack.Find(hashes[i], Requests()[i].stage, Requests()[i].flags, CookedShaderFormat::SpirV)->Size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * hashes.size());
}

// Maps the combined key to a position in Entries(), not to the code itself, so a hit costs one
// more array access. The positions hold only while the pack stays unchanged.
void PackFind_Abseil(benchmark::State& state)
{
    CookedShaderPack const& pack = Pack();
    absl::flat_hash_map<u64, u64> index;
    for (usize i = 0; i < pack.Count(); ++i)
    {
        CookedShaderPack::Entry const& entry = pack.Entries()[i];
        index[CookedShaderPack::CombineKey(entry.nameHash, entry.stage, entry.flags, entry.format)] = i;
    }
    std::vector<u64> const& hashes = RequestHashes();
    for (auto _ : state)
    {
        usize sum = 0;
        for (usize i = 0; i < hashes.size(); ++i)
        {
            // Folding the four fields into one key is part of the timed work. It must take the
            // same fields as the index built above, or find would return end().
            u64 const key = CookedShaderPack::CombineKey(hashes[i], Requests()[i].stage, Requests()[i].flags,
                                                         CookedShaderFormat::SpirV);
            sum += pack.Entries()[index.find(key)->second].code.Size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * hashes.size());
}

std::vector<std::byte> const& PackBytes()
{
    static std::vector<std::byte> const bytes = [] {
        core::MemoryStream stream(core::DefaultAllocator());
        Pack().Write(stream);
        core::Span<std::byte const> const written = stream.Bytes();
        // The span only refers to the stream's memory, and the stream is destroyed when the lambda
        // returns, so the bytes are copied out.
        return std::vector<std::byte>(written.Data(), written.Data() + written.Size());
    }();
    return bytes;
}

void PackRead_Quoravel(benchmark::State& state)
{
    std::vector<std::byte> const& bytes = PackBytes();
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    CookedShaderPack pack;
    for (auto _ : state)
    {
        // Writing, and then each read, leaves the stream position past the data. Without going
        // back to the start, Read would have no pack to parse.
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        benchmark::DoNotOptimize(pack.Read(stream));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The floor of reading a pack: its bytes copied once into a new array per variant.
void PackRead_Memcpy(benchmark::State& state)
{
    std::vector<std::byte> const& bytes = PackBytes();
    usize const count = Pack().Count();
    for (auto _ : state)
    {
        // Created anew in each iteration, so the floor includes allocating and freeing one array
        // per variant as well as the copy.
        std::vector<std::vector<u8>> codes(count);
        // Integer division gives every variant an equal share and leaves the remainder uncopied:
        // 10 bytes over 3 variants would be 3 each, with 1 left over.
        usize const share = bytes.size() / count;
        for (usize i = 0; i < count; ++i)
        {
            codes[i].resize(share);
            std::memcpy(codes[i].data(), bytes.data() + i * share, share);
        }
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// A source the size of the engine's larger stage files, with effect blocks among its HLSL.
std::string const& Source()
{
    static std::string const source = [] {
        std::string text;
        for (int block = 0; block < 8; ++block)
        {
            for (int line = 0; line < 60; ++line)
                text += "    float4 value" + std::to_string(line) + " = mul(input.position, View.viewProjection);\n";
            // Names come from the first eight entries of kShaderFlagNames, so the table needs at
            // least that many. Each is read as a C string and must end in a null character.
            text += "effect Fx" + std::to_string(block) + " : " + std::string(reinterpret_cast<char const*>(
                                                                     kShaderFlagNames[block].name.Data())) +
                    "\n{\n    float strength = 0.5 [0, 1];\n    float3 direction = (1, 0, 0);\n"
                    "    Color tint = (1, 0.5, 0.25);\n    float enabled = 1 (gate);\n}\n";
        }
        // Placed last, so a search for the directive has to pass over all the text before it.
        text += "// variants: SKINNED INSTANCED ALPHA_TEST WIND\n";
        return text;
    }();
    return source;
}

void VariantDirective_Quoravel(benchmark::State& state)
{
    StringView const source = View(Source());
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseVariantDirective(source, u8"variants:"));
    state.SetBytesProcessed(state.iterations() * Source().size());
}

// std::string_view's find, then each word compared against the names in turn.
void VariantDirective_StdFind(benchmark::State& state)
{
    std::string_view const source = Source();
    for (auto _ : state)
    {
        u32 flags = 0;
        std::size_t position = source.find("variants:");
        if (position != std::string_view::npos)
        {
            std::size_t const end = std::min(source.find('\n', position), source.size());
            // The 9 is the length of "variants:". The directive in Source() runs 43 characters
            // from there to the line end, which leaves 34 for the words. When no newline follows,
            // the min above makes the line end with the text.
            std::string_view line = source.substr(position + 9, end - position - 9);
            while (!line.empty())
            {
                std::size_t const start = line.find_first_not_of(" \t\r");
                if (start == std::string_view::npos)
                    break;
                line.remove_prefix(start);
                // The last word has no blank after it, so find_first_of returns npos and min cuts
                // it to the rest of the line. The line starts with a non-blank here, so the length
                // is at least 1 and the loop always advances.
                std::size_t const length = std::min(line.find_first_of(" \t\r"), line.size());
                std::string_view const word = line.substr(0, length);
                for (ShaderFlagName const& entry : kShaderFlagNames)
                    if (word == std::string_view(reinterpret_cast<char const*>(entry.name.Data()), entry.name.Size()))
                        flags |= entry.flag;
                line.remove_prefix(length);
            }
        }
        benchmark::DoNotOptimize(flags);
    }
    state.SetBytesProcessed(state.iterations() * Source().size());
}

void ParseEffects_Quoravel(benchmark::State& state)
{
    StringView const source = View(Source());
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseShaderEffects(source));
    state.SetBytesProcessed(state.iterations() * Source().size());
}

// The floor of any line-based parser: every line found and trimmed once.
void ParseEffects_LineScan(benchmark::State& state)
{
    std::string_view const source = Source();
    for (auto _ : state)
    {
        std::size_t nonBlank = 0;
        // Start moves past each newline. For "a\n\nb" it takes 0, 2 and 3, then 5, which ends the
        // loop with two non-blank lines counted; the last line has no newline, so its end is the
        // text size.
        for (std::size_t start = 0; start < source.size();)
        {
            void const* feed = std::memchr(source.data() + start, '\n', source.size() - start);
            std::size_t const end =
                feed == nullptr ? source.size() : static_cast<std::size_t>(static_cast<char const*>(feed) - source.data());
            std::size_t first = start;
            while (first < end && (source[first] == ' ' || source[first] == '\t'))
                ++first;
            // Counting the non-blank lines gives the trimming a result that is used, so the
            // compiler can't drop it.
            nonBlank += first < end ? 1 : 0;
            start = end + 1;
        }
        benchmark::DoNotOptimize(nonBlank);
    }
    state.SetBytesProcessed(state.iterations() * Source().size());
}

void ExpandEffects_Quoravel(benchmark::State& state)
{
    StringView const source = View(Source());
    // Declared outside the loop so that one string receives every expansion, as the copy floor
    // also does.
    String out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ExpandShaderEffects(source, u8"Engine/Shaders/mesh.vs.hlsl", out));
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * Source().size());
}

// The floor of expansion: the text copied once into a reused string.
void ExpandEffects_Copy(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
    {
        // After the first iteration the string already has the capacity, so assign copies without
        // allocating.
        out.assign(Source());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * Source().size());
}

BENCHMARK(VariantLookup_Quoravel)->Name("VariantLookup/Quoravel");
BENCHMARK(VariantLookup_Abseil)->Name("VariantLookup/Abseil");
BENCHMARK(PackFind_Quoravel)->Name("PackFind/Quoravel");
BENCHMARK(PackFind_Abseil)->Name("PackFind/Abseil");
BENCHMARK(PackRead_Quoravel)->Name("PackRead/Quoravel");
BENCHMARK(PackRead_Memcpy)->Name("PackRead/Memcpy");
BENCHMARK(VariantDirective_Quoravel)->Name("VariantDirective/Quoravel");
BENCHMARK(VariantDirective_StdFind)->Name("VariantDirective/StdFind");
BENCHMARK(ParseEffects_Quoravel)->Name("ParseEffects/Quoravel");
BENCHMARK(ParseEffects_LineScan)->Name("ParseEffects/LineScan");
BENCHMARK(ExpandEffects_Quoravel)->Name("ExpandEffects/Quoravel");
BENCHMARK(ExpandEffects_Copy)->Name("ExpandEffects/Copy");

} // namespace

int main(int argc, char** argv)
{
    // Passes no options, so repetitions and the choice of clock stay at the defaults of
    // RunWithPeerRatios.
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
