#pragma once
// Profiler scopes of the graphics layer. They compile to nothing until the
// profiler library exists; its ScopedProfile then takes the macro's place.
#define QUORAVEL_GRAPHICS_PROFILE_SCOPE(name) static_cast<void>(name)
