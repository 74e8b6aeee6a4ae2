// The messages of command recording: command encoders, render and compute
// passes, bundle encoders and the ray-tracing and mesh-shader extensions,
// each caused by one misuse (see MisuseTable.h).
#include "ForeignObjects.h"
#include "MisuseTable.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// Pairs the spelling a command has in validation messages with a call that issues it on a given
// encoder. EncoderCommands() lists these pairs, and the first test runs each one in two wrong
// states, so a command added to the list gets both cases without further code.
struct EncoderCommand
{
    // Used twice by the first test: in the case title and, unchanged, in the expected message. It
    // must therefore match the prefix of the message exactly, including case and the space in
    // names such as "RT setBindGroup".
    char const* name;
    // Takes the bench as well as the encoder because most commands need stock objects as
    // arguments. Those objects are read when the call runs, not when the table is built, since no
    // bench exists at that point.
    std::function<void(Bench&, CommandEncoder&)> call;
};

// Source data for the push-constant cases. Four 32-bit words give 16 bytes, while the largest size
// passed with it is 6 bytes and the largest offset is 2, so even the misaligned cases stay inside
// the array.
u32 const g_words[4] = {1, 2, 3, 4};

// Recording cases all start from the bench's encoder.
void RunRecording(std::vector<Misuse> misuses)
{
    // The vector is a by-value parameter and the loop takes references, so the wrapping below
    // changes this function's own copy and leaves the caller's table as it was.
    for (Misuse& misuse : misuses)
    {
        // The old callable is copied out before misuse.arrange is overwritten. If the wrapper read
        // misuse.arrange itself, it would find the wrapper there and call itself without end.
        auto const arrange = misuse.arrange;
        misuse.arrange = [arrange](Bench& b)
        {
            // Asks for the encoder before the case's own arrange runs. Steps that set a script
            // flag, such as noRayTracing, therefore act on a bench that already has its encoder.
            b.Encoder();
            // Rows that need no preparation give {} as their arrange. That leaves nothing to call,
            // so it is tested first; such a case starts with just the encoder.
            if (arrange)
                arrange(b);
        };
    }
    // From here on the wrapped table is run like any other. Each expectation has to hold with the
    // encoder already obtained.
    RunAll(misuses);
}

// Lists the commands that demand the Recording state, the six ray-tracing ones included. A command
// with the same rule belongs here, under the name its message uses.
std::vector<EncoderCommand> EncoderCommands()
{
    // The arguments that the other tests reject as null are filled in here, from the bench's stock
    // or the foreign globals, so the encoder's state is what is left to complain about. The bundle
    // entry also checks its result: a refused createRenderBundleEncoder must return null in both
    // states.
    return {
        {"beginRenderPass", [](Bench& b, CommandEncoder& e) { e.BeginRenderPass(Bench::OneTarget(b.stockView)); }},
        {"beginComputePass", [](Bench&, CommandEncoder& e) { e.BeginComputePass(u8"c"); }},
        {"createRenderBundleEncoder",
         [](Bench&, CommandEncoder& e) { EXPECT_EQ(e.CreateRenderBundleEncoder(RenderBundleDesc{}), nullptr); }},
        {"barrier", [](Bench& b, CommandEncoder& e)
         { e.TransitionTexture(b.stockTexture, ResourceState::Undefined, ResourceState::ShaderRead); }},
        {"copyBufferToBuffer",
         [](Bench& b, CommandEncoder& e) { e.CopyBufferToBuffer(b.stockBuffer, 0, b.stockBuffer, 128, 64); }},
        {"copyBufferToTexture", [](Bench& b, CommandEncoder& e)
         { e.CopyBufferToTexture(b.stockBuffer, b.stockTexture, BufferTextureCopyRegion{}); }},
        {"copyTextureToBuffer", [](Bench& b, CommandEncoder& e)
         { e.CopyTextureToBuffer(b.stockTexture, b.stockBuffer, BufferTextureCopyRegion{}); }},
        {"copyTextureToTexture", [](Bench& b, CommandEncoder& e)
         { e.CopyTextureToTexture(b.stockTexture, b.stockTexture, TextureCopyRegion{}); }},
        {"blit", [](Bench& b, CommandEncoder& e) { e.Blit(b.stockTexture, b.stockTexture); }},
        {"generateMipmaps", [](Bench& b, CommandEncoder& e) { e.GenerateMipmaps(b.stockTexture); }},
        {"resolveTexture", [](Bench& b, CommandEncoder& e) { e.ResolveTexture(b.stockTexture, b.stockTexture); }},
        {"resetQuerySet", [](Bench& b, CommandEncoder& e) { e.ResetQuerySet(b.timestamps, 0, 4); }},
        {"writeTimestamp", [](Bench& b, CommandEncoder& e) { e.WriteTimestamp(b.timestamps, 0); }},
        {"beginPipelineStatisticsQuery",
         [](Bench& b, CommandEncoder& e) { e.BeginPipelineStatisticsQuery(b.statistics, 0); }},
        {"endPipelineStatisticsQuery",
         [](Bench& b, CommandEncoder& e) { e.EndPipelineStatisticsQuery(b.statistics, 0); }},
        {"resolveQuerySet",
         [](Bench& b, CommandEncoder& e) { e.ResolveQuerySet(b.timestamps, 0, 4, b.stockBuffer, 0); }},
        {"buildBLAS", [](Bench& b, CommandEncoder& e)
         { e.AsRayTracingExt()->BuildBottomLevelAccelStruct(&g_accelStruct, b.stockBuffer, 0, {}, {}); }},
        {"buildTLAS", [](Bench& b, CommandEncoder& e)
         { e.AsRayTracingExt()->BuildTopLevelAccelStruct(&g_accelStruct, b.stockBuffer, 0, b.stockBuffer, 0, 1); }},
        {"setRayTracingPipeline",
         [](Bench&, CommandEncoder& e) { e.AsRayTracingExt()->SetRayTracingPipeline(&g_rayTracingPipeline); }},
        {"RT setBindGroup", [](Bench& b, CommandEncoder& e) { e.AsRayTracingExt()->SetBindGroup(0, b.Group(), {}); }},
        {"RT setPushConstants",
         [](Bench&, CommandEncoder& e) { e.AsRayTracingExt()->SetPushConstants(ShaderStage::RayGen, 0, 4, g_words); }},
        {"traceRays", [](Bench& b, CommandEncoder& e)
         { e.AsRayTracingExt()->TraceRays(b.stockBuffer, 0, 32, nullptr, 0, 0, nullptr, 0, 0, 4, 4, 1); }},
    };
}

