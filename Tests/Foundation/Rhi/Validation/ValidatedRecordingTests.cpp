// Recording order: draws wait for their state, passes cannot overlap, a
// pass wrapper that was never begun or whose encoder finished reaches no
// inner pass, Finish ends an open inner pass first, and the extensions.
#include "ForeignObjects.h"
#include "ValidationBench.h"

namespace foundation::rhi::validation::testing
{
namespace
{


// A draw is checked for a pipeline, a viewport and a scissor before it is passed on. The pipeline
// is set first here so that the viewport is the first thing missing; the missing scissor is not
// reported as well, because the draw is dropped at the first finding.
TEST(ValidatedRecording, ADrawWaitsForTheViewportAndTheScissor)
{
    Bench bench;
    RenderPassEncoder* pass = bench.BeginPass();
    pass->SetPipeline(bench.Pipeline());
    std::size_t mark = bench.context.calls.size();
    std::vector<GpuLogLine> lines = Messages([&] { pass->Draw(3, 1, 0, 0); });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Error("[Validation] draw: viewport not set")});
    EXPECT_TRUE(bench.CallsSince(mark).empty());

    pass->SetViewport(0, 0, 16, 16, 0, 1);
    pass->SetScissor(0, 0, 16, 16);
    // Taken again because the viewport and scissor calls have been recorded since, and the list
    // below must hold the draw alone.
    mark = bench.context.calls.size();
    lines = Messages([&] { pass->Draw(3, 1, 0, 0); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"RenderPass::Draw"});
    // Two draws were asked for and one was dropped, so the counter stands at 1: a refused draw is
    // not counted.
    EXPECT_EQ(bench.device->Counters().draws, 1u);
}

// The wrapper handed back by a refused Begin has never had an inner pass: it
// behaves as an ended pass rather than reach a missing one.
TEST(ValidatedRecording, ARenderPassRefusedBeforeAnyWasBegunReachesNothing)
{
    Bench bench;
    // Makes the shared objects ahead of the mark. The pipelines fetched inside the captures below
    // must cause no create of their own, or the check that nothing was recorded would fail.
    bench.Stock();
    bench.BeginCompute();
    std::size_t const mark = bench.context.calls.size();
    RenderPassEncoder* refused = nullptr;
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            // A refused begin still returns a wrapper and not null, so a caller may go on
            // recording without a test. What it records is then turned away call by call.
            refused = bench.Encoder()->BeginRenderPass(Bench::OneTarget(bench.stockView));
            refused->SetPipeline(bench.Pipeline());
            refused->SetViewport(0, 0, 4, 4, 0, 1);
            refused->Draw(3, 1, 0, 0);
            // This call is dropped without a message: six calls are made in this block and five
            // errors are expected.
            refused->SetBlendConstant(1, 1, 1, 1);
            refused->End();
        });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                         Error("[Validation] beginRenderPass: wrong state (expected Recording, got InComputePass)"),
                         Error("[Validation] setPipeline: render pass ended"),
                         Error("[Validation] setViewport: render pass ended"),
                         Error("[Validation] draw: render pass ended"),
                         Error("[Validation] RenderPassEncoder::End: already ended"),
                     }));
    EXPECT_TRUE(bench.CallsSince(mark).empty()) << "the inner encoder was not asked for a pass";

    // The compute pass is still the open one.
    bench.computePass->SetPipeline(bench.Compute());
    bench.computePass->Dispatch(1, 1, 1);
    // The encoder stays in its compute pass until this End, and a render pass can begin just from
    // the Recording state, so the next begin depends on it.
    bench.computePass->End();
    EXPECT_EQ(bench.context.Count("ComputePass::Dispatch", mark), 1u);
    // The wrapper refused above is handed out again, this time with a real inner pass behind it.
    // Code that kept the earlier pointer therefore sees the new pass through it.
    EXPECT_EQ(bench.Encoder()->BeginRenderPass(Bench::OneTarget(bench.stockView)), refused)
        << "one render pass wrapper per encoder";
}

