/*
 * Checks level filtering, formatting, sink order and thread behaviour of the logger, and the lines
 * the console sink prints. Logf tests the global logger's level, formats the text and passes it on
 * to the registered sinks, while Dispatch on a Logger skips the level test. Recording sinks copy
 * what they get into vectors; console tests point stdout or stderr at a temporary file or a pipe
 * and read the text back. The global logger, the standard descriptors and the SIGUSR1 handler
 * belong to the whole process, so a test that changes one has to put it back.
 */
#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/Logging/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's allocator interface; its header does not ship with this compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(void const volatile*, std::size_t),
                                                         void (*freeHook)(void const volatile*));
#endif

namespace foundation::core
{
namespace
{

// Copies by length, so the view needs no terminator and embedded NUL bytes survive.
std::string Str(BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

struct Entry
{
    // The id of the RecordingSink that was called. Several sinks can share one vector, whose order
    // is then the order of the calls.
    int sink;
    LogLevel level;
    std::string category;
    std::string message;
};

// Holds a reference to the caller's vector, which must therefore outlive the sink's last Write.
// The texts are copied, so entries stay valid whatever becomes of the views. It has no lock of its
// own.
class RecordingSink final : public ILogSink
{
public:
    RecordingSink(int id, std::vector<Entry>& entries) : m_id(id), m_entries(entries) {}

    void Write(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message) override
    {
        m_entries.push_back({m_id, level, Str(category), Str(message)});
    }

private:
    int m_id;
    std::vector<Entry>& m_entries;
};

// The global logger outlives each test: every test leaves it as it found it.
class GlobalLoggerTest : public ::testing::Test
{
protected:
    // Takes out just the sinks registered through Add; a test that calls AddSink on the global
    // logger itself must remove the sink itself. The level goes back to Info because tests here
    // raise and lower it, and others count on Info.
    void TearDown() override
    {
        for (ILogSink* sink : m_added)
        {
            GlobalLogger().RemoveSink(sink);
        }
        GlobalLogger().SetMinLevel(LogLevel::Info);
    }

    void Add(ILogSink* sink)
    {
        GlobalLogger().AddSink(sink);
        m_added.push_back(sink);
    }

    std::vector<ILogSink*> m_added;
};

TEST_F(GlobalLoggerTest, IsOneInstanceStartingAtInfo)
{
    EXPECT_EQ(&GlobalLogger(), &GlobalLogger());
    // Holds only while earlier tests in the same process have restored the level.
    EXPECT_EQ(GlobalLogger().MinLevel(), LogLevel::Info);
    EXPECT_FALSE(GlobalLogger().IsEnabled(LogLevel::Debug));
    EXPECT_TRUE(GlobalLogger().IsEnabled(LogLevel::Info));
    EXPECT_TRUE(GlobalLogger().IsEnabled(LogLevel::Fatal));
}

TEST_F(GlobalLoggerTest, LogfFormatsAndDispatchesEnabledMessages)
{
    std::vector<Entry> entries;
    RecordingSink sink(1, entries);
    Add(&sink);
    Logf(LogLevel::Warning, u8"VFS", u8"mount {} failed after {} tries", u8"/data", 3);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Warning);
    EXPECT_EQ(entries[0].category, "VFS");
    EXPECT_EQ(entries[0].message, "mount /data failed after 3 tries");
}

TEST_F(GlobalLoggerTest, DropsMessagesBelowTheMinimumLevel)
{
    std::vector<Entry> entries;
    RecordingSink sink(1, entries);
    Add(&sink);
    Logf(LogLevel::Debug, u8"Build", u8"hidden {}", 1);
    Logf(LogLevel::Trace, u8"Build", u8"hidden");
    EXPECT_TRUE(entries.empty());

    GlobalLogger().SetMinLevel(LogLevel::Trace);
    Logf(LogLevel::Debug, u8"Build", u8"shown {}", 2);
    // The minimum is inclusive: at Error a warning is dropped and an error passes, so two entries
    // remain with "shown 2".
    GlobalLogger().SetMinLevel(LogLevel::Error);
    Logf(LogLevel::Warning, u8"Build", u8"hidden again");
    Logf(LogLevel::Error, u8"Build", u8"error");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "shown 2");
    EXPECT_EQ(entries[1].message, "error");
}

#if defined(__SANITIZE_ADDRESS__)
// Gate for the hook, which sees allocations from the whole process; only those made while this is
// true are counted.
std::atomic<bool> s_countAllocations{false};
std::atomic<int> s_allocations{0};

// Runs inside the allocator, so it must not allocate itself. It touches nothing but atomics.
void CountAllocation(void const volatile*, std::size_t)
{
    if (s_countAllocations.load())
    {
        s_allocations.fetch_add(1);
    }
}

void IgnoreFree(void const volatile*) {}

// Allocations made by one call of `body`, as the sanitizer's allocator sees them.
template <typename F>
int CountAllocations(F&& body)
{
    // The static belongs to one instantiation, and each lambda type makes its own, so the hook can
    // be installed more than once and count an allocation repeatedly. Compare the result with
    // zero; don't take it as an exact number.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &IgnoreFree) != 0;
    EXPECT_TRUE(installed);
    // Reset before the gate opens, so that nothing from the installation or an earlier call is
    // counted.
    s_allocations.store(0);
    s_countAllocations.store(true);
    body();
    s_countAllocations.store(false);
    return s_allocations.load();
}
#endif

TEST_F(GlobalLoggerTest, DisabledLevelNeitherFormatsNorAllocates)
{
#if defined(__SANITIZE_ADDRESS__)
    // Long enough that formatting it must allocate the buffer.
    auto logAt = [](LogLevel level)
    { Logf(level, u8"Build", u8"a message well beyond any inline storage: {} {} {}", 1, u8"two", 3.0); };
    // Zero shows that the level is tested before the text is formatted.
    EXPECT_EQ(CountAllocations([&] { logAt(LogLevel::Debug); }), 0);
    // The counterpart: without it, a hook that never fired would let the zero above pass.
    EXPECT_GT(CountAllocations([&] { logAt(LogLevel::Info); }), 0) << "an enabled level formats";
#else
    GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#endif
}

TEST(LoggerTest, DispatchReachesEverySinkInOrderWithoutTestingTheLevel)
{
    Logger logger;
    // Off would silence Logf, yet Dispatch still delivers a Trace message: testing the level is
    // the caller's part.
    logger.SetMinLevel(LogLevel::Off);
    std::vector<Entry> entries;
    RecordingSink first(1, entries);
    RecordingSink second(2, entries);
    logger.AddSink(&first);
    // A null sink is ignored, so only two entries arrive.
    logger.AddSink(nullptr);
    logger.AddSink(&second);
    logger.Dispatch(LogLevel::Trace, u8"App", u8"hello");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].sink, 1);
    EXPECT_EQ(entries[1].sink, 2);
    EXPECT_EQ(entries[1].level, LogLevel::Trace);
}

