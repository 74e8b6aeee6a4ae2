#include "Foundation/Profiler/Capture/CaptureRecorder.h"

#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace foundation::profiler
{
namespace
{

using foundation::testing::LogCapture;
using foundation::testing::Text;
using foundation::testing::View;

class CaptureRecorderTest : public foundation::testing::TempFolderTest
{
protected:
    CaptureRecorderTest() : TempFolderTest("capture-recorder") {}

    // One frame with a scope, then the recorder's turn; its answer.
    bool Frame()
    {
        profiler.BeginFrame();
        profiler.BeginScope("Work");
        profiler.EndScope();
        profiler.EndFrame();
        return recorder.OnFrameEnd(profiler);
    }

    ProfileCapture ReadBack(std::string const& path)
    {
        ProfileCapture capture(core::DefaultAllocator());
        core::FileStream file(View(path), core::sys::FileMode::Read);
        EXPECT_TRUE(capture.Read(file)) << path;
        return capture;
    }

    Profiler profiler{core::DefaultAllocator()};
    CaptureRecorder recorder{core::DefaultAllocator()};
};

TEST_F(CaptureRecorderTest, AZeroSecondCaptureIsWrittenAtTheFourthFrameEndWithItsIdentity)
{
    double const durations[] = {0.0, -3.0, NAN};
    for (double seconds : durations)
    {
        Profiler fresh(core::DefaultAllocator());
        CaptureRecorder own(core::DefaultAllocator());
        own.SetApplication(u8"Player");
        own.SetBuild(u8"Linux64", u8"abc");
        fresh.BeginFrame();
        fresh.EndFrame();
        ASSERT_TRUE(own.Start(fresh, seconds, View(m_folder)));
        EXPECT_TRUE(fresh.Armed());
        EXPECT_FALSE(own.Start(fresh, 1.0, View(m_folder))) << "one capture at a time";
        int calls = 0;
        bool written = false;
        while (!written && calls < 10)
        {
            fresh.BeginFrame();
            fresh.EndFrame();
            written = own.OnFrameEnd(fresh);
            ++calls;
            EXPECT_EQ(own.Capturing(), !written);
        }
        EXPECT_EQ(calls, 4) << seconds;
        EXPECT_FALSE(fresh.Armed());
        std::string const path = Text(own.LastCapture());
        EXPECT_EQ(path, Text(own.BasePath()) + ".qeprofile");
        ProfileCapture const capture = ReadBack(path);
        // From the frame at Start to the one that ended at the first call.
        EXPECT_EQ(capture.FrameCount(), 1u) << seconds;
        EXPECT_EQ(capture.OldestFrame(), 1u);
        EXPECT_EQ(Text(capture.Header().application), "Player");
        EXPECT_EQ(Text(capture.Header().platform), "Linux64");
        EXPECT_EQ(Text(capture.Header().build), "abc");
        EXPECT_TRUE(std::filesystem::exists(Text(own.BasePath()) + ".json"));
        std::filesystem::remove(path);
    }
}

TEST_F(CaptureRecorderTest, ACaptureLongerThanTheHistoryWritesOnlyTheFramesStillKept)
{
    profiler.SetHistoryLength(4);
    u64 const start = profiler.CurrentFrameNumber();
    ASSERT_TRUE(recorder.Start(profiler, 0.02, View(m_folder)));
    int frames = 0;
    while (!Frame())
        ASSERT_LT(++frames, 10000000);
    ASSERT_GT(frames, 8) << "the capture should outlast the history";
    ProfileCapture const capture = ReadBack(Text(recorder.LastCapture()));
    // The three frames after the time was up fill the rest of the history.
    ASSERT_EQ(capture.FrameCount(), 1u);
    EXPECT_GT(capture.OldestFrame(), start + 4);
    EXPECT_EQ(capture.OldestFrame() + 4, profiler.CurrentFrameNumber());
}

TEST_F(CaptureRecorderTest, TheBasePathIsTheFolderTheApplicationAndTheTicks)
{
    struct Case
    {
        char const* application;
        char const* stem;
    };
    Case const cases[] = {{"Player", "Player"}, {"../x", "x"}, {"/", "Engine"}, {"a/b\\c", "abc"}, {"..", "Engine"}};
    for (Case const& c : cases)
    {
        CaptureRecorder own(core::DefaultAllocator());
        own.SetApplication(View(c.application));
        ASSERT_TRUE(own.Start(profiler, 100.0, View(m_folder)));
        std::string const base = Text(own.BasePath());
        std::string const prefix = m_folder + "/" + c.stem + "-";
        ASSERT_EQ(base.substr(0, prefix.size()), prefix) << c.application;
        EXPECT_NE(base.size(), prefix.size());
        EXPECT_EQ(base.find_first_not_of("0123456789", prefix.size()), std::string::npos) << base;
        profiler.Disarm();
    }
}

TEST_F(CaptureRecorderTest, AStreamThatCannotBeWrittenIsReportedAndNoPathIsGiven)
{
    std::string const blocked = m_folder + "/blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    LogCapture log;
    ASSERT_TRUE(recorder.Start(profiler, 0.0, View(blocked)));
    bool finished = false;
    for (int i = 0; i < 4; ++i)
        finished = Frame() || finished;
    EXPECT_FALSE(finished);
    EXPECT_FALSE(recorder.Capturing());
    EXPECT_FALSE(profiler.Armed());
    EXPECT_TRUE(recorder.LastCapture().IsEmpty());
    auto const warnings = log.Messages(core::LogLevel::Warning, "Profiler");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("capture: cannot write " + blocked + "/", 0), 0u) << warnings[0];
}

} // namespace
} // namespace foundation::profiler
