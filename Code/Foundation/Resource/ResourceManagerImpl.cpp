// Construction, the factory table, synchronous binding and building, the
// dependency edges builds record, and the live-product report.
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Logging/ThreadWarnings.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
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

// Resolves an id to a shared handle and builds its product on the calling thread through the
// factory registered for the product type. Bind checks for a cycle, looks in the handle table and
// falls back to BuildInto, whose factory may bind further assets; the build stack ties these
// nested binds to the asset that asked for them. The edges are kept in two mirrored tables, one
// per direction, and cleared before a rebuild. Warnings logged during a build are counted per
// thread through a chain of watches, so that a damaged asset is named once and its warnings are
// not also put down to the build around it. BuildInto leaves the handle's state alone, so
// SettleSyncState has to follow it.
constexpr StringView kManagerCategory = u8"Resource";

// A null name becomes an empty view, so type names can be compared without a null check.
StringView TextOf(char const* text)
{
    return text != nullptr ? StringView(reinterpret_cast<char8_t const*>(text)) : StringView();
}

} // namespace

// The innermost open watch of the calling thread, by reference so that the watch functions can
// replace it. Being thread-local, a decode on a worker does not see the watches of the main
// thread.
ResourceManager::WarningWatch*& ResourceManager::CurrentWatch()
{
    thread_local WarningWatch* watch = nullptr;
    return watch;
}

// Links the watch in front of the current one. It usually lives on the caller's stack, so
// CloseWatch must run before it goes out of scope.
void ResourceManager::OpenWatch(WarningWatch& watch)
{
    watch.start = core::ThreadWarningCount();
    watch.nested = 0;
    watch.outer = CurrentWatch();
    CurrentWatch() = &watch;
}

// Returns the warnings that belong to this build alone. Opened at a count of 10, closed at 17 with
// 4 claimed by nested builds, it gives 3.
u64 ResourceManager::CloseWatch(WarningWatch& watch)
{
    CurrentWatch() = watch.outer;
    return core::ThreadWarningCount() - watch.start - watch.nested;
}

// Credits the outer watch with everything since this one opened, nested builds included. Called
// after NameDamagedAsset so that the naming line counts too: opened at 12, now at 16, the outer
// build disregards 4.
void ResourceManager::HandOnWatch(WarningWatch const& watch)
{
    if (watch.outer != nullptr)
        watch.outer->nested += core::ThreadWarningCount() - watch.start;
}

// Takes warnings out of the current build's own count when they have already been explained
// elsewhere. Does nothing outside a build.
void ResourceManager::ClaimWarnings(u64 count)
{
    if (CurrentWatch() != nullptr)
        CurrentWatch()->nested += count;
}

// Logs one line that ties an asset to its trouble. An asset that was built but warned is named as
// well; one built in silence is not. Further calls for the same id stay quiet until
// ForgetNamedAsset.
void ResourceManager::NameDamagedAsset(content::Instance const& instance, bool built, u64 warnings)
{
    if (built && warnings == 0)
        return;
    Guid const id = instance.Id();
    // Decodes name their assets on the workers.
    m_completedMutex.Lock();
    // Looked up and added under one lock, so two threads cannot both find the id missing and name
    // it twice. The lock is released before the logging and file reading below.
    bool known = false;
    for (Guid const& named : m_namedAssets)
        known = known || named == id;
    if (!known)
        m_namedAssets.PushBack(id);
    m_completedMutex.Unlock();
    if (known)
        return;
    core::String const path = instance.Path();
    core::String const file = instance.EnvelopePath();
    // The wording points at lines logged just before, so this has to run on the thread that warned
    // and soon after it.
    if (warnings == 1)
    {
        core::Logf(core::LogLevel::Warning, kManagerCategory,
                   u8"asset '{}' ({}, file '{}'): the warning above is about it", path, id, file);
        return;
    }
    if (warnings > 1)
    {
        core::Logf(core::LogLevel::Warning, kManagerCategory,
                   u8"asset '{}' ({}, file '{}'): the {} warnings above are about it", path, id, file, warnings);
        return;
    }
    // The factory said nothing: the envelope read again tells what did not
    // read, and when it reads, the factory refused what it holds.
    core::UniquePtr<core::IStream> const stream = instance.OpenEnvelope();
    if (!stream)
    {
        core::Logf(core::LogLevel::Warning, kManagerCategory,
                   u8"asset '{}' ({}, file '{}') was not built: the file does not open", path, id, file);
        return;
    }
    content::EnvelopeReadResult const read = instance.ReadEnvelope(*stream, true);
    if (!read)
    {
        core::Logf(core::LogLevel::Warning, kManagerCategory, u8"asset '{}' ({}, file '{}') was not built: {}", path,
                   id, file, read.Error());
        return;
    }
    core::Logf(core::LogLevel::Warning, kManagerCategory,
               u8"asset '{}' ({}, file '{}') was not built: its {} factory refused the record or a data stream beside "
               u8"it",
               path, id, file, instance.TypeName());
}

