/*
 * Merges domain records into one composition and runs their hooks from it. Build gathers the
 * domains, the resource modules and the scene modules with their dependencies; the other methods
 * walk those results. Domains and resource modules are kept by pointer, so they must outlive the
 * composition.
 */
#include "Engine/Domain/EngineComposition.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Resource/ResourceFactorySet.h"

#include <cstring>
#include <utility>

namespace engine
{

namespace core = foundation::core;
namespace resource = foundation::resource;
namespace scene = foundation::scene;

namespace
{

bool SameName(core::BasicStringView<char8_t> a, core::BasicStringView<char8_t> b)
{
    // An empty view may hold a null pointer, which memcmp does not allow even for zero bytes, so
    // the size is tested first.
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

} // namespace

EngineComposition EngineComposition::Build(core::Span<DomainModule const* const> modules)
{
    EngineComposition composition;
    core::Array<DomainModule const*> sceneDomains;
    for (DomainModule const* domain : modules)
    {
        composition.m_modules.PushBack(domain);
        // The first module of a name wins; later ones with that name are left out.
        for (resource::ResourceModule const* module : domain->resources)
            if (!composition.HasResourceModule(module->name))
                composition.m_resourceModules.PushBack(module);
        if (domain->HasScene())
            sceneDomains.PushBack(domain);
    }

    // Every scene module has its place before any dependency list points at it.
    core::Array<scene::SceneModule> sceneModules;
    // The dependency lists keep pointers into this array, so it must not grow or move once they
    // are taken.
    sceneModules.Reserve(sceneDomains.Size());
    for (DomainModule const* domain : sceneDomains)
        sceneModules.PushBack(
            scene::SceneModule(domain->name, domain->addSceneManagers, domain->registerComponentReflection, {}));

    core::Array<core::Array<scene::SceneModule const*>> dependencies;
    // Reserved so that EmplaceBack does not move lists that a span or the reference below already
    // refers to.
    dependencies.Reserve(sceneDomains.Size());
    for (core::usize i = 0; i < sceneDomains.Size(); ++i)
    {
        core::Array<scene::SceneModule const*>& list = dependencies.EmplaceBack();
        // A dependency without a scene part matches nothing and drops out. If C depends on A,
        // which has scene managers, and on B, which has just script facades, the list of C holds A
        // alone. A dependency may also stand later in the order, since its place exists already.
        for (DomainModule const* dependency : sceneDomains[i]->dependsOn)
            for (core::usize j = 0; j < sceneDomains.Size(); ++j)
                if (sceneDomains[j] == dependency)
                    list.PushBack(&sceneModules[j]);
        // Replaced in place, so pointers to this element taken by other lists now lead to the full
        // module.
        sceneModules[i] = scene::SceneModule(sceneDomains[i]->name, sceneDomains[i]->addSceneManagers,
                                             sceneDomains[i]->registerComponentReflection,
                                             core::Span<scene::SceneModule const* const>(list.Data(), list.Size()));
    }

    core::Array<scene::SceneModule const*> pointers;
    for (scene::SceneModule const& module : sceneModules)
        pointers.PushBack(&module);
    composition.m_sceneComposition =
        scene::SceneComposition::Build(core::Span<scene::SceneModule const* const>(pointers.Data(), pointers.Size()));
    return composition;
}

bool EngineComposition::HasResourceModule(core::BasicStringView<char8_t> name) const
{
    for (resource::ResourceModule const* module : m_resourceModules)
        if (SameName(module->name, name))
            return true;
    return false;
}

core::u64 EngineComposition::FactoryDescriptionCount() const
{
    // Counts over the merged modules, so a module dropped for its repeated name adds nothing.
    core::u64 count = 0;
    for (resource::ResourceModule const* module : m_resourceModules)
        count += module->Factories().Size();
    return count;
}

void EngineComposition::RegisterResourceTypes() const
{
    for (resource::ResourceModule const* module : m_resourceModules)
        module->RegisterTypes();
}

void EngineComposition::RegisterReflection() const
{
    m_sceneComposition.RegisterReflection();
}

void EngineComposition::RegisterScriptFacades() const
{
    // Walks all domains, not the scene modules, so a domain with nothing but script facades is
    // reached too.
    for (DomainModule const* domain : m_modules)
        if (domain->registerScriptFacades != nullptr)
            domain->registerScriptFacades();
}

void EngineComposition::CreateFactories(resource::ResourceFactorySet& set, core::IAllocator& allocator,
                                        resource::IResourceServices const& services) const
{
    // Works from the merged list, so a module name shared by two domains is passed on once.
    set.Create(ResourceModules(), allocator, services);
}

} // namespace engine
