#pragma once
// What a scene's image-based-lighting context gives the passes that draw with
// it: the forward pass's binding and the sky's environment and sun, the same
// for a view and for a probe's capture faces.
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/SkyPass.h"

namespace foundation::render
{

inline IblBinding IblBindingOf(IBLSystem const& ibl, IBLSystem::Context const& context) noexcept
{
    IblBinding binding;
    binding.prefilterHandle = context.PrefilterHandle();
    binding.brdfHandle = ibl.BrdfHandle();
    binding.shHandle = context.ShHandle();
    binding.shBuffer = context.ShBuffer();
    binding.prefilterView = context.PrefilterView();
    binding.brdfView = ibl.BrdfView();
    binding.maxLod = IBLSystem::MaxLod();
    binding.generation = context.Generation();
    binding.valid = true;
    return binding;
}

// The environment, background intensity and sun of `sky`, and the key its
// bind group follows.
inline void SetSkyEnvironment(SkyDeclaration& sky, IBLSystem::Context const& context) noexcept
{
    sky.environment = context.EnvHandle();
    sky.environmentView = context.EnvView();
    sky.environmentKey = context.Uid();
    sky.backgroundIntensity = context.SkyBackgroundIntensity();
    sky.sunDirection = context.SunDir();
    sky.sunAngularSize = context.SunAngularSize();
    sky.sunColor = Float3{1.0f, 0.98f, 0.92f};
    sky.sunIntensity = context.HasSunDisc() ? context.SunIntensity() : 0.0f;
}

} // namespace foundation::render
