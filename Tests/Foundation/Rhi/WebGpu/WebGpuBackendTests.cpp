// Loading the implementation, the instance, adapter order and surfaces.
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"
#include "Support/BuiltFiles.h"
#include "Support/ScopedEnvironment.h"

namespace foundation::rhi::webgpu::testing
{
namespace
{

using foundation::testing::ScopedEnvironment;

// The length is counted up to the terminator, so an empty path becomes a view of length zero. The
// cast changes only the character type, not the bytes.
StringView PathOf(char const* path)
{
    return StringView(reinterpret_cast<char8_t const*>(path), std::char_traits<char>::length(path));
}

// The loader answers with a status number: 0 for a full table, 5 when no library could be opened,
// 6 when one opened but lacks an entry point. The two cases expecting 5 hold only on a machine
// with no WebGPU library on its search path, as their labels say.
TEST(LoadWebGpuApi, OpensTheGivenLibraryAndRefusesOneLackingAnEntryPoint)
{
    struct Case
    {
        char const* label;
        char const* path;
        int expected;
    } const cases[] = {
        {"the fake", ::foundation::testing::BuiltFile(QUORAVEL_FAKE_WEBGPU), 0},
        {"no library here, none on the search path", "/nonexistent/libwgpu_native.so", 5},
        {"no path, none on the search path", "", 5},
        {"without wgpuSetLogCallback", ::foundation::testing::BuiltFile(QUORAVEL_FAKE_WEBGPU_NO_LOG), 6},
        {"without wgpuRenderBundleEncoderSetImmediates",
         ::foundation::testing::BuiltFile(QUORAVEL_FAKE_WEBGPU_NO_BUNDLE_IMMEDIATES), 6},
    };
    for (Case const& item : cases)
    {
        // A fresh table for each case, so that pointers loaded by an earlier case cannot satisfy
        // the checks of a later one.
        WebGpuApi api;
        EXPECT_EQ(LoadWebGpuApi(api, PathOf(item.path)), item.expected) << item.label;
        EXPECT_EQ(api.library != nullptr, item.expected == 0) << item.label << ": a refused library is closed";
        if (item.expected == 0)
        {
            EXPECT_NE(api.wgpuCreateInstance, nullptr);
            EXPECT_NE(api.wgpuRenderBundleEncoderSetImmediates, nullptr);
        }
        // Also runs after a failed load, when the library is already null, so unloading has to
        // accept a table that holds nothing.
        UnloadWebGpuApi(api);
        EXPECT_EQ(api.library, nullptr);
    }
}

// Leaves making the back end to each test, because the adapters, the refusals and the environment
// variable have to be in place before MakeBackend. A test that makes more than one back end must
// destroy the old one and null the pointer itself, since the fixture's destructor destroys
// whatever `backend` still points to.
class WebGpuBackendTest : public WebGpuTest
{
protected:
    // The adapters' names in the back end's order.
    std::vector<std::string> Order()
    {
        // Needs a back end that came up, as the pointer is used unchecked. This is the sorted
        // order; the log numbers adapters in the order they were enumerated.
        std::vector<std::string> names;
        for (Adapter* adapter : backend->EnumerateAdapters())
            names.push_back(reinterpret_cast<char const*>(adapter->Info().name.CStr()));
        return names;
    }

