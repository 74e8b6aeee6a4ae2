#pragma once
// The one place that turns a content Guid into a runtime product. Callers get
// a shared handle per id; each product is built once (again only after a
// failure, a flush, an eviction or a reload) by the factory of its product
// type, synchronously or as a decode on a task-pool worker and a finalize on
// the main thread. The manager remembers which products each build bound,
// so that a late or changed product brings its users up to date, and keeps
// replaced products in a graveyard for a few collections.
//
// Main thread only, except the decode stages, which hand their results back
// through one mutex-guarded list. The manager owns neither the database nor
// the factories: it is destroyed before both.
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Resource/Proxy.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Resource/ResourceHandle.h"

namespace foundation::resource
{

// The handle table's hash: every bind probes it, so the Guid is mixed inline
// with the integer finalizer rather than hashed byte by byte out of line.
struct HandleIdHash
{
    core::u64 operator()(core::Guid const& id) const noexcept { return core::Fmix64(id.high ^ core::Fmix64(id.low)); }
};

class ResourceManager
{
public:
    // Keeps a product that a build took out of its handle alive for
    // `countdown` more collections.
    struct Grave
    {
        core::RefPtr<core::Object> product;
        core::u32 countdown = 0;
    };

    struct LiveProductRow
    {
        // Null for product type ids the type registry does not know.
        core::TypeInfo const* type = nullptr;
        core::u64 ready = 0;
        core::u64 pending = 0;
        core::u64 empty = 0;
        // Ready handles that nobody but the manager holds.
        core::u64 unreferenced = 0;
    };

    struct PendingLoad
    {
        core::RefPtr<ResourceHandle> handle;
        core::Guid id;
        core::RefPtr<core::TaskHandle> task;
        bool finalized = false;
    };

    struct CompletedDecode
    {
        core::Guid id;
        core::RefPtr<ResourceHandle> handle;
        IResourceFactory* factory = nullptr;
        core::RefPtr<core::Object> decoded;
        bool ok = false;
        // Warnings the decode logged on its worker.
        core::u64 decodeWarnings = 0;
    };

    using AwaitsBuild = core::Function<bool(core::Guid const&)>;

    static constexpr core::u32 kGraveCountdown = 8;

    // Without a task pool everything is built synchronously.
    ResourceManager(core::IAllocator& allocator, content::IContentDatabase& database, core::TaskPool* pool);
    // Cancels and waits for the decodes in flight; unfinalized results are
    // dropped and their handles stay Pending.
    ~ResourceManager();

    ResourceManager(ResourceManager const&) = delete;
    ResourceManager& operator=(ResourceManager const&) = delete;

    core::IAllocator& Allocator() const noexcept { return m_allocator; }
    content::IContentDatabase& Database() const noexcept { return m_database; }
    core::TaskPool* Pool() const noexcept { return m_pool; }

    // Factories, by product type. Null is ignored; a later factory of the
    // same product type replaces the earlier one.
    void AddFactory(IResourceFactory* factory);
    bool HasFactory(core::u64 productTypeId) const;
    core::usize FactoryCount() const noexcept { return m_factories.Size(); }
    // The factory whose record type has exactly that namespace and name.
    IResourceFactory* FactoryReading(core::StringView typeNamespace, core::StringView typeName) const;
    // The product type of the factory that reads the asset's record type.
    core::TypeInfo const* ProductTypeOf(core::Guid const& id) const;

    // Never empty: a missing asset or factory, or a build that produced
    // nothing, gives a Failed handle after a warning. A pending build is
    // finished first. A build that would bind its own id again, directly or
    // through other builds, gets a Failed handle of its own.
    core::RefPtr<ResourceHandle> Bind(core::TypeInfo const& productType, core::Guid const& id);
    template <class T>
    Proxy<T> Bind(core::Guid const& id)
    {
        return Proxy<T>(Bind(core::TypeOf<T>(), id));
    }
    bool HasHandle(core::Guid const& id) const;
    void RecordDependency(core::Guid const& user, core::Guid const& used);
    void SetReportsMissingFactories(bool reports) noexcept { m_reportsMissingFactories = reports; }
    bool ReportsMissingFactories() const noexcept { return m_reportsMissingFactories; }
    // While it answers true for an id, a missing asset is only a Debug line.
    void SetAwaitsBuild(AwaitsBuild awaitsBuild);
    // One row per product type, in the order the types are first met.
    void ReportLiveProducts(core::Array<LiveProductRow>& out) const;

