#pragma once
// The whole of foundation.script: include this where the module is used.
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Script/RegisterTypes.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Foundation/Script/ScriptManager.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Foundation/Script/ScriptServices.h"