// The mirror of the test above: a compute pass is asked for while a render pass is open. Begin,
// SetPipeline, Dispatch and End each report, and ComputeBarrier is dropped silently, which makes
// four errors for five calls.
TEST(ValidatedRecording, AComputePassRefusedBeforeAnyWasBegunReachesNothing)
{
    Bench bench;
    bench.Stock();
    RenderPassEncoder* pass = bench.ReadyPass();
    std::size_t const mark = bench.context.calls.size();
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            ComputePassEncoder* refused = bench.Encoder()->BeginComputePass(u8"late");
            refused->SetPipeline(bench.Compute());
            refused->Dispatch(1, 1, 1);
            refused->ComputeBarrier();
            refused->End();
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                         Error("[Validation] beginComputePass: wrong state (expected Recording, got InRenderPass)"),
                         Error("[Validation] compute setPipeline: pass ended"),
                         Error("[Validation] dispatch: pass ended"),
                         Error("[Validation] ComputePassEncoder::End: already ended"),
                     }));
    EXPECT_TRUE(bench.CallsSince(mark).empty());
    // The refused compute pass, its End included, must not have closed the render pass. The draw
    // needs no further set-up because ReadyPass has already supplied the state a draw waits for.
    pass->Draw(3, 1, 0, 0);
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"RenderPass::Draw"}) << "the render pass is still open";
}

// Back ends cannot end a command buffer inside a pass: the layer ends the
// inner pass, then finishes; the pass wrapper is ended from then on.
TEST(ValidatedRecording, FinishEndsAnOpenPassBeforeTheInnerFinishAndLeavesItEnded)
{
    Bench bench;
    RenderPassEncoder* pass = bench.ReadyPass();
    std::size_t const mark = bench.context.calls.size();
    CommandBuffer* commands = nullptr;
    // The open pass is reported as an error, but the finish is carried out all the same and the
    // caller gets its command buffer.
    std::vector<GpuLogLine> lines = Messages([&] { commands = bench.Encoder()->Finish(); });
    EXPECT_NE(commands, nullptr);
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Error("[Validation] finish: render pass still open")});
    EXPECT_EQ(bench.CallsSince(mark), (std::vector<std::string>{"RenderPass::End", "Encoder::Finish"}));

    std::size_t const after = bench.context.calls.size();
    lines = Messages(
        [&]
        {
            // Nothing may reach the back end after the finish. Each of these four calls reports
            // once, and the second Finish returns null instead of the command buffer already
            // handed out.
            pass->Draw(3, 1, 0, 0);
            pass->End();
            EXPECT_EQ(bench.Encoder()->Finish(), nullptr);
            bench.Encoder()->BeginComputePass(u8"late");
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{Error("[Validation] draw: render pass ended"),
                                              Error("[Validation] RenderPassEncoder::End: already ended"),
                                              Error("[Validation] finish: encoder already finished"),
                                              Error("[Validation] beginComputePass: encoder already finished")}));
    EXPECT_TRUE(bench.CallsSince(after).empty());
}

// Ending a pass puts the encoder back into Recording. If a second End on the old render pass did
// so too, the compute pass opened meanwhile would lose its state, so the stray call must report
// and change nothing.
TEST(ValidatedRecording, ASecondEndLeavesTheEncodersStateAlone)
{
    Bench bench;
    bench.Stock();
    RenderPassEncoder* pass = bench.ReadyPass();
    pass->End();
    ComputePassEncoder* compute = bench.BeginCompute();
    std::vector<GpuLogLine> const lines = Messages([&] { pass->End(); });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Error("[Validation] RenderPassEncoder::End: already ended")});
    std::size_t const mark = bench.context.calls.size();
    compute->SetPipeline(bench.Compute());
    compute->Dispatch(1, 1, 1);
    EXPECT_EQ(bench.CallsSince(mark), (std::vector<std::string>{"ComputePass::SetPipeline", "ComputePass::Dispatch"}));
    // The barrier serves as a probe: it is refused outside Recording and its message names the
    // current state, which must still be InComputePass.
    std::vector<GpuLogLine> const refused = Messages([&] { bench.Encoder()->Barrier(BarrierGroup{}); });
    EXPECT_EQ(refused, std::vector<GpuLogLine>{
                           Error("[Validation] barrier: wrong state (expected Recording, got InComputePass)")});
}

