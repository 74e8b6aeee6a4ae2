/*
 * Exercises loading, symbol lookup, moving, unloading and detaching on small libraries built as
 * fixtures. The outcome is judged from outside the wrapper: one helper asks the loader whether the
 * file is still mapped, another calls through a looked-up symbol. The loader's state belongs to
 * the whole process, so a test that leaves the answer library mapped would upset the checks of
 * later ones. That is why the detaching test does its work in a child process.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/DynamicLibrary.h"
#include "Support/BuiltFiles.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace core = foundation::core;

namespace
{

char8_t const* AnswerPath()
{
    return reinterpret_cast<char8_t const*>(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY));
}

// Whether the loader still has the library mapped, without loading it.
bool IsMapped(char const* path)
{
    // RTLD_NOLOAD gives a handle only when the library is already mapped. That handle counts as
    // one more reference, so without the dlclose below the check itself would keep the library
    // mapped.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

int CallAnswer(core::DynamicLibrary const& library)
{
    using AnswerFunction = int (*)();
    auto const answer =
        reinterpret_cast<AnswerFunction>(core::sys::LibrarySymbol(library.NativeHandle(), "QuoravelFixtureAnswer"));
    // A missing symbol gives -1, which cannot be mistaken for the fixture's 42.
    return answer != nullptr ? answer() : -1;
}

TEST(DynamicLibraryTests, LoadsResolvesAndUnloads)
{
    {
        core::DynamicLibrary library(AnswerPath());
        ASSERT_TRUE(library.IsLoaded());
        EXPECT_EQ(CallAnswer(library), 42);
        EXPECT_TRUE(IsMapped(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY)));
        EXPECT_EQ(core::sys::LibrarySymbol(library.NativeHandle(), "NoSuchSymbol"), nullptr);
    }
    // The block above has ended, so the destructor alone must have unmapped the library.
    EXPECT_FALSE(IsMapped(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY)));
}

TEST(DynamicLibraryTests, FailedLoadClosesTheOldLibraryAndEndsUnloaded)
{
    core::DynamicLibrary library(AnswerPath());
    ASSERT_TRUE(library.IsLoaded());
    // The old library is let go even though the new one cannot be opened, so the object ends
    // empty; the later Load shows that it can be used again.
    EXPECT_EQ(library.Load(u8"/nonexistent/libnothing.so"), core::ErrorCode::NotFound);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.NativeHandle(), nullptr);
    EXPECT_FALSE(IsMapped(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY)));
    EXPECT_EQ(library.Load(AnswerPath()), core::ErrorCode::Ok);
    EXPECT_EQ(CallAnswer(library), 42);

    core::DynamicLibrary missing(u8"/nonexistent/libnothing.so");
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(DynamicLibraryTests, MovesTransferTheHandle)
{
    core::DynamicLibrary first(AnswerPath());
    core::DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(second.IsLoaded());
    core::DynamicLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second.IsLoaded());
    // Going through a reference keeps compilers from warning about a plain self-move. The handle
    // must survive it: an assignment that unloaded its target first would leave nothing for
    // CallAnswer to call.
    core::DynamicLibrary& self = third;
    third = std::move(self);
    EXPECT_EQ(CallAnswer(third), 42);
    third.Unload();
    EXPECT_FALSE(third.IsLoaded());
    EXPECT_FALSE(IsMapped(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY)));
}

TEST(DynamicLibraryTests, BindsEverySymbolAtLoad)
{
    // Lazy binding would load this library and fail only at the first call.
    core::DynamicLibrary library(
        reinterpret_cast<char8_t const*>(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_UNRESOLVED_LIBRARY)));
    EXPECT_FALSE(library.IsLoaded());
    // The same file opens with RTLD_LAZY, so the refusal above comes from binding at load and not
    // from a missing or damaged file.
    void* lazy = dlopen(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_UNRESOLVED_LIBRARY), RTLD_LAZY);
    EXPECT_NE(lazy, nullptr) << "the fixture should load lazily; it does not show the difference";
    if (lazy != nullptr)
        dlclose(lazy);
}

TEST(DynamicLibraryTests, PathWithAnEmbeddedNulIsRefused)
{
    // The system would open the text before the NUL, a different path from
    // the one the caller holds.
    std::string path = ::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY);
    // Appended as a single char, since a string literal holding only a NUL would add nothing. The
    // view below is given its size explicitly for the same reason: measured as a C string, it
    // would end at the NUL.
    path += '\0';
    path += "/../elsewhere";
    core::DynamicLibrary library(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(path.data()), path.size()));
    EXPECT_FALSE(library.IsLoaded());
}

// The child reports through its exit code: 2 if the object still holds the library after Detach, 1
// if the end of the scope unmapped it, 0 if it stayed mapped.
TEST(DynamicLibraryTests, DetachedLibraryStaysMapped)
{
    // In this style the child starts the test program afresh and runs just this test, so it does
    // not inherit threads or locks from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process: a detached library stays for the rest of the
    // process and would change what the other tests see.
    EXPECT_EXIT(
        {
            {
                core::DynamicLibrary library(AnswerPath());
                library.Detach();
                if (library.IsLoaded() || library.NativeHandle() != nullptr)
                    std::_Exit(2);
            }
            std::_Exit(IsMapped(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_ANSWER_LIBRARY)) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
