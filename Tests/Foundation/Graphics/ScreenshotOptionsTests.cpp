/*
 * Checks how the command line becomes a ScreenshotOptions and how the options answer questions
 * afterwards. Parse feeds an argument list through ScreenshotOptionsFromArguments, and the first
 * tests compare the resulting fields, including defaults, repeated options and malformed numbers.
 * The last two tests fill the struct by hand to check when a shot is due and what file name it
 * gets.
 */
#include "Foundation/Graphics/ScreenshotCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::capture
{
namespace
{

// Builds an argv like the one main receives, with a program name in front because parsing skips
// the first entry. There is no closing null pointer, so the parser has to stop at the count. The
// casts are needed as argv is not const.
ScreenshotOptions Parse(std::vector<char const*> arguments)
{
    arguments.insert(arguments.begin(), "player");
    std::vector<char*> argv;
    for (char const* argument : arguments)
        argv.push_back(const_cast<char*>(argument));
    return ScreenshotOptionsFromArguments(int(argv.size()), argv.data());
}

std::string Text(core::BasicString<char8_t> const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

TEST(ScreenshotOptions, DefaultsWithoutOptions)
{
    ScreenshotOptions const options = Parse({});
    EXPECT_FALSE(options.Requested());
    EXPECT_EQ(options.frame, 30u);
    EXPECT_EQ(options.afterSeconds, 0.0f);
    EXPECT_FALSE(options.exitAfter);
    EXPECT_EQ(options.count, 1u);
}

TEST(ScreenshotOptions, LastOccurrenceWinsAndValuesAreReadFromTheirStart)
{
    // "12x" is replaced by the later 90, and "2.5.1" is read up to the second dot, giving 2.5.
    ScreenshotOptions const options =
        Parse({"--screenshot", "a.png", "--screenshot-frame", "12x", "--screenshot", "b.png", "--screenshot-after",
               "2.5.1", "--screenshot-count", "4", "--screenshot-exit", "--screenshot-frame", "90"});
    EXPECT_TRUE(options.Requested());
    EXPECT_EQ(Text(options.path), "b.png");
    EXPECT_EQ(options.frame, 90u);
    EXPECT_FLOAT_EQ(options.afterSeconds, 2.5f);
    EXPECT_EQ(options.count, 4u);
    EXPECT_TRUE(options.exitAfter);
}

TEST(ScreenshotOptions, NumbersWithoutDigitsOrZeroBecomeOne)
{
    struct Case
    {
        std::vector<char const*> arguments;
        u32 frame;
        u32 count;
        f32 after;
    };
    // An option that is present but has no leading digits becomes 1, not the default: "abc" gives
    // frame 1, not 30. Too large a number stops at the 32-bit maximum. Seconds know neither sign
    // nor exponent, so "-2" gives 0 and "3e2" gives 3. A dangling option keeps what was set
    // before, here a count of 2.
    Case const cases[] = {
        {{"--screenshot-count", "0"}, 30, 1, 0.0f},
        {{"--screenshot-count", "-3"}, 30, 1, 0.0f},
        {{"--screenshot-frame", "abc"}, 1, 1, 0.0f},
        {{"--screenshot-frame", "99999999999"}, 0xFFFFFFFFu, 1, 0.0f},
        {{"--screenshot-after", "-2"}, 30, 1, 0.0f},
        {{"--screenshot-after", "3e2"}, 30, 1, 3.0f},
        {{"--screenshot-after", ".25"}, 30, 1, 0.25f},
        // A value option as the last argument is ignored.
        {{"--screenshot-frame"}, 30, 1, 0.0f},
        {{"--screenshot-count", "2", "--screenshot-count"}, 30, 2, 0.0f},
    };
    for (Case const& test : cases)
    {
        // Names the failing case by its last argument; no case has an empty list, which back()
        // requires.
        SCOPED_TRACE(test.arguments.back());
        ScreenshotOptions const options = Parse(test.arguments);
        EXPECT_EQ(options.frame, test.frame);
        EXPECT_EQ(options.count, test.count);
        EXPECT_FLOAT_EQ(options.afterSeconds, test.after);
    }
    EXPECT_FALSE(Parse({"--screenshot"}).Requested());
}

TEST(ScreenshotOptions, DueByFrameOrBySeconds)
{
    ScreenshotOptions options;
    // With afterSeconds at 0 the frame number decides, and it has to be equal: frame 31 is not
    // due, however much time has passed.
    EXPECT_TRUE(options.Due(30, 100.0f));
    EXPECT_FALSE(options.Due(31, 100.0f));
    options.afterSeconds = 1.5f;
    EXPECT_FALSE(options.Due(30, 1.4f));
    // Once afterSeconds is set, the frame number no longer counts, and the shot stays due from 1.5
    // seconds onwards.
    EXPECT_TRUE(options.Due(2, 1.5f));
    EXPECT_TRUE(options.Due(2, 9.0f));
}

TEST(ScreenshotOptions, SeveralShotsAreNumberedBeforeTheExtension)
{
    struct Case
    {
        char const* path;
        u32 count;
        u32 index;
        char const* expected;
    };
    // A single shot keeps its name, even for index 5. Otherwise the number goes before the last
    // dot of the file name, so "archive.tar.png" becomes "archive.tar-11.png". Dots in folder
    // names are no extension, and both slash and backslash end a folder: "dir.v2/shot" gets its
    // number at the end. The index is not checked against the count.
    Case const cases[] = {
        {"shot.png", 1, 5, "shot.png"},
        {"shot.png", 3, 0, "shot-0.png"},
        {"shots/frame.png", 2, 2, "shots/frame-2.png"},
        {"out/v1.2/shot", 2, 2, "out/v1.2/shot-2"},
        {"dir.v2/shot", 3, 0, "dir.v2/shot-0"},
        {"dir.v2\\shot", 3, 1, "dir.v2\\shot-1"},
        {"archive.tar.png", 2, 11, "archive.tar-11.png"},
        {".png", 2, 1, "-1.png"},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.path);
        ScreenshotOptions options;
        options.path = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(test.path));
        options.count = test.count;
        EXPECT_EQ(Text(options.PathFor(test.index)), test.expected);
    }
}

} // namespace
} // namespace foundation::rhi::capture
