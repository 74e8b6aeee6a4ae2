#pragma once
// The whole of foundation.json: include this where the module is used.

#include "Foundation/Json/Value.h"
#include "Foundation/Json/Writer.h"
