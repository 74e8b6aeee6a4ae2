#pragma once
// An allocator double that counts what passes through it and can be told to
// fail, in front of the default allocator.
#include "Foundation/Core/Memory/Allocator.h"

#include <cstddef>

namespace foundation::core::testing
{

class CountingAllocator final : public IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        lastSize = size;
        lastAlignment = alignment;
        if (failNext && size >= failFrom && size <= failUpTo)
            return nullptr;
        void* block = DefaultAllocator().Allocate(size, alignment);
        if (block != nullptr)
        {
            ++allocations;
            ++live;
            lastBlock = block;
        }
        return block;
    }

    void Free(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        ++frees;
        --live;
        lastFreed = pointer;
        DefaultAllocator().Free(pointer);
    }

    bool failNext = false;
    // The sizes failNext fails, all by default.
    usize failFrom = 0;
    usize failUpTo = ~usize{0};
    int allocations = 0;
    int frees = 0;
    int live = 0;
    usize lastSize = 0;
    usize lastAlignment = 0;
    void* lastBlock = nullptr;
    void* lastFreed = nullptr;
};

} // namespace foundation::core::testing