    // Replaces the single default adapter the fixture's constructor added. Call it before
    // MakeBackend.
    void SetAdapters(std::vector<FakeAdapter> adapters) { FakeWebGpu().adapters = std::move(adapters); }
};

// Everything not given keeps the default of FakeAdapter, such as vendor 0x10, device 0x20 and a
// largest buffer of 1 << 30; the adapter information test relies on these.
FakeAdapter MakeAdapter(char const* name, WGPUAdapterType type, WGPUBackendType backend)
{
    FakeAdapter setup;
    setup.name = name;
    setup.type = type;
    setup.backend = backend;
    return setup;
}

TEST_F(WebGpuBackendTest, TheInstanceAsksForSpirvSourcesAndComesUpWithoutThem)
{
    ASSERT_TRUE(MakeBackend());
    auto* webgpu = static_cast<WebGpuBackend*>(backend);
    // One entry for each attempt at an instance, holding the number of features asked for. A
    // single 1 means the first attempt, with the SPIR-V feature, was enough.
    EXPECT_EQ(FakeWebGpu().instanceFeatureCounts, (std::vector<size_t>{1}));
    // 0x2d is 1 + 4 + 8 + 32, one bit for each of the four named back ends; the bit of value 2
    // stays clear.
    EXPECT_EQ(FakeWebGpu().instanceBackends, 0x2du) << "Vulkan, Metal, DX12 and browser WebGPU";
    EXPECT_TRUE(webgpu->Api().spirvSourceAccepted);
    EXPECT_TRUE(backend->IsInitialized());
    // The first back end has to be gone and its pointer nulled before the second is made, because
    // MakeDevice stores the new one in the same member.
    backend->Destroy();
    backend = nullptr;

    // Reset also empties the recorded feature counts, so the list checked below belongs to the
    // second back end alone. It drops the adapter too, which is why one is added again.
    FakeWebGpu().Reset();
    FakeWebGpu().adapters.push_back(FakeAdapter{});
    FakeWebGpu().refuseSpirvInstance = true;
    MakeDevice();
    // The attempt with one feature was refused and a second without features followed. Shaders
    // then have to be WGSL.
    EXPECT_EQ(FakeWebGpu().instanceFeatureCounts, (std::vector<size_t>{1, 0}));
    EXPECT_FALSE(device->Api()->spirvSourceAccepted);
    EXPECT_EQ(device->PreferredShaderFormat(), ShaderFormat::Wgsl);
    // The test sets only the code, whose first word is the SPIR-V magic number. Creation must
    // answer NotSupported and leave the output pointer null.
    u32 const spirv[] = {kSpirVMagic, 0};
    ShaderModuleDesc desc;
    desc.code = Span<u8 const>(reinterpret_cast<u8 const*>(spirv), sizeof(spirv));
    ShaderModule* module = nullptr;
    EXPECT_EQ(device->CreateShaderModule(desc, module), ErrorCode::NotSupported);
    EXPECT_EQ(module, nullptr);
}

// A failed creation leaves `backend` null, which also keeps the fixture's destructor from touching
// it, and logs exactly one error.
TEST_F(WebGpuBackendTest, AnInstanceThatNeverComesUpFailsAndUnloads)
{
    FakeWebGpu().refuseInstance = true;
    EXPECT_FALSE(MakeBackend());
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(Texts(true), (std::vector<std::string>{"WebGpuBackend: wgpuCreateInstance returned null"}));
}

// In the expected order the kind weighs most: discrete, integrated, unknown, then CPU. Vulkan or
// Metal goes ahead of other back ends within a kind, so "d3d12 discrete" still precedes "metal
// integrated". Both preferred adapters are listed after their rivals in the input, so the result
// cannot come from enumeration order.
TEST_F(WebGpuBackendTest, AdaptersAreLoggedThenOrderedMetalOrVulkanFirstThenByKind)
{
    SetAdapters({MakeAdapter("gl integrated", WGPUAdapterType_IntegratedGPU, WGPUBackendType_OpenGL),
                 MakeAdapter("vulkan cpu", WGPUAdapterType_CPU, WGPUBackendType_Vulkan),
                 MakeAdapter("d3d12 discrete", WGPUAdapterType_DiscreteGPU, WGPUBackendType_D3D12),
                 MakeAdapter("metal integrated", WGPUAdapterType_IntegratedGPU, WGPUBackendType_Metal),
                 MakeAdapter("vulkan discrete", WGPUAdapterType_DiscreteGPU, WGPUBackendType_Vulkan),
                 MakeAdapter("other unknown", WGPUAdapterType_Unknown, WGPUBackendType_Null)});
    ASSERT_TRUE(MakeBackend());
    EXPECT_EQ(Order(), (std::vector<std::string>{"vulkan discrete", "d3d12 discrete", "metal integrated",
                                                 "gl integrated", "other unknown", "vulkan cpu"}));
    // The log keeps the order of enumeration, before sorting. Its numbers are the ones
    // ENV_WEBGPU_ADAPTER selects by.
    EXPECT_EQ(Texts(false), (std::vector<std::string>{
                                "[webgpu] adapter 0: 'gl integrated' (integrated, gl)",
                                "[webgpu] adapter 1: 'vulkan cpu' (cpu, vulkan)",
                                "[webgpu] adapter 2: 'd3d12 discrete' (discrete, d3d12)",
                                "[webgpu] adapter 3: 'metal integrated' (integrated, metal)",
                                "[webgpu] adapter 4: 'vulkan discrete' (discrete, vulkan)",
                                "[webgpu] adapter 5: 'other unknown' (unknown, ?)",
                            }));
    EXPECT_TRUE(Texts(true).empty());
}

TEST_F(WebGpuBackendTest, TheAdapterVariablePutsAValidIndexFirstAndRefusesEverythingElse)
{
    char const* const refused =
        "[webgpu] ENV_WEBGPU_ADAPTER is not a valid index into the list above - using the default order";
    // With two adapters the valid values are 0 and 1, so 2 is the first index out of range. The
    // whole text must be a number, hence "1x" is refused instead of read as 1. An empty value
    // counts as no choice and gives the default order without an error.
    struct Case
    {
        char const* value;
        std::vector<std::string> order;
        std::vector<std::string> errors;
    } const cases[] = {
        {"1", {"integrated", "discrete"}, {}},
        {"0", {"discrete", "integrated"}, {}},
        {"1x", {"discrete", "integrated"}, {refused}},
        {"2", {"discrete", "integrated"}, {refused}},
        {"-1", {"discrete", "integrated"}, {refused}},
        // 2^64 + 1 would wrap to 1.
        {"18446744073709551617", {"discrete", "integrated"}, {refused}},
        {"", {"discrete", "integrated"}, {}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.value);
        SetAdapters({MakeAdapter("discrete", WGPUAdapterType_DiscreteGPU, WGPUBackendType_Vulkan),
                     MakeAdapter("integrated", WGPUAdapterType_IntegratedGPU, WGPUBackendType_Vulkan)});
        // Must be set before MakeBackend and stay alive past it, since the choice is made while
        // the back end is created.
        ScopedEnvironment variable("ENV_WEBGPU_ADAPTER", item.value);
        // The collector gathers lines over the whole test; without clearing, a refusal from one
        // case would show up in the next.
        log.lines.clear();
        ASSERT_TRUE(MakeBackend());
        EXPECT_EQ(Order(), item.order);
        EXPECT_EQ(Texts(true), item.errors);
        backend->Destroy();
        backend = nullptr;
    }
}

// MakeDevice takes the first adapter in the back end's order, so the variable decides which one
// gets the device request.
TEST_F(WebGpuBackendTest, TheChosenAdapterIsTheOneTheDeviceIsMadeOn)
{
    SetAdapters({MakeAdapter("discrete", WGPUAdapterType_DiscreteGPU, WGPUBackendType_Vulkan),
                 MakeAdapter("integrated", WGPUAdapterType_IntegratedGPU, WGPUBackendType_Vulkan)});
    ScopedEnvironment variable("ENV_WEBGPU_ADAPTER", "1");
    MakeDevice();
    std::vector<FakeCall> const requests = FakeWebGpu().CallsOf("wgpuAdapterRequestDevice");
    ASSERT_EQ(requests.size(), 1u);
    // The recorded number is the adapter's place in the fake's own list. There "integrated" is 1,
    // although the back end now lists it first.
    EXPECT_EQ(requests[0].args[0], 1u) << "the second adapter enumerated";
    // Entries 0 and 1 are the two adapter lines, so the line about the choice is the third.
    EXPECT_EQ(Texts(false)[2], "[webgpu] ENV_WEBGPU_ADAPTER=1");
}

TEST_F(WebGpuBackendTest, SurfacesTakeTheSourceOfTheirPlatform)
{
    ASSERT_TRUE(MakeBackend());
    int display = 0;
    int window = 0;
    // A display turns an unknown platform into an Xlib surface. Where NotSupported is expected no
    // surface call may be made, so the 0 given as its source type is not compared.
    struct Case
    {
        char const* label;
        SurfacePlatform platform;
        void* display;
        ErrorCode expected;
        uint64_t sourceType;
    } const cases[] = {
        {"x11", SurfacePlatform::X11, &display, ErrorCode::Ok, WGPUSType_SurfaceSourceXlibWindow},
        {"wayland", SurfacePlatform::Wayland, &display, ErrorCode::Ok, WGPUSType_SurfaceSourceWaylandSurface},
        {"win32", SurfacePlatform::Win32, nullptr, ErrorCode::Ok, WGPUSType_SurfaceSourceWindowsHWND},
        {"unknown with a display", SurfacePlatform::Unknown, &display, ErrorCode::Ok,
         WGPUSType_SurfaceSourceXlibWindow},
        {"cocoa without a display", SurfacePlatform::Cocoa, nullptr, ErrorCode::NotSupported, 0},
    };
    for (Case const& item : cases)
    {
        FakeWebGpu().calls.clear();
        Surface* surface = nullptr;
        EXPECT_EQ(backend->CreateSurface(&window, item.display, surface, item.platform), item.expected) << item.label;
        EXPECT_EQ(surface != nullptr, item.expected == ErrorCode::Ok) << item.label;
        std::vector<FakeCall> const made = FakeWebGpu().CallsOf("wgpuInstanceCreateSurface");
        ASSERT_EQ(made.size(), item.expected == ErrorCode::Ok ? 1u : 0u) << item.label;
        if (!made.empty())
        {
            EXPECT_EQ(made[0].args[0], item.sourceType) << item.label;
        }
        if (surface != nullptr)
        {
            // Release gives up what the surface holds and needs the object alive, so it comes
            // before Delete. The allocator is the one MakeBackend handed to the back end.
            static_cast<WebGpuSurface*>(surface)->Release();
            core::DefaultAllocator().Delete(static_cast<WebGpuSurface*>(surface));
        }
    }
    // Here the platform is supported but the implementation returns null. That is reported as
    // Unknown, apart from NotSupported, and the output pointer stays null.
    FakeWebGpu().nullFrom.insert("wgpuInstanceCreateSurface");
    Surface* surface = nullptr;
    EXPECT_EQ(backend->CreateSurface(&window, &display, surface, SurfacePlatform::X11), ErrorCode::Unknown);
    EXPECT_EQ(surface, nullptr);
}

// The integrated adapter sorts ahead of the CPU one, so index 0 is the adapter with features and
// index 1 the one whose limits cannot be read.
TEST_F(WebGpuBackendTest, AdapterInformationCopiesNameKindLimitsAndFeatures)
{
    FakeAdapter setup = MakeAdapter("probe", WGPUAdapterType_IntegratedGPU, WGPUBackendType_Vulkan);
    setup.features = {WGPUFeatureName_TimestampQuery, WGPUFeatureName_TextureCompressionBC,
                     WGPUFeatureName_DepthClipControl};
    setup.maxBindGroups = 6;
    FakeAdapter noLimits = MakeAdapter("no limits", WGPUAdapterType_CPU, WGPUBackendType_Vulkan);
    noLimits.limitsFail = true;
    SetAdapters({setup, noLimits});
    ASSERT_TRUE(MakeBackend());
    AdapterInfo const info = backend->EnumerateAdapters()[0]->Info();
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(info.name.CStr())), "probe");
    EXPECT_EQ(info.type, AdapterType::Integrated);
    EXPECT_EQ(info.vendorId, 0x10u);
    EXPECT_EQ(info.deviceId, 0x20u);
    EXPECT_EQ(info.features.maxBindGroups, 6u);
    EXPECT_EQ(info.features.minStorageBufferOffsetAlignment, 32u);
    EXPECT_EQ(info.features.maxBufferSize, u64(1) << 30);
    EXPECT_TRUE(info.features.timestampQueries);
    EXPECT_TRUE(info.features.textureCompressionBC);
    // Follows from DepthClipControl in the adapter's feature list; independentBlend below is
    // expected although nothing in that list asks for it.
    EXPECT_TRUE(info.features.depthClamp);
    EXPECT_FALSE(info.features.textureCompressionASTC);
    EXPECT_TRUE(info.features.independentBlend);

    AdapterInfo const fallback = backend->EnumerateAdapters()[1]->Info();
    EXPECT_EQ(fallback.type, AdapterType::Cpu);
    // Compared with a default-made Features rather than a number, so the check follows any change
    // of the default. The type is still read when the limits fail.
    EXPECT_EQ(fallback.features.maxBindGroups, AdapterInfo::Features{}.maxBindGroups) << "limits keep their defaults";
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
