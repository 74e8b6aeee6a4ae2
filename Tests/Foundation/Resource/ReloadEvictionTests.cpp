// Reloads along the recorded dependents, eviction, flushing, the unresolved
// list and the graveyard's countdown.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::resource::testing
{
namespace
{

class ResourceReload : public ResourceTest
{
protected:
    TypeInfo const* Texture() const { return &TextureProduct::StaticType(); }
    TypeInfo const* Material() const { return &MaterialProduct::StaticType(); }
};

// Binding P builds Q inside P's build, which is how Q learns that P uses it. A reload of Q follows
// that edge and rebuilds P as well.
TEST_F(ResourceReload, ReloadRebuildsTheResourceThenItsUsers)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const p = AddAsset("P", MaterialRecord());
    m_materials.binds[p] = {{Texture(), q}};
    RefPtr<ResourceHandle> const user = manager.Bind(*Material(), p);
    // The first bind has logged its own builds; cleared here so that the log below holds nothing
    // but the reload.
    m_buildLog.clear();

    EXPECT_TRUE(manager.Reload(q));
    EXPECT_EQ(m_buildLog, (std::vector<std::string>{"Q", "P"}));
    // One call buries two products: the old Q and the old P.
    EXPECT_EQ(manager.GraveyardCount(), 2u);
    // The handle taken before the reload now reads P's second product, so a holder need not bind
    // again.
    EXPECT_EQ(static_cast<Product const&>(*user->Get()).generation, 2);
    // An id that was never bound gives false and builds nothing; the log stays at two entries.
    EXPECT_FALSE(manager.Reload(Guid(1, 1)));
    EXPECT_EQ(m_buildLog.size(), 2u);
}

// P and R use Q (P recorded first), S uses P and R.
TEST_F(ResourceReload, DiamondIsRebuiltDepthFirstEachOnce)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const p = AddAsset("P", MaterialRecord());
    Guid const r = AddAsset("R", MaterialRecord());
    Guid const s = AddAsset("S", MaterialRecord());
    m_materials.binds[p] = {{Texture(), q}};
    m_materials.binds[r] = {{Texture(), q}};
    // S can be reached from Q by two paths, through P and through R, so it is the one at risk of
    // being built twice.
    m_materials.binds[s] = {{Material(), p}, {Material(), r}};
    manager.Bind(*Material(), p);
    manager.Bind(*Material(), r);
    manager.Bind(*Material(), s);
    m_buildLog.clear();

    // The walk goes Q, then its first user P, then P's user S, and after that R. R leads to S
    // again, but S has had its turn in this reload.
    manager.Reload(q);
    EXPECT_EQ(m_buildLog, (std::vector<std::string>{"Q", "P", "S", "R"}));
}

TEST_F(ResourceReload, RebuildThatNoLongerBindsADependencyDropsTheEdge)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const p = AddAsset("P", MaterialRecord());
    m_materials.binds[p] = {{Texture(), q}};
    manager.Bind(*Material(), p);
    ASSERT_EQ(manager.Dependents(q).Size(), 1u);

    // From here on a build of P binds nothing, while the edge from the first build is still
    // recorded.
    m_materials.binds.erase(p);
    // P is reloaded, not Q: a rebuild replaces the edges its last build recorded, so Q loses its
    // user.
    manager.Reload(p);
    EXPECT_TRUE(manager.Dependents(q).IsEmpty());
    m_buildLog.clear();
    manager.Reload(q);
    EXPECT_EQ(m_buildLog, (std::vector<std::string>{"Q"}));
}

TEST_F(ResourceReload, FailedRebuildStillReachesTheUsers)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const p = AddAsset("P", MaterialRecord());
    m_materials.binds[p] = {{Texture(), q}};
    manager.Bind(*Material(), p);
    // The first build of Q succeeded, so P is recorded as its user before the failure starts.
    m_textures.failing.insert(q);
    m_buildLog.clear();
    EXPECT_FALSE(manager.Reload(q));
    // Q fails, P is rebuilt all the same, and P's build binds the failed Q, which tries Q a second
    // time. The false above is returned although the users were reached.
    EXPECT_EQ(m_buildLog, (std::vector<std::string>{"Q", "P", "Q"}));
}

TEST_F(ResourceReload, EvictionEmptiesTheHandleAndKeepsItsUsersRecorded)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const p = AddAsset("P", MaterialRecord());
    m_materials.binds[p] = {{Texture(), q}};
    RefPtr<ResourceHandle> const user = manager.Bind(*Material(), p);

    // P's product goes and with it the edge P's build had recorded at Q, hence no dependents of Q
    // below.
    manager.Evict(p);
    EXPECT_EQ(user->State(), ResourceState::Failed);
    EXPECT_EQ(user->Get(), nullptr);
    EXPECT_TRUE(manager.Dependents(q).IsEmpty());
    EXPECT_EQ(manager.GraveyardCount(), 1u);

    manager.Evict(q);
    EXPECT_TRUE(manager.Dependents(q).IsEmpty());
    // Evicting an id without a handle is accepted and does nothing the checks below would notice.
    manager.Evict(Guid(7, 7));
    // The handle survives eviction, and the next bind fills the same one. That is P's second
    // build; it binds Q again and so puts the edge back.
    EXPECT_EQ(manager.Bind(*Material(), p), user);
    EXPECT_EQ(user->State(), ResourceState::Ready);
    EXPECT_EQ(m_materials.creates.load(), 2);
    ASSERT_EQ(manager.Dependents(q).Size(), 1u);

    // Evicting what is used does not tell the user.
    manager.Evict(q);
    // The edge belongs to P's last build, which still stands, so it outlives Q's product.
    ASSERT_EQ(manager.Dependents(q).Size(), 1u);
    EXPECT_EQ(user->State(), ResourceState::Ready);
}

