#pragma once
// A content folder with prefab assets, the resource manager with the "scene"
// module's factory over it, and the composer that gives test scenes their
// component managers and spawn system.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Resource/ResourceServices.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "SceneContent.h"
#include "SceneFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace foundation::scene::testing
{

inline void ComposeTestScene(Scene& scene)
{
    scene.AddSystem<TagManager>();
    scene.AddSystem<MarkerManager>();
    AddPrefabSpawnSceneManagers(scene);
}

class PrefabWorld : public SceneContentTest
{
protected:
    void SetUp() override
    {
        SceneContentTest::SetUp();
        RegisterSceneResourceTypes();
        services.Add(&composer);
        resource::ResourceModule const* modules[] = {&kSceneResourceModule};
        factories.Create({modules, 1}, core::DefaultAllocator(), services);
        manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, pool);
        factories.Register(*manager);
    }

    void TearDown() override
    {
        manager.reset();
        factories.Clear();
        SceneContentTest::TearDown();
    }

    // A scene as the game composes it, spawning through the manager.
    std::unique_ptr<Scene> MakeScene(char8_t const* name = u8"game")
    {
        auto scene = std::make_unique<Scene>(core::DefaultAllocator(), name);
        composer.Install(*scene);
        scene->GetSystem<PrefabSpawnSystem>()->SetSource(manager.get());
        return scene;
    }

    // The prefab stream of an authoring scene: no settings, nested instances
    // as its pending records.
    static std::string PrefabBytes(Scene& authored, SceneStreamEncoding encoding)
    {
        return WriteSceneBytes(authored, encoding, ScenePrefabMode::Referenced, false);
    }

    void AddPrefab(char8_t const* name, core::Guid const& id, std::string const& bytes)
    {
        AddAsset(name, id, u8"PrefabDocument", &bytes);
    }

    // "inner" (Guid 20:0) with the child "knob" (20:1, a tag of `knobValue`)
    // unless `knob` is false, and with `handle` a second child "handle" (20:2).
    static std::string KnobPrefab(int knobValue = 1, bool knob = true, bool handle = false)
    {
        Scene authored(core::DefaultAllocator(), u8"inner");
        ComposeTestScene(authored);
        EntityHandle const root = authored.CreateEntity(core::Guid(20, 0), u8"inner");
        if (knob)
        {
            EntityHandle const made = authored.CreateEntity(core::Guid(20, 1), u8"knob");
            authored.SetParent(made, root);
            authored.GetSystem<TagManager>()->Add(made).value = knobValue;
        }
        if (handle)
            authored.SetParent(authored.CreateEntity(core::Guid(20, 2), u8"handle"), root);
        return PrefabBytes(authored, SceneStreamEncoding::Binary);
    }

    // The names of the children in sibling order.
    static std::vector<std::string> ChildNames(Scene& scene, EntityHandle parent)
    {
        std::vector<std::string> names;
        for (EntityHandle child = scene.GetFirstChild(parent); scene.IsValid(child);
             child = scene.GetNextSibling(child))
            names.push_back(foundation::testing::Text(scene.GetEntityName(child)));
        return names;
    }

    SceneComposer composer{[](Scene& scene) { ComposeTestScene(scene); }};
    resource::ResourceServiceTable services;
    resource::ResourceFactorySet factories;
    core::TaskPool* pool = nullptr;
    std::unique_ptr<resource::ResourceManager> manager;
};

} // namespace foundation::scene::testing
