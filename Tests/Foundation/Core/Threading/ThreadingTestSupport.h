#pragma once
// Helpers of the job-system and task-pool tests: an allocator that may be
// shared between threads and still counts, and bounded waits, so that a
// fault shows as a failed check instead of a hung test.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/String.h"

#include <atomic>
#include <chrono>
#include <string>

namespace foundation::core::testing
{

class AtomicCountingAllocator final : public IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        void* block = DefaultAllocator().Allocate(size, alignment);
        if (block != nullptr)
        {
            allocations.fetch_add(1);
            live.fetch_add(1);
        }
        return block;
    }

    void Free(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        live.fetch_sub(1);
        DefaultAllocator().Free(pointer);
    }

    std::atomic<int> allocations{0};
    std::atomic<int> live{0};
};

// Long enough for any loaded machine; only a fault waits this long.
inline constexpr std::chrono::seconds kPatience{10};

// Yields until the condition holds; false when it did not within kPatience.
template <class Condition>
bool WaitUntil(Condition&& condition)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sys::ThreadYield();
    }
    return true;
}

inline std::string ToStdString(BasicStringView<char8_t> view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

} // namespace foundation::core::testing
