#pragma once
// The reflection of the core value types, the script math library and the core
// enumerations, all in "rtti::core". Scripts and tools read these records; no
// stored data goes through them (stored types have their own Serialize).

namespace foundation::core
{

// An empty type that only groups the static math functions scripts call.
struct Math
{
};

// Describes and registers everything below, once per process; later and
// concurrent calls wait for the first and then do nothing.
void RegisterCoreTypes();

// Each fills the interned record of its type once; a second call does nothing.
void RttiRegisterValue_Float2();
void RttiRegisterValue_Float3();
void RttiRegisterValue_Float4();
void RttiRegisterValue_Color();
void RttiRegisterValue_Quaternion();
void RttiRegisterValue_Transform();
void RttiRegisterValue_Float4x4();
void RttiRegisterValue_Float3x3();
void RttiRegisterValue_Math();
void RttiRegisterValue_AABB();
void RttiRegisterValue_Plane();
void RttiRegisterValue_Rectangle();
void RttiRegisterValue_Guid();
void RttiRegisterValue_CurveKey();
void RttiRegisterValue_GradientColorStop();
void RttiRegisterValue_GradientAlphaStop();

void RttiRegisterEnum_CurveKeyInterpolation();
void RttiRegisterEnum_CurveTangentMode();
void RttiRegisterEnum_GradientInterpolation();
void RttiRegisterEnum_LogLevel();
void RttiRegisterEnum_ErrorCode();
void RttiRegisterEnum_SerializeMode();
void RttiRegisterEnum_FileMode();
void RttiRegisterEnum_FitMode();
void RttiRegisterEnum_ScreenOrientation();
void RttiRegisterEnum_SeekOrigin();

} // namespace foundation::core
