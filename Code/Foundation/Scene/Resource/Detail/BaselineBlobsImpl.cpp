#include "Foundation/Scene/Resource/Detail/BaselineBlobs.h"

#include <atomic>
#include <new>

namespace foundation::scene::detail
{

// At the start of a shared block: the buffers cut from it that are still
// held, and the carving while it cuts from it.
struct alignas(16) BaselineBlock
{
    std::atomic<core::usize> holders{1};
};

namespace
{

constexpr core::usize kAlign = 16;
// Larger buffers, rare in baselines, are allocations of their own.
constexpr core::usize kMaxCut = 1024;
// A block is sized for the records still to come, up to this.
constexpr core::usize kMaxBlock = 4096;

using Block = BaselineBlock;

// Just before every buffer: the shared block it was cut from, or null with
// the start of the buffer's own allocation.
struct alignas(kAlign) Header
{
    Block* block = nullptr;
    void* own = nullptr;
};
static_assert(sizeof(Header) == kAlign && sizeof(Block) == kAlign);

constexpr core::usize Cut(core::usize size)
{
    return sizeof(Header) + ((size + kAlign - 1) & ~(kAlign - 1));
}

using Carving = BaselineCarvingState;

constinit thread_local Carving t_carving [[gnu::tls_model("initial-exec")]];

void Release(Block* block)
{
    if (block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        block->~Block();
        core::DefaultAllocator().Free(block);
    }
}

// A fresh block for the carving, sized for `cut` bytes per record to come.
bool Renew(Carving& carving, core::usize cut)
{
    core::usize const records = carving.records != 0 ? carving.records : 1;
    core::usize room = records <= kMaxBlock / cut ? cut * records : kMaxBlock;
    if (room < cut)
        room = cut;
    void* const memory = core::DefaultAllocator().Allocate(sizeof(Block) + room, kAlign);
    if (memory == nullptr)
        return false;
    if (carving.block != nullptr)
        Release(carving.block);
    carving.block = new (memory) Block();
    carving.next = reinterpret_cast<core::u8*>(carving.block + 1);
    carving.end = carving.next + room;
    return true;
}

class BlobAllocator final : public core::IAllocator
{
public:
    constexpr BlobAllocator() noexcept = default;

    void* Allocate(core::usize size, core::usize alignment) override
    {
        if (size == 0)
            return nullptr;
        Carving& carving = t_carving;
        if (carving.open && alignment <= kAlign && size <= kMaxCut)
        {
            core::usize const cut = Cut(size);
            if ((carving.block != nullptr && cut <= core::usize(carving.end - carving.next)) || Renew(carving, cut))
            {
                auto* const header = new (carving.next) Header{carving.block, nullptr};
                carving.next += cut;
                carving.block->holders.fetch_add(1, std::memory_order_relaxed);
                return header + 1;
            }
        }
        core::usize const effective = alignment > kAlign ? alignment : kAlign;
        if (size > ~core::usize(0) - effective)
            return nullptr;
        auto* const own = static_cast<core::u8*>(core::DefaultAllocator().Allocate(size + effective, effective));
        if (own == nullptr)
            return nullptr;
        core::u8* const buffer = own + effective;
        new (buffer - sizeof(Header)) Header{nullptr, own};
        return buffer;
    }

    void Free(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        Header const& header = *(static_cast<Header const*>(pointer) - 1);
        if (header.block != nullptr)
            Release(header.block);
        else
            core::DefaultAllocator().Free(header.own);
    }
};

union AllocatorStorage
{
    constexpr AllocatorStorage() : allocator() {}
    ~AllocatorStorage() {}
    BlobAllocator allocator;
};

constinit AllocatorStorage g_allocator;

} // namespace

core::IAllocator& BaselineBlobAllocator() noexcept
{
    return g_allocator.allocator;
}

BaselineBlobCarving::BaselineBlobCarving(core::usize records) noexcept
{
    Carving& carving = t_carving;
    m_outer = carving;
    carving = {nullptr, nullptr, nullptr, records, true};
}

BaselineBlobCarving::~BaselineBlobCarving()
{
    Carving& carving = t_carving;
    if (carving.block != nullptr)
        Release(carving.block);
    carving = m_outer;
}

void BaselineBlobCarving::Passed() noexcept
{
    Carving& carving = t_carving;
    if (carving.records != 0)
        --carving.records;
}

} // namespace foundation::scene::detail