TEST(LoggerTest, RemovingTheFirstOfThreeSinksMovesTheLastIntoItsPlace)
{
    Logger logger;
    std::vector<Entry> entries;
    RecordingSink first(1, entries);
    RecordingSink second(2, entries);
    RecordingSink third(3, entries);
    logger.AddSink(&first);
    logger.AddSink(&second);
    logger.AddSink(&third);
    logger.RemoveSink(&first);
    logger.RemoveSink(&first); // absent now: nothing happens
    logger.Dispatch(LogLevel::Info, u8"App", u8"x");
    ASSERT_EQ(entries.size(), 2u);
    // The last sink fills the gap, turning 1, 2, 3 into 3, 2. Removal therefore does not keep the
    // order of registration.
    EXPECT_EQ(entries[0].sink, 3);
    EXPECT_EQ(entries[1].sink, 2);
}

TEST(LoggerTest, RemoveSinkTakesOnlyTheFirstOfDuplicates)
{
    Logger logger;
    std::vector<Entry> entries;
    RecordingSink sink(1, entries);
    logger.AddSink(&sink);
    logger.AddSink(&sink);
    // A sink added twice is called twice per message; one removal leaves one registration.
    logger.RemoveSink(&sink);
    logger.Dispatch(LogLevel::Info, u8"App", u8"x");
    EXPECT_EQ(entries.size(), 1u);
}