// Lets the asset be named again the next time it warns or fails. Ids are entered once, so the
// first match ends the search, and their order does not matter.
void ResourceManager::ForgetNamedAsset(Guid const& id)
{
    m_completedMutex.Lock();
    for (usize i = 0; i < m_namedAssets.Size(); ++i)
    {
        if (m_namedAssets[i] == id)
        {
            m_namedAssets.RemoveAtSwap(i);
            break;
        }
    }
    m_completedMutex.Unlock();
}

// The calling thread becomes the one AssertMainThread checks for. The pool may be null, in which
// case asynchronous binds build synchronously; otherwise it must outlive the manager, whose
// destructor waits on it.
ResourceManager::ResourceManager(core::IAllocator& allocator, content::IContentDatabase& database, core::TaskPool* pool)
    : m_allocator(allocator), m_database(database), m_factories(allocator), m_handles(allocator),
      m_dependencies(allocator), m_dependents(allocator), m_buildStack(allocator), m_pool(pool),
      m_mainThreadId(core::Thread::CurrentId()), m_pending(allocator), m_completed(allocator), m_graveyard(allocator),
      m_namedAssets(allocator)
{
}

ResourceManager::~ResourceManager()
{
    if (m_pool != nullptr)
    {
        // Queued decodes are dropped unrun; running ones end on their own.
        for (auto const& entry : m_pending)
        {
            if (entry.value->task)
                entry.value->task->Cancel();
        }
        // Waited for in a second pass, after the cancels, so that queued decodes do not start
        // while an earlier one is waited for. The tasks hold this manager's pointer and write to
        // m_completed, so none may be running when the members go.
        for (auto const& entry : m_pending)
        {
            if (entry.value->task)
                m_pool->Wait(*entry.value->task);
        }
    }
    m_completedMutex.Lock();
    // Drops decoded objects that were not finalized; no handle receives them any more.
    m_completed.Clear();
    m_completedMutex.Unlock();
    for (auto const& entry : m_pending)
        m_allocator.Delete(entry.value);
    m_pending.Clear();
    m_graveyard.Clear();
}

// Keyed by product type, so a second factory for the same product replaces the first. The bare
// pointer is kept and not deleted here: the factory has to outlive its use by the manager.
void ResourceManager::AddFactory(IResourceFactory* factory)
{
    if (factory == nullptr)
        return;
    m_factories.InsertOrAssign(factory->ProductType().id, factory);
}

bool ResourceManager::HasFactory(u64 productTypeId) const
{
    return m_factories.Find(productTypeId) != nullptr;
}

// Finds the factory by the cooked type it reads rather than by its product, walking the whole
// table and comparing names. Null when none matches.
IResourceFactory* ResourceManager::FactoryReading(StringView typeNamespace, StringView typeName) const
{
    for (auto const& entry : m_factories)
    {
        TypeInfo const& cooked = entry.value->CookedType();
        if (TextOf(cooked.typeNamespace) == typeNamespace && TextOf(cooked.name) == typeName)
            return entry.value;
    }
    return nullptr;
}

