/*
 * Describes the input feature as one constant record, handing out its script registration function
 * and its resource module list by pointer.
 */
#include "Engine/Input/InputDomain.h"

#include "Engine/Domain/DomainModule.h"
#include "Engine/Input/Input.h"
#include "Foundation/Input/Resource/InputMapResource.h"

namespace engine::input
{

namespace core = foundation::core;

namespace
{

// Has static storage because the record's span points into it; the span's length of 1 must follow
// any added entry.
foundation::resource::ResourceModule const* const kResources[] = {&foundation::input::kInputResourceModule};

} // namespace

engine::DomainModule const& InputDomain()
{
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"input", 5),
        .dependsOn = {},
        .addSceneManagers = nullptr,
        .registerComponentReflection = nullptr,
        .registerScriptFacades = &RegisterInputScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return domain;
}

} // namespace engine::input
