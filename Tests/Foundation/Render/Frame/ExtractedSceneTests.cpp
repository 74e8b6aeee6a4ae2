/*
 * Checks how a frame arena hands out memory, how an extracted scene stores records in it, and two
 * data types that go with them. The arena tests pass a CountingAllocator into a FrameArena and
 * then compare the addresses returned with the chunks that allocator logged, so placement is
 * tested to the byte. The scene tests do the same one level up: records are added, listed, cleared
 * by Reset and refused when memory runs out. Failures are forced by raising the allocator's
 * failNext, which stays in force until the test lowers it again.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/FrameArena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace foundation::render
{
namespace
{

using core::usize;

// Remembers every block it hands out, so that chunk sizes can be told from
// the chunk list's own growth.
class CountingAllocator final : public core::IAllocator
{
public:
    // Passes requests on to the default allocator and logs the successful ones. A refused request
    // leaves every counter and list as it was, so a test can compare the numbers from before and
    // after a failure.
    void* Allocate(usize size, usize alignment) override
    {
        if (failNext)
            return nullptr;
        void* block = core::DefaultAllocator().Allocate(size, alignment);
        if (block != nullptr)
        {
            ++allocations;
            ++live;
            // Alignment is the only thing that tells the two kinds of request apart here. If the
            // arena asked for its chunks with another alignment, chunkSizes and lastChunk would
            // stay empty and the placement tests would fail.
            if (alignment == 16) // chunk memory; the chunk list itself is 8-aligned
            {
                chunkSizes.push_back(size);
                chunks.push_back(block);
                lastChunk = block;
            }
        }
        return block;
    }
    void Free(void* pointer) override
    {
        // Null is left out of the count because Allocate counts non-null blocks only; live returns
        // to 0 exactly when every block has been freed.
        if (pointer != nullptr)
            --live;
        core::DefaultAllocator().Free(pointer);
    }

    // Not a one-shot switch despite its name: every Allocate returns null until the test sets it
    // back to false.
    bool failNext = false;
    int allocations = 0;
    int live = 0;
    // Runs parallel to chunks: entry i of both describes the same block. Free removes nothing from
    // either, so an index stays valid for the allocator's whole life.
    std::vector<usize> chunkSizes;
    std::vector<void*> chunks;
    void* lastChunk = nullptr;
};

// Turns a pointer into an integer, so that remainders and distances can be taken between pointers
// that do not belong to one array.
uintptr_t Address(void const* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(FrameArena, ARequestLargerThanAChunkGetsAChunkOfExactlyItsSize)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 65536);
    // 70000 is more than the 65536 of a regular chunk, so the chunk is sized by the request and no
    // bytes remain in it.
    void* big = arena.Allocate(70000, 8);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(allocator.chunkSizes, (std::vector<usize>{70000}));
    EXPECT_EQ(arena.ChunkCount(), 1u);
    EXPECT_EQ(Address(big) % 16, 0u);

    // The big chunk is full: the next small request opens a regular chunk.
    void* small = arena.Allocate(16, 8);
    EXPECT_EQ(arena.ChunkCount(), 2u);
    EXPECT_EQ(allocator.chunkSizes, (std::vector<usize>{70000, 65536}));
    // Equality with the chunk's start shows that the new chunk is used from offset 0, with no
    // header in front of the first block.
    EXPECT_EQ(small, allocator.lastChunk);
}

TEST(FrameArena, SmallRequestsContinueInTheChunkWhileTheyFit)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 65536);
    // 65000 is a multiple of 8, so the next block needs no padding. It ends at 65500, which leaves
    // 36 of 65536 bytes: too few for the 100 asked for afterwards.
    void* big = arena.Allocate(65000, 8);
    void* fits = arena.Allocate(500, 8);
    EXPECT_EQ(Address(fits), Address(big) + 65000);
    EXPECT_EQ(arena.ChunkCount(), 1u);
    void* next = arena.Allocate(100, 8);
    EXPECT_EQ(arena.ChunkCount(), 2u) << "36 bytes were left; the space is not revisited";
    EXPECT_EQ(next, allocator.lastChunk);
}

TEST(FrameArena, AlignsAbsoluteAddresses)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 4096);
    // One byte moves the arena to offset 1. The 8-aligned block then goes to offset 8 and ends at
    // 16, which already suits the 16-aligned one, so c lies at 16 with no further gap.
    void* a = arena.Allocate(1, 1);
    void* b = arena.Allocate(8, 8);
    void* c = arena.Allocate(3, 16);
    EXPECT_EQ(Address(b), Address(a) + 8);
    EXPECT_EQ(Address(c) % 16, 0u);
    EXPECT_EQ(Address(c), Address(a) + 16);
}

// Where a block lies: its chunk's index in allocation order and its offset
// in that chunk.
std::pair<usize, usize> PlaceOf(CountingAllocator const& allocator, void const* block)
{
    // Goes from the newest chunk to the oldest; testing i before the decrement lets the unsigned
    // index stop after 0 without wrapping into the body.
    for (usize i = allocator.chunks.size(); i-- > 0;)
    {
        uintptr_t const start = Address(allocator.chunks[i]);
        // The upper bound is inclusive, so an address just past a chunk's last byte, as an empty
        // block may have, still gets a place in it.
        if (Address(block) >= start && Address(block) <= start + allocator.chunkSizes[i])
            return {i, usize(Address(block) - start)};
    }
    // No chunk contains the address. The index usize(-1) cannot be mistaken for a real one.
    return {usize(-1), 0};
}

// Elements placed through runs (each run's unused tail given back, other
// requests in between) against the same elements allocated one at a time:
// every element, the chunks opened and the next request lie alike.
TEST(FrameArena, RunsLieWhereSingleAllocationsWouldAndGiveBackTheirTails)
{
    // One stage of a scenario. The stages of a case run in order on the same two arenas, so each
    // starts wherever the previous one left off.
    struct Step
    {
        usize elements; // placed through runs of at most `perRun`; 0: one other request of `other` bytes
        usize perRun;
        usize other;
    };
    struct Case
    {
        char const* name;
        usize chunk;
        usize size;
        usize alignment;
        std::vector<Step> steps;
    };
    // In the first case five 200-byte records fill 1000 of 1024 bytes, so 40 records take eight
    // chunks and the 24-byte request fits the last gap exactly. In the fourth, three 64-byte
    // elements end at 192 and the 3000 bytes fit behind them; had a whole run of 50 been kept, it
    // would end at 3200 and they would not.
    Case const cases[] = {
        {"records over many chunks", 1024, 200, 8, {{40, 40, 0}, {0, 0, 24}, {13, 100, 0}}},
        {"runs of one", 1024, 200, 8, {{12, 1, 0}}},
        {"short runs across a chunk end", 1000, 96, 16, {{7, 3, 0}, {0, 0, 5}, {25, 4, 0}}},
        {"a tail given back, then a larger request", 4096, 64, 8, {{3, 50, 0}, {0, 0, 3000}, {70, 70, 0}}},
        {"elements larger than a chunk", 256, 400, 8, {{3, 8, 0}, {0, 0, 16}}},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        CountingAllocator runAllocator;
        CountingAllocator singleAllocator;
        FrameArena runs(runAllocator, test.chunk);
        FrameArena singles(singleAllocator, test.chunk);
        // The second pass replays the same steps after Reset on chunks that already exist, so
        // reused chunks have to be filled in the same way as new ones.
        for (int frame = 0; frame < 2; ++frame)
        {
            runs.Reset();
            singles.Reset();
            for (Step const& step : test.steps)
            {
                if (step.elements == 0)
                {
                    void* const a = runs.Allocate(step.other, 8);
                    void* const b = singles.Allocate(step.other, 8);
                    EXPECT_EQ(PlaceOf(runAllocator, a), PlaceOf(singleAllocator, b)) << "a request between runs";
                    continue;
                }
                // Equal null pointers mean an empty run, so the first element always fetches one.
                // No run is carried over from one step to the next.
                char* next = nullptr;
                char* end = nullptr;
                for (usize placed = 0; placed < step.elements; ++placed)
                {
                    if (next == end)
                    {
                        u64 count = 0;
                        next = static_cast<char*>(runs.AllocateRun(test.size, test.alignment, step.perRun, count));
                        ASSERT_NE(next, nullptr);
                        // The arena may grant fewer elements than asked for, for example at a
                        // chunk's end, but a count of 0 would leave next equal to end and the
                        // element below without memory.
                        ASSERT_GE(count, 1u);
                        ASSERT_LE(count, step.perRun);
                        end = next + count * test.size;
                    }
                    void* const single = singles.Allocate(test.size, test.alignment);
                    ASSERT_EQ(PlaceOf(runAllocator, next), PlaceOf(singleAllocator, single))
                        << "element " << placed << " of frame " << frame;
                    next += test.size;
                }
                // Only a partly used run has a tail. It must go back before anything else is
                // requested, or the next block would land behind the unused elements instead of
                // right after the last one placed.
                if (next != end)
                    runs.GiveBackFrom(next);
            }
            EXPECT_EQ(runs.ChunkCount(), singles.ChunkCount()) << "frame " << frame;
            EXPECT_EQ(runAllocator.chunkSizes, singleAllocator.chunkSizes) << "frame " << frame;
            // One more request on each side shows that the arenas also stop at the same position,
            // which the comparison of elements alone would miss after the last tail.
            EXPECT_EQ(PlaceOf(runAllocator, runs.Allocate(8, 8)), PlaceOf(singleAllocator, singles.Allocate(8, 8)))
                << "the request after the last run, frame " << frame;
        }
    }
}

// Two blocks of 600 bytes need two chunks of 1024. After Reset the requests of 64 and 900 bytes
// take at most 964 bytes plus padding, so memory already held is enough and the allocation count
// must not move.
TEST(FrameArena, ResetReusesTheFirstChunkFromItsStart)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 1024);
    void* first = arena.Allocate(600, 8);
    arena.Allocate(600, 8);
    ASSERT_EQ(arena.ChunkCount(), 2u);
    int const allocations = allocator.allocations;
    arena.Reset();
    EXPECT_EQ(arena.Allocate(64, 8), first);
    arena.Allocate(900, 8);
    EXPECT_EQ(arena.ChunkCount(), 2u);
    EXPECT_EQ(allocator.allocations, allocations) << "a steady frame allocates nothing";
}

// Chunks of 256 bytes hold one 200-byte block each, so the third request needs a new chunk and
// meets the failure. AddChunk then takes its size literally: 100 bytes, not rounded up to 256.
TEST(FrameArena, AllocatorFailureGivesNullAndDestructionFreesEveryChunk)
{
    CountingAllocator allocator;
    {
        FrameArena arena(allocator, 256);
        arena.Allocate(200, 8);
        arena.Allocate(200, 8);
        allocator.failNext = true;
        EXPECT_EQ(arena.Allocate(200, 8), nullptr);
        allocator.failNext = false;
        EXPECT_TRUE(arena.AddChunk(100));
        EXPECT_EQ(arena.ChunkCount(), 3u);
        EXPECT_EQ(allocator.chunkSizes.back(), 100u);
    }
    // Read only after the inner scope has destroyed the arena. The count covers the chunk list's
    // own memory as well as the chunks.
    EXPECT_EQ(allocator.live, 0);
}

TEST(FrameArena, AnEmptyRequestOpensAChunkAndAChunkAddedPastTheLastIsFilledNext)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 256);
    void* empty = arena.Allocate(0, 8);
    EXPECT_EQ(empty, allocator.lastChunk) << "even an empty request needs a chunk to point into";
    EXPECT_EQ(arena.ChunkCount(), 1u);

    // The empty request used no bytes, so a block as large as the chunk still fits and fills it to
    // the end.
    arena.Allocate(256, 8);
    allocator.failNext = true;
    EXPECT_EQ(arena.Allocate(8, 8), nullptr) << "past the last chunk now";
    allocator.failNext = false;
    ASSERT_TRUE(arena.AddChunk(100));
    void* added = arena.Allocate(60, 8);
    EXPECT_EQ(added, allocator.lastChunk);
    // The 60-byte block is followed by 4 bytes of padding to reach offset 64; 64 + 32 = 96 still
    // fits the 100 bytes of the added chunk.
    EXPECT_EQ(Address(arena.Allocate(32, 8)), Address(added) + 64);
    EXPECT_EQ(arena.ChunkCount(), 2u);
}

TEST(FrameArena, AlignmentsBeyondTheChunksOwnStillEnd)
{
    CountingAllocator allocator;
    FrameArena arena(allocator, 64);
    // The allocator is asked for 16-byte alignment only. A chunk that starts 16 bytes past a
    // 64-byte boundary needs 48 bytes of padding, so 64 bytes would not hold this block; retrying
    // with chunks of the regular size might go on without end.
    void* p = arena.Allocate(64, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % 64, 0u);
}

// A record that is not a mesh. Its payload reads 42 only if Add runs the constructor on the
// arena's memory instead of handing out raw bytes.
struct CountedRecord : RenderData
{
    u64 payload = 42;
};

// Copies keep the source's place in a 64-byte line, whatever the arena held
// before, and end where the next request begins.
TEST(FrameArena, CopiesLieAtTheSourcesOffsetInALineAndHoldItsBytes)
{
    // Starts on a line boundary, so an offset into it is also the place within a line. The largest
    // offset used is 60, and 60 + 300 = 360 stays inside the 364 bytes.
    alignas(64) unsigned char source[64 + 300];
    for (usize i = 0; i < sizeof source; ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 3);
    struct Case
    {
        usize offset, used, alignment;
    };
    // Every offset is a multiple of its alignment, so keeping the place in the line and meeting
    // the alignment never conflict.
    Case const cases[] = {{0, 0, 4}, {4, 12, 4}, {8, 3, 8}, {16, 40, 16}, {36, 1, 4}, {60, 64, 4}, {48, 17, 16}};
    for (Case const& test : cases)
    {
        CountingAllocator allocator;
        FrameArena arena(allocator, 4096);
        // Moves the arena off its chunk's start by an odd or even number of bytes. With 12 bytes
        // used and offset 4, a chunk that starts on a line has to skip ahead to byte 68.
        if (test.used != 0)
            arena.Allocate(test.used, 1);
        void* const copy = arena.CopyIn(source + test.offset, 300, test.alignment);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ((Address(copy) - Address(source + test.offset)) % 64, 0u) << test.offset << " after " << test.used;
        EXPECT_EQ(Address(copy) % test.alignment, 0u);
        EXPECT_TRUE(std::equal(source + test.offset, source + test.offset + 300, static_cast<unsigned char*>(copy)));
        EXPECT_EQ(Address(arena.Allocate(1, 1)), Address(copy) + 300) << "the padding past the copy is given back";
    }
}

TEST(FrameArena, ACopyOfALessAlignedSourceIsStillAlignedAndAFailedOneIsNull)
{
    alignas(64) unsigned char source[80] = {};
    for (usize i = 0; i < sizeof source; ++i)
        source[i] = static_cast<unsigned char>(200 - i);
    CountingAllocator allocator;
    FrameArena arena(allocator, 4096);
    // The source lies 2 bytes past a line's start, so a copy at the same place could not be
    // 8-aligned. The requested alignment wins and the place in the line is given up.
    void* const copy = arena.CopyIn(source + 2, 70, 8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Address(copy) % 8, 0u);
    EXPECT_TRUE(std::equal(source + 2, source + 72, static_cast<unsigned char*>(copy)));

    CountingAllocator failing;
    failing.failNext = true;
    FrameArena refused(failing, 4096);
    EXPECT_EQ(refused.CopyIn(source, 70, 4), nullptr);
}

TEST(ExtractedScene, AddPlacesRecordsInTheArenaAndListsThem)
{
    CountingAllocator allocator;
    ExtractedScene scene(allocator);
    MeshRenderData* mesh = scene.Add<MeshRenderData>();
    CountedRecord* other = scene.Add<CountedRecord>();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Address(mesh) % 8, 0u);
    EXPECT_EQ(mesh->isMesh, 1);
    EXPECT_EQ(other->isMesh, 0);
    EXPECT_EQ(other->payload, 42u);
    EXPECT_EQ(other->castsShadows, 1);
    ASSERT_EQ(scene.Size(), 2u);
    EXPECT_EQ(scene.Items()[0], mesh);
    EXPECT_EQ(scene.Items()[1], other);

    // A null record is skipped without an error, which is why the size stays at 2.
    scene.AddExternal(nullptr);
    EXPECT_EQ(scene.Size(), 2u);
    RenderData outside;
    scene.AddExternal(&outside);
    EXPECT_EQ(scene.Size(), 3u);
}

// A caller has to check the returned pointer; the list never holds an entry for a record that got
// no memory.
TEST(ExtractedScene, AddFailsWithoutAppendingWhenTheArenaCannotGrow)
{
    CountingAllocator allocator;
    ExtractedScene scene(allocator);
    allocator.failNext = true;
    EXPECT_EQ(scene.Add<MeshRenderData>(), nullptr);
    allocator.failNext = false;
    EXPECT_TRUE(scene.IsEmpty());
}

TEST(ExtractedScene, AddingSeveralKeepsTheOrderAndLeavesOutEveryNull)
{
    // Lengths around the four-record steps of the copy, nulls in the steps
    // and in the tail: a null missed in any lane or position would be listed.
    struct Case
    {
        usize count;
        std::vector<usize> nulls;
    };
    // With 9 records the copy takes two steps of four and a tail of one. Nulls at 0 to 3 empty a
    // whole step, 9 and 10 of 11 lie in the tail, and the last case leaves nothing to append.
    Case const cases[] = {
        {0, {}},        {1, {}},           {4, {}},        {9, {}},        {1, {0}},     {4, {0}},
        {4, {1}},       {4, {2}},          {4, {3}},       {8, {5}},       {8, {6, 7}},  {9, {8}},
        {11, {9, 10}},  {7, {0, 1, 2, 3}}, {6, {0, 5}},    {5, {0, 1, 2, 3, 4}},
    };
    RenderData records[16];
    for (Case const& c : cases)
    {
        std::vector<RenderData*> given;
        // The sixteenth record is listed beforehand and is never among those given, as counts stop
        // at 11. It shows that the batch is appended behind existing entries.
        std::vector<RenderData*> expected{&records[15]};
        for (usize i = 0; i < c.count; ++i)
        {
            bool const null = std::find(c.nulls.begin(), c.nulls.end(), i) != c.nulls.end();
            given.push_back(null ? nullptr : &records[i]);
            if (!null)
                expected.push_back(&records[i]);
        }
        ExtractedScene scene(core::DefaultAllocator());
        scene.AddExternal(&records[15]);
        scene.AddExternal(Span<RenderData* const>(given.data(), given.size()));
        std::vector<RenderData*> const listed(scene.Items().begin(), scene.Items().end());
        EXPECT_EQ(listed, expected) << c.count << " records, " << c.nulls.size() << " null";
    }
}

TEST(ExtractedScene, AddingSeveralAppendsNothingWhenTheListCannotGrow)
{
    CountingAllocator allocator;
    ExtractedScene scene(allocator);
    RenderData records[3];
    RenderData* const given[] = {&records[0], &records[1], &records[2]};
    {
        // The list's own report of the failed allocation goes on.
        core::testing::ScopedAssertCapture capture;
        // The list must get its memory before it takes the first pointer; otherwise some of the
        // three would be listed after the failure. The second call shows that the scene can still
        // be used.
        allocator.failNext = true;
        scene.AddExternal(Span<RenderData* const>(given, 3));
        allocator.failNext = false;
    }
    EXPECT_TRUE(scene.IsEmpty());
    scene.AddExternal(Span<RenderData* const>(given, 3));
    EXPECT_EQ(scene.Size(), 3u);
}

// Shared by the fresh and the reset scene, so both are held to the same values. HasTime is checked
// besides the time itself, because 0 seconds alone does not tell an unset time from one set to 0.
void ExpectDefaults(ExtractedScene const& scene)
{
    EXPECT_TRUE(scene.IsEmpty());
    EXPECT_FALSE(scene.HasTime());
    EXPECT_FALSE(scene.HasViewOrigin());
    EXPECT_EQ(scene.Ambient().x, 0.03f);
    EXPECT_EQ(scene.Ambient().z, 0.03f);
    EXPECT_EQ(scene.ShadowSettings().shadowDistance, 300.0f);
    EXPECT_EQ(scene.ShadowSettings().shadowCascadeSplit, 0.5f);
    EXPECT_EQ(scene.ShadowSettings().shadowFadeDistance, 40.0f);
    EXPECT_FALSE(scene.DirectionalShadowData().enabled);
    EXPECT_EQ(scene.DirectionalShadowData().direction.y, -1.0f);
    EXPECT_EQ(scene.DirectionalShadowData().depthBias, 0.0009f);
    EXPECT_EQ(scene.Sky().skyHorizon.z, 0.85f);
    EXPECT_EQ(scene.Sky().turbidity, 3.0f);
    EXPECT_EQ(scene.SceneSerial(), 0u);
    EXPECT_EQ(scene.TimeSeconds(), 0.0f);
    EXPECT_TRUE(scene.Lights().IsEmpty());
    EXPECT_TRUE(scene.LocalShadowCasters().IsEmpty());
    EXPECT_TRUE(scene.Decals().IsEmpty());
    EXPECT_TRUE(scene.ReflectionProbes().IsEmpty());
}

TEST(ExtractedScene, AFreshAndAResetSceneHoldTheDefaults)
{
    ExtractedScene scene(core::DefaultAllocator());
    {
        SCOPED_TRACE("fresh");
        ExpectDefaults(scene);
    }
    // Changes something in each group that ExpectDefaults reads, so a Reset that leaves out a list
    // or a setting is noticed. A new kind of scene data needs a line here and one there.
    scene.Add<MeshRenderData>();
    scene.AddLight(GpuLight{});
    scene.AddLocalShadowCaster(LocalShadowCaster{});
    scene.AddDecal(DecalInstance{});
    scene.AddReflectionProbe(ReflectionProbe{});
    scene.SetAmbient(Float3{1, 2, 3});
    SkySnapshot sky;
    sky.turbidity = 9.0f;
    scene.SetSky(sky);
    DirectionalShadow shadow;
    shadow.enabled = true;
    scene.SetDirectionalShadow(shadow);
    SceneShadowSettings settings;
    settings.shadowDistance = 50.0f;
    scene.SetShadowSettings(settings);
    scene.SetViewOrigin(Float3{4, 5, 6});
    scene.SetTime(2.0f, 1.5f);
    scene.SetSceneSerial(77);
    EXPECT_TRUE(scene.HasTime());
    EXPECT_EQ(scene.PrevTimeSeconds(), 1.5f);
    EXPECT_EQ(scene.ViewOrigin().y, 5.0f);
    u64 const chunks = scene.Arena().ChunkCount();

    scene.Reset();
    {
        SCOPED_TRACE("reset");
        ExpectDefaults(scene);
    }
    // Reset forgets the records but keeps the chunks, so the next extraction can fill them again.
    EXPECT_EQ(scene.Arena().ChunkCount(), chunks);
}

TEST(ExtractedScene, DisableShadowsKeepsTheLightsUnshadowed)
{
    ExtractedScene scene(core::DefaultAllocator());
    GpuLight sun;
    sun.type = u32(LightType::Directional);
    // Index 0 is a real shadow slot, so an unshadowed light needs the value -1 and not 0.
    sun.shadowIndex = 0.0f;
    GpuLight spot;
    spot.type = u32(LightType::Spot);
    spot.shadowIndex = 6.0f;
    scene.AddLight(sun);
    scene.AddLight(spot);
    DirectionalShadow shadow;
    shadow.enabled = true;
    scene.SetDirectionalShadow(shadow);
    scene.AddLocalShadowCaster(LocalShadowCaster{});

    scene.DisableShadows();
    ASSERT_EQ(scene.Lights().Size(), 2u);
    EXPECT_EQ(scene.Lights()[0].shadowIndex, -1.0f);
    EXPECT_EQ(scene.Lights()[1].shadowIndex, -1.0f);
    EXPECT_FALSE(scene.DirectionalShadowData().enabled);
    EXPECT_TRUE(scene.LocalShadowCasters().IsEmpty());
}

TEST(MeshRenderData, DefaultsAndSubmeshMaterialComparison)
{
    MeshRenderData record;
    EXPECT_EQ(record.isMesh, 1);
    EXPECT_EQ(record.forceLod, -1);
    EXPECT_EQ(record.color.w, 1.0f);
    EXPECT_EQ(record.world(3, 3), 1.0f);
    EXPECT_EQ(record.castsShadows, 1);

    // Makes distinct addresses that stand for materials. Nothing lies behind them, so the
    // comparison under test may compare the pointers but not follow them.
    auto material = [](uintptr_t n) { return reinterpret_cast<materials::Material*>(n * 16); };
    MeshRenderData a;
    MeshRenderData b;
    a.material = material(1);
    b.material = material(2);
    EXPECT_TRUE(a.SameSubmeshMaterials(b)) << "single-material records compare equal whatever slot 0 holds";

    materials::Material* const slotsA[] = {material(1), material(2)};
    materials::Material* const slotsB[] = {material(1), material(2)};
    materials::Material* const slotsC[] = {material(1), material(3)};
    a.materials = slotsA;
    a.materialCount = 2;
    EXPECT_FALSE(a.SameSubmeshMaterials(b));
    // A different array with the same entries: equality depends on the slots' contents, not on the
    // array's address. slotsC then differs in its second slot only.
    b.materials = slotsB;
    b.materialCount = 2;
    EXPECT_TRUE(a.SameSubmeshMaterials(b));
    b.materials = slotsC;
    EXPECT_FALSE(a.SameSubmeshMaterials(b));
}

// The struct is four rows of 16 bytes, the first three each a three-float vector with one scalar
// in its last 4 bytes. Reordering or inserting a field moves the offsets and has to be matched in
// the shaders.
TEST(GpuLight, IsSixtyFourBytesInTheShadersLayout)
{
    EXPECT_EQ(sizeof(GpuLight), 64u);
    EXPECT_EQ(offsetof(GpuLight, position), 0u);
    EXPECT_EQ(offsetof(GpuLight, range), 12u);
    EXPECT_EQ(offsetof(GpuLight, color), 16u);
    EXPECT_EQ(offsetof(GpuLight, intensity), 28u);
    EXPECT_EQ(offsetof(GpuLight, direction), 32u);
    EXPECT_EQ(offsetof(GpuLight, type), 44u);
    EXPECT_EQ(offsetof(GpuLight, cosInner), 48u);
    EXPECT_EQ(offsetof(GpuLight, cosOuter), 52u);
    EXPECT_EQ(offsetof(GpuLight, shadowIndex), 56u);
    EXPECT_EQ(offsetof(GpuLight, shadowStrength), 60u);
}

} // namespace
} // namespace foundation::render
