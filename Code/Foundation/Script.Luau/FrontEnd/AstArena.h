#pragma once
// The memory of one parse: syntax nodes, names and decoded string constants
// are carved from blocks that all go at once when the arena dies, so nodes
// hold plain pointers and are never destroyed one by one.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace foundation::script::luau
{

using core::String;
using core::StringView;

class AstArena
{
public:
    explicit AstArena(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_allocator(allocator) {}
    AstArena(AstArena const&) = delete;
    AstArena& operator=(AstArena const&) = delete;
    ~AstArena();

    // Never null: running out of memory is an assertion, as everywhere in the core.
    void* Allocate(core::usize size, core::usize alignment);

    template <class T, class... Args>
    T* New(Args&&... args)
    {
        static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        return ::new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // A NUL-terminated copy that lives as long as the arena.
    StringView Copy(StringView text);

    core::IAllocator& GetAllocator() const noexcept { return m_allocator; }

private:
    struct Block
    {
        Block* next;
        core::usize size;
    };

    core::IAllocator& m_allocator;
    Block* m_blocks = nullptr;
    core::u8* m_cursor = nullptr;
    core::u8* m_limit = nullptr;
};

// A view of nodes that the arena holds.
template <class T>
struct AstArray
{
    T* data = nullptr;
    core::u32 size = 0;

    T* begin() const noexcept { return data; }
    T* end() const noexcept { return data + size; }
    T& operator[](core::u32 index) const noexcept
    {
        FOUNDATION_ASSERT(index < size);
        return data[index];
    }
};

} // namespace foundation::script::luau
