#pragma once
// The GPU vector renderer in one include: the renderer and its pass targets.
#include "Foundation/Vg/Renderer/PassTargets.h"
#include "Foundation/Vg/Renderer/Renderer.h"
