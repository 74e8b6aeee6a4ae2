// The debug-draw script facade's native call beside the list it forwards to:
// 10,000 line(from, to, color) calls inside a script call of a run that
// offers the render subsystem (scene check, current context, service lookup,
// the scene's list), beside 10,000 DrawLine calls on that list directly; and
// the same calls through the reflected method as a back end makes them (the
// arguments packed into Variants, checked and unpacked).
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace core = foundation::core;
namespace fscript = foundation::script;
namespace render = engine::render;

namespace
{

// Prices one debug line drawn through a script facade against the bare list call, once by the
// facade's C++ method and once through its reflection record. A single lazily built World supplies
// a null graphics device, a render subsystem, a scene and a context that hands out the subsystem
// as a service. All cases draw into the same per-scene list, so each empties it at the start of an
// iteration. The facade cases hold a ScriptCallScope open around their calls, because the facade
// reaches the subsystem through the current context.
constexpr int kCalls = 10'000;

// A context that runs nothing; it only lends its services to facades.
class ServiceContext final : public fscript::IScriptContext
{
public:
    void SetErrorHandler(fscript::IScriptErrorHandler*) override {}
    core::ErrorCode Load(core::StringView, core::StringView, core::Span<fscript::ScriptSection const>) override
    {
        return core::ErrorCode::NotSupported;
    }
    void SetGlobal(core::StringView, core::Variant const&) override {}
    core::Variant GetGlobal(core::StringView) override { return {}; }
    bool HasFunction(core::StringView) const override { return false; }
    core::Result<core::Variant, core::ErrorCode> Call(core::StringView, core::Span<core::Variant>) override
    {
        return core::ErrorCode::NotFound;
    }
    core::RefPtr<fscript::ScriptObject> CreateInstance(core::StringView, core::Span<core::Variant>) override
    {
        return {};
    }
};

struct World
{
    // Builds from the bottom up: the subsystem is given the device and the file system, so both
    // exist first, and the binding receives its subsystem pointer before it is added to the
    // services that the context resolves from.
    World()
    {
        foundation::rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(foundation::rhi::DeviceDesc{}, device);
        char const* root = QUORAVEL_SOURCE_DIR "/Data";
        files = std::make_unique<foundation::vfs::NativeFileSystem>(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(root), std::strlen(root)),
            core::DefaultAllocator());
        subsystem = std::make_unique<render::RenderSubsystem>(core::DefaultAllocator(), *device, 2, *files);
        binding.subsystem = subsystem.get();
        services.Add(binding);
        context = core::MakeRef<ServiceContext>(core::DefaultAllocator());
        context->SetServiceResolver(services.Resolver());
        scene = std::make_unique<foundation::scene::Scene>(core::DefaultAllocator(), u8"debug");
        facade = render::DebugDraw(foundation::scene::WeakSceneRef(scene.get()));
    }

    // Member destructors run only after this body, which would be too late for the subsystem: it
    // was built on the device, so it has to go before device->Destroy(), and the device before the
    // backend that made it. The files member is left to its own destructor and so outlives the
    // subsystem.
    ~World()
    {
        context = nullptr;
        subsystem.reset();
        scene.reset();
        device->Destroy();
        backend->Destroy();
    }

    foundation::rhi::Backend* backend = nullptr;
    foundation::rhi::Device* device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    std::unique_ptr<render::RenderSubsystem> subsystem;
    render::RenderScriptBinding binding;
    fscript::ScriptServices services;
    core::RefPtr<ServiceContext> context;
    std::unique_ptr<foundation::scene::Scene> scene;
    render::DebugDraw facade;
};

// Built on the first call and shared by all cases; each case calls it ahead of its timed loop, so
// the setup is not measured.
World& TheWorld()
{
    static World world;
    return world;
}

void FacadeLines_Quoravel(benchmark::State& state)
{
    World& world = TheWorld();
    foundation::render::debug::DebugDraw& list = world.subsystem->DebugScene(*world.scene);
    fscript::ScriptCallScope scope(world.context.Get());
    core::Color const color{1, 0, 0, 1};
    for (auto _ : state)
    {
        // Without this the list would grow by 20,000 vertices per iteration (10,000 lines of two
        // vertices). The clear is timed, but equally in all the cases.
        list.Clear();
        for (int i = 0; i < kCalls; ++i)
            world.facade.line(core::Float3{float(i), 0, 0}, core::Float3{float(i), 1, 0}, color);
        benchmark::DoNotOptimize(list.LineVertices().Data());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void ReflectedLines_Quoravel(benchmark::State& state)
{
    World& world = TheWorld();
    render::RegisterRenderScriptFacade();
    core::TypeInfo const& type = core::TypeOf<render::DebugDraw>();
    // line(from: Float3, to: Float3, color: Color)
    core::MethodInfo const& line = type.methods[6];
    // The method is picked by position, so a method declared ahead of line() would shift it.
    // Testing the parameter count and the first type stops the run before another signature is
    // invoked with these arguments.
    if (line.paramCount != 3 || line.params[0].type() != &core::TypeOf<core::Float3>())
    {
        state.SkipWithError("the reflected line(from, to, color) is not the seventh method");
        return;
    }
    core::Instance const self(&world.facade, &type);
    foundation::render::debug::DebugDraw& list = world.subsystem->DebugScene(*world.scene);
    fscript::ScriptCallScope scope(world.context.Get());
    core::Color const color{1, 0, 0, 1};
    for (auto _ : state)
    {
        list.Clear();
        for (int i = 0; i < kCalls; ++i)
        {
            // The Variants are made anew for each call, so that packing the arguments is part of
            // the measured cost.
            core::Variant arguments[3] = {core::Variant::From(core::Float3{float(i), 0, 0}),
                                          core::Variant::From(core::Float3{float(i), 1, 0}),
                                          core::Variant::From(color)};
            benchmark::DoNotOptimize(line.invoke(self, core::Span<core::Variant>(arguments, 3)).HasValue());
        }
        benchmark::DoNotOptimize(list.LineVertices().Data());
    }
    // A refused call would otherwise go unnoticed, as the result is only kept from being optimised
    // away. The list holds just the last iteration's lines, so 10,000 calls must leave 20,000
    // vertices.
    if (list.LineVertices().Size() != 2u * kCalls)
        state.SkipWithError("the reflected calls did not all draw");
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// The peer of both groups: same list, same end points and colour, but no script scope, since
// nothing here looks up a context.
void FacadeLines_DrawLine(benchmark::State& state)
{
    World& world = TheWorld();
    foundation::render::debug::DebugDraw& list = world.subsystem->DebugScene(*world.scene);
    core::Color const color{1, 0, 0, 1};
    for (auto _ : state)
    {
        list.Clear();
        for (int i = 0; i < kCalls; ++i)
            list.DrawLine(core::Float3{float(i), 0, 0}, core::Float3{float(i), 1, 0}, color);
        benchmark::DoNotOptimize(list.LineVertices().Data());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(FacadeLines_Quoravel)->Name("FacadeLines/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(FacadeLines_DrawLine)->Name("FacadeLines/DrawLine")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReflectedLines_Quoravel)->Name("ReflectedLines/Quoravel")->Unit(benchmark::kMicrosecond);
// The same function is registered a second time under the other prefix, so that the reflected
// group has a DrawLine entry of its own.
BENCHMARK(FacadeLines_DrawLine)->Name("ReflectedLines/DrawLine")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
