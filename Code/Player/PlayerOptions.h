#pragma once
// What the player application is built from: the command line's choices,
// and the file systems a host may hand the player instead of letting it
// mount the disk itself.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Foundation/Vfs/PakFileSystem.h"

namespace engine::player
{

namespace core = foundation::core;
namespace vfs = foundation::vfs;

// Empty when the process starts from main.
struct PlayerMounts
{
    // Used as the project folder instead of a native folder over the project directory.
    core::UniquePtr<vfs::IFileSystem> projectFileSystem;
    // An opened Content.pak; its presence selects dist mode.
    core::UniquePtr<vfs::PakFileSystem> pak;
    // Used as the engine data root instead of searching for one.
    core::UniquePtr<vfs::IFileSystem> dataFileSystem;
};

// The value options of the command line; the last occurrence wins.
struct PlayerValueOptions
{
    core::String scene;
    core::String quality;
    float exitAfterSeconds = 0.0f;
    double profileCaptureSeconds = 0.0;
};

struct PlayerOptions
{
    // "(the host's mount)" when the mounts' project file system was given.
    core::String projectDir;
    core::UniquePtr<vfs::IFileSystem> projectFileSystem;
    core::UniquePtr<vfs::PakFileSystem> pak;
    core::String scene;
    core::String quality;
    float exitAfterSeconds = 0.0f;
};

} // namespace engine::player