TEST(LoggerTest, IsEnabledFromTheMinimumLevelUp)
{
    Logger logger;
    EXPECT_EQ(logger.MinLevel(), LogLevel::Info);
    logger.SetMinLevel(LogLevel::Warning);
    EXPECT_EQ(logger.MinLevel(), LogLevel::Warning);
    EXPECT_FALSE(logger.IsEnabled(LogLevel::Info));
    EXPECT_TRUE(logger.IsEnabled(LogLevel::Warning));
    EXPECT_TRUE(logger.IsEnabled(LogLevel::Error));
}

// Flags a second Write that starts before the first one ended.
class OverlapSink final : public ILogSink
{
public:
    void Write(LogLevel, BasicStringView<char8_t>, BasicStringView<char8_t> message) override
    {
        // exchange returns the old value: true means another call is still between this line and
        // the store below.
        if (m_inside.exchange(true))
        {
            m_overlaps.fetch_add(1);
        }
        m_characters += message.Size();
        // Gives other threads a chance to run while the flag is set, which makes an overlap more
        // likely to be caught.
        std::this_thread::yield();
        m_inside.store(false);
        ++m_count;
    }

    // This flag and the overlap count are atomic because they must stay reliable even when calls
    // do overlap.
    std::atomic<bool> m_inside{false};
    std::atomic<int> m_overlaps{0};
    usize m_characters = 0; // touched only under the logger's mutex
    int m_count = 0;
};

TEST_F(GlobalLoggerTest, SinksReceiveOneMessageAtATimeFromManyThreads)
{
    OverlapSink sink;
    Add(&sink);
    constexpr int kThreads = 4;
    constexpr int kMessages = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kMessages; ++i)
                {
                    Logf(LogLevel::Info, u8"Runtime", u8"thread {} message {}", t, i);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(sink.m_overlaps.load(), 0);
    // 4 * 500 = 2000. The plain counter could lose updates if calls overlapped, so the total backs
    // up the overlap check.
    EXPECT_EQ(sink.m_count, kThreads * kMessages);
}

TEST(ConsoleSinkTest, FormatsTheBracketedLevelCategoryAndMessage)
{
    struct Case
    {
        LogLevel level;
        char const* line;
    };
    // Off and a value outside the enumeration still give a complete line, the latter with a
    // question mark as its label.
    Case const cases[] = {
        {LogLevel::Trace, "[Trace] VFS: x\n"}, {LogLevel::Debug, "[Debug] VFS: x\n"},
        {LogLevel::Info, "[Info] VFS: x\n"},   {LogLevel::Warning, "[Warning] VFS: x\n"},
        {LogLevel::Error, "[Error] VFS: x\n"}, {LogLevel::Fatal, "[Fatal] VFS: x\n"},
        {LogLevel::Off, "[Off] VFS: x\n"},     {static_cast<LogLevel>(9), "[?] VFS: x\n"},
    };
    // Starts with text and is reused for each case, which shows that FormatLine replaces the
    // content instead of appending.
    BasicString<char8_t> line(u8"previous content", DefaultAllocator());
    for (Case const& c : cases)
    {
        detail::FormatLine(line, c.level, u8"VFS", u8"x");
        EXPECT_EQ(Str(line), c.line);
    }
}

// Points a standard descriptor at a temporary file for the lifetime of the object.
class RedirectedDescriptor
{
public:
    // The order matters: flushing first sends text already buffered to the old target, dup keeps
    // that target, and only then does dup2 replace the descriptor.
    explicit RedirectedDescriptor(int descriptor) : m_descriptor(descriptor), m_file(std::tmpfile())
    {
        std::fflush(nullptr);
        m_saved = dup(m_descriptor);
        dup2(fileno(m_file), m_descriptor);
    }

    // Brings the descriptor back even when a test returns before calling Restore itself.
    ~RedirectedDescriptor()
    {
        Restore();
        std::fclose(m_file);
    }

    // Puts the descriptor back and returns the captured text. A second call finds m_saved at -1,
    // skips the swap and reads the same text again.
    std::string Restore()
    {
        if (m_saved >= 0)
        {
            // Must come before the swap, or text still held by stdio would go to the real
            // descriptor instead of the file.
            std::fflush(nullptr);
            dup2(m_saved, m_descriptor);
            close(m_saved);
            m_saved = -1;
        }
        std::string text;
        // The redirected descriptor shares its offset with m_file, so after the writes that offset
        // stands behind the text.
        std::rewind(m_file);
        char chunk[256];
        usize read = 0;
        while ((read = std::fread(chunk, 1, sizeof(chunk), m_file)) > 0)
        {
            text.append(chunk, read);
        }
        return text;
    }

private:
    int m_descriptor;
    std::FILE* m_file;
    int m_saved = -1;
};