TEST_F(ResourceReload, BuriedProductLivesThroughSevenCollections)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    RefPtr<ResourceHandle> const handle = manager.Bind(*Texture(), q);
    // The test's own reference keeps the object alive after the grave is gone, so its count can
    // still be read at the end.
    core::RefPtr<core::RefCounted> const watched(handle->Get());
    // The watch, the handle's product and the grave after the eviction.
    manager.Evict(q);
    EXPECT_EQ(watched->RefCount(), 2u);
    // Collections 1 to 7 leave two references, the watch and the grave. The eighth, after the
    // loop, empties the grave and leaves the watch alone.
    for (int collection = 1; collection <= 7; ++collection)
    {
        manager.CollectGarbage();
        EXPECT_EQ(watched->RefCount(), 2u) << "collection " << collection;
    }
    EXPECT_EQ(manager.GraveyardCount(), 1u);
    manager.CollectGarbage();
    EXPECT_EQ(watched->RefCount(), 1u);
    EXPECT_EQ(manager.GraveyardCount(), 0u);
}

TEST_F(ResourceReload, FlushReleasesAtOnceAndLeavesTheHandleUnresolved)
{
    ResourceManager& manager = MakeManager();
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const missing(3, 3);
    RefPtr<ResourceHandle> const handle = manager.Bind(*Texture(), q);
    manager.Bind(*Texture(), missing);
    core::RefPtr<core::RefCounted> const watched(handle->Get());

    EXPECT_TRUE(manager.Flush(q));
    // An id without a handle has nothing to flush and gives false.
    EXPECT_FALSE(manager.Flush(Guid(4, 4)));
    // The watch is the last reference: unlike Evict, Flush lets the product go without a grave.
    EXPECT_EQ(watched->RefCount(), 1u);
    // Ready does not promise a product: after a flush the state stays and Get() is null, so
    // readers must test the pointer.
    EXPECT_EQ(handle->State(), ResourceState::Ready);
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_EQ(manager.GraveyardCount(), 0u);

    core::Array<Guid> unresolved;
    // The seeded entry shows that CollectUnresolved appends: one seed, the flushed q and the
    // missing id make three.
    unresolved.PushBack(Guid(9, 9));
    manager.CollectUnresolved(unresolved);
    ASSERT_EQ(unresolved.Size(), 3u);
    EXPECT_EQ(unresolved[0], Guid(9, 9));
    // The order of the two collected ids is left open, so each may sit at index 1 or 2.
    bool const foundQ = unresolved[1] == q || unresolved[2] == q;
    bool const foundMissing = unresolved[1] == missing || unresolved[2] == missing;
    EXPECT_TRUE(foundQ && foundMissing);

    // A handle that is Ready but empty is built again by the next bind, which makes this the
    // second create.
    manager.Bind(*Texture(), q);
    EXPECT_NE(handle->Get(), nullptr);
    EXPECT_EQ(m_textures.creates.load(), 2);
}

TEST_F(ResourceReload, ReloadOfAPendingBuildIsSynchronousAndTheDecodeStillLands)
{
    m_textures.async = true;
    // The delay keeps the decode from finishing before the Pending check and the reload below.
    m_textures.decodeDelayMs = 10;
    ResourceManager& manager = MakeManager(1);
    Guid const q = AddAsset("Q", TextureRecord());
    RefPtr<ResourceHandle> const handle = manager.BindAsync(*Texture(), q);
    ASSERT_EQ(handle->State(), ResourceState::Pending);

    EXPECT_TRUE(manager.Reload(q));
    EXPECT_EQ(handle->State(), ResourceState::Ready);
    // The reload builds through Create at once; the asynchronous build is counted in finalizes
    // instead.
    EXPECT_EQ(m_textures.creates.load(), 1);
    // Copied as a number, since the product it is read from is replaced when the decode lands.
    int const synchronous = static_cast<Product const&>(*handle->Get()).generation;

    // The reload did not cancel the decode. Once it is finalized, its product replaces the
    // reload's, which shows as a higher generation.
    manager.WaitAll();
    EXPECT_EQ(m_textures.finalizes.load(), 1);
    EXPECT_EQ(handle->State(), ResourceState::Ready);
    EXPECT_GT(static_cast<Product const&>(*handle->Get()).generation, synchronous);
    EXPECT_EQ(manager.PendingCount(), 0u);
}

TEST_F(ResourceReload, EvictionOfAPendingBuildFinishesItFirst)
{
    m_textures.async = true;
    ResourceManager& manager = MakeManager(1);
    Guid const q = AddAsset("Q", TextureRecord());
    RefPtr<ResourceHandle> const handle = manager.BindAsync(*Texture(), q);
    // No WaitAll is needed: Evict itself sees the build through to its finalize, then buries the
    // fresh product. That is why one grave exists and nothing is pending.
    manager.Evict(q);
    EXPECT_EQ(m_textures.finalizes.load(), 1);
    EXPECT_EQ(handle->State(), ResourceState::Failed);
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_EQ(manager.GraveyardCount(), 1u);
    EXPECT_EQ(manager.PendingCount(), 0u);
}

} // namespace
} // namespace foundation::resource::testing
