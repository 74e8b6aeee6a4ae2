#pragma once
// The run-time type system in one include: type records and their registries,
// Variant and Instance, builders, property access, containers and invocation.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/ConstantRegistry.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/Variant.h"
