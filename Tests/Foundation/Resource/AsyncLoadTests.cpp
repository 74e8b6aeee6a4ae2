// Asynchronous builds: decodes on workers (or inside Pump without them),
// finalizes in Pump within its budget, binds that wait for a pending build,
// users rebuilt when a late product arrives, the burst report, the batch
// and the scope helpers, and loads in flight when the manager goes.

#include "Foundation/Core/Support/AssertCapture.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace foundation::resource::testing
{
namespace
{

// Tests how asynchronous builds move from Pending to Ready or Failed. BindAsync hands out a handle
// at once, the decode runs on a pool worker or inside Pump, and the finalize happens on the main
// thread in Pump or WaitAll. The tests tell the paths apart by the factory's counters: decodes and
// finalizes for asynchronous builds, creates for synchronous ones. Delays and failures are set on
// the factory before the bind they are meant for, and log lines are read through a LogCapture
// opened before the work that writes them.
class AsyncLoad : public ResourceTest
{
protected:
    // Only textures get the asynchronous stages. Materials keep the factory's default, and the
    // test of synchronous builds relies on that.
    AsyncLoad() { m_textures.async = true; }

    // Numbering starts at Texture0 on every call, so each test calls this once. The expected text
    // of the failed decode test contains the name Texture0.
    std::vector<Guid> AddTextures(int count)
    {
        std::vector<Guid> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(AddAsset(("Texture" + std::to_string(i)).c_str(), TextureRecord()));
        return ids;
    }

    // Lets every decode in flight end on its worker without finalizing any.
    void DrainDecodes()
    {
        // Decodes finished this way still wait for a Pump, so their handles stay Pending, which
        // lets a test count finalizes one Pump at a time.
        while (m_manager->DriveOneInlineDecode())
        {
        }
    }

    static std::vector<std::string> Starting(std::vector<std::string> const& lines, std::string const& start)
    {
        std::vector<std::string> found;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The order of the lines is kept.
        for (std::string const& line : lines)
            if (line.rfind(start, 0) == 0)
                found.push_back(line);
        return found;
    }
};

TEST_F(AsyncLoad, PumpOfZeroFinalizesExactlyOneFinishedDecode)
{
    ResourceManager& manager = MakeManager(2);
    std::vector<Guid> const ids = AddTextures(2);
    RefPtr<ResourceHandle> const first = manager.BindAsync(TextureProduct::StaticType(), ids[0]);
    RefPtr<ResourceHandle> const second = manager.BindAsync(TextureProduct::StaticType(), ids[1]);
    EXPECT_EQ(first->State(), ResourceState::Pending);
    EXPECT_EQ(first->Get(), nullptr);
    EXPECT_EQ(manager.PendingCount(), 2u);

    DrainDecodes();
    EXPECT_EQ(m_textures.decodes.load(), 2);
    // A budget of zero still finalizes one finished decode, so a caller that keeps pumping always
    // makes progress. Two finished decodes therefore need two calls.
    manager.Pump(0);
    EXPECT_EQ(m_textures.finalizes.load(), 1);
    // Either worker may finish first, so the check is that one of the two is ready, not which one.
    EXPECT_EQ((first->State() == ResourceState::Ready) + (second->State() == ResourceState::Ready), 1);
    EXPECT_EQ(manager.PendingCount(), 1u);
    manager.Pump(0);
    EXPECT_EQ(first->State(), ResourceState::Ready);
    EXPECT_EQ(second->State(), ResourceState::Ready);
    EXPECT_NE(first->Get(), nullptr);
    EXPECT_EQ(manager.PendingCount(), 0u);
    // Neither texture was built through the synchronous path.
    EXPECT_EQ(m_textures.creates.load(), 0);
}

TEST_F(AsyncLoad, SecondRequestWhilePendingStartsNothing)
{
    ResourceManager& manager = MakeManager(1);
    Guid const wood = AddTextures(1)[0];
    RefPtr<ResourceHandle> const first = manager.BindAsync(TextureProduct::StaticType(), wood);
    // The same handle comes back both while the build is pending and, after WaitAll, once it is
    // ready. The counters prove that no second build was started.
    EXPECT_EQ(manager.BindAsync(TextureProduct::StaticType(), wood), first);
    manager.WaitAll();
    EXPECT_EQ(manager.BindAsync(TextureProduct::StaticType(), wood), first);
    EXPECT_EQ(m_textures.decodes.load(), 1);
    EXPECT_EQ(m_textures.finalizes.load(), 1);
}

TEST_F(AsyncLoad, BindOfAPendingIdWaitsForItsBuild)
{
    ResourceManager& manager = MakeManager(1);
    // Keeps the decode running when Bind is called, so that Bind really has something to wait for.
    m_textures.decodeDelayMs = 20;
    Guid const wood = AddTextures(1)[0];
    RefPtr<ResourceHandle> const pending = manager.BindAsync(TextureProduct::StaticType(), wood);
    RefPtr<ResourceHandle> const bound = manager.Bind(TextureProduct::StaticType(), wood);
    EXPECT_EQ(bound, pending);
    EXPECT_EQ(bound->State(), ResourceState::Ready);
    EXPECT_NE(bound->Get(), nullptr);
    EXPECT_EQ(manager.PendingCount(), 0u);
    // Bind finished the pending build rather than making a second product of its own.
    EXPECT_EQ(m_textures.creates.load(), 0);
}

TEST_F(AsyncLoad, WithoutAPoolOrAsyncStagesTheBuildIsSynchronous)
{
    Guid const wood = AddTextures(1)[0];
    Guid const brick = AddAsset("Brick", MaterialRecord());
    {
        // No pool at all: BindAsync builds the texture before it returns, through create and not
        // decode.
        ResourceManager& manager = MakeManager();
        RefPtr<ResourceHandle> const handle = manager.BindAsync(TextureProduct::StaticType(), wood);
        EXPECT_EQ(handle->State(), ResourceState::Ready);
        EXPECT_EQ(m_textures.creates.load(), 1);
    }
    {
        // Here a pool exists, but the material factory has no asynchronous stages, so the result
        // is the same.
        ResourceManager& manager = MakeManager(1);
        RefPtr<ResourceHandle> const handle = manager.BindAsync(MaterialProduct::StaticType(), brick);
        EXPECT_EQ(handle->State(), ResourceState::Ready);
        EXPECT_EQ(manager.PendingCount(), 0u);
        LogCapture log;
        // An id without an asset gives a handle that is Failed at once, not a null one, and a
        // single warning.
        RefPtr<ResourceHandle> const missing = manager.BindAsync(TextureProduct::StaticType(), Guid(4, 4));
        EXPECT_EQ(missing->State(), ResourceState::Failed);
        EXPECT_EQ(Messages(log, core::LogLevel::Warning).size(), 1u);
    }
    EXPECT_EQ(m_textures.decodes.load(), 0);
}

TEST_F(AsyncLoad, PoolWithoutWorkersDecodesInsidePump)
{
    ResourceManager& manager = MakeManager(0);
    std::vector<Guid> const ids = AddTextures(3);
    std::vector<RefPtr<ResourceHandle>> handles;
    for (Guid const& id : ids)
        handles.push_back(manager.BindAsync(TextureProduct::StaticType(), id));
    EXPECT_EQ(m_textures.decodes.load(), 0);
    // With no workers the decode has to run inside Pump, and a budget of zero leaves no time for
    // one. The guaranteed finalize doesn't help, as nothing has been decoded yet.
    manager.Pump(0);
    EXPECT_EQ(m_textures.decodes.load(), 0);
    manager.Pump(10.0);
    EXPECT_EQ(m_textures.decodes.load(), 3);
    for (RefPtr<ResourceHandle> const& handle : handles)
        EXPECT_EQ(handle->State(), ResourceState::Ready);
    EXPECT_EQ(manager.PendingCount(), 0u);
}

TEST_F(AsyncLoad, EmptyDecodeFailsWithoutOnReadyAndNamesItsAsset)
{
    ResourceManager& manager = MakeManager(1);
    m_textures.decodeFails = true;
    Guid const wood = AddTextures(1)[0];
    LogCapture log;
    RefPtr<ResourceHandle> const handle = manager.BindAsync(TextureProduct::StaticType(), wood);
    bool ready = false;
    // The callback is only for success. It must stay silent when the build ends as Failed.
    handle->SetOnReady([&ready] { ready = true; });
    manager.WaitAll();
    EXPECT_EQ(handle->State(), ResourceState::Failed);
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_FALSE(ready);
    EXPECT_EQ(m_textures.finalizes.load(), 0);
    // Comparing the whole list also proves that the failure is reported once, with name, id and
    // file.
    EXPECT_EQ(Messages(log, core::LogLevel::Warning),
              (std::vector<std::string>{"asset 'Texture0' (" + GuidText(wood) +
                                        ", file 'Texture0.rasset') was not built: the file does not open"}));
    EXPECT_TRUE(Starting(Messages(log, core::LogLevel::Info), "finalize").empty());
}

TEST_F(AsyncLoad, ADecodeThatWarnsNamesItsAssetOnItsWorkerOnce)
{
    ResourceManager& manager = MakeManager(1);
    m_textures.decodeFails = true;
    Guid const wood = AddTextures(1)[0];
    m_textures.warning.insert(wood);
    LogCapture log;
    manager.BindAsync(TextureProduct::StaticType(), wood);
    manager.WaitAll();
    // A failed build is tried again on the next request, unlike a pending or ready one, so the
    // decode warns a second time.
    manager.BindAsync(TextureProduct::StaticType(), wood);
    manager.WaitAll();
    std::vector<std::string> warnings;
    for (LoggedLine const& line : log.lines)
        if (line.level == core::LogLevel::Warning)
            warnings.push_back(line.category + ": " + line.message);
    // Two warnings from the decodes and one line naming the asset. The exact count leaves no room
    // for a separate "was not built" line.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Factory: a damaged value in " + GuidText(wood));
    EXPECT_NE(warnings[1].find("Resource: asset '"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[1].find(GuidText(wood) + ", file '"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[1].find("): the warning above is about it"), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[2], warnings[0]) << "the retry warns again but is not named again";
}

TEST_F(AsyncLoad, OnReadyRunsOnceWhenTheProductArrives)
{
    ResourceManager& manager = MakeManager(1);
    Guid const wood = AddTextures(1)[0];
    RefPtr<ResourceHandle> const handle = manager.BindAsync(TextureProduct::StaticType(), wood);
    int ready = 0;
    // Setting the callback after the bind is no race, since the handle turns ready only when this
    // thread pumps. A call without a product would add 100, so a final 1 means one call with the
    // product in place.
    handle->SetOnReady([&ready, &handle] { ready += handle->Get() != nullptr ? 1 : 100; });
    manager.WaitAll();
    manager.Pump(0);
    EXPECT_EQ(ready, 1);
}

TEST_F(AsyncLoad, LateTextureRebuildsItsMaterialOnceWithAsyncBinds)
{
    ResourceManager& manager = MakeManager(1);
    Guid const wood = AddTextures(1)[0];
    Guid const varnish = AddAsset("Varnish", MaterialRecord());
    // The material binds its texture asynchronously even though the material itself is bound
    // synchronously, so it is first built around a texture that is still pending.
    m_materials.binds[varnish] = {{&TextureProduct::StaticType(), wood, /*async=*/true}};

    RefPtr<ResourceHandle> const material = manager.Bind(MaterialProduct::StaticType(), varnish);
    EXPECT_EQ(m_materials.creates.load(), 1);
    Product const* const early = static_cast<Product const*>(material->Get());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->bound[0]->State(), ResourceState::Pending);

    manager.WaitAll();
    EXPECT_EQ(m_materials.creates.load(), 2);
    // The first build ran with asynchronous binds off, the rebuild with them on. The next check
    // shows that the switch is put back afterwards.
    EXPECT_EQ(m_materials.asyncBindsSeen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(manager.AsyncBindsEnabled());
    // Fetched again through the same handle, which now points to the second product.
    Product const& rebuilt = static_cast<Product const&>(*material->Get());
    EXPECT_EQ(rebuilt.generation, 2);
    EXPECT_EQ(rebuilt.bound[0]->State(), ResourceState::Ready);
    // The first product went to the graveyard when the rebuild replaced it.
    EXPECT_EQ(manager.GraveyardCount(), 1u);
}

TEST_F(AsyncLoad, SettledBurstIsReportedOnceWithItsPeak)
{
    ResourceManager& manager = MakeManager(1);
    std::vector<Guid> const ids = AddTextures(3);
    LogCapture log;
    for (Guid const& id : ids)
        manager.BindAsync(TextureProduct::StaticType(), id);
    // Nothing is finalized between the binds, so all three loads are in flight together and the
    // peak is 3 however fast the worker is.
    while (manager.PendingCount() != 0)
        manager.Pump(0);
    // One more Pump after the burst has settled must not report it again.
    manager.Pump(0);
    std::vector<std::string> const settled = Starting(Messages(log, core::LogLevel::Info), "async loads settled");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].rfind("async loads settled: 3 in flight at the peak, ", 0), 0u) << settled[0];
    EXPECT_EQ(settled[0].substr(settled[0].size() - 3), " ms");
}

TEST_F(AsyncLoad, BatchProgressFollowsThePendingLoads)
{
    // Without workers no decode runs until the test drives it, so the counts below are exact.
    ResourceManager& manager = MakeManager(0);
    AsyncLoadBatch idle(manager);
    EXPECT_EQ(idle.Snapshot(), 0u);
    // An empty batch counts as complete, with progress 1 rather than a division of zero by zero.
    EXPECT_EQ(idle.Progress(), 1.0f);
    EXPECT_TRUE(idle.IsComplete());

    for (Guid const& id : AddTextures(4))
        manager.BindAsync(TextureProduct::StaticType(), id);
    // The batch is made after the binds, so it finds all four loads pending.
    AsyncLoadBatch batch(manager);
    EXPECT_EQ(batch.Snapshot(), 4u);
    EXPECT_EQ(batch.Progress(), 0.0f);
    ASSERT_TRUE(manager.DriveOneInlineDecode());
    EXPECT_FALSE(batch.Step(0));
    EXPECT_EQ(batch.Remaining(), 3u);
    // One of four is done: (4 - 3) / 4 = 0.25. The total stays 4 to the end.
    EXPECT_FLOAT_EQ(batch.Progress(), 0.25f);
    batch.WaitComplete();
    EXPECT_TRUE(batch.IsComplete());
    EXPECT_EQ(batch.Progress(), 1.0f);
    EXPECT_EQ(batch.Total(), 4u);
}

TEST_F(AsyncLoad, NestedScopesPutBackWhatTheyFound)
{
    ResourceManager& manager = MakeManager(1);
    Guid const wood = AddTextures(1)[0];
    {
        AsyncBindScope outer(manager);
        EXPECT_TRUE(manager.AsyncBindsEnabled());
        {
            AsyncBindScope inner(manager);
            // The inner scope must restore the value it found, true, and not just switch the flag
            // off or leave this change in force.
            manager.SetAsyncBinds(false);
        }
        EXPECT_TRUE(manager.AsyncBindsEnabled());
        Ref<TextureProduct> texture(wood);
        // Ref::Bind takes no flag of its own. The open scope is what makes this bind asynchronous.
        texture.Bind(manager);
        EXPECT_EQ(texture.BoundHandle()->State(), ResourceState::Pending);
        EXPECT_EQ(texture.Get(), nullptr);
        manager.WaitAll();
        EXPECT_NE(texture.Get(), nullptr);
    }
    EXPECT_FALSE(manager.AsyncBindsEnabled());
}

TEST_F(AsyncLoad, SlowFinalizeIsReportedWithItsProductType)
{
    ResourceManager& manager = MakeManager(1);
    m_textures.finalizeDelayMs = 55;
    Guid const wood = AddTextures(1)[0];
    LogCapture log;
    manager.BindAsync(TextureProduct::StaticType(), wood);
    manager.WaitAll();
    std::vector<std::string> const slow = Starting(Messages(log, core::LogLevel::Info), "finalize of ");
    ASSERT_EQ(slow.size(), 1u);
    std::string const start = "finalize of TextureProduct " + GuidText(wood) + " took ";
    std::string const end = " ms on the main thread";
    ASSERT_EQ(slow[0].rfind(start, 0), 0u) << slow[0];
    // Makes sure there is text between the two parts. Without it std::stoi would meet " ms" and
    // throw instead of failing the test.
    ASSERT_GT(slow[0].size(), start.size() + end.size());
    EXPECT_EQ(slow[0].substr(slow[0].size() - end.size()), end);
    // std::stoi stops at the first character that is not a digit, so a fraction or the unit after
    // the number does no harm.
    int const milliseconds = std::stoi(slow[0].substr(start.size()));
    EXPECT_GE(milliseconds, 50);
}

TEST_F(AsyncLoad, PumpOffTheMainThreadIsAnAssertion)
{
    ResourceManager& manager = MakeManager(1);
    core::testing::ScopedAssertCapture capture(false);
    // Joined before the capture is read, so the count is complete and not written to any more.
    std::thread([&manager] { manager.Pump(0); }).join();
    EXPECT_GE(capture.Count(), 1);
    // The text is the asserted expression as written in the manager, so renaming the member there
    // breaks this test.
    EXPECT_EQ(capture.Last().expression, "Thread::CurrentId() == m_mainThreadId");
    EXPECT_EQ(capture.Last().message, "ResourceManager async finalize/pump must run on the main thread");
}

TEST_F(AsyncLoad, AnyProductTypeComesFromTheRecordType)
{
    ResourceManager& manager = MakeManager(1);
    Guid const wood = AddTextures(1)[0];
    Guid const orphan = AddAsset("Orphan", OrphanRecord());
    // Unlike BindAsync with an unknown id, this gives a null handle, both for a record type
    // without a product and for an id without an asset.
    EXPECT_FALSE(manager.BindAsyncAny(orphan));
    EXPECT_FALSE(manager.BindAsyncAny(Guid(5, 5)));
    RefPtr<ResourceHandle> const handle = manager.BindAsyncAny(wood);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->ProductTypeId(), TextureProduct::StaticType().id);
    manager.WaitAll();
    EXPECT_EQ(handle->State(), ResourceState::Ready);
}

// A thousand textures decoded on four workers while the main thread binds
// them in a scrambled order, synchronously and not, builds materials from
// them and pumps in between.
TEST_F(AsyncLoad, ThousandLoadsOverFourWorkersWithBindsAndPumpsInterleaved)
{
    ResourceManager& manager = MakeManager(4);
    std::vector<Guid> textures = AddTextures(1000);
    std::vector<Guid> materials;
    for (int m = 0; m < 50; ++m)
    {
        Guid const id = AddAsset(("Material" + std::to_string(m)).c_str(), MaterialRecord());
        // Spreads the materials over the textures with some sharing. Material 49 with t = 7 takes
        // (1813 + 707) % 1000 = 520. Within one material the eight are distinct, as t * 101 stays
        // below 1000.
        for (int t = 0; t < 8; ++t)
            m_materials.binds[id].push_back({&TextureProduct::StaticType(), textures[(m * 37 + t * 101) % 1000], true});
        materials.push_back(id);
    }
    std::vector<Guid> order = textures;
    std::mt19937 random(15);
    // The standard doesn't fix how std::shuffle uses the generator, so the order may differ
    // between libraries. No check below depends on it.
    std::shuffle(order.begin(), order.end(), random);

    for (std::size_t i = 0; i < order.size(); ++i)
    {
        if (i % 7 == 3)
            EXPECT_EQ(manager.Bind(TextureProduct::StaticType(), order[i])->State(), ResourceState::Ready);
        else
            manager.BindAsync(TextureProduct::StaticType(), order[i]);
        // True for i = 0, 20 up to 980, so each of the 50 materials is bound once, often before
        // its textures were requested.
        if (i % 20 == 0)
            manager.Bind(MaterialProduct::StaticType(), materials[(i / 20) % materials.size()]);
        // A small budget every ten binds, so finalizes and material rebuilds fall between the
        // requests instead of all landing in WaitAll.
        if (i % 10 == 9)
            manager.Pump(0.0005);
    }
    manager.WaitAll();

    EXPECT_EQ(manager.PendingCount(), 0u);
    // Each texture built once: a synchronous bind of one not yet requested
    // builds it on the spot, every other goes through a decode.
    EXPECT_EQ(m_textures.decodes.load() + m_textures.creates.load(), 1000);
    EXPECT_EQ(m_textures.finalizes.load(), m_textures.decodes.load());
    // The synchronous branch runs for i = 3, 10 up to 997, 143 times, so at least 857 textures go
    // through a decode. The bound of 500 is well below that.
    EXPECT_GT(m_textures.decodes.load(), 500);
    for (Guid const& id : textures)
        EXPECT_EQ(manager.Bind(TextureProduct::StaticType(), id)->State(), ResourceState::Ready);
    for (Guid const& id : materials)
    {
        Product const& material = static_cast<Product const&>(*manager.Bind(MaterialProduct::StaticType(), id)->Get());
        for (RefPtr<ResourceHandle> const& texture : material.bound)
            EXPECT_EQ(texture->State(), ResourceState::Ready);
    }
    core::Array<Guid> unresolved;
    manager.CollectUnresolved(unresolved);
    EXPECT_TRUE(unresolved.IsEmpty());
}

TEST_F(AsyncLoad, DestroyingTheManagerWithLoadsInFlight)
{
    // The tests of the other cases keep the returned reference. This one uses m_manager directly,
    // because it destroys the manager itself.
    MakeManager(4);
    // 300 decodes of at least 1 ms on four workers take 75 ms or more, so many are still waiting
    // when the manager goes.
    m_textures.decodeDelayMs = 1;
    std::vector<RefPtr<ResourceHandle>> held;
    for (Guid const& id : AddTextures(300))
        held.push_back(m_manager->BindAsync(TextureProduct::StaticType(), id));
    m_manager->Pump(0);
    m_manager.reset();
    int pending = 0;
    for (RefPtr<ResourceHandle> const& handle : held)
        pending += handle->State() == ResourceState::Pending ? 1 : 0;
    // Handles may outlive the manager. Those whose build never finished stay Pending and do not
    // turn Failed.
    EXPECT_GT(pending, 0);
    EXPECT_LE(m_textures.decodes.load(), 300);
    m_pool.reset();

    // Without workers nothing ran: every queued decode is dropped unrun.
    MakeManager(0);
    // The counter carries on from the first half, so the check at the end compares with this value
    // and not with zero.
    int const decoded = m_textures.decodes.load();
    RefPtr<ResourceHandle> const queued =
        m_manager->BindAsync(TextureProduct::StaticType(), AddAsset("Late", TextureRecord()));
    m_manager.reset();
    EXPECT_EQ(queued->State(), ResourceState::Pending);
    EXPECT_EQ(m_textures.decodes.load(), decoded);
}

} // namespace
} // namespace foundation::resource::testing