// Crosses every listed command with two states, finished and inside a compute pass, then adds one
// case for a render pass. With 22 commands that makes 22 * 2 + 1 = 45 cases. Each expects one
// error and no call on the inner encoder.
TEST(RecordingMessages, TheEncodersOwnCommandsNeedRecording)
{
    std::vector<Misuse> misuses;
    // The range is a temporary vector. It lives until the loop ends, but no longer, which matters
    // because the cases built here run after the loop.
    for (EncoderCommand const& command : EncoderCommands())
    {
        // Copies the callable out of the list element. The lambda below is run by RunRecording,
        // when the list is gone, so capturing the element by reference would leave it dangling.
        auto const call = command.call;
        // One action serves both cases, as they differ in the arranged state alone. The encoder is
        // fetched from the bench when the action runs, so it is the one that arrange has just
        // finished or put into a pass.
        auto const act = Do([call](Bench& b) { call(b, *b.Encoder()); });
        // For "blit" this builds the title "blit after Finish" and expects "[Validation] blit:
        // encoder already finished". The empty last list says that nothing may reach the inner
        // encoder.
        misuses.push_back({std::string(command.name) + " after Finish",
                           [](Bench& b)
                           {
                               // The stock is made first so that the action has real objects to
                               // pass; a null argument could bring up a different message from the
                               // one expected.
                               b.Stock();
                               b.Encoder()->Finish();
                           },
                           act,
                           {Error(std::string("[Validation] ") + command.name + ": encoder already finished")},
                           {}});
        // For "blit" the expected text is "[Validation] blit: wrong state (expected Recording, got
        // InComputePass)". The message names both states, so renaming a state in the validation
        // code breaks every row made here.
        misuses.push_back({std::string(command.name) + " in a compute pass",
                           [](Bench& b)
                           {
                               b.Stock();
                               // The pass is left open on purpose: an open pass is what moves the
                               // encoder out of Recording.
                               b.BeginCompute();
                           },
                           act,
                           {Error(std::string("[Validation] ") + command.name +
                                  ": wrong state (expected Recording, got InComputePass)")},
                           {}});
    }
    // The loop covers the compute pass state; this row checks that the message names the other
    // pass state too. One command is enough for that, and BeginComputePass is handy because it
    // takes nothing but a label.
    misuses.push_back({"beginComputePass in a render pass",
                       [](Bench& b) { b.BeginPass(); },
                       Do([](Bench& b) { b.Encoder()->BeginComputePass(u8"c"); }),
                       {Error("[Validation] beginComputePass: wrong state (expected Recording, got InRenderPass)")},
                       {}});
    RunRecording(misuses);
}

