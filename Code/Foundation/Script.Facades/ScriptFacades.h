#pragma once
// The whole of foundation.script.facades: include this where the module is used.
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/CoreFacades.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
