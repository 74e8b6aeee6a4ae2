#pragma once
// The whole of foundation.content: include this where the module is used.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/DataStreams.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/LayeredContentDatabase.h"
