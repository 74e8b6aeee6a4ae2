// Asynchronous builds: a decode on a task-pool worker, handed back through
// the completed list, and a finalize on the main thread in Pump.
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Logging/ThreadWarnings.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource
{

using core::Array;
using core::Guid;
using core::RefPtr;
using core::StringView;
using core::TypeInfo;
using core::u64;
using core::usize;

namespace
{

// A bind enters its handle in the table and StartAsyncBuild submits a decode task, tracked by a
// PendingLoad in m_pending until it is both finalized and ended. The worker leaves its result in
// m_completed under m_completedMutex; Pump takes results from the front, FinalizeCompleted fills
// the handle and reloads its dependents, and ReapPending deletes the records. A load that cannot
// go to the pool is built synchronously in the same call. CompletePending and WaitAll block for
// one load or for the whole table and end in the same finalize step. The pending table has no
// lock, so it belongs to the thread that made the manager.
constexpr StringView kCategory = u8"Resource";
// In nanoseconds, so 50 ms: a finalize at least this long is logged by Pump.
constexpr core::Duration kSlowFinalize = 50 * 1000 * 1000;
constexpr core::Duration kNanosecondsPerMillisecond = 1000 * 1000;
// Bounds WaitAll, since a finalize can bind and so start further loads round after round.
constexpr core::u32 kMaxWaitRounds = 4096;

// Seconds to nanoseconds: 0.002 gives 2,000,000. The negated test sends NaN to 0 along with zero
// and negative values.
core::Duration BudgetOf(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    double const nanoseconds = seconds * 1e9;
    // Converting a double beyond the integer's range is undefined, so 1e10 seconds (1e19 ns) is
    // held at 9e18, just under the signed 64-bit limit.
    return nanoseconds >= 9.0e18 ? core::Duration(9000000000000000000ll) : static_cast<core::Duration>(nanoseconds);
}

} // namespace

// Returns without waiting for a decode; the handle may be pending, ready or failed. A handle that
// is neither built nor pending, such as one that failed before, is started again.
RefPtr<ResourceHandle> ResourceManager::BindAsync(TypeInfo const& productType, Guid const& requested)
{
    Guid const id = requested;
    RecordEdgeFromBuild(id);
    if (IsBuilding(id))
        return RefuseCycle(productType, id);

    RefPtr<ResourceHandle> handle;
    if (RefPtr<ResourceHandle>* const found = m_handles.Find(id))
    {
        handle = *found;
    }
    else
    {
        // Entered first, so that a second request during the build finds it.
        handle = NewHandle();
        m_handles.InsertOrAssign(id, handle);
    }
    // A pending handle already has a load on its way, so a second request shares it.
    if (handle->Get() != nullptr || handle->State() == ResourceState::Pending)
        return handle;
    StartAsyncBuild(handle, productType.id, id);
    return handle;
}

// Takes the product type from the stored instance. Unlike BindAsync it returns a null handle when
// the id has no instance or no factory reads its type.
RefPtr<ResourceHandle> ResourceManager::BindAsyncAny(Guid const& id)
{
    TypeInfo const* const productType = ProductTypeOf(id);
    if (productType == nullptr)
        return RefPtr<ResourceHandle>();
    return BindAsync(*productType, id);
}

void ResourceManager::StartAsyncBuild(RefPtr<ResourceHandle> const& handle, u64 productTypeId, Guid const& requested)
{
    // Copied because the reference may point into a table that the build below changes.
    Guid const id = requested;
    handle->SetProductTypeId(productTypeId);
    content::Instance* const instance = m_database.GetInstance(id);
    IResourceFactory* const factory = FindFactory(productTypeId);
    // Without an instance, a factory that can decode off-thread, or a pool, the build happens here
    // and the handle is settled on return.
    if (instance == nullptr || factory == nullptr || m_pool == nullptr || !factory->SupportsAsync())
    {
        BuildInto(*handle, productTypeId, id);
        SettleSyncState(*handle);
        return;
    }

    // The old product goes to the graveyard before the state changes, because Bind relies on a
    // pending handle holding no product.
    if (handle->Get() != nullptr)
        Bury(*handle);
    handle->SetState(ResourceState::Pending);
    // The binds made in the finalize stage record the edges afresh; old ones left in place would
    // keep reloading this asset for things it no longer uses.
    ClearForwardDeps(id);

    // One load per id at a time. A decode still in flight (the handle was
    // rebuilt synchronously meanwhile) finalizes into this same handle; a
    // finished load not yet reaped is retired before the next one starts.
    if (PendingLoad* const* const existing = m_pending.Find(id))
    {
        if (!(*existing)->finalized)
            return;
        // A worker publishes its result before its task ends, so a load can be finalized while the
        // task is still returning. Its record is deleted only after that.
        if ((*existing)->task && !(*existing)->task->IsEnded())
            m_pool->Wait(*(*existing)->task);
        DestroyPending(id);
    }

    PendingLoad* const load = m_allocator.New<PendingLoad>();
    FOUNDATION_ASSERT_MSG(load != nullptr, "out of memory making a pending load");
    if (load == nullptr)
    {
        BuildInto(*handle, productTypeId, id);
        SettleSyncState(*handle);
        return;
    }
    load->handle = handle;
    load->id = id;
    // Entered before the submit, so that the failure path below can remove it through
    // DestroyPending.
    m_pending.InsertOrAssign(id, load);
    NoteBurstGrowth();

    // The worker touches nothing of the manager but the completed list.
    load->task = m_pool->Submit(
        instance->Name(),
        [this, handle, factory, instance, id](core::TaskContext&) -> core::Status
        {
            u64 const before = core::ThreadWarningCount();
            RefPtr<core::Object> decoded = factory->DecodeStage(*instance);
            u64 const warnings = core::ThreadWarningCount() - before;
            // Named here, beside the decode's own lines; run inline within a
            // build, they are not that build's.
            NameDamagedAsset(*instance, true, warnings);
            // Counted again from the start so that the line NameDamagedAsset may just have logged
            // is included: two decode warnings and one naming line claim three, while the result
            // carries two.
            ClaimWarnings(core::ThreadWarningCount() - before);
            // Read before the move below empties the pointer.
            bool const ok = decoded != nullptr;
            m_completedMutex.Lock();
            m_completed.PushBack(
                CompletedDecode{id, handle, factory, static_cast<RefPtr<core::Object>&&>(decoded), ok, warnings});
            m_completedMutex.Unlock();
            return core::kStatusSuccess;
        },
        core::Function<void(core::Status)>(), 0);
    if (!load->task)
    {
        DestroyPending(id);
        BuildInto(*handle, productTypeId, id);
        SettleSyncState(*handle);
    }
}

// Finalizes completed decodes until the list is empty or the budget is spent. The clock is read
// after a finalize, so a budget of 0 still finalizes one waiting result.
void ResourceManager::Pump(double budgetSeconds)
{
    AssertMainThread();
    core::Stopwatch const clock = core::Stopwatch::StartNew();
    core::Duration const budget = BudgetOf(budgetSeconds);
    for (;;)
    {
        // Moved out under the lock and finalized outside it, so workers can publish meanwhile;
        // finalizing also takes this mutex itself when it names an asset.
        CompletedDecode decode;
        m_completedMutex.Lock();
        bool const taken = !m_completed.IsEmpty();
        if (taken)
        {
            decode = static_cast<CompletedDecode&&>(m_completed[0]);
            m_completed.RemoveAt(0);
        }
        m_completedMutex.Unlock();

        if (taken)
        {
            core::Stopwatch const finalizeClock = core::Stopwatch::StartNew();
            FinalizeCompleted(decode);
            core::Duration const took = finalizeClock.Elapsed();
            if (took >= kSlowFinalize)
            {
                char const* const name = decode.factory != nullptr ? decode.factory->ProductType().name : nullptr;
                core::Logf(core::LogLevel::Info, kCategory, u8"finalize of {} {} took {} ms on the main thread",
                           StringView(name != nullptr ? reinterpret_cast<char8_t const*>(name) : u8"?"), decode.id,
                           took / kNanosecondsPerMillisecond);
            }
            if (clock.Elapsed() >= budget)
                break;
            continue;
        }

        // A pool without workers runs nothing by itself: decode here.
        if (m_pool == nullptr || m_pool->WorkerCount() != 0 || clock.Elapsed() >= budget)
            break;
        // The wait makes the decode run on this thread and put its result on the list, which the
        // next turn of the loop then takes.
        RefPtr<core::TaskHandle> next;
        for (auto const& entry : m_pending)
        {
            if (!entry.value->finalized && entry.value->task && !entry.value->task->IsEnded())
            {
                next = entry.value->task;
                break;
            }
        }
        if (!next)
            break;
        m_pool->Wait(*next);
    }
    // Reaped first, since the burst counts as settled only once the table is empty.
    ReapPending();
    if (m_pending.IsEmpty() && m_burstActive)
        ReportSettledBurst();
}

// Runs the main-thread half of a load and settles its handle. A failed decode skips the factory
// and flushes the handle; a finalize that yields no product also ends as Failed.
void ResourceManager::FinalizeCompleted(CompletedDecode& decode)
{
    Guid const id = decode.id;
    RefPtr<ResourceHandle> const handle = decode.handle;
    bool built = false;
    WarningWatch watch;
    OpenWatch(watch);
    if (decode.ok && decode.factory != nullptr)
    {
        // While the id is on the stack, binds made by FinalizeStage record edges from it, and a
        // bind of the id itself is refused as a cycle.
        m_buildStack.PushBack(id);
        RefPtr<core::Object> product =
            decode.factory->FinalizeStage(*this, static_cast<RefPtr<core::Object>&&>(decode.decoded));
        m_buildStack.PopBack();
        handle->Replace(static_cast<RefPtr<core::Object>&&>(product));
        built = handle->Get() != nullptr;
    }
    else
    {
        handle->Flush();
    }
    // A decode that warned has named the asset already.
    u64 const warnings = CloseWatch(watch) + decode.decodeWarnings;
    if (content::Instance const* const instance = m_database.GetInstance(id))
        NameDamagedAsset(*instance, built, warnings);
    HandOnWatch(watch);
    handle->SetState(built ? ResourceState::Ready : ResourceState::Failed);
    // Looked up only now, because the finalize stage may have bound other assets and changed the
    // table. The record stays until its task has ended.
    if (PendingLoad* const* const load = m_pending.Find(id))
        (*load)->finalized = true;
    // A failed load fires no ready callbacks and leaves its dependents as they are.
    if (!built)
        return;

    handle->FireOnReady();
    // What was built while this one was pending is built again with it, and
    // what those builds bind that is not built yet loads without blocking.
    Array<Guid> users(m_allocator);
    // Iterated as a copy, since rebuilding a user clears and records edges in this very table.
    if (Array<Guid> const* const recorded = m_dependents.Find(id))
        users = *recorded;
    // Saved rather than reset to false, as a finalize can run inside another one's reloads.
    bool const previous = m_asyncBinds;
    m_asyncBinds = true;
    for (Guid const& user : users)
    {
        if (m_handles.Find(user) == nullptr)
            continue;
        Array<Guid> visited(m_allocator);
        ReloadRecursive(user, visited);
    }
    m_asyncBinds = previous;
}

void ResourceManager::ReapPending()
{
    // Ids are collected first so that the table is not changed while it is being walked.
    Array<Guid> reaped(m_allocator);
    for (auto const& entry : m_pending)
    {
        PendingLoad const& load = *entry.value;
        if (load.finalized && (!load.task || load.task->IsEnded()))
            reaped.PushBack(entry.key);
    }
    for (Guid const& id : reaped)
        DestroyPending(id);
}

// Deletes the record without waiting for its task; callers make sure that the task has ended or
// was not created. An unknown id is ignored.
void ResourceManager::DestroyPending(Guid const& requested)
{
    // The reference may lie in the entry removed below.
    Guid const id = requested;
    PendingLoad* const* const found = m_pending.Find(id);
    if (found == nullptr)
        return;
    PendingLoad* const load = *found;
    m_pending.Remove(id);
    m_allocator.Delete(load);
}

// Moves the first result for this id out of the list, wherever it stands, so that one load can be
// finalized ahead of the others. Returns false and leaves out untouched when there is none.
bool ResourceManager::TakeCompleted(Guid const& id, CompletedDecode& out)
{
    bool taken = false;
    m_completedMutex.Lock();
    for (usize i = 0; i < m_completed.Size(); ++i)
    {
        if (m_completed[i].id == id)
        {
            out = static_cast<CompletedDecode&&>(m_completed[i]);
            m_completed.RemoveAt(i);
            taken = true;
            break;
        }
    }
    m_completedMutex.Unlock();
    return taken;
}

// Blocks until the decode of one id has ended, then finalizes just that result. Bind uses it when
// it meets a pending handle.
void ResourceManager::CompletePending(Guid const& requested)
{
    Guid const id = requested;
    if (PendingLoad* const* const load = m_pending.Find(id); load != nullptr && m_pool != nullptr)
    {
        RefPtr<core::TaskHandle> const task = (*load)->task;
        if (task)
            m_pool->Wait(*task);
    }
    CompletedDecode decode;
    if (TakeCompleted(id, decode))
    {
        FinalizeCompleted(decode);
        ReapPending();
        if (m_pending.IsEmpty() && m_burstActive)
            ReportSettledBurst();
        return;
    }
    // No result under this id: the list is pumped instead, with a budget of 1e18 ns, which in
    // practice means until it is empty.
    Pump(1e9);
}

// Repeats waiting and pumping, because finalizing one load can start others. At the round limit it
// returns even if loads are left.
void ResourceManager::WaitAll()
{
    AssertMainThread();
    for (core::u32 round = 0; round < kMaxWaitRounds; ++round)
    {
        bool waited = false;
        if (m_pool != nullptr)
        {
            // A finalized load whose worker has not quite returned yet is
            // waited for too, so that the pump below reaps it and nothing is
            // left pending once this returns.
            Array<RefPtr<core::TaskHandle>> tasks(m_allocator);
            // References are gathered before the first wait, so the table is not being walked
            // while tasks run.
            for (auto const& entry : m_pending)
            {
                PendingLoad const& load = *entry.value;
                if (!load.task || (load.finalized && load.task->IsEnded()))
                    continue;
                tasks.PushBack(load.task);
                // Only an unfinalized load calls for another round; finalized ones are just reaped
                // by the pump.
                waited = waited || !load.finalized;
            }
            for (RefPtr<core::TaskHandle> const& task : tasks)
                m_pool->Wait(*task);
        }
        Pump(1e9);
        if (m_pending.IsEmpty() || !waited)
            break;
    }
}

// Waits for one unfinished decode and returns whether there was one. The result stays on the
// completed list, so the caller still has to get it finalized.
bool ResourceManager::DriveOneInlineDecode()
{
    if (m_pool == nullptr)
        return false;
    RefPtr<core::TaskHandle> next;
    for (auto const& entry : m_pending)
    {
        if (!entry.value->finalized && entry.value->task && !entry.value->task->IsEnded())
        {
            next = entry.value->task;
            break;
        }
    }
    if (!next)
        return false;
    m_pool->Wait(*next);
    return true;
}

// The main thread here is the one that constructed the manager.
void ResourceManager::AssertMainThread() const
{
    using core::Thread;
    FOUNDATION_ASSERT_MSG(Thread::CurrentId() == m_mainThreadId,
                          "ResourceManager async finalize/pump must run on the main thread");
}

// A burst runs from the first load entered while none is active until a pump or CompletePending
// finds the table empty. The peak is the table's size, so finalized loads not yet reaped count
// too.
void ResourceManager::NoteBurstGrowth()
{
    if (!m_burstActive)
    {
        m_burstActive = true;
        m_burstStopwatch = core::Stopwatch::StartNew();
        m_burstPeak = 0;
    }
    if (m_pending.Size() > m_burstPeak)
        m_burstPeak = m_pending.Size();
}

void ResourceManager::ReportSettledBurst()
{
    // Cleared so that the next load starts a new burst with its own clock and peak.
    m_burstActive = false;
    core::Logf(core::LogLevel::Info, kCategory, u8"async loads settled: {} in flight at the peak, {} ms", m_burstPeak,
               m_burstStopwatch.Elapsed() / kNanosecondsPerMillisecond);
}

} // namespace foundation::resource