// Goes from the id to the stored type names, to the factory reading them, to that factory's
// product. Null if the instance or the factory is missing.
TypeInfo const* ResourceManager::ProductTypeOf(Guid const& id) const
{
    content::Instance* const instance = m_database.GetInstance(id);
    if (instance == nullptr)
        return nullptr;
    IResourceFactory* const factory = FactoryReading(instance->TypeNamespace(), instance->TypeName());
    return factory != nullptr ? &factory->ProductType() : nullptr;
}

// Blocks until the asset is built or has failed, and returns a handle in either case, so callers
// check the product and not the handle.
RefPtr<ResourceHandle> ResourceManager::Bind(TypeInfo const& productType, Guid const& requested)
{
    // A copy: the id may live in one of the tables this changes.
    Guid const id = requested;
    // Recorded before the lookup, so the edge exists even if the asset is already built or its
    // build fails.
    RecordEdgeFromBuild(id);
    // Tested before the table, because a first build is not in the table yet and would otherwise
    // start again without end.
    if (IsBuilding(id))
        return RefuseCycle(productType, id);

    RefPtr<ResourceHandle>* const found = m_handles.Find(id);
    if (found == nullptr)
    {
        // Entered only after its build: nothing during the build finds it.
        RefPtr<ResourceHandle> handle = NewHandle();
        BuildInto(*handle, productType.id, id);
        SettleSyncState(*handle);
        m_handles.InsertOrAssign(id, handle);
        return handle;
    }
    // Held by its own reference, as nested binds during a rebuild can insert into the table and
    // move its entries.
    RefPtr<ResourceHandle> handle = *found;
    // A pending handle never holds a product, so a built one is returned
    // without reading its state: the common bind touches one line of it.
    if (handle->Get() != nullptr)
        return handle;
    if (handle->State() == ResourceState::Pending)
    {
        CompletePending(id);
        // Looked up again, since finalizing runs factory code and reloads that may have changed
        // the table.
        RefPtr<ResourceHandle>* const after = m_handles.Find(id);
        return after != nullptr ? *after : handle;
    }
    // An earlier failure is not remembered as final: a bind of an empty handle tries the build
    // again.
    BuildInto(*handle, productType.id, id);
    SettleSyncState(*handle);
    return handle;
}

bool ResourceManager::HasHandle(Guid const& id) const
{
    return m_handles.Find(id) != nullptr;
}

// Adds an edge by hand, for a use that does not show as a bind during a build. An asset using
// itself is ignored.
void ResourceManager::RecordDependency(Guid const& user, Guid const& used)
{
    if (user == used)
        return;
    // Copies, because either reference may point into an array that grows below.
    Guid const from = user;
    Guid const to = used;
    AddEdgeUnique(m_dependencies, from, to);
    AddEdgeUnique(m_dependents, to, from);
}

// Installs the test BuildInto asks when an id has no instance: true makes it log a quiet wait
// instead of a warning.
void ResourceManager::SetAwaitsBuild(AwaitsBuild awaitsBuild)
{
    m_awaitsBuild = static_cast<AwaitsBuild&&>(awaitsBuild);
}

