#pragma once
// Makes the profiler views available to markup by their type names. Nothing
// in the player calls it: a host that loads profiler views from markup does,
// before loading them.

namespace foundation::profiler::gui
{

// Once per process; later calls return at once.
void RegisterProfilerElements();

} // namespace foundation::profiler::gui
