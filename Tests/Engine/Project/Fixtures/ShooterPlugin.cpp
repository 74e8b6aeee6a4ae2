// The Engine part of a project's plugin "shooter"; it does nothing but load.
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace
{

using foundation::runtime::PluginContext;
using foundation::runtime::PluginPart;
using foundation::runtime::PluginPartKind;

PluginPart const kEnginePart = {"shooter", PluginPartKind::Engine, [](PluginContext&) {}, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) PluginPart const* PluginPart_shooter_Engine()
{
    return &kEnginePart;
}