// Checks arguments and pairing while the encoder is in the right state, then the ways Finish can
// go wrong. In this table a warning lets the call through to the inner encoder. An error stops it,
// except for a missing colour view and for Finish with a pass or query still open, where the call
// is still forwarded.
TEST(RecordingMessages, CommandEncoderArguments)
{
    // A row reads: title, arrange, action, expected messages, expected inner calls. The last list
    // covers the action alone: "Finish with a render pass open" expects RenderPass::End and
    // Encoder::Finish, but not the BeginRenderPass its arrange caused.
    RunRecording({
        {"a pass without attachments",
         {},
         Do([](Bench& b) { b.Encoder()->BeginRenderPass(RenderPassDesc{}); }),
         {Warning("[Validation] beginRenderPass: no color or depth attachment")},
         {"Encoder::BeginRenderPass"}},
        {"a colour attachment without a view",
         [](Bench& b) { b.Stock(); },
         Do(
             [](Bench& b)
             {
                 // Starts from a valid description with one target, so attachment 0 passes the
                 // check and the fault can lie in the second slot alone.
                 RenderPassDesc desc = Bench::OneTarget(b.stockView);
                 // Raises the count without filling the new slot. Attachments 0 and 1 are now both
                 // examined, and the message must name index 1, which shows that the index is
                 // reported and not just the fact.
                 desc.colorAttachmentCount = 2;
                 // Though this is an error, the pass is still begun on the inner encoder, as the
                 // expected Encoder::BeginRenderPass shows.
                 b.Encoder()->BeginRenderPass(desc);
             }),
         {Error("[Validation] beginRenderPass: color attachment 1 view is null")},
         {"Encoder::BeginRenderPass"}},
        {"a buffer copy without a source",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyBufferToBuffer(nullptr, 0, b.stockBuffer, 0, 4); }),
         {Error("[Validation] copyBufferToBuffer: src is null")},
         {}},
        {"a buffer copy without a destination",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyBufferToBuffer(b.stockBuffer, 0, nullptr, 0, 4); }),
         {Error("[Validation] copyBufferToBuffer: dst is null")},
         {}},
        {"a buffer copy of nothing",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyBufferToBuffer(b.stockBuffer, 0, b.stockBuffer, 64, 0); }),
         {Warning("[Validation] copyBufferToBuffer: size is 0")},
         {"Encoder::CopyBufferToBuffer"}},
        {"an upload without a source",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyBufferToTexture(nullptr, b.stockTexture, {}); }),
         {Error("[Validation] copyBufferToTexture: src is null")},
         {}},
        {"an upload without a destination",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyBufferToTexture(b.stockBuffer, nullptr, {}); }),
         {Error("[Validation] copyBufferToTexture: dst is null")},
         {}},
        {"a read-back without a source",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyTextureToBuffer(nullptr, b.stockBuffer, {}); }),
         {Error("[Validation] copyTextureToBuffer: src is null")},
         {}},
        {"a read-back without a destination",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyTextureToBuffer(b.stockTexture, nullptr, {}); }),
         {Error("[Validation] copyTextureToBuffer: dst is null")},
         {}},
        {"a texture copy without a source",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyTextureToTexture(nullptr, b.stockTexture, {}); }),
         {Error("[Validation] copyTextureToTexture: src is null")},
         {}},
        {"a texture copy without a destination",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->CopyTextureToTexture(b.stockTexture, nullptr, {}); }),
         {Error("[Validation] copyTextureToTexture: dst is null")},
         {}},
        {"a blit without a destination",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->Blit(b.stockTexture, nullptr); }),
         {Error("[Validation] blit: src or dst is null")},
         {}},
        {"mipmaps of no texture",
         {},
         Do([](Bench& b) { b.Encoder()->GenerateMipmaps(nullptr); }),
         {Error("[Validation] generateMipmaps: texture is null")},
         {}},
        {"a resolve without a source",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->ResolveTexture(nullptr, b.stockTexture); }),
         {Error("[Validation] resolveTexture: src or dst is null")},
         {}},
        {"a reset of no query set",
         {},
         Do([](Bench& b) { b.Encoder()->ResetQuerySet(nullptr, 0, 1); }),
         {Error("[Validation] resetQuerySet: querySet is null")},
         {}},
        {"a timestamp without a query set",
         {},
         Do([](Bench& b) { b.Encoder()->WriteTimestamp(nullptr, 0); }),
         {Error("[Validation] writeTimestamp: querySet is null")},
         {}},
        {"a statistics query in a timestamp set",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->BeginPipelineStatisticsQuery(b.timestamps, 0); }),
         {Error("[Validation] beginPipelineStatisticsQuery: needs a PipelineStatistics query set")},
         {}},
        {"a statistics query inside another",
         [](Bench& b)
         {
             b.Stock();
             // Opens the query at index 0, while the action asks for index 1. As the indices
             // differ, the refusal is about nesting and not about using one slot twice.
             b.Encoder()->BeginPipelineStatisticsQuery(b.statistics, 0);
         },
         Do([](Bench& b) { b.Encoder()->BeginPipelineStatisticsQuery(b.statistics, 1); }),
         {Error("[Validation] beginPipelineStatisticsQuery: one is already open (they do not nest)")},
         {}},
        {"a statistics query ended at another index",
         [](Bench& b)
         {
             b.Stock();
             // Here the set is the same and the index is not: begun at 0, ended at 1. The end must
             // match the open query in full, and a mismatched end is not forwarded.
             b.Encoder()->BeginPipelineStatisticsQuery(b.statistics, 0);
         },
         Do([](Bench& b) { b.Encoder()->EndPipelineStatisticsQuery(b.statistics, 1); }),
         {Error("[Validation] endPipelineStatisticsQuery: does not match the open query")},
         {}},
        {"a resolve of no query set",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->ResolveQuerySet(nullptr, 0, 1, b.stockBuffer, 0); }),
         {Error("[Validation] resolveQuerySet: querySet is null")},
         {}},
        {"a resolve into no buffer",
         [](Bench& b) { b.Stock(); },
         Do([](Bench& b) { b.Encoder()->ResolveQuerySet(b.timestamps, 0, 1, nullptr, 0); }),
         {Error("[Validation] resolveQuerySet: dst is null")},
         {}},
        {"a label begun after Finish",
         [](Bench& b) { b.Encoder()->Finish(); },
         Do([](Bench& b) { b.Encoder()->BeginDebugLabel(u8"late", 1, 1, 1, 1); }),
         {Error("[Validation] beginDebugLabel: encoder finished")},
         {}},
        {"a label ended after Finish",
         [](Bench& b) { b.Encoder()->Finish(); },
         Do([](Bench& b) { b.Encoder()->EndDebugLabel(); }),
         {Error("[Validation] endDebugLabel: encoder finished")},
         {}},
        {"a label ended that was never begun",
         {},
         Do([](Bench& b) { b.Encoder()->EndDebugLabel(); }),
         {Error("[Validation] endDebugLabel: no matching begin")},
         {}},
        {"a label inserted after Finish",
         [](Bench& b) { b.Encoder()->Finish(); },
         Do([](Bench& b) { b.Encoder()->InsertDebugLabel(u8"late", 1, 1, 1, 1); }),
         {},
         {}},
        // The open pass is ended on the inner encoder before it finishes.
        {"Finish with a render pass open",
         [](Bench& b) { b.BeginPass(); },
         Do([](Bench& b) { EXPECT_NE(b.Encoder()->Finish(), nullptr); }),
         {Error("[Validation] finish: render pass still open")},
         {"RenderPass::End", "Encoder::Finish"}},
        {"Finish with a compute pass open",
         [](Bench& b) { b.BeginCompute(); },
         Do([](Bench& b) { EXPECT_NE(b.Encoder()->Finish(), nullptr); }),
         {Error("[Validation] finish: compute pass still open")},
         {"ComputePass::End", "Encoder::Finish"}},
        {"Finish twice",
         [](Bench& b) { b.Encoder()->Finish(); },
         Do([](Bench& b) { EXPECT_EQ(b.Encoder()->Finish(), nullptr); }),
         {Error("[Validation] finish: encoder already finished")},
         {}},
        {"Finish with two labels open and one closed",
         [](Bench& b)
         {
             // Two labels are begun and one is ended, so 2 - 1 = 1 is the count in the warning.
             // Using two shows that the layer keeps a depth and not just a flag.
             b.Encoder()->BeginDebugLabel(u8"outer", 1, 1, 1, 1);
             b.Encoder()->BeginDebugLabel(u8"inner", 1, 1, 1, 1);
             // Closes the innermost label. Without this line the warning would count 2 labels.
             b.Encoder()->EndDebugLabel();
         },
         Do([](Bench& b) { b.Encoder()->Finish(); }),
         {Warning("[Validation] finish: 1 debug label(s) not closed")},
         {"Encoder::Finish"}},
        {"Finish with a statistics query open",
         [](Bench& b)
         {
             b.Stock();
             // Left open for Finish to find. The error is reported but Finish is still forwarded,
             // and no matching end is issued for the query, unlike an open pass, which is ended
             // first.
             b.Encoder()->BeginPipelineStatisticsQuery(b.statistics, 0);
         },
         Do([](Bench& b) { b.Encoder()->Finish(); }),
         {Error("[Validation] finish: a pipeline statistics query is still open")},
         {"Encoder::Finish"}},
    });
}

