#pragma once
// The deferred-mutation queue of a run. While a run delivers events, runs
// scripts or walks its scenes, structural changes wait here so they do not
// invalidate what is being walked; whoever opened the deferral flushes.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"

namespace foundation::run
{

using core::i32;
using core::usize;

class RunMutations
{
public:
    struct Item
    {
        // Null marks an item that was cancelled or has already run.
        void const* owner = nullptr;
        core::Function<void()> change;
    };

    // Defers for as long as it lives; scopes nest.
    class Scope
    {
    public:
        explicit Scope(RunMutations& mutations) noexcept : m_mutations(mutations) { ++m_mutations.m_depth; }
        ~Scope() { --m_mutations.m_depth; }
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        RunMutations& m_mutations;
    };

    RunMutations() = default;
    RunMutations(RunMutations const&) = delete;
    RunMutations& operator=(RunMutations const&) = delete;
    // Destroys queued changes without running them.
    ~RunMutations() = default;

    bool IsDeferring() const noexcept { return m_depth != 0; }
    // Always queues; whether to defer is the caller's decision. An item with a
    // null owner never runs.
    void Enqueue(void const* owner, core::Function<void()> change);
    void Cancel(void const* owner) noexcept;
    // Does nothing while deferring or when called from a change being run.
    void Flush();
    usize PendingCount() const noexcept;

private:
    core::Array<Item> m_items;
    i32 m_depth = 0;
    bool m_flushing = false;
};

} // namespace foundation::run
