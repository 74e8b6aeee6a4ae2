#pragma once
// The whole of foundation.vfs: include this where the module is used.

#include "Foundation/Vfs/DataRoot.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Foundation/Vfs/NativeChangeSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"