// The three encoders differ. A compute pass and a bundle pass an empty push constant call on
// without a word, while a render pass warns and drops it. Code that shares a check between them
// would have to keep this difference.
TEST(ValidatedRecording, PushConstantsOfSizeZeroStopOnlyInARenderPass)
{
    Bench bench;
    bench.Stock();
    ComputePassEncoder* compute = bench.BeginCompute();
    // With a pipeline bound, the size of 0 is the one unusual thing about the call that follows.
    compute->SetPipeline(bench.Compute());
    std::size_t mark = bench.context.calls.size();
    EXPECT_TRUE(Messages([&] { compute->SetPushConstants(ShaderStage::Compute, 0, 0, nullptr); }).empty());
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"ComputePass::SetPushConstants"});
    // Needed before the render pass below can begin, since two passes of one encoder cannot be
    // open together.
    compute->End();

    // The test sets no pipeline on this bundle, and the call still goes through silently.
    RenderBundleEncoder* bundle = bench.BeginBundle();
    mark = bench.context.calls.size();
    EXPECT_TRUE(Messages([&] { bundle->SetPushConstants(ShaderStage::Vertex, 0, 0, nullptr); }).empty());
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"Bundle::SetPushConstants"});

    RenderPassEncoder* pass = bench.ReadyPass();
    mark = bench.context.calls.size();
    EXPECT_EQ(Messages([&] { pass->SetPushConstants(ShaderStage::Vertex, 0, 0, nullptr); }),
              std::vector<GpuLogLine>{Warning("[Validation] setPushConstants: size is 0")});
    EXPECT_TRUE(bench.CallsSince(mark).empty());
}

// An end must name both the set and the index of the open query. The six calls go: wrong kind of
// set, refused; begin at 2, passed on; end at 3, refused; end on another set, refused; end at 2,
// passed on; end at 2 again, refused with nothing open. A refused end leaves the query open, or
// the fifth call would fail.
TEST(ValidatedRecording, AStatisticsQueryEndsOnlyWhereItBegan)
{
    Bench bench;
    bench.Stock();
    QuerySet* occlusion = bench.MakeQuerySet(QueryType::Occlusion);
    CommandEncoder* encoder = bench.Encoder();
    std::size_t const mark = bench.context.calls.size();
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            encoder->BeginPipelineStatisticsQuery(occlusion, 0);
            encoder->BeginPipelineStatisticsQuery(bench.statistics, 2);
            encoder->EndPipelineStatisticsQuery(bench.statistics, 3);
            encoder->EndPipelineStatisticsQuery(bench.timestamps, 2);
            encoder->EndPipelineStatisticsQuery(bench.statistics, 2);
            encoder->EndPipelineStatisticsQuery(bench.statistics, 2);
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                         Error("[Validation] beginPipelineStatisticsQuery: needs a PipelineStatistics query set"),
                         Error("[Validation] endPipelineStatisticsQuery: does not match the open query"),
                         Error("[Validation] endPipelineStatisticsQuery: does not match the open query"),
                         Error("[Validation] endPipelineStatisticsQuery: does not match the open query"),
                     }));
    EXPECT_EQ(bench.CallsSince(mark), (std::vector<std::string>{"Encoder::BeginPipelineStatisticsQuery",
                                                                "Encoder::EndPipelineStatisticsQuery"}));
    // The matching end has closed the query, and the encoder finishes without a message.
    EXPECT_TRUE(Messages([&] { encoder->Finish(); }).empty());
}

// A build without the extension is an error, but setting a ray tracing pipeline and tracing are
// dropped silently. The wrapper offers its extension in either case, so callers learn of the lack
// from the messages and not from a null pointer.
TEST(ValidatedRecording, WithoutTheRayTracingExtensionBuildsAreRefusedAndTracingIsDropped)
{
    Bench bench;
    bench.Stock();
    bench.context.script.noRayTracing = true;
    StandInRayTracingPipeline pipeline;
    RayTracingEncoderExt* rays = bench.Encoder()->AsRayTracingExt();
    // The casts go down to the wrapper and then up to its extension base. With several bases the
    // two base parts can lie at different addresses, so the comparison needs the properly
    // converted pointer.
    ASSERT_EQ(rays, static_cast<RayTracingEncoderExt*>(static_cast<ValidatedCommandEncoder*>(bench.Encoder())))
        << "the wrapper's own extension, whatever the inner encoder has";
    // The buffer's address merely serves as a non-null target. The build is refused before the
    // inner encoder could see it.
    AccelStruct* target = reinterpret_cast<AccelStruct*>(bench.stockBuffer);
    std::size_t const mark = bench.context.calls.size();
    EXPECT_EQ(Messages([&] { rays->BuildBottomLevelAccelStruct(target, bench.stockBuffer, 0, {}, {}); }),
              std::vector<GpuLogLine>{Error("[Validation] buildBLAS: inner encoder does not support ray tracing")});
    EXPECT_TRUE(Messages(
                    [&]
                    {
                        rays->SetRayTracingPipeline(&pipeline);
                        rays->TraceRays(bench.stockBuffer, 0, 32, nullptr, 0, 0, nullptr, 0, 0, 8, 8, 1);
                    })
                    .empty());
    EXPECT_TRUE(bench.CallsSince(mark).empty());

    // The inner extension is looked up at each call and not remembered from the first: with the
    // switch turned back, the same rays pointer reaches the back end, and no new
    // SetRayTracingPipeline is needed. The earlier mark still serves, as nothing has been recorded
    // since.
    bench.context.script.noRayTracing = false;
    rays->TraceRays(bench.stockBuffer, 0, 32, nullptr, 0, 0, nullptr, 0, 0, 8, 8, 1);
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"RayTracing::TraceRays"});
}

