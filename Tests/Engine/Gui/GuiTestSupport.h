/*
 * Gives tests a GuiSubsystem that is ready for use as soon as an InitialisedGui exists, built over
 * a file system rooted at a folder the caller picks. The destructor shuts it down, so a test calls
 * neither OnInit nor OnShutdown.
 */
#pragma once
// A game GUI over the engine's data root (or an empty folder), initialised
// without a subsystem manager.
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Vfs/NativeFileSystem.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace engine::gui::testing
{

inline std::string GuiDataRoot()
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/Data";
}

inline std::unique_ptr<foundation::vfs::NativeFileSystem> GuiFiles(std::string const& folder)
{
    return std::make_unique<foundation::vfs::NativeFileSystem>(
        core::StringView(reinterpret_cast<char8_t const*>(folder.data()), folder.size()), core::DefaultAllocator());
}

struct InitialisedGui
{
    explicit InitialisedGui(std::string const& folder = GuiDataRoot())
        : files(GuiFiles(folder)), gui(std::make_unique<GuiSubsystem>(core::DefaultAllocator(), *files))
    {
        gui->OnInit();
    }
    ~InitialisedGui()
    {
        gui->OnShutdown();
        gui.reset();
    }

    // Declared before gui because gui is built over *files, and members are destroyed in reverse
    // order.
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    std::unique_ptr<GuiSubsystem> gui;
};

} // namespace engine::gui::testing
