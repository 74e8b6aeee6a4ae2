// The core enumerations, the named math constants and RegisterCoreTypes.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Plane.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/ConstantRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/CoreReflectionSupport.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/System/System.h"

namespace foundation::core
{

using namespace core_reflection;

namespace
{

// The guard is a static of the template, so there is one for each pair of enum type and value
// count, and the arguments are read only on the first call. FileMode and FitMode both have four
// values but keep separate guards, because E differs. Concurrent first calls wait until the static
// is initialised.
template <class E, usize N>
void FillEnumOnce(char const* name, EnumValue const (&values)[N])
{
    static bool const rttiOnce = [&]
    {
        EnumBuilder<E> builder(name, kNamespace);
        for (EnumValue const& value : values)
            builder.Value(value.name, value.value);
        builder.Build();
        return true;
    }();
    (void)rttiOnce;
}

// Fills the record before it reaches the registry, so a registration observer finds a described
// type. If the type was filled or registered earlier, Fill does nothing and Register meets the
// same address again, which it does not report as a collision.
template <class T, void (*Fill)()>
void RegisterType()
{
    Fill();
    GlobalTypeRegistry().Register(TypeOf<T>(), kRuntimeTypeDomain);
}

struct NamedFloat
{
    char const* name;
    float value;
};

// Plain floats keep this table constexpr; the Variant is made only when a constant is registered.
constexpr NamedFloat kNamedConstants[] = {
    {"kPi", kPi},           {"kTwoPi", kTwoPi},       {"kHalfPi", kHalfPi},
    {"kInvPi", kInvPi},     {"kDegToRad", kDegToRad}, {"kRadToDeg", kRadToDeg},
    {"kEpsilon", kEpsilon}, {"kFloatMax", kFloatMax},
};

} // namespace

void RttiRegisterEnum_CurveKeyInterpolation()
{
    // The numbers are literals, not casts of the enumerators, so a change to an enum's declaration
    // has to be repeated in its table. The count is deduced from the table, here 3, so a new row
    // needs no other edit.
    static constexpr EnumValue kValues[] = {{"Constant", 0}, {"Linear", 1}, {"Cubic", 2}};
    FillEnumOnce<CurveKeyInterpolation>("CurveKeyInterpolation", kValues);
}

void RttiRegisterEnum_CurveTangentMode()
{
    static constexpr EnumValue kValues[] = {{"Broken", 0}, {"Auto", 1}, {"Smooth", 2}, {"Flat", 3}};
    FillEnumOnce<CurveTangentMode>("CurveTangentMode", kValues);
}

void RttiRegisterEnum_GradientInterpolation()
{
    static constexpr EnumValue kValues[] = {{"Srgb", 0}, {"LinearLight", 1}, {"OkLab", 2}, {"Constant", 3}};
    FillEnumOnce<GradientInterpolation>("GradientInterpolation", kValues);
}

void RttiRegisterEnum_LogLevel()
{
    static constexpr EnumValue kValues[] = {{"Trace", 0}, {"Debug", 1}, {"Info", 2}, {"Warning", 3},
                                            {"Error", 4}, {"Fatal", 5}, {"Off", 6}};
    FillEnumOnce<LogLevel>("LogLevel", kValues);
}

void RttiRegisterEnum_ErrorCode()
{
    static constexpr EnumValue kValues[] = {{"Ok", 0},           {"Unknown", 1},       {"InvalidArgument", 2},
                                            {"OutOfRange", 3},   {"OutOfMemory", 4},   {"NotFound", 5},
                                            {"NotSupported", 6}, {"AlreadyExists", 7}, {"Internal", 8}};
    FillEnumOnce<ErrorCode>("ErrorCode", kValues);
}

void RttiRegisterEnum_SerializeMode()
{
    static constexpr EnumValue kValues[] = {{"Read", 0}, {"Write", 1}};
    FillEnumOnce<SerializeMode>("SerializeMode", kValues);
}

void RttiRegisterEnum_FileMode()
{
    static constexpr EnumValue kValues[] = {{"Read", 0}, {"Write", 1}, {"ReadWrite", 2}, {"Append", 3}};
    // The enum lives in sys but is described under the same namespace as the others, so a lookup
    // by name uses kNamespace and plain "FileMode".
    FillEnumOnce<sys::FileMode>("FileMode", kValues);
}

void RttiRegisterEnum_SeekOrigin()
{
    static constexpr EnumValue kValues[] = {{"Begin", 0}, {"Current", 1}, {"End", 2}};
    FillEnumOnce<sys::SeekOrigin>("SeekOrigin", kValues);
}

void RttiRegisterEnum_FitMode()
{
    static constexpr EnumValue kValues[] = {{"Stretch", 0}, {"Letterbox", 1}, {"Crop", 2}, {"IntegerScale", 3}};
    FillEnumOnce<FitMode>("FitMode", kValues);
}

void RttiRegisterEnum_ScreenOrientation()
{
    static constexpr EnumValue kValues[] = {{"Any", 0}, {"Landscape", 1}, {"Portrait", 2}};
    FillEnumOnce<ScreenOrientation>("ScreenOrientation", kValues);
}

void RegisterCoreTypes()
{
    // A thread must not enter the initialiser of a local static again while it is running it.
    // Nothing called from here, such as a registration observer, may therefore call
    // RegisterCoreTypes.
    static bool const once = []
    {
        RegisterType<Float2, &RttiRegisterValue_Float2>();
        RegisterType<Float3, &RttiRegisterValue_Float3>();
        RegisterType<Float4, &RttiRegisterValue_Float4>();
        RegisterType<Color, &RttiRegisterValue_Color>();
        RegisterType<Quaternion, &RttiRegisterValue_Quaternion>();
        RegisterType<Transform, &RttiRegisterValue_Transform>();
        RegisterType<Float4x4, &RttiRegisterValue_Float4x4>();
        RegisterType<Float3x3, &RttiRegisterValue_Float3x3>();
        RegisterType<Math, &RttiRegisterValue_Math>();

        // Runs after both matrix types have been filled and registered. The number is the side of
        // the matrix and has to agree with the type: 4 for Float4x4, 3 for Float3x3.
        RegisterMatrixElements<Float4x4, 4>();
        RegisterMatrixElements<Float3x3, 3>();

        RegisterType<AABB, &RttiRegisterValue_AABB>();
        RegisterType<Plane, &RttiRegisterValue_Plane>();
        RegisterType<Rectangle, &RttiRegisterValue_Rectangle>();
        RegisterType<Guid, &RttiRegisterValue_Guid>();
        // Register appends to All() in call order, so these three enumerations are listed ahead of
        // the curve and gradient types below.
        RegisterType<CurveKeyInterpolation, &RttiRegisterEnum_CurveKeyInterpolation>();
        RegisterType<CurveTangentMode, &RttiRegisterEnum_CurveTangentMode>();
        RegisterType<GradientInterpolation, &RttiRegisterEnum_GradientInterpolation>();
        RegisterType<CurveKey, &RttiRegisterValue_CurveKey>();
        RegisterType<GradientColorStop, &RttiRegisterValue_GradientColorStop>();
        RegisterType<GradientAlphaStop, &RttiRegisterValue_GradientAlphaStop>();

        ConstantRegistry& constants = GlobalConstantRegistry();
        // The constant registry keeps the name pointers, which is fine for string literals because
        // they last as long as the process. If a name was already registered in this namespace,
        // its earlier value wins over the one in the table.
        for (NamedFloat const& constant : kNamedConstants)
            constants.Register(kNamespace, constant.name, &TypeOf<float>(), Variant::From<float>(constant.value));

        // A new enumeration needs a line here as well as its fill function: filling alone
        // describes the record, but FindById and FindByName see only what was registered.
        RegisterType<LogLevel, &RttiRegisterEnum_LogLevel>();
        RegisterType<ErrorCode, &RttiRegisterEnum_ErrorCode>();
        RegisterType<SerializeMode, &RttiRegisterEnum_SerializeMode>();
        RegisterType<sys::FileMode, &RttiRegisterEnum_FileMode>();
        RegisterType<sys::SeekOrigin, &RttiRegisterEnum_SeekOrigin>();
        RegisterType<FitMode, &RttiRegisterEnum_FitMode>();
        RegisterType<ScreenOrientation, &RttiRegisterEnum_ScreenOrientation>();
        // The value carries no result; it gives the static something to initialise, which is what
        // makes the block run once.
        return true;
    }();
    (void)once;
}

} // namespace foundation::core
