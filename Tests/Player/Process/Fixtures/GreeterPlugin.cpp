// The Engine part of a project's plugin "greeter": it says when it is loaded
// and unloaded, on standard error, so that a test of the player sees both.
#include "Foundation/Runtime/Plugins/PluginPart.h"

#include <cstdio>

namespace
{

using foundation::runtime::PluginContext;
using foundation::runtime::PluginPart;
using foundation::runtime::PluginPartKind;

void Loaded(PluginContext&)
{
    std::fputs("greeter: loaded\n", stderr);
}

void Unloaded(PluginContext&)
{
    std::fputs("greeter: unloaded\n", stderr);
}

PluginPart const kEnginePart = {"greeter", PluginPartKind::Engine, &Loaded, &Unloaded};

} // namespace

extern "C" __attribute__((visibility("default"))) PluginPart const* PluginPart_greeter_Engine()
{
    return &kEnginePart;
}