// Covers the ray-tracing extension of the command encoder: null arguments, an inner encoder that
// lacks the extension, and use before a pipeline is set. Binding a group or push constants without
// a pipeline warns and goes through; tracing without one is an error and is dropped.
TEST(RecordingMessages, RayTracingCommands)
{
    // Shared by the two build cases. It supplies valid buffers as well, so that the lack of the
    // extension is the one thing wrong.
    auto const noExtension = [](Bench& b)
    {
        b.Stock();
        // Simulates a back end without ray tracing. The validating encoder must still hand out its
        // extension object, because the action calls through that pointer; the error is expected
        // from the build command, not from the query for the extension.
        b.context.script.noRayTracing = true;
    };
    // Fetches the extension anew from the bench on each use. It captures nothing, so the rows can
    // hold it by value and use it in both arrange and action. The result is dereferenced unchecked
    // by the rows.
    auto const rt = [](Bench& b) { return b.Encoder()->AsRayTracingExt(); };
    // Each row leaves out one thing. The trace without a pipeline has a ray generation buffer, and
    // the trace without that buffer has a pipeline, so each meets its own message. For the
    // top-level build the text is the general "null argument", which does not say which pointer
    // was null.
    RunRecording({
        {"a bottom-level build without a destination",
         [](Bench& b) { b.Stock(); },
         Do([rt](Bench& b) { rt(b)->BuildBottomLevelAccelStruct(nullptr, b.stockBuffer, 0, {}, {}); }),
         {Error("[Validation] buildBLAS: dst is null")},
         {}},
        {"a bottom-level build without scratch",
         [](Bench& b) { b.Stock(); },
         Do([rt](Bench& b) { rt(b)->BuildBottomLevelAccelStruct(&g_accelStruct, nullptr, 0, {}, {}); }),
         {Error("[Validation] buildBLAS: scratch is null")},
         {}},
        {"a bottom-level build without the extension",
         noExtension,
         Do([rt](Bench& b) { rt(b)->BuildBottomLevelAccelStruct(&g_accelStruct, b.stockBuffer, 0, {}, {}); }),
         {Error("[Validation] buildBLAS: inner encoder does not support ray tracing")},
         {}},
        {"a top-level build without instances",
         [](Bench& b) { b.Stock(); },
         Do([rt](Bench& b) { rt(b)->BuildTopLevelAccelStruct(&g_accelStruct, b.stockBuffer, 0, nullptr, 0, 1); }),
         {Error("[Validation] buildTLAS: null argument")},
         {}},
        {"a top-level build without the extension",
         noExtension,
         Do([rt](Bench& b) { rt(b)->BuildTopLevelAccelStruct(&g_accelStruct, b.stockBuffer, 0, b.stockBuffer, 0, 1); }),
         {Error("[Validation] buildTLAS: inner encoder does not support ray tracing")},
         {}},
        {"no ray-tracing pipeline",
         {},
         Do([rt](Bench& b) { rt(b)->SetRayTracingPipeline(nullptr); }),
         {Error("[Validation] setRayTracingPipeline: pipeline is null")},
         {}},
        {"a ray-tracing bind group of null",
         {},
         Do([rt](Bench& b) { rt(b)->SetBindGroup(0, nullptr, {}); }),
         {Error("[Validation] RT setBindGroup: group is null")},
         {}},
        {"a ray-tracing bind group before the pipeline",
         [](Bench& b) { b.Stock(); },
         Do([rt](Bench& b) { rt(b)->SetBindGroup(0, b.Group(), {}); }),
         {Warning("[Validation] RT setBindGroup: no RT pipeline bound")},
         {"RayTracing::SetBindGroup"}},
        {"ray-tracing push constants before the pipeline",
         {},
         Do([rt](Bench& b) { rt(b)->SetPushConstants(ShaderStage::RayGen, 0, 4, g_words); }),
         {Warning("[Validation] RT setPushConstants: no RT pipeline bound")},
         {"RayTracing::SetPushConstants"}},
        {"ray-tracing push constants without data",
         [rt](Bench& b) { rt(b)->SetRayTracingPipeline(&g_rayTracingPipeline); },
         Do([rt](Bench& b) { rt(b)->SetPushConstants(ShaderStage::RayGen, 0, 4, nullptr); }),
         {Error("[Validation] RT setPushConstants: data is null")},
         {}},
        {"rays traced before the pipeline",
         [](Bench& b) { b.Stock(); },
         Do([rt](Bench& b) { rt(b)->TraceRays(b.stockBuffer, 0, 0, nullptr, 0, 0, nullptr, 0, 0, 1, 1, 1); }),
         {Error("[Validation] traceRays: no RT pipeline bound")},
         {}},
        {"rays traced without a generation table",
         [rt](Bench& b) { rt(b)->SetRayTracingPipeline(&g_rayTracingPipeline); },
         Do([rt](Bench& b) { rt(b)->TraceRays(nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, 1, 1, 1); }),
         {Error("[Validation] traceRays: raygenSBT is null")},
         {}},
    });
}

// Crosses seven draws with four gaps, 7 * 4 = 28 cases. Each gap must be an error that keeps the
// draw from the inner encoder. Mesh draws go through the extension object but obey the same rules
// as the ordinary ones.
TEST(RecordingMessages, EveryDrawNeedsAnEndedlessPassAPipelineAViewportAndAScissor)
{
    struct Draw
    {
        // The command name as the message spells it. It is joined with a gap's "what" for the
        // title and with its "fault" for the expected text.
        char const* name;
        std::function<void(Bench&, RenderPassEncoder&)> call;
    };
    // Counts are non-zero and buffers are real, since a zero vertex or index count brings a
    // warning and a null buffer an error of its own. The state arranged on the pass is then the
    // only thing at fault.
    Draw const draws[] = {
        {"draw", [](Bench&, RenderPassEncoder& p) { p.Draw(3, 1, 0, 0); }},
        {"drawIndexed", [](Bench&, RenderPassEncoder& p) { p.DrawIndexed(3, 1, 0, 0, 0); }},
        {"drawIndirect", [](Bench& b, RenderPassEncoder& p) { p.DrawIndirect(b.stockBuffer, 0, 1, 0); }},
        {"drawIndexedIndirect", [](Bench& b, RenderPassEncoder& p) { p.DrawIndexedIndirect(b.stockBuffer, 0, 1, 0); }},
        {"drawMeshTasks", [](Bench&, RenderPassEncoder& p) { p.AsMeshShaderExt()->DrawMeshTasks(1, 1, 1); }},
        {"drawMeshTasksIndirect",
         [](Bench& b, RenderPassEncoder& p) { p.AsMeshShaderExt()->DrawMeshTasksIndirect(b.stockBuffer, 0, 1, 0); }},
        {"drawMeshTasksIndirectCount", [](Bench& b, RenderPassEncoder& p)
         { p.AsMeshShaderExt()->DrawMeshTasksIndirectCount(b.stockBuffer, 0, b.stockBuffer, 0, 1, 0); }},
    };
    // One way for a pass to be unfit for drawing, kept apart from the draws so that a new rule
    // needs one new row and is then checked against all of them.
    struct Missing
    {
        char const* what;
        // The part of the message after the command name. It is shared by all draws, so they must
        // word the same fault in the same way.
        char const* fault;
        std::function<void(Bench&)> arrange;
    };
    // The last three rows set up everything but the one piece they name. That keeps the result
    // free of the order in which the layer checks pipeline, viewport and scissor.
    Missing const missing[] = {
        {"after End", "render pass ended",
         [](Bench& b)
         {
             b.Stock();
             // Ends a pass that had been made ready, so that pipeline, viewport and scissor are no
             // longer open questions and the ended state is the one fault.
             b.ReadyPass()->End();
         }},
        {"without a pipeline", "no pipeline bound",
         [](Bench& b)
         {
             b.Stock();
             // BeginPass returns the pass and also keeps it in b.pass, which the next line and
             // later the action use.
             b.BeginPass()->SetViewport(0, 0, 4, 4, 0, 1);
             b.pass->SetScissor(0, 0, 4, 4);
         }},
        {"without a viewport", "viewport not set",
         [](Bench& b)
         {
             b.Stock();
             // The pipeline comes from the stock made just above. Scissor follows, and the
             // viewport is the step left out.
             b.BeginPass()->SetPipeline(b.Pipeline());
             b.pass->SetScissor(0, 0, 4, 4);
         }},
        {"without a scissor", "scissor not set",
         [](Bench& b)
         {
             b.Stock();
             b.BeginPass()->SetPipeline(b.Pipeline());
             // The counterpart of the row before: viewport set, scissor left out. Setting one must
             // not count as setting the other.
             b.pass->SetViewport(0, 0, 4, 4, 0, 1);
         }},
    };
    std::vector<Misuse> misuses;
    for (Draw const& draw : draws)
        for (Missing const& gap : missing)
        {
            // Copied so that the stored action owns its callable and does not depend on the loop
            // variable.
            auto const call = draw.call;
            // For drawMeshTasks and the last gap this gives the title "drawMeshTasks without a
            // scissor" and the text "[Validation] drawMeshTasks: scissor not set". The action uses
            // b.pass, which each arrange has filled.
            misuses.push_back({std::string(draw.name) + " " + gap.what,
                               gap.arrange,
                               Do([call](Bench& b) { call(b, *b.pass); }),
                               {Error(std::string("[Validation] ") + draw.name + ": " + gap.fault)},
                               {}});
        }
    RunRecording(misuses);
}

