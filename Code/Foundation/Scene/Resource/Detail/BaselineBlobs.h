#pragma once
// Where the baseline blobs of a spawn get their buffers: a prefab instance
// records a blob per component, and a block of the system allocator for
// each was the largest cost of a spawn beyond making the entities. While a
// carving is open on a thread, every buffer of up to 1 KB these arrays ask
// for there (a blob's growth while it is written included) is cut from
// shared blocks, each sized for the records still to come; a block goes back
// when the last buffer cut from it is freed. Any other buffer (a larger one,
// or growth and copies with no carving open) is an allocation of its own.
// The allocator is thread-safe and never destroyed. Included only by the
// module's sources.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::scene::detail
{

core::IAllocator& BaselineBlobAllocator() noexcept;

struct BaselineBlock;

// What a thread cuts from while a carving is open.
struct BaselineCarvingState
{
    BaselineBlock* block = nullptr;
    core::u8* next = nullptr;
    core::u8* end = nullptr;
    // Records still to come, the current one included.
    core::usize records = 0;
    bool open = false;
};

// Open for one loop over records, each of which may ask for one buffer; a
// carving opened inside it (a nested spawn) puts the outer one back when it
// closes.
class BaselineBlobCarving
{
public:
    explicit BaselineBlobCarving(core::usize records) noexcept;
    ~BaselineBlobCarving();
    BaselineBlobCarving(BaselineBlobCarving const&) = delete;
    BaselineBlobCarving& operator=(BaselineBlobCarving const&) = delete;

    // One record passed, with or without a buffer.
    void Passed() noexcept;

private:
    BaselineCarvingState m_outer;
};

} // namespace foundation::scene::detail
