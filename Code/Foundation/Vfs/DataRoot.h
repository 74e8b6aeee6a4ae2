#pragma once
// Finding the engine's data root: a folder named "Data" that holds the
// marker file, named on the command line or found by walking up from the
// executable and from the working directory.

#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::vfs
{

inline constexpr char8_t kDataRootMarker[] = u8".dataroot";

// The value of the first "--data-root <dir>" or "--data-root=<dir>"; empty
// when there is none. argv[0] is the program and is skipped.
core::String DataRootFromArguments(int argc, char** argv, core::IAllocator& allocator = core::DefaultAllocator());

// Whether the marker exists in `dir` (tested for existence only).
bool IsDataRoot(core::StringView dir);

// The first "<folder>/Data" that is a data root, for `dir` and each of its
// ancestors below the file system's root; empty when there is none.
core::String FindDataRootFrom(core::StringView dir, core::IAllocator& allocator = core::DefaultAllocator());

// Searched up from the executable's directory, then from the working
// directory; logs an error on "VFS" and returns empty when both fail.
core::String FindDataRoot(core::IAllocator& allocator = core::DefaultAllocator());

} // namespace foundation::vfs