// Runs the pass commands from three starting points: ended, ready to draw, and merely begun. The
// starting point is chosen so that one check fires; a row on arguments that would also trip over a
// missing pipeline starts from the ready pass.
TEST(RecordingMessages, RenderPassCommands)
{
    // The pass is complete before it ends, so a command that follows can be refused for having
    // come too late and for nothing else. b.pass stays usable as a pointer after End, since the
    // rows go on calling it.
    auto const ended = [](Bench& b)
    {
        b.Stock();
        b.ReadyPass()->End();
    };
    // For faults in the arguments. With pipeline, viewport and scissor in place, no message about
    // missing state mixes with the expected one.
    auto const ready = [](Bench& b)
    {
        b.Stock();
        b.ReadyPass();
    };
    // A pass with nothing set. It serves the null checks that do not depend on a pipeline and the
    // push-constant rows that want the "no pipeline bound" warning.
    auto const begun = [](Bench& b)
    {
        b.Stock();
        b.BeginPass();
    };
    // Push constants show how the outcomes differ. Offset 2 and size 6 are not multiples of 4, yet
    // these errors are still forwarded; null data with a size above 0 is dropped. Size 0 without a
    // pipeline gives two warnings, in that order, and is not forwarded, although the missing
    // pipeline alone would let the call through.
    RunRecording({
        {"a pipeline after End",
         ended,
         Do([](Bench& b) { b.pass->SetPipeline(b.Pipeline()); }),
         {Error("[Validation] setPipeline: render pass ended")},
         {}},
        {"a null pipeline",
         begun,
         Do([](Bench& b) { b.pass->SetPipeline(nullptr); }),
         {Error("[Validation] setPipeline: pipeline is null")},
         {}},
        {"a bind group after End",
         ended,
         Do([](Bench& b) { b.pass->SetBindGroup(0, b.Group(), {}); }),
         {Error("[Validation] setBindGroup: render pass ended")},
         {}},
        {"a null bind group",
         begun,
         Do([](Bench& b) { b.pass->SetBindGroup(0, nullptr, {}); }),
         {Error("[Validation] setBindGroup: group is null")},
         {}},
        {"push constants after End",
         ended,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 0, 4, g_words); }),
         {Error("[Validation] setPushConstants: render pass ended")},
         {}},
        {"push constants before a pipeline",
         begun,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 0, 4, g_words); }),
         {Warning("[Validation] setPushConstants: no pipeline bound")},
         {"RenderPass::SetPushConstants"}},
        {"push constants without data",
         ready,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 0, 4, nullptr); }),
         {Error("[Validation] setPushConstants: data is null but size > 0")},
         {}},
        {"push constants of size 0 without a pipeline",
         begun,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 0, 0, nullptr); }),
         {Warning("[Validation] setPushConstants: no pipeline bound"),
          Warning("[Validation] setPushConstants: size is 0")},
         {}},
        {"push constants at an odd offset",
         ready,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 2, 4, g_words); }),
         {Error("[Validation] setPushConstants: offset must be 4-byte aligned")},
         {"RenderPass::SetPushConstants"}},
        {"push constants of an odd size",
         ready,
         Do([](Bench& b) { b.pass->SetPushConstants(ShaderStage::Vertex, 0, 6, g_words); }),
         {Error("[Validation] setPushConstants: size must be 4-byte aligned")},
         {"RenderPass::SetPushConstants"}},
        {"a vertex buffer after End",
         ended,
         Do([](Bench& b) { b.pass->SetVertexBuffer(0, b.stockBuffer, 0); }),
         {Error("[Validation] setVertexBuffer: render pass ended")},
         {}},
        {"a null vertex buffer",
         begun,
         Do([](Bench& b) { b.pass->SetVertexBuffer(0, nullptr, 0); }),
         {Error("[Validation] setVertexBuffer: buffer is null")},
         {}},
        {"an index buffer after End",
         ended,
         Do([](Bench& b) { b.pass->SetIndexBuffer(b.stockBuffer, IndexFormat::Uint16, 0); }),
         {Error("[Validation] setIndexBuffer: render pass ended")},
         {}},
        {"a null index buffer",
         begun,
         Do([](Bench& b) { b.pass->SetIndexBuffer(nullptr, IndexFormat::Uint16, 0); }),
         {Error("[Validation] setIndexBuffer: buffer is null")},
         {}},
        {"a draw of no vertices",
         ready,
         Do([](Bench& b) { b.pass->Draw(0, 1, 0, 0); }),
         {Warning("[Validation] draw: vertexCount is 0")},
         {"RenderPass::Draw"}},
        {"an indexed draw of no indices",
         ready,
         Do([](Bench& b) { b.pass->DrawIndexed(0, 1, 0, 0, 0); }),
         {Warning("[Validation] drawIndexed: indexCount is 0")},
         {"RenderPass::DrawIndexed"}},
        {"an indirect draw from no buffer",
         ready,
         Do([](Bench& b) { b.pass->DrawIndirect(nullptr, 0, 1, 0); }),
         {Error("[Validation] drawIndirect: buffer is null")},
         {}},
        {"an indexed indirect draw from no buffer",
         ready,
         Do([](Bench& b) { b.pass->DrawIndexedIndirect(nullptr, 0, 1, 0); }),
         {Error("[Validation] drawIndexedIndirect: buffer is null")},
         {}},
        {"a viewport after End",
         ended,
         Do([](Bench& b) { b.pass->SetViewport(0, 0, 1, 1, 0, 1); }),
         {Error("[Validation] setViewport: render pass ended")},
         {}},
        {"a scissor after End",
         ended,
         Do([](Bench& b) { b.pass->SetScissor(0, 0, 1, 1); }),
         {Error("[Validation] setScissor: render pass ended")},
         {}},
        {"dynamic state after End",
         ended,
         Do(
             [](Bench& b)
             {
                 // These five calls after End are dropped in silence: no message and no inner call
                 // is expected from any of them. They share a row because the expectation is the
                 // same for all; a message added to one would make this row fail.
                 b.pass->SetBlendConstant(1, 1, 1, 1);
                 b.pass->SetStencilReference(1);
                 b.pass->EndOcclusionQuery(b.timestamps, 0);
                 b.pass->WriteTimestamp(b.timestamps, 0);
                 b.pass->BeginOcclusionQuery(b.timestamps, 0);
             }),
         {},
         {}},
        {"bundles after End",
         ended,
         Do([](Bench& b) { b.pass->ExecuteBundles({}); }),
         {Error("[Validation] executeBundles: render pass ended")},
         {}},
        {"bundles before a viewport and a scissor",
         [](Bench& b)
         {
             // The bundle is made before the pass begins, because creating a bundle encoder needs
             // the command encoder in the Recording state. It is kept in b.held so that the action
             // can reach it.
             b.held = b.MakeBundle();
             // Begun but not made ready, so viewport and scissor are both unset. Both warnings are
             // expected, viewport first, and the bundles are still executed.
             b.BeginPass();
         },
         Do(
             [](Bench& b)
             {
                 // b.held does not carry the type, so the cast has to name the type that
                 // MakeBundle's result was stored as.
                 RenderBundle* bundle = static_cast<RenderBundle*>(b.held);
                 // Passes a view of one element over the local pointer, which lives long enough
                 // for the call.
                 b.pass->ExecuteBundles({&bundle, 1});
             }),
         {Warning("[Validation] executeBundles: viewport not set - bundles inherit viewport from the parent pass"),
          Warning("[Validation] executeBundles: scissor not set - bundles inherit scissor from the parent pass")},
         {"RenderPass::ExecuteBundles"}},
        {"a null second bundle",
         [](Bench& b)
         {
             b.held = b.MakeBundle();
             // The ready pass has viewport and scissor, which keeps the two inheritance warnings
             // out of this row.
             b.ReadyPass();
         },
         Do(
             [](Bench& b)
             {
                 // The valid bundle comes first, so the message has to report index 1. One null
                 // entry rejects the whole call: bundle 0 is not executed either, as no inner call
                 // is expected.
                 RenderBundle* const bundles[] = {static_cast<RenderBundle*>(b.held), nullptr};
                 b.pass->ExecuteBundles({bundles, 2});
             }),
         {Error("[Validation] executeBundles: bundle 1 is null")},
         {}},
        {"a timestamp without a query set",
         ready,
         Do([](Bench& b) { b.pass->WriteTimestamp(nullptr, 0); }),
         {Error("[Validation] writeTimestamp: querySet is null")},
         {}},
        {"an occlusion query without a query set",
         ready,
         Do([](Bench& b) { b.pass->BeginOcclusionQuery(nullptr, 0); }),
         {Error("[Validation] beginOcclusionQuery: querySet is null")},
         {}},
        {"End twice",
         ended,
         Do([](Bench& b) { b.pass->End(); }),
         {Error("[Validation] RenderPassEncoder::End: already ended")},
         {}},
        {"a mesh pipeline after End",
         ended,
         Do([](Bench& b) { b.pass->AsMeshShaderExt()->SetMeshPipeline(&g_meshPipeline); }),
         {Error("[Validation] setMeshPipeline: render pass ended")},
         {}},
        {"a null mesh pipeline",
         begun,
         Do([](Bench& b) { b.pass->AsMeshShaderExt()->SetMeshPipeline(nullptr); }),
         {Error("[Validation] setMeshPipeline: pipeline is null")},
         {}},
        {"a mesh pipeline without the extension",
         [](Bench& b)
         {
             b.BeginPass();
             // Set after the pass exists, so beginning it is not affected. As with ray tracing,
             // the extension object is still handed out and the error comes from the command
             // itself.
             b.context.script.noMeshShaders = true;
         },
         Do([](Bench& b) { b.pass->AsMeshShaderExt()->SetMeshPipeline(&g_meshPipeline); }),
         {Error("[Validation] setMeshPipeline: inner encoder does not support mesh shaders")},
         {}},
        {"an indirect mesh draw from no buffer",
         ready,
         Do([](Bench& b) { b.pass->AsMeshShaderExt()->DrawMeshTasksIndirect(nullptr, 0, 1, 0); }),
         {Error("[Validation] drawMeshTasksIndirect: buffer is null")},
         {}},
        {"a counted mesh draw without a count buffer",
         ready,
         Do([](Bench& b)
            { b.pass->AsMeshShaderExt()->DrawMeshTasksIndirectCount(b.stockBuffer, 0, nullptr, 0, 1, 0); }),
         {Error("[Validation] drawMeshTasksIndirectCount: buffer is null")},
         {}},
    });
}