TEST(ConsoleSinkTest, WritesTraceToWarningToStdoutAndTheRestToStderr)
{
    ConsoleSink sink;
    RedirectedDescriptor out(STDOUT_FILENO);
    RedirectedDescriptor error(STDERR_FILENO);
    sink.Write(LogLevel::Trace, u8"Player", u8"t");
    sink.Write(LogLevel::Debug, u8"Player", u8"d");
    sink.Write(LogLevel::Info, u8"Player", u8"i");
    sink.Write(LogLevel::Warning, u8"VFS", u8"w");
    sink.Write(LogLevel::Error, u8"Render", u8"e");
    sink.Write(LogLevel::Fatal, u8"Render", u8"f");
    sink.Write(LogLevel::Off, u8"Render", u8"o");
    sink.Write(static_cast<LogLevel>(9), u8"Net", u8"unknown");
    // Both descriptors are restored before the comparisons, so a failure message reaches the real
    // output.
    std::string const standardError = error.Restore();
    std::string const standardOutput = out.Restore();
    EXPECT_EQ(standardOutput, "[Trace] Player: t\n[Debug] Player: d\n[Info] "
                              "Player: i\n[Warning] VFS: w\n");
    EXPECT_EQ(standardError, "[Error] Render: e\n[Fatal] Render: f\n[Off] "
                             "Render: o\n[?] Net: unknown\n");
}

// An empty handler is needed: by default SIGUSR1 ends the process, and an ignored signal would not
// interrupt the write.
void IgnoreSignal(int) {}

// A write to a full pipe that a signal interrupts returns the bytes it got
// through so far; the line's tail must still reach the reader.
TEST(ConsoleSinkTest, LongLineInterruptedBySignalReachesTheConsoleWhole)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &IgnoreSignal; // no SA_RESTART: the write returns early
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // Text still buffered for the real stdout would otherwise end up in the pipe.
    std::fflush(stdout);
    int const saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    // Leaves stdout as the only write end, so that restoring it later closes the pipe for the
    // reader.
    close(ends[1]);

    // Eight times what a pipe holds, so the first write blocks with the pipe full.
    std::string const message(512 * 1024, 'm');
    // Taken on the thread that will call Write, since the signal must hit that thread and not the
    // reader.
    pthread_t const writer = pthread_self();
    std::string received;
    std::thread reader(
        [&]
        {
            // The first pause gives the write time to fill the pipe and block before the signal
            // comes. The second keeps the pipe full for a while afterwards, so the rest of the
            // line is not drained at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            char chunk[4096];
            ssize_t count = 0;
            while ((count = read(ends[0], chunk, sizeof(chunk))) > 0)
            {
                received.append(chunk, static_cast<usize>(count));
            }
        });
    ConsoleSink sink;
    sink.Write(LogLevel::Info, u8"Player",
               BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(message.data()), message.size()));
    dup2(saved, STDOUT_FILENO); // the reader sees the end of the pipe
    close(saved);
    // Joining before stdout is put back would never finish: read returns 0 only after the last
    // write end is closed.
    reader.join();
    close(ends[0]);
    // Waits for the join, after which no further signal can be sent to the test's handler.
    sigaction(SIGUSR1, &previous, nullptr);

    std::string const expected = "[Info] Player: " + message + "\n";
    EXPECT_EQ(received.size(), expected.size());
    // Compared as a bool, so a mismatch does not print two strings of half a megabyte.
    EXPECT_TRUE(received == expected);
}

