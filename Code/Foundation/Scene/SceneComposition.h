#pragma once
// Which systems a scene gets: each feature's scene module, ordered once into
// the composition that installs them into every new scene; the parts that
// plugins contribute at run time, which also reach live scenes; and the
// registry that gathers the composition, the scene managers and the
// observers told when scenes are composed, ready and destroyed.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/FrameTime.h"

namespace foundation::scene
{

using core::u64;
using core::u8;

class Scene;
class SceneManager;

class SceneModule
{
public:
    using InstallFunction = void (*)(Scene&);
    using RegisterReflectionFunction = void (*)();

    constexpr SceneModule() = default;
    // The id is a view: its text must outlive the module (a literal).
    constexpr SceneModule(core::BasicStringView<char8_t> id, InstallFunction install,
                          RegisterReflectionFunction registerReflection, core::Span<SceneModule const* const> dependsOn)
        : m_id(id), m_install(install), m_registerReflection(registerReflection), m_dependsOn(dependsOn)
    {
    }

    core::BasicStringView<char8_t> Id() const noexcept { return m_id; }
    core::Span<SceneModule const* const> DependsOn() const noexcept { return m_dependsOn; }
    bool HasInstall() const noexcept { return m_install != nullptr; }
    InstallFunction GetInstallFunction() const noexcept { return m_install; }
    RegisterReflectionFunction GetRegisterReflectionFunction() const noexcept { return m_registerReflection; }

    void Install(Scene& scene) const
    {
        if (m_install != nullptr)
            m_install(scene);
    }
    void RegisterReflection() const
    {
        if (m_registerReflection != nullptr)
            m_registerReflection();
    }

private:
    core::BasicStringView<char8_t> m_id;
    InstallFunction m_install = nullptr;
    RegisterReflectionFunction m_registerReflection = nullptr;
    core::Span<SceneModule const* const> m_dependsOn;
};

class SceneComposition
{
public:
    // A stable topological order: among modules whose dependencies are met,
    // input order decides. Dependencies not given are ignored; a cycle is
    // logged and broken.
    static SceneComposition Build(core::Span<SceneModule const* const> modules);

    // The modules in order, then every contribution.
    void Instantiate(Scene& scene) const;
    void RegisterReflection() const;
    core::usize ModuleCount() const noexcept { return m_modules.Size(); }
    // Copies without their dependencies.
    core::Span<SceneModule const> Modules() const noexcept { return {m_modules.Data(), m_modules.Size()}; }

private:
    core::Array<SceneModule> m_modules;
};

// The scene parts plugins add while the process runs.
class SceneModuleContributions
{
public:
    struct Contribution
    {
        core::BasicStringView<char8_t> id;
        void (*install)(Scene&) = nullptr;
        void (*registerReflection)() = nullptr;
        // Also the type id of the system the install adds, so that removing
        // the contribution removes that system from every live scene.
        u64 key = 0;
    };

    using SceneCallback = void (*)(void* user, Scene& scene);
    using LiveSceneSink = void (*)(void* user, SceneCallback callback, void* callbackUser);
    using LiveInstallHook = void (*)(void* user, Scene& scene);
    using RegistrationObserver = void (*)(void* user, u64 key);

    static SceneModuleContributions& Global();

    void Add(Contribution const& contribution);
    void Remove(u64 key);
    bool Contains(u64 key) const;
    core::usize Count() const noexcept { return m_contributions.Size(); }
    void InstallAll(Scene& scene) const;
    void RegisterAllReflection() const;

    void SetLiveSceneSink(LiveSceneSink sink, void* user) noexcept;
    void ForEachLiveScene(SceneCallback callback, void* callbackUser) const;
    void SetLiveInstallHook(LiveInstallHook hook, void* user) noexcept;
    void SetRegistrationObserver(RegistrationObserver observer, void* user) noexcept;

private:
    core::Array<Contribution> m_contributions;
    LiveSceneSink m_sink = nullptr;
    void* m_sinkUser = nullptr;
    LiveInstallHook m_installHook = nullptr;
    void* m_installHookUser = nullptr;
    RegistrationObserver m_observer = nullptr;
    void* m_observerUser = nullptr;
};

// 0 composing, 1 systems ready, 2 destroying; other values reach nobody.
enum class SceneLifecycleStage : u8
{
};

class ISceneObserver
{
public:
    virtual ~ISceneObserver() = default;
    virtual void OnComposing(Scene& scene) { (void)scene; }
    virtual void OnSystemsReady(Scene& scene) { (void)scene; }
    virtual void OnDestroying(Scene& scene) { (void)scene; }
    // Lower is told earlier; read once, at registration.
    virtual int Order() const { return 0; }
};

class SceneRegistry
{
public:
    struct ObserverEntry
    {
        ISceneObserver* observer = nullptr;
        SceneLifecycleStage stage{};

        bool operator==(ObserverEntry const&) const = default;
    };

    void SetComposition(SceneComposition composition);
    SceneComposition& Composition() noexcept { return m_composition; }
    SceneComposition const& Composition() const noexcept { return m_composition; }
    void RegisterReflection() const;

    void AddObserver(ISceneObserver* observer, SceneLifecycleStage stage);
    // Every entry of the observer, whatever its stage.
    void RemoveObserver(ISceneObserver* observer);
    void Notify(SceneLifecycleStage stage, Scene& scene);
    core::Span<ObserverEntry const> Observers() const noexcept { return {m_observers.Data(), m_observers.Size()}; }

    void RegisterManager(SceneManager* manager);
    void UnregisterManager(SceneManager* manager);
    core::usize ManagerCount() const noexcept { return m_managers.Size(); }
    core::Span<SceneManager* const> Managers() const noexcept { return {m_managers.Data(), m_managers.Size()}; }

    void BeginFrame(FrameTime const& frameTime);
    void Update(FrameTime const& frameTime);

private:
    SceneComposition m_composition;
    core::Array<SceneManager*> m_managers;
    core::Array<ObserverEntry> m_observers;
    // The order each entry had when it was registered.
    core::Array<int> m_observerOrders;
};

} // namespace foundation::scene