// The compute counterpart of the render pass table, with the same three starting points but no
// viewport or scissor to set. Most binding messages carry the word "compute" to tell them from the
// render pass ones, while the dispatch messages do not.
TEST(RecordingMessages, ComputePassCommands)
{
    auto const ended = [](Bench& b)
    {
        b.Stock();
        // Sets a pipeline before ending, so that a dispatch after End cannot be blamed on a
        // missing pipeline. The row expects "pass ended".
        b.BeginCompute()->SetPipeline(b.Compute());
        // BeginCompute keeps the pass in b.computePass; this is the same object that the line
        // above reached through the return value.
        b.computePass->End();
    };
    // A pass without a pipeline. Binding groups or push constants in this state warns and is
    // forwarded, whereas both kinds of dispatch are refused with an error.
    auto const begun = [](Bench& b)
    {
        b.Stock();
        b.BeginCompute();
    };
    // The smallest state in which a dispatch is accepted, used where the argument itself is at
    // fault.
    auto const ready = [](Bench& b)
    {
        b.Stock();
        b.BeginCompute()->SetPipeline(b.Compute());
    };
    // Offset 1 and size 3 are each paired with a valid partner (size 4 and offset 0), so one
    // alignment check fires per row; both errors are still forwarded. Dispatch(4, 0, 1) asks for 4
    // * 0 * 1 = 0 groups, and one zero dimension is enough for the warning.
    RunRecording({
        {"a pipeline after End",
         ended,
         Do([](Bench& b) { b.computePass->SetPipeline(b.Compute()); }),
         {Error("[Validation] compute setPipeline: pass ended")},
         {}},
        {"a null pipeline",
         begun,
         Do([](Bench& b) { b.computePass->SetPipeline(nullptr); }),
         {Error("[Validation] compute setPipeline: pipeline is null")},
         {}},
        {"a null bind group",
         ready,
         Do([](Bench& b) { b.computePass->SetBindGroup(0, nullptr, {}); }),
         {Error("[Validation] compute setBindGroup: group is null")},
         {}},
        {"a bind group before the pipeline",
         begun,
         Do([](Bench& b) { b.computePass->SetBindGroup(0, b.Group(), {}); }),
         {Warning("[Validation] compute setBindGroup: no pipeline bound")},
         {"ComputePass::SetBindGroup"}},
        {"push constants before the pipeline",
         begun,
         Do([](Bench& b) { b.computePass->SetPushConstants(ShaderStage::Compute, 0, 4, g_words); }),
         {Warning("[Validation] compute setPushConstants: no pipeline bound")},
         {"ComputePass::SetPushConstants"}},
        {"push constants without data",
         ready,
         Do([](Bench& b) { b.computePass->SetPushConstants(ShaderStage::Compute, 0, 4, nullptr); }),
         {Error("[Validation] compute setPushConstants: data is null")},
         {}},
        {"push constants at an odd offset",
         ready,
         Do([](Bench& b) { b.computePass->SetPushConstants(ShaderStage::Compute, 1, 4, g_words); }),
         {Error("[Validation] compute setPushConstants: offset not 4-byte aligned")},
         {"ComputePass::SetPushConstants"}},
        {"push constants of an odd size",
         ready,
         Do([](Bench& b) { b.computePass->SetPushConstants(ShaderStage::Compute, 0, 3, g_words); }),
         {Error("[Validation] compute setPushConstants: size not 4-byte aligned")},
         {"ComputePass::SetPushConstants"}},
        {"a dispatch after End",
         ended,
         Do([](Bench& b) { b.computePass->Dispatch(1, 1, 1); }),
         {Error("[Validation] dispatch: pass ended")},
         {}},
        {"a dispatch without a pipeline",
         begun,
         Do([](Bench& b) { b.computePass->Dispatch(1, 1, 1); }),
         {Error("[Validation] dispatch: no pipeline bound")},
         {}},
        {"a dispatch of no groups",
         ready,
         Do([](Bench& b) { b.computePass->Dispatch(4, 0, 1); }),
         {Warning("[Validation] dispatch: zero dimension")},
         {"ComputePass::Dispatch"}},
        {"an indirect dispatch after End",
         ended,
         Do([](Bench& b) { b.computePass->DispatchIndirect(b.stockBuffer, 0); }),
         {Error("[Validation] dispatchIndirect: pass ended")},
         {}},
        {"an indirect dispatch without a pipeline",
         begun,
         Do([](Bench& b) { b.computePass->DispatchIndirect(b.stockBuffer, 0); }),
         {Error("[Validation] dispatchIndirect: no pipeline bound")},
         {}},
        {"an indirect dispatch from no buffer",
         ready,
         Do([](Bench& b) { b.computePass->DispatchIndirect(nullptr, 0); }),
         {Error("[Validation] dispatchIndirect: buffer is null")},
         {}},
        {"a timestamp without a query set",
         ready,
         Do([](Bench& b) { b.computePass->WriteTimestamp(nullptr, 0); }),
         {Error("[Validation] compute writeTimestamp: querySet is null")},
         {}},
        {"commands dropped after End",
         ended,
         Do(
             [](Bench& b)
             {
                 // In an ended compute pass these four calls vanish without a message, while
                 // SetPipeline and the dispatches report the ended pass. The render pass differs
                 // here: its SetBindGroup and SetPushConstants do report an error after End.
                 b.computePass->SetBindGroup(0, b.Group(), {});
                 b.computePass->SetPushConstants(ShaderStage::Compute, 0, 4, g_words);
                 b.computePass->ComputeBarrier();
                 b.computePass->WriteTimestamp(b.timestamps, 0);
             }),
         {},
         {}},
        {"End twice",
         ended,
         Do([](Bench& b) { b.computePass->End(); }),
         {Error("[Validation] ComputePassEncoder::End: already ended")},
         {}},
    });
}

