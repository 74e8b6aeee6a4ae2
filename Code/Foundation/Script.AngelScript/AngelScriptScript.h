#pragma once
// The whole of foundation.script.angelscript: include this where the back end
// is used. None of these headers includes the library's.
#include "Foundation/Script.AngelScript/AngelScriptBlob.h"
#include "Foundation/Script.AngelScript/AngelScriptDispatch.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptMemory.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
