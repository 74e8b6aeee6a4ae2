#pragma once
// Scene systems for tests that write what reaches them into one shared log.
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Support/StdText.h"

#include <functional>
#include <string>
#include <vector>

namespace foundation::scene::testing
{

using Journal = std::vector<std::string>;

class RecordingSystem : public SceneSystem
{
public:
    RecordingSystem(Journal& journal, std::string name, int order = 0, bool simulationOnly = false)
        : m_journal(journal), m_name(std::move(name)), m_order(order), m_simulationOnly(simulationOnly)
    {
    }

    void OnSceneCreate(Scene& scene) override
    {
        m_scene = &scene;
        m_journal.push_back(m_name + ".create");
    }
    void OnSceneStarted() override { m_journal.push_back(m_name + ".started"); }
    void OnSceneStopped() override { m_journal.push_back(m_name + ".stopped"); }
    void OnEntityDestroyed(EntityHandle entity) override { m_journal.push_back(m_name + ".destroyed " + Name(entity)); }
    void OnEntityActiveChanged(EntityHandle entity, bool active) override
    {
        m_journal.push_back(m_name + ".active " + Name(entity) + (active ? " 1" : " 0"));
    }
    void OnUpdate(ScenePhase phase, float dt) override
    {
        (void)dt;
        m_journal.push_back(m_name + ".phase" + std::to_string(static_cast<int>(phase)));
        if (onUpdate)
            onUpdate(phase);
    }
    void OnFixedUpdate(float step) override
    {
        (void)step;
        m_journal.push_back(m_name + ".fixed");
        if (onFixed)
            onFixed();
    }
    int UpdateOrder() const override { return m_order; }
    bool IsSimulationOnly() const override { return m_simulationOnly; }

    Scene* SceneOf() const { return m_scene; }
    std::function<void(ScenePhase)> onUpdate;
    std::function<void()> onFixed;

private:
    std::string Name(EntityHandle entity) const { return foundation::testing::Text(m_scene->GetEntityName(entity)); }

    Journal& m_journal;
    std::string m_name;
    int m_order;
    bool m_simulationOnly;
    Scene* m_scene = nullptr;
};

// Another type, so that a scene can hold two recording systems apart.
class SecondRecordingSystem final : public RecordingSystem
{
public:
    using RecordingSystem::RecordingSystem;
};

struct Health
{
    int value = 100;
};

class HealthManager final : public ComponentManager<Health>
{
public:
    explicit HealthManager(Journal& journal) : m_journal(journal) {}

protected:
    void OnComponentCreated(Health& component, EntityHandle entity) override
    {
        (void)component;
        m_journal.push_back("created " + std::to_string(entity.index));
    }
    void OnComponentInitialized(Health& component, EntityHandle entity) override
    {
        (void)component;
        m_journal.push_back("initialized " + std::to_string(entity.index));
    }
    void OnComponentDestroyed(Health& component, EntityHandle entity) override
    {
        m_journal.push_back("destroyed " + std::to_string(entity.index) + " " + std::to_string(component.value));
    }

private:
    Journal& m_journal;
};

// A chain of `depth` entities, each the only child of the one before; the
// root first in the result. Built from the bottom up with the links inactive
// and activated from the top down, so that neither the cycle check of
// SetParent nor the activity refresh walks the whole chain each time.
inline std::vector<EntityHandle> BuildChain(Scene& scene, int depth)
{
    std::vector<EntityHandle> chain;
    chain.reserve(static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i)
    {
        chain.push_back(scene.CreateEntity(u8"link"));
        scene.SetActive(chain.back(), false);
    }
    for (int i = depth - 2; i >= 0; --i)
        scene.SetParent(chain[static_cast<std::size_t>(i) + 1], chain[static_cast<std::size_t>(i)]);
    for (EntityHandle link : chain)
        scene.SetActive(link, true);
    return chain;
}

} // namespace foundation::scene::testing