// Tests bundle encoders in two parts: a generated table of 4 draws in 2 states, giving 8 cases,
// and 18 written out by hand. Both go into one vector and run together. Every message has "bundle"
// before the command name, which separates it from the same command in a render pass.
TEST(RecordingMessages, BundleEncoderCommands)
{
    // A bundle encoder that had a pipeline and was then finished, so the finished state is the one
    // thing wrong with later commands.
    auto const finished = [](Bench& b)
    {
        b.Stock();
        b.BeginBundle()->SetPipeline(b.Pipeline());
        // Keeps the bundle that the first Finish returned. The "Finish twice" row compares the
        // second result with it.
        b.held = b.bundleEncoder->Finish();
    };
    // Without a pipeline; used for null arguments and for the draws that must be refused for lack
    // of one.
    auto const begun = [](Bench& b)
    {
        b.Stock();
        b.BeginBundle();
    };
    // With a pipeline, for rows where the draw's or the push constants' own arguments are wrong.
    auto const ready = [](Bench& b)
    {
        b.Stock();
        b.BeginBundle()->SetPipeline(b.Pipeline());
    };
    struct Draw
    {
        // Includes the "bundle " prefix, since this string goes into the expected message as it
        // stands.
        char const* name;
        std::function<void(Bench&, RenderBundleEncoder&)> call;
    };
    // There are no viewport or scissor cases for bundles: they inherit both from the parent pass,
    // and ExecuteBundles is where a missing one is reported.
    Draw const draws[] = {
        {"bundle draw", [](Bench&, RenderBundleEncoder& e) { e.Draw(3, 1, 0, 0); }},
        {"bundle drawIndexed", [](Bench&, RenderBundleEncoder& e) { e.DrawIndexed(3, 1, 0, 0, 0); }},
        {"bundle drawIndirect", [](Bench& b, RenderBundleEncoder& e) { e.DrawIndirect(b.stockBuffer, 0, 1, 0); }},
        {"bundle drawIndexedIndirect",
         [](Bench& b, RenderBundleEncoder& e) { e.DrawIndexedIndirect(b.stockBuffer, 0, 1, 0); }},
    };
    std::vector<Misuse> misuses;
    for (Draw const& draw : draws)
    {
        auto const call = draw.call;
        // Shared by both states. b.bundleEncoder is read when the case runs, after arrange has
        // created it.
        auto const act = Do([call](Bench& b) { call(b, *b.bundleEncoder); });
        // For the first draw the expected text is "[Validation] bundle draw: bundle already
        // finished".
        misuses.push_back({std::string(draw.name) + " after Finish",
                           finished,
                           act,
                           {Error(std::string("[Validation] ") + draw.name + ": bundle already finished")},
                           {}});
        // The same draw on a fresh bundle encoder: the call itself is unchanged, so the difference
        // in message comes from the arranged state.
        misuses.push_back({std::string(draw.name) + " without a pipeline",
                           begun,
                           act,
                           {Error(std::string("[Validation] ") + draw.name + ": no pipeline bound")},
                           {}});
    }
    // Offset 2 and size 2 are reported yet forwarded, as in the render pass. "Finish twice"
    // differs from the command encoder: the second call reports an error but returns the same
    // bundle as the first, where the command encoder returns null. The inner encoder is not asked
    // to finish again.
    std::vector<Misuse> const more = {
        {"a pipeline after Finish",
         finished,
         Do([](Bench& b) { b.bundleEncoder->SetPipeline(b.Pipeline()); }),
         {Error("[Validation] bundle setPipeline: bundle already finished")},
         {}},
        {"a null pipeline",
         begun,
         Do([](Bench& b) { b.bundleEncoder->SetPipeline(nullptr); }),
         {Error("[Validation] bundle setPipeline: pipeline is null")},
         {}},
        {"a bind group after Finish",
         finished,
         Do([](Bench& b) { b.bundleEncoder->SetBindGroup(0, b.Group(), {}); }),
         {Error("[Validation] bundle setBindGroup: bundle already finished")},
         {}},
        {"a null bind group",
         begun,
         Do([](Bench& b) { b.bundleEncoder->SetBindGroup(0, nullptr, {}); }),
         {Error("[Validation] bundle setBindGroup: group is null")},
         {}},
        {"push constants after Finish",
         finished,
         Do([](Bench& b) { b.bundleEncoder->SetPushConstants(ShaderStage::Vertex, 0, 4, g_words); }),
         {Error("[Validation] bundle setPushConstants: bundle already finished")},
         {}},
        {"push constants without data",
         ready,
         Do([](Bench& b) { b.bundleEncoder->SetPushConstants(ShaderStage::Vertex, 0, 4, nullptr); }),
         {Error("[Validation] bundle setPushConstants: data is null but size > 0")},
         {}},
        {"push constants at an odd offset",
         ready,
         Do([](Bench& b) { b.bundleEncoder->SetPushConstants(ShaderStage::Vertex, 2, 4, g_words); }),
         {Error("[Validation] bundle setPushConstants: offset must be 4-byte aligned")},
         {"Bundle::SetPushConstants"}},
        {"push constants of an odd size",
         ready,
         Do([](Bench& b) { b.bundleEncoder->SetPushConstants(ShaderStage::Vertex, 0, 2, g_words); }),
         {Error("[Validation] bundle setPushConstants: size must be 4-byte aligned")},
         {"Bundle::SetPushConstants"}},
        {"a vertex buffer after Finish",
         finished,
         Do([](Bench& b) { b.bundleEncoder->SetVertexBuffer(0, b.stockBuffer, 0); }),
         {Error("[Validation] bundle setVertexBuffer: bundle already finished")},
         {}},
        {"a null vertex buffer",
         begun,
         Do([](Bench& b) { b.bundleEncoder->SetVertexBuffer(0, nullptr, 0); }),
         {Error("[Validation] bundle setVertexBuffer: buffer is null")},
         {}},
        {"an index buffer after Finish",
         finished,
         Do([](Bench& b) { b.bundleEncoder->SetIndexBuffer(b.stockBuffer, IndexFormat::Uint32, 0); }),
         {Error("[Validation] bundle setIndexBuffer: bundle already finished")},
         {}},
        {"a null index buffer",
         begun,
         Do([](Bench& b) { b.bundleEncoder->SetIndexBuffer(nullptr, IndexFormat::Uint32, 0); }),
         {Error("[Validation] bundle setIndexBuffer: buffer is null")},
         {}},
        {"a draw of no vertices",
         ready,
         Do([](Bench& b) { b.bundleEncoder->Draw(0, 1, 0, 0); }),
         {Warning("[Validation] bundle draw: vertexCount is 0")},
         {"Bundle::Draw"}},
        {"an indexed draw of no indices",
         ready,
         Do([](Bench& b) { b.bundleEncoder->DrawIndexed(0, 1, 0, 0, 0); }),
         {Warning("[Validation] bundle drawIndexed: indexCount is 0")},
         {"Bundle::DrawIndexed"}},
        {"an indirect draw from no buffer",
         ready,
         Do([](Bench& b) { b.bundleEncoder->DrawIndirect(nullptr, 0, 1, 0); }),
         {Error("[Validation] bundle drawIndirect: buffer is null")},
         {}},
        {"an indexed indirect draw from no buffer",
         ready,
         Do([](Bench& b) { b.bundleEncoder->DrawIndexedIndirect(nullptr, 0, 1, 0); }),
         {Error("[Validation] bundle drawIndexedIndirect: buffer is null")},
         {}},
        {"Finish twice",
         finished,
         Do([](Bench& b) { EXPECT_EQ(b.bundleEncoder->Finish(), static_cast<RenderBundle*>(b.held)); }),
         {Error("[Validation] bundle finish: already finished")},
         {}},
        {"a Finish the back end fails",
         [](Bench& b)
         {
             b.BeginBundle();
             // Makes the inner Finish return null. The flag is set once the bundle encoder exists,
             // so just the last step fails. The call does reach the back end, hence the expected
             // Bundle::Finish, and the null must come back to the caller along with the error.
             b.context.script.bundleFinishFails = true;
         },
         Do([](Bench& b) { EXPECT_EQ(b.bundleEncoder->Finish(), nullptr); }),
         {Error("[Validation] bundle finish: inner returned null")},
         {"Bundle::Finish"}},
    };
    // Appends copies of the hand-written rows after the generated ones, so a single RunRecording
    // wraps them all with the encoder step.
    misuses.insert(misuses.end(), more.begin(), more.end());
    RunRecording(misuses);
}

} // namespace
} // namespace foundation::rhi::validation::testing
