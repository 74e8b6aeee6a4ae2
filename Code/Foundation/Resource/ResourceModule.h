#pragma once
// The whole of foundation.resource: include this where the module is used.
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Resource/AsyncBindScope.h"
#include "Foundation/Resource/AsyncLoadBatch.h"
#include "Foundation/Resource/Proxy.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Resource/ResourceServices.h"
