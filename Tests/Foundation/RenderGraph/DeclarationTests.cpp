/*
 * Checks what declaring passes and resources leaves in a render graph, without executing one.
 * PassBuilder calls write into a RenderGraphPass, whose accesses, attachments and flags are then
 * compared with expected values, while resources are looked up through the handles the graph
 * returned. BeginFrame is the turning point of the later tests: it drops transients and imports,
 * keeps persistent resources and sets the old records aside for reuse. Those tests therefore look
 * for leftovers from the last frame, handles that outlive it, and memory lost when an allocation
 * fails. Most graphs get a null device, since declaring alone needs none.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;
using testing::Text;

TEST(RenderGraphAccessKinds, ReadWriteStateAndLabelOfEveryKind)
{
    struct Case
    {
        RGAccessKind kind;
        bool read;
        bool write;
        ResourceState state;
        char const* label;
    };
    // Several kinds share a state, so the state alone does not tell them apart: ColorOut and
    // ColorRw are both RenderTarget, and only IsRead shows that ColorRw needs the old contents.
    // The last row casts a value that matches none of the kinds above it and expects the
    // fallbacks: neither read nor write, Undefined and "?".
    Case const cases[] = {
        {RGAccessKind::ReadTexture, true, false, ResourceState::ShaderRead, "read"},
        {RGAccessKind::ReadBuffer, true, false, ResourceState::ShaderRead, "read"},
        {RGAccessKind::DepthRead, true, false, ResourceState::DepthRead, "depth-read"},
        {RGAccessKind::CopySrc, true, false, ResourceState::CopySrc, "copy-src"},
        {RGAccessKind::DepthSample, true, false, ResourceState::DepthRead, "depth-sample"},
        {RGAccessKind::ColorOut, false, true, ResourceState::RenderTarget, "color-out"},
        {RGAccessKind::DepthOut, false, true, ResourceState::DepthWrite, "depth-out"},
        {RGAccessKind::StorageWrite, false, true, ResourceState::ShaderWrite, "storage-write"},
        {RGAccessKind::CopyDst, false, true, ResourceState::CopyDst, "copy-dst"},
        {RGAccessKind::RwStorage, true, true, ResourceState::ShaderRead | ResourceState::ShaderWrite, "rw-storage"},
        {RGAccessKind::DepthRw, true, true, ResourceState::DepthWrite, "depth-rw"},
        {RGAccessKind::ColorRw, true, true, ResourceState::RenderTarget, "color-rw"},
        {static_cast<RGAccessKind>(12), false, false, ResourceState::Undefined, "?"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(IsRead(c.kind), c.read);
        EXPECT_EQ(IsWrite(c.kind), c.write);
        EXPECT_EQ(ToResourceState(c.kind), c.state);
        EXPECT_EQ(Text(AccessLabel(c.kind)), c.label);
    }
    // The table compares enumerators by name and would still pass if their values moved. This pins
    // the bits themselves: ShaderRead and ShaderWrite together must be 0x18, that is 0x08 and
    // 0x10.
    EXPECT_EQ(static_cast<u32>(ToResourceState(RGAccessKind::RwStorage)), 0x18u);
}

TEST(RenderGraphTextureDesc, SizeModesResolveAgainstTheOutputSize)
{
    struct Case
    {
        SizeMode mode;
        u32 width;
        u32 height;
        u32 outputWidth;
        u32 outputHeight;
        u32 expectedWidth;
        u32 expectedHeight;
    };
    // Divisions round down and the result is raised to at least 1. Half of 1919x1079 is 959x539
    // and a quarter is 479x269, while a quarter of 3 would be 0 and becomes 1. The same floor
    // covers an output size of 0x0 and an Absolute height left at 0. A mode outside the
    // enumerators listed here keeps the width and height of the description, 7x5.
    Case const cases[] = {
        {SizeMode::Full, 0, 0, 1280, 720, 1280, 720},
        {SizeMode::Full, 0, 0, 0, 0, 1, 1},
        {SizeMode::Half, 0, 0, 1, 1, 1, 1},
        {SizeMode::Half, 0, 0, 1919, 1079, 959, 539},
        {SizeMode::Quarter, 0, 0, 1919, 1079, 479, 269},
        {SizeMode::Quarter, 0, 0, 3, 3, 1, 1},
        {SizeMode::Absolute, 64, 0, 1920, 1080, 64, 1},
        {static_cast<SizeMode>(9), 7, 5, 1920, 1080, 7, 5},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " at " << c.outputWidth << "x" << c.outputHeight);
        RenderGraph graph(core::DefaultAllocator(), nullptr);
        // The output size has to be set before the declaration: the checks read the resolved width
        // and height straight after CreateTransient, with no later step that could work them out.
        graph.SetOutputSize(c.outputWidth, c.outputHeight);
        RGTextureDesc desc(TextureFormat::RGBA8Unorm, c.mode);
        desc.width = c.width;
        desc.height = c.height;
        RGHandle const handle = graph.CreateTransient(u8"t", desc);
        RenderGraphResource const* resource = graph.ResolveChecked(handle);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->textureDesc.width, c.expectedWidth);
        EXPECT_EQ(resource->textureDesc.height, c.expectedHeight);
    }
}

TEST(RenderGraphTextureDesc, ToTextureDescCopiesEveryFieldInTwoDimensions)
{
    // The numbers all differ (32, 16, 6, 5, 4), so two fields copied into each other's place would
    // show. Dimension, depth and alternateViewFormat have no value set here; the conversion
    // supplies D2, 1 and Undefined.
    RGTextureDesc desc(TextureFormat::RGBA16Float, 32, 16);
    desc.arrayLayers = 6;
    desc.mipLevels = 5;
    desc.sampleCount = 4;
    desc.usage = rhi::TextureUsage::Storage;
    rhi::TextureDesc const made = desc.ToTextureDesc(u8"hdr");
    EXPECT_EQ(made.dimension, rhi::TextureDimension::D2);
    EXPECT_EQ(made.format, TextureFormat::RGBA16Float);
    EXPECT_EQ(made.width, 32u);
    EXPECT_EQ(made.height, 16u);
    EXPECT_EQ(made.depth, 1u);
    EXPECT_EQ(made.arrayLayers, 6u);
    EXPECT_EQ(made.mipLevels, 5u);
    EXPECT_EQ(made.sampleCount, 4u);
    EXPECT_EQ(made.usage, rhi::TextureUsage::Storage);
    EXPECT_EQ(made.alternateViewFormat, TextureFormat::Undefined);
    EXPECT_EQ(Text(made.label), "hdr");
}

// Gives each test its own graph with one colour and one depth transient. The tests never call
// BeginFrame, so both handles stay good for the whole test however many passes are added.
class PassDeclaration : public ::testing::Test
{
protected:
    RenderGraphPass& Pass(RGPassType type = RGPassType::Render)
    {
        RenderGraphPass* pass = graph.AddPass(u8"pass", type);
        return *pass;
    }

    // Must stay the first member: members are initialised in order of declaration, and the
    // initialisers of color and depth already call into the graph.
    RenderGraph graph{core::DefaultAllocator(), nullptr};
    RGHandle color = graph.CreateTransient(u8"color", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    RGHandle depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth32Float, SizeMode::Full});
};

// For colour, the store decides whether an access is recorded at all, and the load then decides
// its kind. Load with Store needs the old contents and gives ColorRw; Clear or DontCare with Store
// gives ColorOut; Discard records nothing, even after a Load.
TEST_F(PassDeclaration, ColorTargetAccessesFollowLoadAndStore)
{
    struct Case
    {
        LoadOp load;
        StoreOp store;
        int accesses;
        RGAccessKind kind;
    };
    // In the rows with 0 accesses the kind is only a filler, because the loop compares it just
    // when one access is expected.
    Case const cases[] = {
        {LoadOp::Clear, StoreOp::Discard, 0, RGAccessKind::ColorOut},
        {LoadOp::Load, StoreOp::Store, 1, RGAccessKind::ColorRw},
        {LoadOp::Clear, StoreOp::Store, 1, RGAccessKind::ColorOut},
        {LoadOp::DontCare, StoreOp::Store, 1, RGAccessKind::ColorOut},
        {LoadOp::Load, StoreOp::Discard, 0, RGAccessKind::ColorOut},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "load " << int(c.load) << " store " << int(c.store));
        RenderGraphPass& pass = Pass();
        // The range starts at mip 1 rather than 0, so the check on baseMip shows that the caller's
        // range reached the access and not a zeroed one.
        PassBuilder(pass).SetColorTarget(0, color, c.load, c.store, {0.5f, 0, 0, 1}, {1, 1, 0, 0});
        ASSERT_EQ(pass.accesses.Size(), static_cast<usize>(c.accesses));
        if (c.accesses == 1)
        {
            EXPECT_EQ(pass.accesses[0].kind, c.kind);
            EXPECT_EQ(pass.accesses[0].handle, color);
            EXPECT_EQ(pass.accesses[0].range.baseMip, 1u);
        }
        // The slot is filled in every case, including those with Discard: leaving out the access
        // does not leave out the attachment.
        ASSERT_EQ(pass.colorTargets.Size(), 1u);
        EXPECT_EQ(pass.colorTargets[0].clear.r, 0.5f);
        EXPECT_FALSE(pass.colorTargets[0].resolve.IsValid());
    }
}

TEST_F(PassDeclaration, AHigherColorSlotFillsTheGapWithEmptyTargets)
{
    // Only slot 2 is accepted here. Setting it grows the list to three entries, with 0 and 1
    // filled by defaults. Slots -1 and 8 are ignored as a whole: they neither resize the list nor
    // record an access, which is why the test ends with 3 targets and 1 access.
    RenderGraphPass& pass = Pass();
    PassBuilder(pass)
        .SetColorTarget(2, color, LoadOp::Clear, StoreOp::Store)
        .SetColorTarget(-1, color, LoadOp::Load, StoreOp::Store);
    PassBuilder(pass).SetColorTarget(8, color, LoadOp::Load, StoreOp::Store);
    ASSERT_EQ(pass.colorTargets.Size(), 3u);
    // A gap carries ordinary settings (Clear, Store, opaque black, whole range), so load and store
    // do not reveal it. Code that walks colorTargets has to test whether target is valid.
    for (int slot = 0; slot < 2; ++slot)
    {
        RGColorTarget const& gap = pass.colorTargets[slot];
        EXPECT_FALSE(gap.target.IsValid());
        EXPECT_FALSE(gap.resolve.IsValid());
        EXPECT_EQ(gap.load, LoadOp::Clear);
        EXPECT_EQ(gap.store, StoreOp::Store);
        EXPECT_EQ(gap.clear.a, 1.0f);
        EXPECT_EQ(gap.clear.r, 0.0f);
        EXPECT_TRUE(gap.range.IsWhole());
    }
    EXPECT_EQ(pass.colorTargets[2].target, color);
    EXPECT_EQ(pass.accesses.Size(), 1u);
}

TEST_F(PassDeclaration, ResolveTargetDiscardsTheSlotAndWritesTheResolveTarget)
{
    RGHandle const msaa = graph.CreateTransient(u8"msaa", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    RenderGraphPass& pass = Pass();
    // The order matters. SetColorTarget records a ColorOut for msaa while the store is still
    // Store; SetResolveTarget then switches the slot to Discard and appends a ColorOut for color,
    // leaving the first access in place. Passing Discard to SetColorTarget directly would have
    // recorded no access for msaa.
    PassBuilder(pass).SetColorTarget(0, msaa, LoadOp::Clear, StoreOp::Store).SetResolveTarget(0, color);
    EXPECT_EQ(pass.colorTargets[0].resolve, color);
    EXPECT_EQ(pass.colorTargets[0].store, StoreOp::Discard);
    ASSERT_EQ(pass.accesses.Size(), 2u);
    EXPECT_EQ(pass.accesses[1].kind, RGAccessKind::ColorOut);
    EXPECT_EQ(pass.accesses[1].handle, color);
    core::Array<RGResourceAccess> outputs;
    pass.GetOutputs(outputs);
    ASSERT_EQ(outputs.Size(), 2u); // both declared writes; the discarded slot adds none
}

// Unlike a colour target, a depth target records an access even when its store is Discard. Only
// Load with Store becomes DepthRw; Load with Discard is declared as DepthOut, although the load
// setting is Load.
TEST_F(PassDeclaration, DepthTargetAccessesFollowLoadStoreAndReadOnly)
{
    struct Case
    {
        LoadOp load;
        StoreOp store;
        RGAccessKind kind;
    };
    Case const cases[] = {
        {LoadOp::Clear, StoreOp::Discard, RGAccessKind::DepthOut},
        {LoadOp::Clear, StoreOp::Store, RGAccessKind::DepthOut},
        {LoadOp::Load, StoreOp::Store, RGAccessKind::DepthRw},
        {LoadOp::Load, StoreOp::Discard, RGAccessKind::DepthOut},
    };
    for (Case const& c : cases)
    {
        RenderGraphPass& pass = Pass();
        PassBuilder(pass).SetDepthTarget(depth, c.load, c.store, 0.25f, {}, LoadOp::Clear, StoreOp::Store, 7);
        ASSERT_EQ(pass.accesses.Size(), 1u);
        EXPECT_EQ(pass.accesses[0].kind, c.kind);
        EXPECT_TRUE(pass.hasDepthTarget);
        EXPECT_FALSE(pass.depthReadOnly);
        EXPECT_EQ(pass.clearDepth, 0.25f);
        EXPECT_EQ(pass.clearStencil, 7u);
    }

    // ReadDepth also attaches the texture as a read-only depth target: depth is loaded and stored
    // so its contents survive the pass, while stencil is neither loaded nor kept. The access is a
    // plain DepthRead.
    RenderGraphPass& reader = Pass();
    PassBuilder(reader).ReadDepth(depth);
    ASSERT_EQ(reader.accesses.Size(), 1u);
    EXPECT_EQ(reader.accesses[0].kind, RGAccessKind::DepthRead);
    EXPECT_TRUE(reader.depthReadOnly);
    EXPECT_EQ(reader.depthLoad, LoadOp::Load);
    EXPECT_EQ(reader.depthStore, StoreOp::Store);
    EXPECT_EQ(reader.stencilLoad, LoadOp::DontCare);
    EXPECT_EQ(reader.stencilStore, StoreOp::Discard);
    core::Array<RGResourceAccess> outputs;
    reader.GetOutputs(outputs);
    EXPECT_TRUE(outputs.IsEmpty()); // read-only: stored, but not written
}

TEST_F(PassDeclaration, InputsAndOutputsAddTheAttachmentsImpliedUses)
{
    RGHandle const history = graph.CreateTransient(u8"history", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    RGHandle const storage = graph.CreateTransientBuffer(u8"storage", {256, rhi::BufferUsage::Storage});
    RenderGraphPass& pass = Pass();
    PassBuilder(pass)
        .ReadTexture(history, {2, 1, 0, 0})
        .ReadWriteStorage(storage)
        .SetColorTarget(0, color, LoadOp::Load, StoreOp::Store, {}, {0, 1, 3, 1})
        .SetDepthTarget(depth, LoadOp::Load, StoreOp::Store);
    // GetInputs first gives the declared accesses that read, in order of declaration, then one
    // more for each attachment that is loaded. All 4 declared accesses read (ReadTexture,
    // RwStorage, ColorRw, DepthRw), and the loaded colour and depth targets add ReadTexture and
    // DepthRead, which makes 6. The same attachment can thus appear twice, so callers must not
    // take the entries for distinct resources.
    core::Array<RGResourceAccess> inputs;
    pass.GetInputs(inputs);
    ASSERT_EQ(inputs.Size(), 6u);
    EXPECT_EQ(inputs[0].handle, history);
    EXPECT_EQ(inputs[1].kind, RGAccessKind::RwStorage);
    EXPECT_EQ(inputs[2].kind, RGAccessKind::ColorRw);
    EXPECT_EQ(inputs[3].kind, RGAccessKind::DepthRw);
    EXPECT_EQ(inputs[4].kind, RGAccessKind::ReadTexture); // the colour target loaded with Load
    EXPECT_EQ(inputs[4].range.baseLayer, 3u);
    EXPECT_EQ(inputs[5].kind, RGAccessKind::DepthRead);
    // Built the same way from the writes: RwStorage, ColorRw and DepthRw are declared, and the two
    // stored attachments add ColorOut and DepthOut at positions 3 and 4, which makes 5. The
    // sampled history texture is left out.
    core::Array<RGResourceAccess> outputs;
    pass.GetOutputs(outputs);
    ASSERT_EQ(outputs.Size(), 5u);
    EXPECT_EQ(outputs[3].kind, RGAccessKind::ColorOut);
    EXPECT_EQ(outputs[4].kind, RGAccessKind::DepthOut);
}

TEST_F(PassDeclaration, BuilderSetsFlagsViewportDependenciesAndCallbacks)
{
    RenderGraphPass& pass = Pass(RGPassType::Compute);
    int calls = 0;
    // The builder records what it is told without merging or checking it against the resource: the
    // repeated dependency is kept twice, and ReadBuffer accepts the handle of a texture.
    PassBuilder(pass)
        .DependsOn(3)
        .DependsOn(3)
        .SetViewport(-4, 8, 100, 50)
        .NeverCull()
        .HasSideEffects()
        .EnableIf([&] { return ++calls > 0; })
        .SetComputeExecute([](rhi::ComputePassEncoder&) {})
        .CopyDst(color)
        .CopySrc(depth)
        .ReadBuffer(color);
    EXPECT_EQ(pass.dependencies.Size(), 2u);
    EXPECT_TRUE(pass.hasViewport);
    EXPECT_EQ(pass.viewportX, -4);
    EXPECT_EQ(pass.viewportHeight, 50u);
    EXPECT_TRUE(pass.ShouldSurviveCulling());
    // This is the first call of the predicate. Had EnableIf run it while declaring, the count
    // checked next would be 2 instead of 1.
    EXPECT_TRUE(pass.enableIf());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(static_cast<bool>(pass.computeExecute));
    EXPECT_FALSE(static_cast<bool>(pass.execute));
    ASSERT_EQ(pass.accesses.Size(), 3u);
    EXPECT_EQ(pass.accesses[0].kind, RGAccessKind::CopyDst);
    EXPECT_EQ(pass.accesses[1].kind, RGAccessKind::CopySrc);
    EXPECT_EQ(pass.accesses[2].kind, RGAccessKind::ReadBuffer);
    // Declaring a pass gives it no place in the execution order; -1 stands for not ordered yet.
    EXPECT_EQ(pass.orderIndex, -1);
}

// Records of a frame are kept for the next one: what they held must not
// reach the passes and resources declared next.
TEST(RenderGraphRecycling, RecycledPassesAndResourcesStartAsNewOnesAndReleaseTheirCallbacksAtTheFrame)
{
    RenderGraph graph(core::DefaultAllocator(), nullptr);
    int released = 0;
    // Counts the destruction of the one live owner. The move constructor empties its source, so
    // temporaries left behind while a callback is moved into the pass add nothing, and each
    // callback counts exactly once. Declaring the move constructor also removes the copy
    // constructor, so the callback types must accept callables that can only be moved.
    struct Counted
    {
        int* released;
        Counted(int* counter) : released(counter) {}
        Counted(Counted&& other) noexcept : released(other.released) { other.released = nullptr; }
        ~Counted()
        {
            if (released != nullptr)
                ++*released;
        }
    };
    // The import is given a final state and the readable flag, because the record that follows in
    // its place must have neither.
    RGHandle const target = graph.ImportTarget(u8"back", nullptr, nullptr, ResourceState::Present,
                                               ResourceState::RenderTarget);
    graph.RequireReadableAfterWrite(target);
    RGHandle const depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth32Float, 64, 32});
    // Sets as much of the pass as the builder can reach, mostly to values unlike the defaults, so
    // that a field forgotten by the reset shows up in the comparisons below.
    PassBuilder(*graph.AddPass(u8"everything", RGPassType::Copy))
        .SetColorTarget(1, target, LoadOp::Load, StoreOp::Store)
        .SetDepthTarget(depth, LoadOp::Load, StoreOp::Discard, 0.5f, {1, 1, 0, 1}, LoadOp::Load, StoreOp::Store, 7)
        .SetReadOnlyDepthTarget(depth, {0, 1, 0, 1})
        .DependsOn(0)
        .SetViewport(1, 2, 3, 4)
        .NeverCull()
        .HasSideEffects()
        .EnableIf([counted = Counted(&released)] { return counted.released != nullptr; })
        .SetExecute([counted = Counted(&released)](rhi::RenderPassEncoder&) { (void)counted; })
        .SetBundleExecute([counted = Counted(&released)](rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>&)
                          { (void)counted; })
        .SetComputeExecute([counted = Counted(&released)](rhi::ComputePassEncoder&) { (void)counted; })
        .SetCopyExecute([counted = Counted(&released)](rhi::CommandEncoder&) { (void)counted; });
    // These fields have no builder call in this test, so they are dirtied by hand. The buffer
    // description is set on a texture record on purpose: recycling has to clear it whatever type
    // the record had.
    graph.Passes()[0]->culled = true;
    graph.Passes()[0]->orderIndex = 3;
    graph.Resolve(depth)->refCount = 9;
    graph.Resolve(depth)->textureGeneration = 5;
    graph.Resolve(depth)->bufferDesc = {64, rhi::BufferUsage::Uniform};

    // The count is checked before any new pass is added: callbacks must be destroyed when the
    // frame begins and not when their record is next used, or their captures would live on for an
    // unknown time. The 5 are the enable predicate and the render, bundle, compute and copy
    // callbacks.
    graph.BeginFrame(1);
    EXPECT_EQ(released, 5);
    RenderGraphPass const& pass = *graph.AddPass(u8"next", RGPassType::Compute);
    // Built directly, so it has never been recycled. Comparing with it keeps the test right when a
    // default value changes, as both sides then change together.
    RenderGraphPass const fresh(core::DefaultAllocator(), u8"next", RGPassType::Compute);
    EXPECT_EQ(Text(pass.name.View()), "next");
    EXPECT_EQ(pass.type, RGPassType::Compute);
    EXPECT_TRUE(pass.accesses.IsEmpty());
    EXPECT_TRUE(pass.colorTargets.IsEmpty());
    EXPECT_TRUE(pass.dependencies.IsEmpty());
    EXPECT_EQ(pass.hasDepthTarget, fresh.hasDepthTarget);
    EXPECT_EQ(pass.depthTarget, fresh.depthTarget);
    EXPECT_EQ(pass.depthLoad, fresh.depthLoad);
    EXPECT_EQ(pass.depthStore, fresh.depthStore);
    EXPECT_EQ(pass.clearDepth, fresh.clearDepth);
    EXPECT_EQ(pass.depthReadOnly, fresh.depthReadOnly);
    EXPECT_EQ(pass.stencilLoad, fresh.stencilLoad);
    EXPECT_EQ(pass.stencilStore, fresh.stencilStore);
    EXPECT_EQ(pass.clearStencil, fresh.clearStencil);
    EXPECT_TRUE(pass.depthRange.IsWhole());
    EXPECT_EQ(pass.hasViewport, fresh.hasViewport);
    EXPECT_EQ(pass.viewportX, fresh.viewportX);
    EXPECT_EQ(pass.viewportY, fresh.viewportY);
    EXPECT_EQ(pass.viewportWidth, fresh.viewportWidth);
    EXPECT_EQ(pass.viewportHeight, fresh.viewportHeight);
    EXPECT_EQ(pass.culled, fresh.culled);
    EXPECT_EQ(pass.ShouldSurviveCulling(), fresh.ShouldSurviveCulling());
    EXPECT_EQ(pass.orderIndex, fresh.orderIndex);
    EXPECT_FALSE(pass.enableIf || pass.execute || pass.bundleExecute || pass.computeExecute || pass.copyExecute);

    // Both records of the last frame come back, the last recycled first.
    RGHandle const plain = graph.CreateTransient(u8"plain", {TextureFormat::RGBA8Unorm, 8, 8});
    // Two resources are declared so that both old records are examined: the import with its final
    // state and readable flag, and the depth texture with its altered counters.
    RGHandle const other = graph.CreateTransient(u8"other", {TextureFormat::RGBA8Unorm, 8, 8});
    for (RGHandle handle : {plain, other})
    {
        RenderGraphResource const& record = *graph.ResolveChecked(handle);
        EXPECT_EQ(record.lifetime, RGResourceLifetime::Transient);
        // The generation is 1 again and not one higher than before, so a reused record cannot be
        // told from a new one by its generation.
        EXPECT_EQ(record.generation, 1u);
        EXPECT_EQ(record.refCount, 0u);
        EXPECT_EQ(record.textureDesc.mipLevels, 1u);
        EXPECT_EQ(record.texture, nullptr);
        EXPECT_EQ(record.textureGeneration, 0u);
        EXPECT_EQ(record.bufferDesc.size, 0u);
        EXPECT_EQ(record.state, ResourceState::Undefined);
        EXPECT_FALSE(record.finalState.HasValue());
        EXPECT_FALSE(record.readableAfterWrite);
        EXPECT_FALSE(record.persistent);
    }
}

// A recycled record keeps its name when the next one is equal: short and
// long names, and names differing in any one byte, must still be renamed.
// A quarter into a 32-byte name lies a byte only its second word holds.
TEST(RenderGraphRecycling, RecycledRecordsTakeTheNextNameWhateverItsLength)
{
    RenderGraph graph(core::DefaultAllocator(), nullptr);
    // The lengths lie on and next to 4, 8, 16 and 32, where a comparison made in words would go
    // from one read to two or start to overlap its reads.
    for (usize length : {1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 40u})
    {
        std::string const last(length, 'a');
        // Changes the first byte, the last byte and two between them; for length 40 these are 0,
        // 10, 20 and 39. For short names some positions coincide and the case simply runs twice.
        // No length is 0, so length - 1 cannot wrap around.
        for (usize at : {usize{0}, length / 4, length / 2, length - 1})
        {
            std::string next = last;
            next[at] = 'b';
            // The change, then the same name again.
            std::string const* const names[] = {&last, &next, &next};
            for (std::string const* name : names)
            {
                StringView const view{reinterpret_cast<char8_t const*>(name->data()), name->size()};
                // Starting a frame before each declaration hands back the record that held the
                // previous name, so every name meets a record with an older one in it. The frame
                // number stays 0 throughout: recycling does not depend on it changing.
                graph.BeginFrame(0);
                RenderGraphPass const& pass = *graph.AddPass(view, RGPassType::Render);
                RGHandle const resource = graph.CreateTransient(view, {TextureFormat::RGBA8Unorm, 4, 4});
                EXPECT_EQ(Text(pass.name.View()), *name) << "length " << length << " at " << at;
                EXPECT_EQ(Text(graph.ResolveChecked(resource)->name.View()), *name)
                    << "length " << length << " at " << at;
            }
        }
    }
}

// Recycling without room for its lists (an allocation failed and the
// handler went on) writes nothing past them and loses no record: the frames
// after it declare as usual and the graph frees everything it took.
TEST(RenderGraphRecycling, RecyclingWithoutRoomForItsListsGoesOn)
{
    // Declared outside the graph's scope, so that the count of live allocations can be read after
    // the graph has been destroyed.
    core::testing::CountingAllocator allocator;
    {
        RenderGraph graph(allocator, nullptr);
        char8_t const* const names[] = {u8"first", u8"second", u8"third"};
        for (char8_t const* name : names)
            graph.CreateTransient(name, {TextureFormat::RGBA8Unorm, 4, 4});
        {
            core::testing::ScopedAssertCapture capture;
            // The failure is limited to this BeginFrame, when the three records should go to the
            // recycling lists. The captured count above 0 proves that the failure was really met;
            // without it the test could pass by never allocating here.
            allocator.failNext = true;
            graph.BeginFrame(1);
            allocator.failNext = false;
            EXPECT_GT(capture.Count(), 0);
        }
        EXPECT_EQ(graph.ResourceCount(), 0u);
        // The first of these frames starts with no resources, and the two after it recycle three
        // records with memory available again. A count of exactly 3 each time shows that nothing
        // is carried over and nothing is declared twice.
        for (int frame = 2; frame < 5; ++frame)
        {
            graph.BeginFrame(frame);
            for (char8_t const* name : names)
            {
                RGHandle const handle = graph.CreateTransient(name, {TextureFormat::RGBA8Unorm, 4, 4});
                ASSERT_NE(graph.ResolveChecked(handle), nullptr);
                EXPECT_EQ(graph.ResolveChecked(handle)->name.View(), StringView(name));
                EXPECT_EQ(graph.ResolveChecked(handle)->textureDesc.width, 4u);
            }
            EXPECT_EQ(graph.ResourceCount(), 3u);
        }
    }
    EXPECT_EQ(allocator.live, 0);
}

// A pass or a resource whose record was made but found no room in the
// graph's list (an allocation failed and its handler went on) is not
// declared: AddPass answers null and the declarations the invalid handle,
// the records freed; the next declarations go on as usual.
TEST(RenderGraphResources, DeclarationsWithoutRoomInTheListsAreNotMade)
{
    core::testing::CountingAllocator allocator;
    // The records are larger than the lists' first blocks.
    allocator.failUpTo = 64;
    {
        RenderGraph graph(allocator, nullptr);
        {
            core::testing::ScopedAssertCapture capture;
            // With the size limit set above, the large record is still allocated and the small
            // growth of the list fails, which is the case wanted here: a finished record with
            // nowhere to go. The flag is set once and has to hold for all three declarations.
            allocator.failNext = true;
            EXPECT_EQ(graph.AddPass(u8"pass", RGPassType::Compute), nullptr);
            EXPECT_FALSE(graph.CreateTransient(u8"texture", {TextureFormat::RGBA8Unorm, 4, 4}).IsValid());
            EXPECT_FALSE(graph.ImportBuffer(u8"buffer", nullptr).IsValid());
            allocator.failNext = false;
            EXPECT_GT(capture.Count(), 0);
        }
        EXPECT_EQ(graph.PassCount(), 0u);
        EXPECT_TRUE(graph.Resources().IsEmpty());
        // The failed attempts must leave no hole: the new pass is the first in the list and the
        // new texture gets index 0.
        RenderGraphPass* const pass = graph.AddPass(u8"pass", RGPassType::Compute);
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(graph.Passes()[0], pass);
        RGHandle const texture = graph.CreateTransient(u8"texture", {TextureFormat::RGBA8Unorm, 4, 4});
        EXPECT_EQ(texture.index, 0u);
        EXPECT_EQ(graph.ResolveChecked(texture)->name.View(), StringView(u8"texture"));
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST(RenderGraphResources, LookupsRefuseStaleGenerationsAndIndicesPastTheList)
{
    testing::RecordingDevice device;
    RenderGraph graph(core::DefaultAllocator(), &device);
    RGHandle const transient = graph.CreateTransient(u8"t", {TextureFormat::RGBA8Unorm, 8, 8});
    EXPECT_EQ(transient.generation, 1u);
    // Each handle breaks a different rule: zero has the right index but not the generation 1 of
    // the record, past has a plausible generation but index 7 in a list of one, and Invalid names
    // nothing. The checked lookups answer all of them with null, 0 or Undefined.
    RGHandle const zero{transient.index, 0};
    RGHandle const past{7, 1};
    for (RGHandle handle : {zero, past, RGHandle::Invalid()})
    {
        EXPECT_EQ(graph.ResolveChecked(handle), nullptr);
        EXPECT_EQ(graph.GetTexture(handle), nullptr);
        EXPECT_EQ(graph.GetTextureView(handle), nullptr);
        EXPECT_EQ(graph.GetDepthOnlyTextureView(handle), nullptr);
        EXPECT_EQ(graph.GetTextureGeneration(handle), 0u);
        EXPECT_EQ(graph.GetBuffer(handle), nullptr);
        EXPECT_EQ(graph.GetResourceState(handle), ResourceState::Undefined);
    }
    // Resolve checks the index only.
    EXPECT_EQ(graph.Resolve(zero), graph.ResolveChecked(transient));
    EXPECT_EQ(graph.Resolve(past), nullptr);
}

TEST(RenderGraphResources, ImportsKeepTheirObjectsAndStates)
{
    testing::RecordingDevice device;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::TextureView* depthView = nullptr;
    rhi::TextureDesc desc;
    desc.format = TextureFormat::Depth24PlusStencil8;
    desc.label = u8"scene depth";
    device.CreateTexture(desc, texture);
    device.CreateTextureView(texture, {}, view);
    device.CreateTextureView(texture, {}, depthView);
    {
        RenderGraph graph(core::DefaultAllocator(), &device);
        // Mind the order of the two states: the final state comes first and the current one
        // second. Here the target is in RenderTarget now and is to end in Present, as the checks
        // on GetResourceState and finalState confirm.
        RGHandle const target =
            graph.ImportTarget(u8"back", texture, view, ResourceState::Present, ResourceState::RenderTarget);
        RGHandle const depth = graph.ImportTarget(u8"depth", texture, view, depthView, {}, {});
        RGHandle const nothing = graph.ImportTarget(u8"", nullptr, nullptr);
        EXPECT_EQ(graph.GetTexture(target), texture);
        EXPECT_EQ(graph.GetTextureView(target), view);
        EXPECT_EQ(graph.GetResourceState(target), ResourceState::RenderTarget);
        EXPECT_EQ(*graph.Resolve(target)->finalState, ResourceState::Present);
        EXPECT_EQ(graph.Resolve(target)->textureDesc.width, 0u);
        EXPECT_EQ(graph.GetDepthOnlyTextureView(depth), depthView);
        EXPECT_EQ(graph.GetResourceState(depth), ResourceState::Undefined); // no state of its own
        EXPECT_FALSE(graph.Resolve(depth)->finalState.HasValue());
        EXPECT_EQ(graph.GetResource(u8""), nothing);
        EXPECT_EQ(graph.GetResource(u8"depth"), depth);
        // Names are compared with regard to case, and a name that is not found gives an invalid
        // handle.
        EXPECT_FALSE(graph.GetResource(u8"Depth").IsValid());
        EXPECT_EQ(graph.ResourceCount(), 3u);
    }
    // Imports are not the graph's to destroy.
    EXPECT_EQ(device.liveTextures, 1);
    EXPECT_EQ(device.liveViews, 2);
    device.DestroyTextureView(depthView);
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);
}

TEST(RenderGraphResources, FreedSlotsAreReusedLastFreedFirstAndOldHandlesNameTheNewResource)
{
    RenderGraph graph(core::DefaultAllocator(), nullptr);
    RGHandle const persistent = graph.RegisterPersistent(u8"history", nullptr, nullptr);
    RGHandle const a = graph.CreateTransient(u8"a", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    RGHandle const b = graph.CreateTransient(u8"b", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    EXPECT_EQ(persistent.index, 0u);
    EXPECT_EQ(b.index, 2u);
    // Frees index 1 (a) and then index 2 (b), while the persistent resource keeps index 0. The
    // last freed is taken first, so c gets 2 and d gets 1.
    graph.BeginFrame(1);
    EXPECT_EQ(graph.ResourceCount(), 1u);
    EXPECT_NE(graph.ResolveChecked(persistent), nullptr);
    RGHandle const c = graph.CreateTransient(u8"c", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    RGHandle const d = graph.CreateTransientBuffer(u8"d", {64, rhi::BufferUsage::Uniform});
    EXPECT_EQ(c.index, b.index);
    EXPECT_EQ(d.index, a.index);
    // The reused slots have the same generation as before, so even the checked lookup accepts the
    // old handles: b now finds the texture c, and a finds a buffer. Handles of transients must
    // therefore not be kept beyond BeginFrame.
    EXPECT_EQ(Text(graph.ResolveChecked(b)->name.View()), "c");
    EXPECT_EQ(graph.ResolveChecked(a)->type, RGResourceType::Buffer);
}

TEST(RenderGraphResources, PersistentPairsSwapAndReadableAfterWriteIsSetByIndex)
{
    testing::RecordingDevice device;
    rhi::Texture* textures[2] = {};
    rhi::TextureView* views[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        device.CreateTexture({}, textures[i]);
        device.CreateTextureView(textures[i], {}, views[i]);
    }
    {
        RenderGraph graph(core::DefaultAllocator(), &device);
        RGHandle const pair = graph.RegisterPersistentPingPong(u8"taa", textures[0], textures[1], views[0], views[1]);
        RGHandle const single = graph.RegisterPersistent(u8"single", textures[0], views[0]);
        EXPECT_EQ(graph.GetTexture(pair), textures[0]);
        // The swap has to change the record's own texture and view as well as the persistent pair,
        // since lookups and direct readers of the record must agree. Afterwards textures[1] is
        // current and textures[0] is the previous one.
        graph.SwapPingPong(pair);
        EXPECT_EQ(graph.GetTexture(pair), textures[1]);
        EXPECT_EQ(graph.GetTextureView(pair), views[1]);
        EXPECT_EQ(graph.Resolve(pair)->texture, textures[1]);
        EXPECT_EQ(graph.Resolve(pair)->persistent->PreviousTexture(), textures[0]);
        // For a resource registered with one texture the swap changes nothing, and its previous
        // texture is the current one.
        graph.SwapPingPong(single);
        EXPECT_EQ(graph.GetTexture(single), textures[0]);
        EXPECT_EQ(graph.Resolve(single)->persistent->PreviousTexture(), textures[0]);

        // A handle with generation 0 is enough here, because the flag is set by index alone.
        graph.RequireReadableAfterWrite(RGHandle{single.index, 0});
        EXPECT_TRUE(graph.Resolve(single)->readableAfterWrite);
        // A new frame does not undo the swap: the pair keeps textures[1] as current until
        // SwapPingPong is called again.
        graph.BeginFrame(0);
        EXPECT_EQ(graph.GetTexture(pair), textures[1]);
    }
    for (int i = 0; i < 2; ++i)
    {
        device.DestroyTextureView(views[i]);
        device.DestroyTexture(textures[i]);
    }
}

TEST(RenderGraphResources, TotalsComeFromTheTextureThenTheDescription)
{
    testing::RecordingDevice device;
    // The record is made on its own, outside any graph, so its texture can be put in and released
    // by hand.
    RenderGraphResource record(core::DefaultAllocator(), u8"r", RGResourceType::Texture, RGResourceLifetime::Transient);
    record.textureDesc.mipLevels = 3;
    record.textureDesc.arrayLayers = 2;
    EXPECT_EQ(record.TotalMipLevels(), 3u);
    EXPECT_EQ(record.TotalArrayLayers(), 2u);
    rhi::TextureDesc desc;
    desc.mipLevels = 7;
    desc.arrayLayers = 6;
    // Once a texture exists its own counts win over the description: 7 mips and 6 layers are
    // reported although textureDesc still says 3 and 2.
    device.CreateTexture(desc, record.texture);
    EXPECT_EQ(record.TotalMipLevels(), 7u);
    EXPECT_EQ(record.TotalArrayLayers(), 6u);
    // Destroys the texture through the device and also clears the pointer, so the record is left
    // without a dangling texture.
    record.ReleaseTransient(device);
    EXPECT_EQ(record.texture, nullptr);
    EXPECT_EQ(device.liveTextures, 0);

    // A buffer has neither mips nor layers, and reports 1 for both.
    RenderGraphResource buffer(core::DefaultAllocator(), u8"b", RGResourceType::Buffer, RGResourceLifetime::Imported);
    EXPECT_EQ(buffer.TotalMipLevels(), 1u);
    EXPECT_EQ(buffer.TotalArrayLayers(), 1u);
}

} // namespace
} // namespace foundation::rendergraph
