// Counts the heap allocations the measuring thread makes through every entry
// point of the process's allocator: the sanitizer's hooks in sanitized builds,
// replaced malloc-family functions over glibc's otherwise.
#include "Engine/Gui/ButtonColumnScreen.h"
#include "Foundation/Vg/Context.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORAVEL_STEADY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORAVEL_STEADY_ASAN 1
#endif

namespace
{

thread_local bool t_counting = false;
thread_local unsigned long t_allocations = 0;

void Note() noexcept
{
    if (t_counting)
        ++t_allocations;
}

} // namespace

#if defined(QUORAVEL_STEADY_ASAN)
extern "C"
{
// The sanitizer runtime's interface (its headers are not installed with g++).
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(void const volatile*, size_t),
                                              void (*free_hook)(void const volatile*));
}

namespace
{
void OnMalloc(void const volatile*, size_t)
{
    Note();
}
void OnFree(void const volatile*) {}
int const g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
} // namespace
#else
extern "C"
{
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}
void free(void* pointer) { __libc_free(pointer); }
void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size)
{
    Note();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size)
{
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    Note();
    void* const pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}
void* valloc(size_t size)
{
    Note();
    return __libc_valloc(size);
}
void* pvalloc(size_t size)
{
    Note();
    return __libc_pvalloc(size);
}
}
namespace
{
int const g_hooksInstalled = 1;
}
#endif

namespace
{

using namespace foundation;
namespace fgui = foundation::gui;

// The allocations the calling thread makes inside `work`.
template <class Work>
unsigned long AllocationsDuring(Work&& work)
{
    t_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_allocations;
}

// 500 labelled buttons styled through a class on their layer, as a game
// screen has them.
struct ButtonScreen : engine::gui::testing::ButtonColumnScreen
{
    ButtonScreen() : ButtonColumnScreen(core::StringView(u8".alternate button { color: #ffe9a8; }"), 500, 20000.0f) {}
};

TEST(SteadyFrameAllocation, CountsTheMeasuredThreadsAllocations)
{
    ASSERT_NE(g_hooksInstalled, 0);
    unsigned long const counted = AllocationsDuring(
        []
        {
            void* volatile block = std::malloc(64);
            std::free(block);
            std::string* volatile text = new std::string(100, 'x');
            delete text;
        });
    EXPECT_EQ(counted, 3u);
}

TEST(SteadyFrameAllocation, SteadyFrameOfFiveHundredButtonsAllocatesNothing)
{
    ButtonScreen screen;
    vg::VGContext context(screen.gui.Fonts());
    context.SetAnalyticBoxes(true);
    // The first frames style, lay out, shape and bake; later ones find all of it done.
    for (int i = 0; i < 3; ++i)
        screen.Frame(context);
    core::u64 const boxes = context.GetBatch().m_boxVertices.Size();
    core::u64 const vertices = context.GetBatch().m_vertices.Size();
    ASSERT_GT(boxes, 0u);
    ASSERT_GT(vertices, 0u);
    unsigned long const counted = AllocationsDuring(
        [&]
        {
            for (int i = 0; i < 10; ++i)
                screen.Frame(context);
        });
    EXPECT_EQ(counted, 0u);
    // The frames still drew the whole screen.
    EXPECT_EQ(context.GetBatch().m_boxVertices.Size(), boxes);
    EXPECT_EQ(context.GetBatch().m_vertices.Size(), vertices);
}

} // namespace