// Counts the table's handles into one row per product type. Types the registry does not know share
// a single row whose type is null.
void ResourceManager::ReportLiveProducts(Array<LiveProductRow>& out) const
{
    out.Clear();
    core::TypeRegistry const& types = core::GlobalTypeRegistry();
    for (auto const& entry : m_handles)
    {
        ResourceHandle const& handle = *entry.value;
        TypeInfo const* const type = types.FindById(handle.ProductTypeId());
        // Found anew for each handle, since adding a row may move the others.
        LiveProductRow* row = nullptr;
        for (LiveProductRow& candidate : out)
        {
            if (candidate.type == type)
            {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr)
            row = &out.PushBack(LiveProductRow{type, 0, 0, 0, 0});
        // Pending is tested first because such a handle holds no product and would otherwise count
        // as empty.
        if (handle.State() == ResourceState::Pending)
        {
            ++row->pending;
        }
        else if (handle.Get() != nullptr)
        {
            ++row->ready;
            // One reference means the table's own is the last, so nothing else holds the product
            // through this handle.
            if (handle.RefCount() == 1)
                ++row->unreferenced;
        }
        else
        {
            ++row->empty;
        }
    }
}

// Rebuilds into an existing handle, so those who hold it see the new product. On failure the
// handle is left empty; the caller then settles its state.
void ResourceManager::BuildInto(ResourceHandle& handle, u64 productTypeId, Guid const& id)
{
    // Cleared before the build, which records the edges again as the factory binds.
    ClearForwardDeps(id);
    handle.SetProductTypeId(productTypeId);
    if (handle.Get() != nullptr)
        Bury(handle);

    content::Instance* const instance = m_database.GetInstance(id);
    if (instance == nullptr)
    {
        // No watch is open for this id yet, so inside another build the warning counts toward the
        // asset that asked for it.
        if (m_awaitsBuild && m_awaitsBuild(id))
            core::Logf(core::LogLevel::Debug, kManagerCategory, u8"bind waits: {} is not built yet", id);
        else
            core::Logf(core::LogLevel::Warning, kManagerCategory, u8"bind failed: no content instance for id {}", id);
        return;
    }

    if (IResourceFactory* const factory = FindFactory(productTypeId))
    {
        // On the stack just while the factory runs: nested binds take their user from its top, and
        // IsBuilding searches it for cycles.
        m_buildStack.PushBack(id);
        WarningWatch watch;
        OpenWatch(watch);
        RefPtr<core::Object> product = factory->Create(*this, *instance);
        // Closed before the naming and handed on after it, so the naming line is left out of this
        // build's count but still credited to the outer one.
        u64 const warnings = CloseWatch(watch);
        m_buildStack.PopBack();
        bool const built = product != nullptr;
        handle.Replace(static_cast<RefPtr<core::Object>&&>(product));
        NameDamagedAsset(*instance, built, warnings);
        HandOnWatch(watch);
        return;
    }
    if (m_reportsMissingFactories)
        core::Logf(core::LogLevel::Warning, kManagerCategory,
                   u8"bind failed: no resource factory registered for the product type of '{}' ('{}'::'{}') - host "
                   u8"is missing an AddFactory",
                   instance->Name(), instance->TypeNamespace(), instance->TypeName());
}

// A synchronous build ends as Ready or Failed, judged by the product alone.
void ResourceManager::SettleSyncState(ResourceHandle& handle)
{
    handle.SetState(handle.Get() != nullptr ? ResourceState::Ready : ResourceState::Failed);
}

// Keeps the edge lists free of duplicates, which lets ClearForwardDeps stop at the first match.
// The scan is linear in the length of the list.
void ResourceManager::AddEdgeUnique(core::HashMap<Guid, Array<Guid>>& map, Guid const& key, Guid const& value)
{
    Array<Guid>* list = map.Find(key);
    if (list == nullptr)
        list = &map.InsertOrAssign(key, Array<Guid>(map.GetAllocator()));
    for (Guid const& present : *list)
    {
        if (present == value)
            return;
    }
    list->PushBack(value);
}

// Forgets what the id uses, in both directions. If A uses B and C, A leaves the user lists of B
// and C and its own list is emptied. The users of A itself stay, so they can still be reloaded
// with it.
void ResourceManager::ClearForwardDeps(Guid const& requested)
{
    Guid const id = requested;
    Array<Guid>* const used = m_dependencies.Find(id);
    if (used == nullptr)
        return;
    for (Guid const& dependency : *used)
    {
        Array<Guid>* const users = m_dependents.Find(dependency);
        if (users == nullptr)
            continue;
        for (usize i = 0; i < users->Size(); ++i)
        {
            if ((*users)[i] == id)
            {
                users->RemoveAt(i);
                break;
            }
        }
    }
    used->Clear();
}

// Moves the product out of the handle but keeps it alive for the countdown, for code that still
// holds a plain pointer to it.
void ResourceManager::Bury(ResourceHandle& handle)
{
    // The grave takes its reference before the flush, which could otherwise release the last one
    // and destroy the product at once.
    m_graveyard.PushBack(Grave{handle.Product(), kGraveCountdown});
    handle.Flush();
}

// Charges the bind to the innermost build: when A binds B and B's build binds C, this gives A to B
// and B to C, but not A to C. Binds outside a build leave no edge.
void ResourceManager::RecordEdgeFromBuild(Guid const& id)
{
    if (m_buildStack.IsEmpty())
        return;
    Guid const user = m_buildStack.Back();
    if (user == id)
        return;
    AddEdgeUnique(m_dependencies, user, id);
    AddEdgeUnique(m_dependents, id, user);
}

// Searches the whole stack and not just its top, so an indirect cycle through other assets is
// caught too.
bool ResourceManager::IsBuilding(Guid const& id) const
{
    for (Guid const& building : m_buildStack)
    {
        if (building == id)
            return true;
    }
    return false;
}

RefPtr<ResourceHandle> ResourceManager::RefuseCycle(TypeInfo const& productType, Guid const& id)
{
    // The chain from the outer build of the id down to the bind that asks
    // for it again, by name where the asset has one.
    core::String chain(m_allocator);
    usize first = 0;
    while (first < m_buildStack.Size() && !(m_buildStack[first] == id))
        ++first;
    // Runs one step past the stack to close the chain with the id. With X, A and B on the stack
    // and A bound again, first is 1 and the text reads A -> B -> A.
    for (usize i = first; i <= m_buildStack.Size(); ++i)
    {
        Guid const& link = i < m_buildStack.Size() ? m_buildStack[i] : id;
        content::Instance* const instance = m_database.GetInstance(link);
        if (!chain.IsEmpty())
            chain.Append(StringView(u8" -> "));
        if (instance != nullptr)
            core::FormatToV(chain, u8"'{}' ({})", instance->Name(), link);
        else
            core::FormatToV(chain, u8"{}", link);
    }
    core::Logf(core::LogLevel::Warning, kManagerCategory, u8"bind failed: {} is bound again while it is being built: {}", id,
               chain);
    // The line names every asset of the chain itself.
    ClaimWarnings(1);

    // A fresh handle that is not entered in the table, so the failure does not touch the handle of
    // the build still under way.
    RefPtr<ResourceHandle> refused = NewHandle();
    refused->SetProductTypeId(productType.id);
    refused->SetState(ResourceState::Failed);
    return refused;
}

// Returns a plain pointer that adds no reference; it is good while the table or someone else holds
// the handle. Null for an unknown id.
ResourceHandle* ResourceManager::FindHandle(Guid const& id) const
{
    RefPtr<ResourceHandle> const* const found = m_handles.Find(id);
    return found != nullptr ? found->Get() : nullptr;
}

IResourceFactory* ResourceManager::FindFactory(u64 productTypeId) const
{
    IResourceFactory* const* const found = m_factories.Find(productTypeId);
    return found != nullptr ? *found : nullptr;
}

// The handle starts outside the table; whoever asks for it decides whether and when to enter it.
RefPtr<ResourceHandle> ResourceManager::NewHandle()
{
    RefPtr<ResourceHandle> handle = core::MakeRef<ResourceHandle>(m_allocator);
    FOUNDATION_ASSERT_MSG(handle != nullptr, "out of memory making a resource handle");
    return handle;
}

} // namespace foundation::resource
