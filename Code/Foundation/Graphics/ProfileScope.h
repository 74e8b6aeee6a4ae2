#pragma once
// Profiler scopes of the graphics layer: the profiler's ScopedProfile when
// the build has the profiler library, nothing otherwise.
#if defined(QUORAVEL_GRAPHICS_PROFILER)
#include "Foundation/Profiler/ScopedProfile.h"
#define QUORAVEL_GRAPHICS_PROFILE_JOIN2(a, b) a##b
#define QUORAVEL_GRAPHICS_PROFILE_JOIN(a, b) QUORAVEL_GRAPHICS_PROFILE_JOIN2(a, b)
#define QUORAVEL_GRAPHICS_PROFILE_SCOPE(name)                                                                          \
    ::foundation::profiler::ScopedProfile QUORAVEL_GRAPHICS_PROFILE_JOIN(graphicsProfileScope, __LINE__)(name)
#else
#define QUORAVEL_GRAPHICS_PROFILE_SCOPE(name) static_cast<void>(name)
#endif
