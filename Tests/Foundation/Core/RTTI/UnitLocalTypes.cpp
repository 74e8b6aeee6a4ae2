/*
 * Hands out the signature id, the record and a value of a type with internal linkage, which other
 * units cannot name themselves.
 */
#include "UnitLocalTypes.h"

namespace foundation::core::testing
{
namespace
{

struct UnitLocalSample
{
    double values[4];
};

} // namespace

u64 OtherUnitSampleSignature()
{
    return detail::kSignatureId<UnitLocalSample>;
}

TypeInfo const& OtherUnitSampleType()
{
    return TypeOf<UnitLocalSample>();
}

Variant OtherUnitSampleValue()
{
    return Variant::From(UnitLocalSample{{1.0, 2.0, 3.0, 4.0}});
}

} // namespace foundation::core::testing
