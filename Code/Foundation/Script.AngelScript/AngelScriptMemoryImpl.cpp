#include "Foundation/Script.AngelScript/AngelScriptMemory.h"

#include <angelscript.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace foundation::script::angelscript::memory
{

namespace
{

// The header keeps the library's 16-byte alignment; its first 8 bytes hold
// the size.
constexpr u64 kHeaderBytes = 16;

std::atomic<u64> g_held{0};
u64 g_cap = kDefaultCap;

// Set only in a forked child, which runs on one thread.
bool g_ownPages = false;
constexpr u64 kPageRunBytes = u64{1} << 20;
unsigned char* g_runNext = nullptr;
unsigned char* g_runEnd = nullptr;

// mmap takes no lock of the process's allocator.
unsigned char* TakeFromOwnPages(u64 bytes)
{
    bytes = (bytes + kHeaderBytes - 1) & ~(kHeaderBytes - 1);
    if (static_cast<u64>(g_runEnd - g_runNext) < bytes)
    {
        u64 const run = bytes > kPageRunBytes ? bytes : kPageRunBytes;
        void* pages = mmap(nullptr, run, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages == MAP_FAILED)
            return nullptr;
        g_runNext = static_cast<unsigned char*>(pages);
        g_runEnd = g_runNext + run;
    }
    unsigned char* const block = g_runNext;
    g_runNext += bytes;
    return block;
}

void* AllocateForLibrary(size_t size)
{
    return Allocate(size);
}

} // namespace

void* Allocate(u64 size)
{
    // Refused before it is counted: a size near the top of the range would
    // otherwise wrap the total or the block size.
    u64 const cap = g_cap;
    if (size > cap || size > std::numeric_limits<u64>::max() - kHeaderBytes)
        return nullptr;
    u64 const total = g_held.fetch_add(size) + size;
    if (total > cap || total < size)
    {
        g_held.fetch_sub(size);
        return nullptr;
    }
    auto* block = g_ownPages ? TakeFromOwnPages(size + kHeaderBytes)
                             : static_cast<unsigned char*>(std::malloc(size + kHeaderBytes));
    if (block == nullptr)
    {
        g_held.fetch_sub(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof(size));
    return block + kHeaderBytes;
}

void Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeaderBytes;
    u64 size = 0;
    std::memcpy(&size, block, sizeof(size));
    g_held.fetch_sub(size);
    if (!g_ownPages)
        std::free(block);
}

void AllocateFromOwnPages()
{
    g_ownPages = true;
}

void Install()
{
    static bool const installed = []
    {
        AngelScript::asSetGlobalMemoryFunctions(&AllocateForLibrary, &Free);
        return true;
    }();
    (void)installed;
}

void SetCap(u64 bytes)
{
    g_cap = bytes;
}

u64 Cap()
{
    return g_cap;
}

u64 HeldBytes()
{
    return g_held.load();
}

u64 RemainingBytes()
{
    u64 const held = g_held.load();
    return held < g_cap ? g_cap - held : 0;
}

} // namespace foundation::script::angelscript::memory
