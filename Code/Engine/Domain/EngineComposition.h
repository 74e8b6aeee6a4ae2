#pragma once
// The engine's features merged from their domain records: the domains in
// composition order, their resource modules with each name once, and the
// scene composition that puts their scene managers into every new scene in
// dependency order.
#include "Engine/Domain/DomainModule.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::resource
{
class IResourceServices;
class ResourceFactorySet;
} // namespace foundation::resource

namespace engine
{

class EngineComposition
{
public:
    static EngineComposition Build(foundation::core::Span<DomainModule const* const> modules);

    foundation::core::Span<DomainModule const* const> Modules() const noexcept
    {
        return {m_modules.Data(), m_modules.Size()};
    }
    foundation::core::Span<foundation::resource::ResourceModule const* const> ResourceModules() const noexcept
    {
        return {m_resourceModules.Data(), m_resourceModules.Size()};
    }
    foundation::scene::SceneComposition const& Scene() const noexcept { return m_sceneComposition; }

    // Same length and bytes.
    bool HasResourceModule(foundation::core::BasicStringView<char8_t> name) const;
    foundation::core::u64 FactoryDescriptionCount() const;

    void RegisterResourceTypes() const;
    // Each scene module's reflection hook, in the scene composition's order.
    void RegisterReflection() const;
    void RegisterScriptFacades() const;
    void CreateFactories(foundation::resource::ResourceFactorySet& set, foundation::core::IAllocator& allocator,
                         foundation::resource::IResourceServices const& services) const;

private:
    foundation::core::Array<DomainModule const*> m_modules;
    foundation::core::Array<foundation::resource::ResourceModule const*> m_resourceModules;
    foundation::scene::SceneComposition m_sceneComposition;
};

} // namespace engine