// The layer asks whether some pipeline is bound, not which kind. The mesh draw passes on the
// ordinary pipeline that ReadyPass bound, and the ordinary draw passes after a mesh pipeline has
// been set.
TEST(ValidatedRecording, EitherKindOfPipelineLetsBothKindsOfDrawThrough)
{
    Bench bench;
    bench.Stock();
    RenderPassEncoder* pass = bench.ReadyPass();
    MeshShaderPassExt* mesh = pass->AsMeshShaderExt();
    ASSERT_EQ(mesh, static_cast<MeshShaderPassExt*>(static_cast<ValidatedRenderPassEncoder*>(pass)));
    MeshPipeline* meshPipeline = nullptr;
    // Made ahead of the mark so that its create does not show up among the recorded pass calls.
    ASSERT_EQ(bench.device->CreateMeshPipeline(MeshPipelineDesc{}, meshPipeline), ErrorCode::Ok);
    std::size_t const mark = bench.context.calls.size();
    EXPECT_TRUE(Messages(
                    [&]
                    {
                        mesh->DrawMeshTasks(1, 1, 1);
                        mesh->SetMeshPipeline(meshPipeline);
                        pass->Draw(3, 1, 0, 0);
                        mesh->DrawMeshTasks(2, 1, 1);
                    })
                    .empty());
    EXPECT_EQ(bench.CallsSince(mark),
              (std::vector<std::string>{"RenderPass::DrawMeshTasks", "RenderPass::SetMeshPipeline", "RenderPass::Draw",
                                        "RenderPass::DrawMeshTasks"}));

    bench.context.script.noMeshShaders = true;
    EXPECT_TRUE(Messages([&] { mesh->DrawMeshTasks(1, 1, 1); }).empty()) << "dropped without a word";
    // The count of 2 is that of the first half of the test: the draw just made has added nothing.
    EXPECT_EQ(bench.context.Count("RenderPass::DrawMeshTasks", mark), 2u);
}

// In contrast to a render pass, a bundle lets a draw through with a pipeline alone. A second
// Finish reports an error but returns the same bundle again, where a command encoder would return
// null.
TEST(ValidatedRecording, ABundleNeedsAPipelineButNoViewportAndFinishesOnce)
{
    Bench bench;
    RenderBundleEncoder* encoder = bench.BeginBundle();
    encoder->SetPipeline(bench.Pipeline());
    EXPECT_TRUE(Messages([&] { encoder->Draw(3, 1, 0, 0); }).empty());
    RenderBundle* bundle = encoder->Finish();
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(dynamic_cast<ValidatedRenderBundle*>(bundle), nullptr);
    std::size_t const mark = bench.context.calls.size();
    RenderBundle* again = nullptr;
    EXPECT_EQ(Messages([&] { again = encoder->Finish(); }),
              std::vector<GpuLogLine>{Error("[Validation] bundle finish: already finished")});
    EXPECT_EQ(again, bundle);
    EXPECT_TRUE(bench.CallsSince(mark).empty());
}

