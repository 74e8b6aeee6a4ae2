#pragma once
// In-process runs of the default and player applications: a scripted shell
// (with test input devices) and a null graphics device driven by the desktop
// frame loop, in a temporary working folder with a data root of its own.
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Runtime/RunApplication.h"
#include "Foundation/Runtime/Support/ScriptedShell.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/LogCapture.h"
#include "Support/ScopedEnvironment.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"
#include "Support/TestInputDevices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace engine::player::testing
{

namespace core = foundation::core;

// What a launch of a project without a default UI font says; the GUI then
// draws with the engine's built-in font.
inline constexpr char kNoUiFontWarning[] = "no default UI font set in project settings - game UI text will not render "
                                           "(set Project Settings > Default UI font)";

// An argument vector that owns its texts; the program name comes first.
class Arguments
{
public:
    Arguments(std::initializer_list<std::string> arguments) { Take(arguments); }
    // Any list of texts, such as a table's column.
    template <class List>
    explicit Arguments(List const& arguments)
    {
        Take(arguments);
    }

    int Count() const { return int(m_texts.size()); }
    char** Vector() { return m_pointers.data(); }

private:
    template <class List>
    void Take(List const& arguments)
    {
        m_texts.push_back("Player");
        for (auto const& argument : arguments)
            m_texts.push_back(argument);
        for (std::string& text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }

    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

// A temporary folder that is the working directory while the test runs.
class WorkingFolderTest : public foundation::testing::TempFolderTest
{
protected:
    explicit WorkingFolderTest(char const* prefix) : TempFolderTest(prefix) {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        m_previous = buffer;
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
        TempFolderTest::TearDown();
    }

private:
    std::string m_previous;
};

class ApplicationRunTest : public WorkingFolderTest
{
protected:
    ApplicationRunTest() : WorkingFolderTest("player-run") {}

    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        // User settings and saves stay in the test's folder.
        m_userData.emplace("XDG_DATA_HOME", UserDataHome().c_str());
        std::filesystem::create_directories(DataRoot());
        std::ofstream(DataRoot() + "/.dataroot");
        auto created = foundation::graphics::CreateNullGraphicsDevice(2);
        ASSERT_TRUE(created.HasValue());
        device = static_cast<core::UniquePtr<foundation::graphics::GraphicsDevice>&&>(created.Value());
        shell.input = &input;
    }

    void TearDown() override
    {
        device.Reset();
        m_userData.reset();
        WorkingFolderTest::TearDown();
    }

    std::string DataRoot() const { return m_folder + "/Data"; }
    std::string UserDataHome() const { return m_folder + "/user"; }
    // The per-user folder of the engine under the test's user data home.
    std::string UserFolder() const { return UserDataHome() + "/quoravelengine"; }

    // Pumps a test gives a scene to load and boot in. Loads run on workers, so
    // on a loaded machine they take many frames; tests ask to exit once done.
    static constexpr int kBootPumps = 5000;

    // Frames until the shell stops after `pumps` pumps; `onFrame` runs at the
    // start of each with its number, after the input frame moved on.
    int Run(foundation::runtime::IApplication& application, int pumps,
            std::function<void(int)> onFrame = std::function<void(int)>())
    {
        shell.pumpsUntilExit = pumps;
        shell.onPump = [&, onFrame](int pump)
        {
            input.NextFrame();
            if (onFrame)
                onFrame(pump);
        };
        return foundation::runtime::RunApplication(application, shell, device.Get());
    }

    // Files of the working folder whose names begin with `prefix`.
    std::vector<std::string> FilesStartingWith(std::string const& prefix) const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    foundation::testing::Journal journal;
    foundation::testing::ScriptedShell shell{journal};
    foundation::testing::TestInputManager input;
    core::UniquePtr<foundation::graphics::GraphicsDevice> device;
    foundation::testing::LogCapture log;

private:
    std::optional<foundation::testing::ScopedEnvironment> m_userData;
};

// The source tree's folder, for checked-in samples.
inline std::string SourceDir()
{
    char const* dir = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return dir != nullptr ? dir : "";
}

// How many of the lines are exactly `line`.
inline int LinesEqualTo(std::vector<std::string> const& lines, std::string const& line)
{
    return int(std::count(lines.begin(), lines.end(), line));
}

// A copy of the Starter sample at `target` whose Lamp keeps its colour. The
// sample pulses the sun's colour, which moves every lit pixel with the time a
// shot is taken at, and the player's shots are timed by the clock: tests about
// anything else run on this copy. Only the scene differs from the sample.
inline void CopyStarterSampleWithASteadyLamp(std::string const& target)
{
    std::string const source = SourceDir().empty() ? std::string(".") : SourceDir();
    std::filesystem::copy(source + "/Samples/Starter", target, std::filesystem::copy_options::recursive);
    std::string const path = target + "/Content/Scenes/Start.scene.data";
    std::string scene;
    {
        std::ifstream file(path, std::ios::binary);
        scene.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string const record = "\t\t<object>\n\t\t\t<string name=\"owner\">23eb0754-9113-420c-8e87-d0ca6684bbbc</string>\n"
                               "\t\t\t<string name=\"type\">property_animator</string>\n";
    std::string const recordEnd = "\n\t\t</object>\n";
    std::string const count = "<array name=\"components\" count=\"";
    std::size_t const from = scene.find(record);
    std::size_t const to = from == std::string::npos ? from : scene.find(recordEnd, from);
    std::size_t const counted = scene.find(count);
    if (to == std::string::npos || counted == std::string::npos)
    {
        ADD_FAILURE() << "the Lamp's property animator is not where " << path << " should hold it";
        return;
    }
    scene.erase(from, to + recordEnd.size() - from);
    std::size_t const digits = counted + count.size();
    std::size_t const digitsEnd = scene.find('"', digits);
    scene.replace(digits, digitsEnd - digits, std::to_string(std::stoul(scene.substr(digits, digitsEnd - digits)) - 1));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << scene;
}

// The game's Project.xml read, changed and written back.
template <typename Change>
void ChangeProject(std::string const& game, Change change)
{
    engine::project::ProjectSettings settings;
    foundation::vfs::NativeFileSystem files(foundation::testing::View(game), core::DefaultAllocator());
    ASSERT_EQ(engine::project::LoadProjectSettings(files, settings, u8"Project.xml"), core::ErrorCode::Ok);
    change(settings);
    foundation::xml::XmlSerializer writer(core::DefaultAllocator());
    core::BeginVersionedPayload(writer, engine::project::ProjectSettings::StaticType());
    settings.Serialize(writer);
    writer.PopVersionScope();
    core::BasicString<char8_t> text;
    writer.GetOutput(text);
    std::ofstream(game + "/Project.xml", std::ios::binary) << foundation::testing::Text(text.View());
}

} // namespace engine::player::testing
