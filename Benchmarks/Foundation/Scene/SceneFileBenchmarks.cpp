// Reading a scene of 10,000 entities and 20,000 components (the stream
// reader and SerializeScene, which is what LoadScene runs over an asset's
// data stream) from XML beside pugixml parsing the same text, and from
// binary beside a memcpy of the same bytes; and spawning 1,000 instances of
// a 20-entity prefab beside making the same entities and components directly.

#include "../../../Tests/Foundation/Scene/Support/TestComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "PeerRatio.h"

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using scene::EntityHandle;
using scene::Scene;
using scene::testing::MarkerManager;
using scene::testing::TagManager;

// Every scene here, authored or loaded into, comes from this function, so the code below can fetch
// the tag and marker managers with GetSystem and use them without a null check.
std::unique_ptr<Scene> Composed()
{
    auto result = std::make_unique<Scene>(core::DefaultAllocator(), u8"bench");
    result->AddSystem<TagManager>();
    result->AddSystem<MarkerManager>();
    result->AddSystem<scene::PrefabSpawnSystem>();
    return result;
}

// 100 roots of 99 children each; every entity has a tag (aiming at its
// parent) and a marker.
std::string SceneBytes(scene::SceneStreamEncoding encoding)
{
    std::unique_ptr<Scene> authored = Composed();
    TagManager* tags = authored->GetSystem<TagManager>();
    MarkerManager* markers = authored->GetSystem<MarkerManager>();
    // 100 roots and 100 * 99 = 9,900 children make 10,000 entities, and one tag and one marker
    // each make 20,000 components. Load checks against 10000, so these bounds and that check must
    // change together.
    for (int r = 0; r < 100; ++r)
    {
        EntityHandle const root = authored->CreateEntity(u8"root");
        // A root has no parent to aim at, so only its tag's value is set.
        tags->Add(root).value = r;
        markers->Add(root).weight = 1.5f;
        for (int c = 0; c < 99; ++c)
        {
            EntityHandle const child = authored->CreateEntity(u8"child entity");
            authored->SetParent(child, root);
            authored->SetLocalPosition(child, {static_cast<float>(c), 1.0f, 2.0f});
            scene::testing::Tag& tag = tags->Add(child);
            tag.value = c;
            tag.label = core::BasicString<char8_t>(u8"a label");
            // The reference is built from the root's entity id, not from its handle.
            tag.target = scene::EntityRef(authored->GetEntityId(root));
            markers->Add(child).weight = 0.25f;
        }
    }
    if (encoding == scene::SceneStreamEncoding::Xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        scene::SerializeScene(writer, *authored, scene::ScenePrefabMode::Referenced, true, encoding);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    // Unlike the XML writer, which hands its text over through GetOutput, the binary writer puts
    // its bytes straight into this stream.
    core::MemoryStream memory(core::DefaultAllocator());
    {
        // The inner scope destroys the writer before the stream's bytes are copied out, so nothing
        // it may still do on destruction can come too late.
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        scene::SerializeScene(writer, *authored, scene::ScenePrefabMode::Referenced, true, encoding);
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

// The first call builds both encodings, whichever one is asked for, and later calls return the
// kept strings. The benchmarks call it before their loops, so authoring and writing the scene are
// never timed.
std::string const& Bytes(scene::SceneStreamEncoding encoding)
{
    static std::string const xml = SceneBytes(scene::SceneStreamEncoding::Xml);
    static std::string const binary = SceneBytes(scene::SceneStreamEncoding::Binary);
    return encoding == scene::SceneStreamEncoding::Xml ? xml : binary;
}

void LoadInto(Scene& target, std::string const& bytes)
{
    // The stream is declared before the reader that opens it, so it is destroyed after it.
    scene::detail::ByteViewStream stream(bytes.data(), bytes.size());
    scene::detail::SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    // The encoding is taken from the reader once it has opened the stream, so the caller need not
    // pass it. The prefab mode and the flag are the ones SceneBytes wrote with.
    scene::SerializeScene(*serializer, target, scene::ScenePrefabMode::Referenced, true, reader.Encoding());
}

void Load(benchmark::State& state, scene::SceneStreamEncoding encoding)
{
    std::string const& bytes = Bytes(encoding);
    for (auto _ : state)
    {
        // Each iteration loads into a new scene, so no entities are carried over from the last one
        // and the exact counts below hold for every pass. Composing that scene is kept off the
        // clock.
        state.PauseTiming();
        std::unique_ptr<Scene> target = Composed();
        state.ResumeTiming();
        LoadInto(*target, bytes);
        benchmark::DoNotOptimize(target->EntityCount());
        state.PauseTiming();
        // Runs with the timer paused. A load that stopped early would look fast, so the entity and
        // marker counts must both match what SceneBytes authored.
        if (target->EntityCount() != 10000 || target->GetSystem<MarkerManager>()->ComponentCount() != 10000)
            state.SkipWithError("the scene did not load whole");
        // Freed by hand while the timer is paused; left to the end of the loop body, the
        // destruction of 10,000 entities would be timed.
        target.reset();
        // The next pass begins with PauseTiming, so the timer has to be running again here.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void SceneLoadXml_Quoravel(benchmark::State& state)
{
    Load(state, scene::SceneStreamEncoding::Xml);
}

void SceneLoadXml_Pugixml(benchmark::State& state)
{
    std::string const& bytes = Bytes(scene::SceneStreamEncoding::Xml);
    for (auto _ : state)
    {
        pugi::xml_document document;
        // load_buffer parses a copy of its own and leaves the shared string unchanged for the next
        // iteration. The document is also built and destroyed inside the timed body.
        pugi::xml_parse_result const result = document.load_buffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(result.status);
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void SceneLoadBinary_Quoravel(benchmark::State& state)
{
    Load(state, scene::SceneStreamEncoding::Binary);
}

void SceneLoadBinary_Memcpy(benchmark::State& state)
{
    std::string const& bytes = Bytes(scene::SceneStreamEncoding::Binary);
    // Allocated once before the loop, so that only the copying is timed.
    std::vector<char> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // repeated, identical copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

constexpr int kInstances = 1000;
constexpr int kPrefabEntities = 20;

// A root with 19 children in two levels, each with a tag and a marker.
std::string const& PrefabBytes()
{
    // Authored and written once, on the first call; the spawn benchmark makes that call before its
    // loop.
    static std::string const bytes = []
    {
        std::unique_ptr<Scene> authored = Composed();
        TagManager* tags = authored->GetSystem<TagManager>();
        MarkerManager* markers = authored->GetSystem<MarkerManager>();
        std::vector<EntityHandle> made;
        for (int i = 0; i < kPrefabEntities; ++i)
        {
            made.push_back(authored->CreateEntity(u8"part"));
            // Parts 1 to 4 hang from the root and the rest are spread over those four: part 5 goes
            // to 5 % 4 + 1 = 2, part 8 to 1, part 19 to 4. The parent's index is always lower than
            // the part's own, so it already exists.
            if (i > 0)
                authored->SetParent(made.back(), made[static_cast<std::size_t>(i < 5 ? 0 : (i % 4) + 1)]);
            // Every tag aims at the prefab's root, the root's own tag included.
            tags->Add(made.back()).target = scene::EntityRef(authored->GetEntityId(made[0]));
            markers->Add(made.back());
        }
        core::MemoryStream memory(core::DefaultAllocator());
        {
            core::BinarySerializer writer(memory, core::SerializeMode::Write);
            // The flag is false here, where SceneBytes and LoadInto pass true.
            scene::SerializeScene(writer, *authored, scene::ScenePrefabMode::Referenced, false,
                                  scene::SceneStreamEncoding::Binary);
        }
        return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
    }();
    return bytes;
}

void SpawnPrefab_Quoravel(benchmark::State& state)
{
    std::string const& bytes = PrefabBytes();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> target = Composed();
        state.ResumeTiming();
        for (int i = 0; i < kInstances; ++i)
        {
            // A new stream for each instance makes every spawn read the payload from its first
            // byte.
            scene::detail::ByteViewStream stream(bytes.data(), bytes.size());
            EntityHandle const root = scene::SpawnPrefab(*target, stream, core::Guid(1, 1), scene::kInvalidEntity,
                                                         nullptr, nullptr, nullptr, true);
            benchmark::DoNotOptimize(root);
        }
        state.PauseTiming();
        // All instances collect in one scene, so 1,000 * 20 = 20,000 entities are expected.
        if (target->EntityCount() != kInstances * kPrefabEntities)
            state.SkipWithError("not every instance spawned");
        target.reset();
        state.ResumeTiming();
    }
    // The inverted rate gives time per instance: an iteration of 5 ms over 1,000 instances shows
    // as 5 microseconds.
    state.counters["per_instance"] =
        benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same entities, hierarchy and component values made one call at a time,
// without reading a payload, remapping or recording baselines.
void SpawnPrefab_DirectCreate(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Scene> target = Composed();
        // The managers are looked up while the timer is paused, so the loop below times only the
        // creating calls.
        TagManager* tags = target->GetSystem<TagManager>();
        MarkerManager* markers = target->GetSystem<MarkerManager>();
        state.ResumeTiming();
        // Reused for every instance: part 0 overwrites the last root before any later part reads
        // made[0].
        EntityHandle made[kPrefabEntities];
        for (int i = 0; i < kInstances; ++i)
        {
            for (int e = 0; e < kPrefabEntities; ++e)
            {
                made[e] = target->CreateEntity(u8"part");
                // The same parent rule as in PrefabBytes; both must change together, or the two
                // cases no longer build the same hierarchy.
                if (e > 0)
                    target->SetParent(made[e], made[e < 5 ? 0 : (e % 4) + 1]);
                tags->Add(made[e]).target = scene::EntityRef(target->GetEntityId(made[0]));
                markers->Add(made[e]);
            }
        }
        benchmark::DoNotOptimize(target->EntityCount());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    // Computed as in SpawnPrefab_Quoravel, so the two figures compare directly.
    state.counters["per_instance"] =
        benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Cases measured against each other share the part of the name before the slash.
BENCHMARK(SceneLoadXml_Quoravel)->Name("SceneLoadXml/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadXml_Pugixml)->Name("SceneLoadXml/Pugixml")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadBinary_Quoravel)->Name("SceneLoadBinary/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadBinary_Memcpy)->Name("SceneLoadBinary/Memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(SpawnPrefab_Quoravel)->Name("SpawnPrefab/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(SpawnPrefab_DirectCreate)->Name("SpawnPrefab/DirectCreate")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
