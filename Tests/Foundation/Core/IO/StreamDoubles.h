#pragma once
// Stream and allocator doubles for the stream and serializer tests: a memory
// stream that records its transfers and can be told to write short, fail or
// hide its size, and an allocator that remembers its largest request.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <vector>

namespace foundation::core::testing
{

class ScriptedStream final : public IStream
{
public:
    ScriptedStream() : m_memory(DefaultAllocator()) {}

    usize Read(void* buffer, usize count) override
    {
        reads.push_back(count);
        return m_memory.Read(buffer, count);
    }

    usize Write(void const* bytes, usize count) override
    {
        writes.push_back(count);
        usize accepted = count;
        if (maxPerWrite != 0 && accepted > maxPerWrite)
            accepted = maxPerWrite;
        if (accepted > acceptBudget)
            accepted = acceptBudget;
        acceptBudget -= accepted;
        return m_memory.Write(bytes, accepted);
    }

    i64 Seek(i64 offset, sys::SeekOrigin origin) override
    {
        if (refuseSeek)
            return -1;
        return m_memory.Seek(offset, origin);
    }
    i64 Tell() const override { return hideSize ? -1 : m_memory.Tell(); }
    i64 Size() const override { return hideSize ? -1 : m_memory.Size(); }
    bool IsValid() const override { return true; }

    // The bytes as stored, whatever the position.
    std::vector<u8> Stored() const
    {
        Span<std::byte const> bytes = m_memory.Bytes();
        std::vector<u8> result(bytes.Size());
        for (usize index = 0; index < bytes.Size(); ++index)
            result[index] = static_cast<u8>(bytes[index]);
        return result;
    }

    void Fill(std::vector<u8> const& bytes)
    {
        m_memory.Clear();
        if (!bytes.empty())
            m_memory.Write(bytes.data(), bytes.size());
        m_memory.Seek(0, sys::SeekOrigin::Begin);
    }

    i64 Position() const { return m_memory.Tell(); }

    // 0: no limit per call.
    usize maxPerWrite = 0;
    // Bytes still accepted in total; writes past it accept nothing.
    usize acceptBudget = static_cast<usize>(-1);
    bool refuseSeek = false;
    // Tell and Size answer -1, as a pipe would.
    bool hideSize = false;
    std::vector<usize> reads;
    std::vector<usize> writes;

private:
    MemoryStream m_memory;
};

class PeakAllocator final : public IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        if (size > largest)
            largest = size;
        ++allocations;
        requests.push_back(size);
        return DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override { DefaultAllocator().Free(pointer); }

    usize largest = 0;
    int allocations = 0;
    std::vector<usize> requests;
};

} // namespace foundation::core::testing