// The whole list is checked before anything is passed on. With null at index 1, the valid bundle
// at index 0 is not executed either, and the message gives the index of the null one.
TEST(ValidatedRecording, ANullSecondBundleExecutesNoneAndLiveOnesArriveUnwrapped)
{
    Bench bench;
    RenderBundle* first = bench.MakeBundle();
    RenderBundle* second = bench.MakeBundle();
    RenderPassEncoder* pass = bench.ReadyPass();
    auto* inner = dynamic_cast<RecordingRenderPass*>(static_cast<ValidatedRenderPassEncoder*>(pass)->inner());
    ASSERT_NE(inner, nullptr);

    RenderBundle* const withNull[] = {first, nullptr, second};
    std::size_t const mark = bench.context.calls.size();
    EXPECT_EQ(Messages(
                  [&] {
                      pass->ExecuteBundles({withNull, 3});
                  }),
              std::vector<GpuLogLine>{Error("[Validation] executeBundles: bundle 1 is null")});
    EXPECT_TRUE(bench.CallsSince(mark).empty());

    RenderBundle* const both[] = {first, second};
    EXPECT_TRUE(Messages([&] { pass->ExecuteBundles({both, 2}); }).empty());
    // The inner pass must receive the inner bundles in the order given, since it knows nothing of
    // the wrappers.
    EXPECT_EQ(inner->lastBundles, (std::vector<RenderBundle*>{static_cast<ValidatedRenderBundle*>(first)->inner(),
                                                              static_cast<ValidatedRenderBundle*>(second)->inner()}));
    // Read after the refused and the accepted call together. A total of 2 shows that the refused
    // list has added no draws.
    EXPECT_EQ(bench.device->Counters().draws, 2u);
}

// Only a bundle without a viewport of its own takes the pass's, and a pass of
// bundles cannot set one on every back end.
TEST(ValidatedRecording, BundlesWithTheirOwnViewportNeedNoneFromThePass)
{
    Bench bench;
    RenderBundleDesc desc;
    // A width and height in the description give this bundle a viewport of its own. The one from
    // MakeBundle below has none and depends on the pass.
    desc.viewportWidth = 16;
    desc.viewportHeight = 16;
    RenderBundleEncoder* own = bench.Pool()->CreateRenderBundleEncoder(desc);
    own->SetPipeline(bench.Pipeline());
    own->Draw(3, 1, 0, 0);
    RenderBundle* sized = own->Finish();
    RenderBundle* inheriting = bench.MakeBundle();
    // BeginPass and not ReadyPass, because the viewport and the scissor have to be unset for the
    // warnings to appear.
    RenderPassEncoder* pass = bench.BeginPass();
    EXPECT_TRUE(Messages([&] { pass->ExecuteBundles({&sized, 1}); }).empty());
    RenderBundle* const both[] = {sized, inheriting};
    // One inheriting bundle in the list is enough for both warnings. They do not stop the call:
    // with the silent one before it, the inner pass has been reached twice.
    EXPECT_EQ(
        Messages(
            [&] {
                pass->ExecuteBundles({both, 2});
            }),
        (std::vector<GpuLogLine>{
            Warning("[Validation] executeBundles: viewport not set - bundles inherit viewport from the parent pass"),
            Warning("[Validation] executeBundles: scissor not set - bundles inherit scissor from the parent pass")}));
    EXPECT_EQ(bench.context.Count("RenderPass::ExecuteBundles"), 2u);
}

// A list of 40 must arrive complete and in order from a single call. The size is checked first
// because the loop indexes the received list by the length of the one sent.
TEST(ValidatedRecording, ManyBundlesAtOnceAreExecutedInOrder)
{
    Bench bench;
    std::vector<RenderBundle*> bundles;
    for (int i = 0; i < 40; ++i)
        bundles.push_back(bench.MakeBundle());
    RenderPassEncoder* pass = bench.ReadyPass();
    auto* inner = dynamic_cast<RecordingRenderPass*>(static_cast<ValidatedRenderPassEncoder*>(pass)->inner());
    ASSERT_NE(inner, nullptr);
    pass->ExecuteBundles({bundles.data(), bundles.size()});
    ASSERT_EQ(inner->lastBundles.size(), bundles.size());
    // Bundles are drawn in list order, so each position is compared and not just the set of
    // pointers.
    for (std::size_t i = 0; i < bundles.size(); ++i)
        EXPECT_EQ(inner->lastBundles[i], static_cast<ValidatedRenderBundle*>(bundles[i])->inner());
}

} // namespace
} // namespace foundation::rhi::validation::testing