    // Returns at once, never empty: a Pending handle while a decode runs;
    // builds synchronously when the asset, the factory or the pool is missing
    // or the factory has no asynchronous stages.
    core::RefPtr<ResourceHandle> BindAsync(core::TypeInfo const& productType, core::Guid const& id);
    // The product type read from the asset's record type; empty when the
    // asset or such a factory is missing.
    core::RefPtr<ResourceHandle> BindAsyncAny(core::Guid const& id);
    // Finalizes finished decodes, oldest first, at least one per call, until
    // the budget is used up; with a pool without workers it decodes too.
    void Pump(double budgetSeconds);
    void CompletePending(core::Guid const& id);
    // Finishes every asynchronous build, those that finishing starts too.
    void WaitAll();
    bool DriveOneInlineDecode();
    core::usize PendingCount() const noexcept { return m_pending.Size(); }
    void SetAsyncBinds(bool enabled) noexcept { m_asyncBinds = enabled; }
    bool AsyncBindsEnabled() const noexcept { return m_asyncBinds; }
    void AssertMainThread() const;

    // The resources whose builds bound `id`; valid until the manager next
    // changes its tables.
    core::Span<core::Guid const> Dependents(core::Guid const& id) const;
    // Rebuilds `id` and then, depth first, everything built from it, each
    // once. False without a handle, else whether it holds a product after.
    bool Reload(core::Guid const& id);
    void ReloadRecursive(core::Guid const& id, core::Array<core::Guid>& visited);
    // Appends every id whose handle holds no product, in table order.
    void CollectUnresolved(core::Array<core::Guid>& out) const;
    // Through the graveyard; the handle becomes Failed and its users are not
    // told.
    void Evict(core::Guid const& id);
    // At once, not through the graveyard; the state stays.
    bool Flush(core::Guid const& id);
    // A product buried at some moment is released by the eighth collection
    // after it.
    void CollectGarbage();
    core::usize GraveyardCount() const noexcept { return m_graveyard.Size(); }

private:
    // The warnings one build logs on its thread, less those of the builds
    // it runs within itself, which name their own assets.
    struct WarningWatch
    {
        core::u64 start = 0;
        core::u64 nested = 0;
        WarningWatch* outer = nullptr;
    };
    static WarningWatch*& CurrentWatch();
    static void OpenWatch(WarningWatch& watch);
    static core::u64 CloseWatch(WarningWatch& watch);
    // After the build's own lines: the outer build leaves them out.
    static void HandOnWatch(WarningWatch const& watch);
    // Warnings of a decode run inline within a build on this thread.
    static void ClaimWarnings(core::u64 count);
    // Once per asset and load, a warning that names the asset (path, id
    // and file): beside the warnings its build gave, or with why it built
    // nothing when the build gave none.
    void NameDamagedAsset(content::Instance const& instance, bool built, core::u64 warnings);
    void ForgetNamedAsset(core::Guid const& id);

    void BuildInto(ResourceHandle& handle, core::u64 productTypeId, core::Guid const& id);
    static void SettleSyncState(ResourceHandle& handle);
    static void AddEdgeUnique(core::HashMap<core::Guid, core::Array<core::Guid>>& map, core::Guid const& key,
                              core::Guid const& value);
    void ClearForwardDeps(core::Guid const& id);
    void StartAsyncBuild(core::RefPtr<ResourceHandle> const& handle, core::u64 productTypeId, core::Guid const& id);
    void FinalizeCompleted(CompletedDecode& decode);
    void ReapPending();
    void NoteBurstGrowth();
    void ReportSettledBurst();

    void Bury(ResourceHandle& handle);
    void RecordEdgeFromBuild(core::Guid const& id);
    bool IsBuilding(core::Guid const& id) const;
    core::RefPtr<ResourceHandle> RefuseCycle(core::TypeInfo const& productType, core::Guid const& id);
    ResourceHandle* FindHandle(core::Guid const& id) const;
    IResourceFactory* FindFactory(core::u64 productTypeId) const;
    core::RefPtr<ResourceHandle> NewHandle();
    // Takes the id's entry out of the completed list when it is there.
    bool TakeCompleted(core::Guid const& id, CompletedDecode& out);
    void DestroyPending(core::Guid const& id);

    core::IAllocator& m_allocator;
    content::IContentDatabase& m_database;
    core::HashMap<core::u64, IResourceFactory*> m_factories;
    core::HashMap<core::Guid, core::RefPtr<ResourceHandle>, HandleIdHash> m_handles;
    core::HashMap<core::Guid, core::Array<core::Guid>> m_dependencies;
    core::HashMap<core::Guid, core::Array<core::Guid>> m_dependents;
    core::Array<core::Guid> m_buildStack;
    core::TaskPool* m_pool;
    core::u64 m_mainThreadId;
    bool m_asyncBinds = false;
    bool m_reportsMissingFactories = true;
    AwaitsBuild m_awaitsBuild;
    core::HashMap<core::Guid, PendingLoad*> m_pending;
    bool m_burstActive = false;
    core::u64 m_burstPeak = 0;
    core::Stopwatch m_burstStopwatch;
    core::Mutex m_completedMutex;
    core::Array<CompletedDecode> m_completed;
    core::Array<Grave> m_graveyard;
    core::Array<core::Guid> m_namedAssets;
};

} // namespace foundation::resource
