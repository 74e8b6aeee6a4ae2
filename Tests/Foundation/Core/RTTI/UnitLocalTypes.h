#pragma once
// A type of an unnamed namespace spelt exactly like one in TypeInfoTests.cpp,
// but defined in another unit with another layout.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Variant.h"

namespace foundation::core::testing
{

u64 OtherUnitSampleSignature();
TypeInfo const& OtherUnitSampleType();
Variant OtherUnitSampleValue();

} // namespace foundation::core::testing