// Several threads log through the console into a pipe, as a user's terminal
// or log collector reads it: every line arrives once and whole, also those
// longer than the pipe's atomic write size.
TEST_F(GlobalLoggerTest, ConsoleLinesFromManyThreadsArriveWholeAndOnce)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::fflush(stdout);
    int const saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    std::string received;
    // Has to run while the threads log: a pipe holds a limited amount, and without a reader the
    // writers would block for good.
    std::thread reader(
        [&]
        {
            char chunk[8192];
            ssize_t count = 0;
            while ((count = read(ends[0], chunk, sizeof(chunk))) > 0)
            {
                received.append(chunk, static_cast<usize>(count));
            }
        });

    ConsoleSink sink;
    Add(&sink);
    constexpr int kThreads = 6;
    constexpr int kMessages = 300;
    // An embedded NUL travels as any other byte.
    auto padding = [](int t, int i)
    { return std::string(1, '\0') + std::string(static_cast<usize>((t * 977 + i * 131) % 9000), 'p'); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &padding]
            {
                for (int i = 0; i < kMessages; ++i)
                {
                    // A NUL and 0 to 8999 letters: t = 5, i = 299 gives (4885 + 39169) % 9000 =
                    // 8054 letters. The string must live through the Logf call, because the view
                    // only points at it.
                    std::string const pad = padding(t, i);
                    BasicStringView<char8_t> const view(reinterpret_cast<char8_t const*>(pad.data()), pad.size());
                    Logf(LogLevel::Info, u8"Runtime", u8"thread {} message {} \t\x01 {}", t, i, view);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    GlobalLogger().RemoveSink(&sink);
    // The sink is already removed, so TearDown has nothing left to take out.
    m_added.clear();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    reader.join();
    close(ends[0]);

    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kMessages; ++i)
        {
            expected.push_back("[Info] Runtime: thread " + std::to_string(t) + " message " + std::to_string(i) +
                               " \t\x01 " + padding(t, i));
        }
    }
    std::vector<std::string> lines;
    usize start = 0;
    // Splitting at newlines is sound because no message contains one. start ends just behind the
    // last newline, which the check below compares with the full length.
    for (usize end = received.find('\n'); end != std::string::npos; end = received.find('\n', start))
    {
        lines.push_back(received.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, received.size()) << "the output ends with a whole line";
    ASSERT_EQ(lines.size(), expected.size());
    // The threads interleave in no fixed order, so both lists are sorted. A lost, repeated or torn
    // line among the 1800 still makes them differ.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(lines == expected);
}

// Once RemoveSink returns, a message being dispatched on another thread has
// finished with the sink and no later one reaches it: the owner may destroy it.
TEST_F(GlobalLoggerTest, ARemovedSinkIsNeverCalledAgain)
{
    class WatchedSink final : public ILogSink
    {
    public:
        void Write(LogLevel, BasicStringView<char8_t>, BasicStringView<char8_t>) override
        {
            // The flag is set only after RemoveSink has returned, so a call that sees it set came
            // too late.
            if (removed.load())
            {
                lateCalls.fetch_add(1);
            }
            calls.fetch_add(1);
        }
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0};
        // Atomic because the test thread polls it while other threads are logging.
        std::atomic<int> calls{0};
    };
    for (int round = 0; round < 20; ++round)
    {
        WatchedSink sink;
        GlobalLogger().AddSink(&sink);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
        {
            threads.emplace_back(
                [&stop]
                {
                    while (!stop.load())
                    {
                        Logf(LogLevel::Warning, u8"Runtime", u8"busy {}", 1);
                    }
                });
        }
        // Waits until messages are flowing, so that the removal meets threads in the middle of
        // dispatching.
        while (sink.calls.load() < 50)
        {
            std::this_thread::yield();
        }
        GlobalLogger().RemoveSink(&sink);
        // Setting this before RemoveSink would count a call still in progress, which is allowed,
        // as a late one.
        sink.removed.store(true);
        // The threads go on logging for a moment, giving a late call the chance to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stop.store(true);
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(sink.lateCalls.load(), 0);
    }
}

TEST_F(GlobalLoggerTest, LogfThroughAConsoleSinkPrintsOneLine)
{
    ConsoleSink sink;
    Add(&sink);
    RedirectedDescriptor error(STDERR_FILENO);
    Logf(LogLevel::Error, u8"Settings", u8"expected {} sections, found {}", 2, 0);
    Logf(LogLevel::Debug, u8"Settings", u8"dropped");
    // Restore has put stderr back by the time the texts are compared. The Debug line is missing
    // because the level is Info.
    EXPECT_EQ(error.Restore(), "[Error] Settings: expected 2 sections, found 0\n");
}

} // namespace
} // namespace foundation::core
