// The shader system over the null back end's device with the real compiler:
// variant keys and declared masks, remembered failures, versions, reloads,
// the choice between compiling and the cooked pack, its once-only reports,
// and the effects with the registers the material layout binds them at.
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"

#include <algorithm>

namespace foundation::shaders
{
namespace
{

using namespace testing;

// Only SKINNED changes the arithmetic, so its variant has different code. The text carries no
// variants line; tests put one in front when they need it.
std::string const kVertexBody = "float4 main(float3 p : POSITION) : SV_Position\n"
                                "{\n"
                                "#ifdef SKINNED\n"
                                "    return float4(p * 2.0, 1.0);\n"
                                "#else\n"
                                "    return float4(p, 1.0);\n"
                                "#endif\n"
                                "}\n";
// Uses a name that is declared nowhere, so the compiler's message must mention missingValue, which
// a test looks for in the log.
std::string const kBroken = "float4 main() : SV_Position { return missingValue; }\n";
std::string const kFragment = "float4 main() : SV_Target0 { return float4(1, 0, 0, 1); }\n";

// Sets a system over the real compiler and the recording device. One scripted provider serves both
// as the source folder and as the include resolver, and its counters show how often it was asked.
class ShaderSystemTest : public NullDeviceCompilerTest
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        // The base may have stopped before making the compiler or the device, both of which are
        // dereferenced next.
        if (HasFatalFailure())
            return;
        m_system = std::make_unique<ShaderSystem>(*m_compiler, *m_device);
        m_system->SetSourceProvider(&m_provider);
        m_system->SetIncludeResolver(&m_provider);
    }
    void TearDown() override
    {
        // The system works on the device and the compiler of the base, so it has to go before the
        // base takes them down.
        m_system.reset();
        NullDeviceCompilerTest::TearDown();
    }

    // Without a declared mask the source is held with none stored, and GetVariant then keeps the
    // requested flags as they are. This differs from a source fetched from the provider, where the
    // variants line limits them.
    void RegisterVertex(char const* name, std::string const& text, core::Optional<ShaderFlags> declared = {})
    {
        m_system->RegisterSource(View(name), ShaderStage::Vertex, View(text), u8"main", declared);
    }
    rhi::ShaderModule* Vertex(char const* name, ShaderFlags flags)
    {
        return m_system->GetVariant(View(name), ShaderStage::Vertex, flags);
    }
    static StringView View(char const* text) { return StringView(reinterpret_cast<char8_t const*>(text)); }
    // The overload above hides the testing namespace's View inside this class, so the string
    // version is passed on by hand.
    static StringView View(std::string const& text) { return foundation::testing::View(text); }

    RhiLogCapture m_log;
    // The system keeps a pointer to it, so it is declared before m_system and outlives it.
    ScriptedProvider m_provider;
    std::unique_ptr<ShaderSystem> m_system;
};

TEST_F(ShaderSystemTest, UndeclaredBitsShareOneModuleAndOneCompile)
{
    // Declares SKINNED and INSTANCED. The first request is SKINNED and ALPHA_TEST, which leaves
    // SKINNED after masking; the next two requests reduce to the same key, so one fetch and one
    // module serve all three.
    m_provider.Set("mesh", ShaderStage::Vertex, "// variants: SKINNED INSTANCED\n" + kVertexBody);
    rhi::ShaderModule* const alphaTested = Vertex("mesh", kFlagSkinned | kFlagAlphaTest);
    ASSERT_NE(alphaTested, nullptr) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_EQ(Vertex("mesh", kFlagSkinned | kFlagEmissive | kFlagGBuffer), alphaTested);
    EXPECT_EQ(Vertex("mesh", kFlagSkinned), alphaTested);
    EXPECT_EQ(m_device->moduleRequests, 1u);
    EXPECT_EQ(m_system->VariantCount(), 1u);
    EXPECT_EQ(m_provider.fetches, 1);
}

TEST_F(ShaderSystemTest, TheVariantsLineDecidesWhichFlagsCount)
{
    struct Case
    {
        char const* directive;
        ShaderFlags requested;
        // The requested flags that the directive also declares. No directive declares nothing, so
        // it gives 0, and a word that is no known flag is skipped without spoiling the rest of the
        // line.
        ShaderFlags servedBy;
    };
    Case const cases[] = {
        {"", kFlagSkinned | kFlagInstanced, 0},
        {"", kFlagAlphaTest, 0},
        {"// variants: SKINNED INSTANCED\n", kFlagSkinned | kFlagAlphaTest, kFlagSkinned},
        {"// variants: SKINNED INSTANCED\n", kFlagInstanced | kFlagWind, kFlagInstanced},
        {"// variants: SKINNED UNKNOWN_WORD\n", kFlagSkinned | kFlagInstanced, kFlagSkinned},
    };
    int index = 0;
    for (Case const& c : cases)
    {
        // A new name for each row, so no row is answered with a module or a source held from an
        // earlier one.
        std::string const name = "shader" + std::to_string(index++);
        m_provider.Set(name, ShaderStage::Vertex, c.directive + kVertexBody);
        rhi::ShaderModule* const requested = Vertex(name.c_str(), c.requested);
        ASSERT_NE(requested, nullptr) << name;
        // Equal pointers show that both requests reached the same cached module, which is stronger
        // than equal code.
        EXPECT_EQ(requested, Vertex(name.c_str(), c.servedBy)) << name;
        EXPECT_EQ(m_system->DeclaredVariants(View(name), ShaderStage::Vertex) & c.requested, c.servedBy) << name;
    }
    // The SKINNED variant is compiled with its define: its code differs from flags 0.
    m_provider.Set("skinned", ShaderStage::Vertex, "// variants: SKINNED\n" + kVertexBody);
    // Had both compiles failed, Words would give two empty lists, which are equal, and the check
    // would fail.
    EXPECT_NE(m_device->Words(Vertex("skinned", kFlagSkinned)), m_device->Words(Vertex("skinned", 0)));
}

// Every combination of three declared flags beside the compiler run by hand
// with the options the shader system states (shader model 6.0, Vulkan 1.3,
// full optimisation, register shifts 0, 100, 200 and 300 over four spaces) and
// that combination's defines: each variant is its own module holding exactly
// that code, and asking again for any combination compiles nothing.
TEST_F(ShaderSystemTest, EachDeclaredCombinationIsTheCompilersCodeForItsDefines)
{
    std::string const source = "// variants: SKINNED INSTANCED DITHER\n"
                               "float4 main(float3 p : POSITION) : SV_Position\n"
                               "{\n"
                               "#ifdef SKINNED\n"
                               "    p *= 2.0;\n"
                               "#endif\n"
                               "#ifdef INSTANCED\n"
                               "    p += 1.0;\n"
                               "#endif\n"
                               "#ifdef DITHER\n"
                               "    p.x = -p.x;\n"
                               "#endif\n"
                               "    return float4(p, 1.0);\n"
                               "}\n";
    m_provider.Set("combined", ShaderStage::Vertex, source);
    ShaderFlags const declared[] = {kFlagSkinned, kFlagInstanced, kFlagDither};
    std::vector<rhi::ShaderModule*> modules;
    // The three low bits of the counter choose the flags: 5 is binary 101 and gives SKINNED and
    // DITHER. Position in the modules list is therefore the combination number, which the second
    // loop relies on.
    for (u32 combination = 0; combination < 8; ++combination)
    {
        ShaderFlags flags = 0;
        for (u32 bit = 0; bit < 3; ++bit)
            if ((combination & (1u << bit)) != 0)
                flags |= declared[bit];
        rhi::ShaderModule* const module = Vertex("combined", flags);
        ASSERT_NE(module, nullptr) << flags;
        // The system keeps the earlier modules alive, so a repeated pointer would mean that two
        // combinations share one module.
        EXPECT_EQ(std::count(modules.begin(), modules.end(), module), 0) << flags;
        modules.push_back(module);

        // The options only view this array, so it has to live until the compile below is done.
        core::Array<ShaderDefine> defines;
        AppendDefines(flags, defines);
        CompileOptions options;
        options.shaderModel = u8"6_0";
        options.targetEnv = u8"vulkan1.3";
        options.optimization = 3;
        options.defines = core::Span<ShaderDefine const>(defines.Data(), defines.Size());
        options.includeResolver = &m_provider;
        // Each register kind gets its own range of binding numbers: b3 stays 3, t3 becomes 103, u3
        // becomes 203 and s3 becomes 303. Registers below 100 of different kinds therefore do not
        // meet in one set.
        options.bindingShiftB = 0;
        options.bindingShiftT = 100;
        options.bindingShiftU = 200;
        options.bindingShiftS = 300;
        options.shiftSpaces = 4;
        // Goes to the compiler directly and not through the system or the device, so it does not
        // add to the request count checked at the end.
        Compiled const expected = Compile(*m_compiler, source, ShaderStage::Vertex, options);
        ASSERT_EQ(expected.status, 0) << expected.errors;
        EXPECT_EQ(m_device->Words(module), expected.words) << flags;
    }
    for (u32 combination = 0; combination < 8; ++combination)
    {
        ShaderFlags flags = 0;
        for (u32 bit = 0; bit < 3; ++bit)
            if ((combination & (1u << bit)) != 0)
                flags |= declared[bit];
        // WIND is not declared, so it is masked away and each request must find the module of the
        // first loop.
        EXPECT_EQ(Vertex("combined", flags | kFlagWind), modules[combination]) << flags;
    }
    // Three flags give 2 x 2 x 2 = 8 modules, and the second loop has added none.
    EXPECT_EQ(m_device->moduleRequests, 8u);
    EXPECT_EQ(m_system->VariantCount(), 8u);
}

TEST_F(ShaderSystemTest, ACompileFailureIsLoggedOnceUntilTheNameIsRegisteredAgain)
{
    RegisterVertex("broken", kBroken);
    EXPECT_EQ(Vertex("broken", 0), nullptr);
    ASSERT_EQ(m_log.ErrorsStartingWith("Shader variant compile failed: ").size(), 1u);
    EXPECT_NE(m_log.errors[0].find("missingValue"), std::string::npos) << m_log.errors[0];

    // The failure is remembered under the variant's key, so this request returns null without
    // compiling and without a second line.
    EXPECT_EQ(Vertex("broken", 0), nullptr);
    EXPECT_EQ(m_log.ErrorsStartingWith("Shader variant compile failed: ").size(), 1u);

    // Any stage of the name forgets its failures.
    m_system->RegisterSource(u8"broken", ShaderStage::Fragment, View(kFragment), u8"main", {});
    // The vertex text is still the broken one. The second line shows that registering the fragment
    // stage cleared the vertex stage's failure and let it compile again.
    EXPECT_EQ(Vertex("broken", 0), nullptr);
    EXPECT_EQ(m_log.ErrorsStartingWith("Shader variant compile failed: ").size(), 2u);

    RegisterVertex("broken", kVertexBody);
    EXPECT_NE(Vertex("broken", 0), nullptr);
    // Still the two lines from before: the repaired source compiled without adding one.
    EXPECT_EQ(m_log.errors.size(), 2u);
}

TEST_F(ShaderSystemTest, PumpReloadsWithOneChangeForgetsEveryFailure)
{
    m_provider.Set("a", ShaderStage::Vertex, kBroken);
    m_provider.Set("b", ShaderStage::Vertex, kBroken);
    EXPECT_EQ(Vertex("a", 0), nullptr);
    EXPECT_EQ(Vertex("b", 0), nullptr);
    // Asked twice on purpose: the remembered failure keeps the log at two lines, one for each
    // name.
    EXPECT_EQ(Vertex("b", 0), nullptr);
    EXPECT_EQ(m_log.errors.size(), 2u);

    // Nothing is pending, so this returns 0 and leaves the remembered failures alone.
    EXPECT_EQ(m_system->PumpReloads(), 0u);
    m_provider.pendingChanges = {"a"};
    EXPECT_EQ(m_system->PumpReloads(), 1u);
    // The held source of the changed name is dropped, so the next request fetches it anew. The
    // source of b stays, and only its failure is forgotten.
    EXPECT_FALSE(m_system->HasSource(u8"a", ShaderStage::Vertex));
    EXPECT_TRUE(m_system->HasSource(u8"b", ShaderStage::Vertex));
    EXPECT_EQ(m_system->Version(u8"a"), 1u);
    EXPECT_EQ(m_system->Version(u8"b"), 0u);

    // b did not change, yet it compiles (and fails) once more.
    EXPECT_EQ(Vertex("b", 0), nullptr);
    EXPECT_EQ(m_log.errors.size(), 3u);
    // The provider now has a working text. It is picked up because a is no longer held; had the
    // old text stayed, the request would fail again.
    m_provider.Set("a", ShaderStage::Vertex, kVertexBody);
    EXPECT_NE(Vertex("a", 0), nullptr);
}

TEST_F(ShaderSystemTest, VersionsCountInvalidationsWhetherOrNotAModuleWasCached)
{
    // Asking for the version of an unknown name gives 0 and is no error.
    EXPECT_EQ(m_system->Version(u8"never"), 0u);
    // No source and no module exist under this name, yet each call counts. Whoever compares
    // versions sees a change even if nothing was compiled.
    m_system->InvalidateShader(u8"empty");
    m_system->InvalidateShader(u8"empty");
    EXPECT_EQ(m_system->Version(u8"empty"), 2u);

    RegisterVertex("cached", kVertexBody);
    rhi::ShaderModule* const before = Vertex("cached", 0);
    ASSERT_NE(before, nullptr);
    m_system->InvalidateShader(u8"cached");
    // The module is destroyed within the call, so a pointer obtained earlier must not be used
    // afterwards.
    EXPECT_EQ(m_device->destroyedModules, 1u);
    EXPECT_EQ(m_system->Version(u8"cached"), 1u);
    EXPECT_EQ(m_system->VariantCount(), 0u);
    // The source stays: the next request compiles it again.
    EXPECT_NE(Vertex("cached", 0), nullptr);
    // One request before the invalidation and one after it.
    EXPECT_EQ(m_device->moduleRequests, 2u);
}

TEST_F(ShaderSystemTest, RemoveSourceTakesAllThreeStagesOfTheNameOnly)
{
    // The text x is no shader. That does not matter, because registering compiles nothing and no
    // variant is asked for here.
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute})
        m_system->RegisterSource(u8"a", stage, u8"x", u8"main", {});
    m_system->RegisterSource(u8"b", ShaderStage::Vertex, u8"x", u8"main", {});
    m_system->RemoveSource(u8"a");
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute})
        EXPECT_FALSE(m_system->HasSource(u8"a", stage));
    EXPECT_TRUE(m_system->HasSource(u8"b", ShaderStage::Vertex));

    // The stage is part of the key, so the stages of one name do not overwrite each other.
    EXPECT_NE(ShaderSystem::SourceKey(u8"a", ShaderStage::Vertex),
              ShaderSystem::SourceKey(u8"a", ShaderStage::Fragment));
    // Pins the exact value for an empty name: the stage enters by exclusive or, so the last byte
    // df becomes dd. Another way of forming keys would fail here.
    EXPECT_EQ(ShaderSystem::SourceKey(u8"", ShaderStage::Compute), 0xaf63bd4c8601b7dfull ^ 2u);
}

// The order is the mask stored at registration, then the variants line of the held text, then a
// text fetched from the provider, and 0 if there is none. Each name below stops at a different
// step.
TEST_F(ShaderSystemTest, DeclaredVariantsTakesTheFirstAnswerInItsOrder)
{
    // Carries a line for the fragment stage and a general one. The fragment stage takes its own
    // line and gets WIND; the vertex stage has none and falls back to SKINNED.
    std::string const staged = "// variants(fragment): WIND\n// variants: SKINNED\n" + kFragment;
    // The text has no variants line, so HOLES can only come from the stored mask.
    m_system->RegisterSource(u8"stored", ShaderStage::Vertex, View(kVertexBody), u8"main",
                             core::Optional<ShaderFlags>(kFlagHoles));
    m_system->RegisterSource(u8"held", ShaderStage::Fragment, View(staged), u8"main", {});
    m_system->RegisterSource(u8"held", ShaderStage::Vertex, View(staged), u8"main", {});
    m_system->RegisterSource(u8"bare", ShaderStage::Vertex, View(kVertexBody), u8"main", {});
    m_provider.Set("fetched", ShaderStage::Vertex, "// variants: INSTANCED DITHER\n" + kVertexBody);

    EXPECT_EQ(m_system->DeclaredVariants(u8"stored", ShaderStage::Vertex), kFlagHoles);
    EXPECT_EQ(m_system->DeclaredVariants(u8"held", ShaderStage::Fragment), kFlagWind);
    EXPECT_EQ(m_system->DeclaredVariants(u8"held", ShaderStage::Vertex), kFlagSkinned);
    EXPECT_EQ(m_system->DeclaredVariants(u8"bare", ShaderStage::Vertex), 0u);
    EXPECT_FALSE(m_system->HasSource(u8"fetched", ShaderStage::Vertex));
    // The question itself fetches the source and leaves it held, as the HasSource checks before
    // and after show.
    EXPECT_EQ(m_system->DeclaredVariants(u8"fetched", ShaderStage::Vertex), kFlagInstanced | kFlagDither);
    EXPECT_TRUE(m_system->HasSource(u8"fetched", ShaderStage::Vertex));
    EXPECT_EQ(m_system->DeclaredVariants(u8"unknown", ShaderStage::Vertex), 0u);

    // A held source without a stored mask keeps the requested flags as they are.
    rhi::ShaderModule* const all = m_system->GetVariant(u8"bare", ShaderStage::Vertex, kFlagSkinned | kFlagWind);
    EXPECT_NE(all, m_system->GetVariant(u8"bare", ShaderStage::Vertex, kFlagSkinned));
}

TEST_F(ShaderSystemTest, AnUnknownShaderIsAskedForAgainAndNothingIsLogged)
{
    EXPECT_EQ(Vertex("nowhere", 0), nullptr);
    EXPECT_EQ(Vertex("nowhere", 0), nullptr);
    // A source that is not found is not remembered as a failure, unlike a failed compile. Each
    // request asks the provider again, so a shader that turns up later can be found.
    EXPECT_EQ(m_provider.fetches, 2);
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(ShaderSystemTest, AModuleTheDeviceRefusesIsRememberedAsFailedWithoutALine)
{
    RegisterVertex("refused", kVertexBody);
    m_device->refuseModules = true;
    EXPECT_EQ(Vertex("refused", 0), nullptr);
    m_device->refuseModules = false;
    // The device would accept the module now, but the failure is remembered and the device is not
    // asked, which is why the count stays at 1.
    EXPECT_EQ(Vertex("refused", 0), nullptr);
    EXPECT_EQ(m_device->moduleRequests, 1u);
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(ShaderSystemTest, WithoutACompilerEveryCompileFailsQuietly)
{
    // Built without a compiler. It is local, so it is gone before the fixture takes the device
    // down.
    ShaderSystem deviceOnly(*m_device);
    deviceOnly.RegisterSource(u8"mesh", ShaderStage::Vertex, View(kVertexBody), u8"main", {});
    EXPECT_EQ(deviceOnly.GetVariant(u8"mesh", ShaderStage::Vertex, 0), nullptr);
    // The direct Compile gives null as well. Both calls stop before the device, so no module is
    // requested.
    EXPECT_EQ(deviceOnly.Compile(View(kVertexBody), u8"main", ShaderStage::Vertex, 0), nullptr);
    EXPECT_EQ(m_device->moduleRequests, 0u);
    EXPECT_TRUE(m_log.errors.empty());
}

// The options are a function of the back end passed in, so the rows need no device of that kind.
// D3D12 keeps its registers unshifted and in one space, and WebGPU differs from Vulkan only in the
// target environment.
TEST_F(ShaderSystemTest, CompileOptionsFollowTheDevicesBackEnd)
{
    struct Case
    {
        rhi::DeviceBackend backend;
        char const* targetEnv;
        u32 shiftT;
        u32 shiftU;
        u32 shiftS;
        u32 spaces;
    };
    Case const cases[] = {
        {rhi::DeviceBackend::Vulkan, "vulkan1.3", 100, 200, 300, 4},
        {rhi::DeviceBackend::Null, "vulkan1.3", 100, 200, 300, 4},
        {rhi::DeviceBackend::WebGPU, "vulkan1.1", 100, 200, 300, 4},
        {rhi::DeviceBackend::D3D12, "vulkan1.3", 0, 0, 0, 1},
    };
    for (Case const& c : cases)
    {
        CompileOptions const options = ShaderSystemCompileOptions(c.backend, {}, &m_provider, {}, u8"void main() {}");
        EXPECT_EQ(Text(options.targetEnv), c.targetEnv);
        EXPECT_EQ(Text(options.shaderModel), "6_0");
        EXPECT_EQ(options.optimization, 3u);
        EXPECT_EQ(options.debugInfo, 0);
        EXPECT_EQ(options.rowMajor, 0);
        EXPECT_EQ(options.includeResolver, &m_provider);
        EXPECT_TRUE(options.sourceName.IsEmpty());
        EXPECT_EQ(options.bindingShiftB, 0u);
        EXPECT_EQ(options.bindingShiftT, c.shiftT);
        EXPECT_EQ(options.bindingShiftU, c.shiftU);
        EXPECT_EQ(options.bindingShiftS, c.shiftS);
        EXPECT_EQ(options.shiftSpaces, c.spaces);
        EXPECT_EQ(options.preserveInterface, 0);
    }
    // A marker in the source text switches this on; the plain text used in the rows above leaves
    // it off.
    CompileOptions const kept = ShaderSystemCompileOptions(rhi::DeviceBackend::Vulkan, {}, nullptr, {},
                                                           u8"// keep: preserve-interface\nvoid main() {}");
    EXPECT_EQ(kept.preserveInterface, 1);

    // The device's record decides: a null device is the null back end.
    EXPECT_EQ(m_inner->BackendType(), rhi::DeviceBackend::Null);
}

TEST_F(ShaderSystemTest, EffectsGetTheRegistersTheMaterialLayoutBindsThemAt)
{
    // The includes are registered under the names the shader uses. The two below effects/ also
    // supply the effect library, while common/math.hlsli adds no effect, so the size below is 2.
    m_provider.SetInclude("effects/wind.hlsli", ReadSystemFixture("Shaders/effects/wind.hlsli"));
    m_provider.SetInclude("effects/dissolve.hlsli", ReadSystemFixture("Shaders/effects/dissolve.hlsli"));
    m_provider.SetInclude("common/math.hlsli", ReadSystemFixture("Shaders/common/math.hlsli"));
    m_provider.Set("mesh", ShaderStage::Vertex, ReadSystemFixture("Shaders/mesh.vs.hlsl"));

    ASSERT_EQ(m_system->Effects().Size(), 2u);
    ASSERT_NE(m_system->FindEffect(u8"Wind"), nullptr);
    EXPECT_EQ(m_system->EffectForFlag(kFlagDither), m_system->FindEffect(u8"Dissolve"));

    // In library order (the include names' order here: dissolve, then
    // wind) the effects are the layout's effect buffers at set 2, bindings 1
    // and 2, whichever of them a variant uses.
    ASSERT_EQ(Text(m_system->Effects().All()[0].name.View()), "Dissolve");
    // Each pair is a descriptor set and a binding, read back from the compiled code.
    std::set<std::pair<std::uint32_t, std::uint32_t>> const both{{2, 1}, {2, 2}};
    std::set<std::pair<std::uint32_t, std::uint32_t>> const dissolve{{2, 1}};
    // Wind alone stays at binding 2 and does not move down to 1, so one layout fits whichever
    // effects a variant uses.
    std::set<std::pair<std::uint32_t, std::uint32_t>> const wind{{2, 2}};
    ASSERT_NE(Vertex("mesh", kFlagWind | kFlagDither), nullptr) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_EQ(Bindings(m_device->Words(Vertex("mesh", kFlagWind | kFlagDither))), both);
    EXPECT_EQ(Bindings(m_device->Words(Vertex("mesh", kFlagDither))), dissolve);
    EXPECT_EQ(Bindings(m_device->Words(Vertex("mesh", kFlagWind))), wind);
}

TEST_F(ShaderSystemTest, EffectBlocksWithErrorsAreLoggedAndTheOthersKept)
{
    // Wind is taken from a.hlsli first, so the block in b.hlsli that claims the same WIND flag is
    // the one refused.
    m_provider.SetInclude("a.hlsli", ReadSystemFixture("Shaders/effects/wind.hlsli"));
    m_provider.SetInclude("b.hlsli", "effect Again : WIND\n{\n    float on = 1 (gate);\n}\n");
    m_provider.SetInclude("c.hlsli", "effect Bad : HOLES\n{\n    flaot on = 1 (gate);\n}\n");
    // An include without an effect block adds no effect and no log line.
    m_provider.SetInclude("plain.hlsli", "float Helper() { return 1; }\n");

    EXPECT_EQ(m_system->Effects().Size(), 1u);
    EXPECT_NE(m_system->FindEffect(u8"Wind"), nullptr);
    // One line per parse error: the bad type also leaves the block without its gate.
    std::vector<std::string> const expected = {
        "Shader effect in 'b.hlsli': effects 'Wind' and 'Again' share a variant flag",
        "Shader effect in 'c.hlsli' line 3: unknown property type 'flaot' (float, float2, float3, float4, int, Color, "
        "ColorHdr, Texture, TextureCube, Sampler)",
        "Shader effect in 'c.hlsli' line 1: an effect needs one float property marked (gate): the value that turns it "
        "on",
    };
    // The library has been asked for twice by now, yet each error stands in the log once.
    EXPECT_EQ(m_log.errors, expected);

    // Scanned once until something marks the library stale.
    int const loads = m_provider.includeLoads;
    m_system->Effects();
    EXPECT_EQ(m_provider.includeLoads, loads);
    // Setting the same resolver again is enough to mark the library stale; the following Effects
    // call reads the includes once more.
    m_system->SetIncludeResolver(&m_provider);
    m_system->Effects();
    EXPECT_GT(m_provider.includeLoads, loads);
}

// Adds a cooked pack to the system. Its codes are fakes derived from name, stage and flags, so a
// test can tell from a module's bytes which variant answered.
class ShaderSystemPackTest : public ShaderSystemTest
{
protected:
    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        for (FakeVariant const& variant :
             {FakeVariant{"mesh", ShaderStage::Vertex, 0}, FakeVariant{"mesh", ShaderStage::Vertex, kFlagSkinned},
              FakeVariant{"mesh", ShaderStage::Fragment, 0}})
        {
            AddFake(m_pack, variant);
            m_pack.AddEntryPoint(u8"mesh", variant.stage, u8"main");
        }
        // Only the vertex stage declares a flag, so requests for the fragment stage reduce to
        // flags 0.
        m_pack.AddDeclaredMask(u8"mesh", ShaderStage::Vertex, kFlagSkinned);
        // The system keeps a pointer. The pack is a member of the fixture, so it still lives when
        // TearDown destroys the system.
        m_system->SetCookedPack(&m_pack);
    }

    // Compares the recorded bytes with the fake code of the expected variant. A module the device
    // has no record of, such as null or one destroyed since, gives false.
    bool FromPack(rhi::ShaderModule* module, FakeVariant const& variant) const
    {
        auto const found = m_device->codes.find(module);
        return found != m_device->codes.end() && found->second == FakeCode(variant);
    }

    CookedShaderPack m_pack;
};

TEST_F(ShaderSystemPackTest, OnlyANonEmptyRegisteredSourceWithACompilerIsCompiled)
{
    // ALPHA_TEST is not in the declared mask, so the request reduces to SKINNED and not to flags
    // 0.
    rhi::ShaderModule* const cooked = Vertex("mesh", kFlagSkinned | kFlagAlphaTest);
    EXPECT_TRUE(FromPack(cooked, {"mesh", ShaderStage::Vertex, kFlagSkinned}));
    EXPECT_EQ(m_device->entryPoints[cooked], "main");
    EXPECT_EQ(m_provider.fetches, 0) << "the provider is never asked in pack mode";

    // An empty text does not count as a source, so the pack still answers with the same module.
    RegisterVertex("mesh", "");
    EXPECT_EQ(Vertex("mesh", kFlagSkinned), cooked);

    RegisterVertex("mesh", "// variants: SKINNED\n" + kVertexBody);
    // Drops the cooked module cached under this name, so that the next request has to choose again
    // between text and pack.
    m_system->InvalidateShader(u8"mesh");
    rhi::ShaderModule* const compiled = Vertex("mesh", kFlagSkinned);
    ASSERT_NE(compiled, nullptr);
    EXPECT_FALSE(FromPack(compiled, {"mesh", ShaderStage::Vertex, kFlagSkinned}));

    // Without a compiler the pack serves even a registered text.
    ShaderSystem deviceOnly(*m_device);
    deviceOnly.SetCookedPack(&m_pack);
    deviceOnly.RegisterSource(u8"mesh", ShaderStage::Vertex, View(kVertexBody), u8"main", {});
    EXPECT_TRUE(FromPack(deviceOnly.GetVariant(u8"mesh", ShaderStage::Vertex, kFlagSkinned),
                         {"mesh", ShaderStage::Vertex, kFlagSkinned}));
    // The registered text has no variants line and would give 0, so SKINNED can only come from the
    // pack's mask.
    EXPECT_EQ(deviceOnly.DeclaredVariants(u8"mesh", ShaderStage::Vertex), kFlagSkinned);
}

TEST_F(ShaderSystemPackTest, AnAnsweredRequestIsAnsweredAnewAfterEveryChangeBehindIt)
{
    rhi::ShaderModule* const cooked = Vertex("mesh", kFlagSkinned);
    ASSERT_TRUE(FromPack(cooked, {"mesh", ShaderStage::Vertex, kFlagSkinned}));
    u64 requests = m_device->moduleRequests;
    // The request has different flags but the same variant after masking, so it gets the same
    // module without a new one being made.
    EXPECT_EQ(Vertex("mesh", kFlagSkinned | kFlagAlphaTest), cooked);
    EXPECT_EQ(m_device->moduleRequests, requests);

    // The name is its text, not where the text lies.
    char name[] = "mesh";
    EXPECT_EQ(Vertex(name, kFlagSkinned), cooked);
    name[0] = 'x';
    EXPECT_EQ(Vertex(name, kFlagSkinned), nullptr);

    for (char const* change : {"DestroyAll", "InvalidateShader"})
    {
        if (std::string(change) == "DestroyAll")
            m_system->DestroyAll();
        else
            m_system->InvalidateShader(u8"mesh");
        rhi::ShaderModule* const again = Vertex("mesh", kFlagSkinned);
        EXPECT_TRUE(FromPack(again, {"mesh", ShaderStage::Vertex, kFlagSkinned})) << change;
        // The expected count rises by exactly one per round: the old module is not served again,
        // and no more than one new one is made.
        EXPECT_EQ(m_device->moduleRequests, ++requests) << change;
    }

    CookedShaderPack other;
    AddFake(other, {"mesh", ShaderStage::Vertex, 0});
    other.AddEntryPoint(u8"mesh", ShaderStage::Vertex, u8"main");
    // Empties the cache before the packs are swapped, so what follows is answered from the new
    // pack.
    m_system->DestroyAll();
    m_system->SetCookedPack(&other);
    EXPECT_TRUE(FromPack(Vertex("mesh", kFlagSkinned), {"mesh", ShaderStage::Vertex, 0}))
        << "the other pack declares no flags";

    // Names too long to be remembered take the full path every time.
    std::string const longName(64, 'n');
    // Added after the pack was handed over. It is found all the same, because the system reads the
    // pack through its pointer.
    AddFake(other, {longName, ShaderStage::Vertex, 0});
    other.AddEntryPoint(View(longName), ShaderStage::Vertex, u8"main");
    rhi::ShaderModule* const longOne = Vertex(longName.c_str(), 0);
    EXPECT_TRUE(FromPack(longOne, {longName, ShaderStage::Vertex, 0}));
    // SKINNED is not declared here and reduces to 0, so even without the shortcut the same cached
    // module comes back.
    EXPECT_EQ(Vertex(longName.c_str(), kFlagSkinned), longOne);
}

TEST_F(ShaderSystemPackTest, EveryByteOfANameAtEveryLengthTellsItsModuleApart)
{
    // Neighbours that differ in one byte at the first, middle or last place,
    // at every length up to 24, texts whose halves repeat, and the empty name.
    std::vector<std::string> names = {"", "abcdefgh", "abcdefghabcdefgh", "abcdefghabcdefghabcdefgh"};
    // Size 1 adds two names, size 2 three, and each larger size four. With the four above that
    // makes 97 names, or 194 modules over two stages.
    for (usize size = 1; size <= 24; ++size)
    {
        names.push_back(std::string(size, 'n'));
        for (usize at : {usize(0), size / 2, size - 1})
        {
            std::string name(size, 'n');
            name[at] = 'o';
            // For small sizes the three places coincide: at size 1 they are all 0, so only the
            // first is kept. A repeated name would add the same variant to the pack twice.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    CookedShaderPack pack;
    for (std::string const& name : names)
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
        {
            AddFake(pack, {name, stage, 0});
            pack.AddEntryPoint(View(name.c_str()), stage, u8"main");
        }
    m_system->SetCookedPack(&pack);
    std::vector<rhi::ShaderModule*> modules;
    for (std::string const& name : names)
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
        {
            // No flags are declared, so INSTANCED reduces to the stored flags 0. The requested and
            // the stored flags differ on purpose.
            modules.push_back(m_system->GetVariant(View(name.c_str()), stage, kFlagInstanced));
            // Checks the bytes and not just the pointer, since a mix-up of two names would still
            // return a valid module.
            EXPECT_TRUE(FromPack(modules.back(), {name, stage, 0})) << "'" << name << "' stage " << u32(stage);
        }
    u64 const requests = m_device->moduleRequests;
    usize i = 0;
    for (std::string const& name : names)
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
            EXPECT_EQ(m_system->GetVariant(View(name.c_str()), stage, kFlagInstanced), modules[i++])
                << "'" << name << "' stage " << u32(stage);
    // The second pass made no module, so it was answered from what the system already held.
    EXPECT_EQ(m_device->moduleRequests, requests);
}

TEST_F(ShaderSystemPackTest, AMissingVariantIsReportedOnceWithWhatThePackHasForThatStage)
{
    CookedShaderPack pack;
    // The fragment variants exist only as WGSL, while the device prefers SPIR-V, so the right
    // name, stage and flags still give no match.
    AddFake(pack, {"x", ShaderStage::Fragment, 0, CookedShaderFormat::Wgsl});
    AddFake(pack, {"x", ShaderStage::Fragment, kFlagAlphaTest, CookedShaderFormat::Wgsl});
    AddFake(pack, {"x", ShaderStage::Vertex, 0, CookedShaderFormat::SpirV});
    AddFake(pack, {"y", ShaderStage::Fragment, 0, CookedShaderFormat::Wgsl});
    m_system->SetCookedPack(&pack);

    EXPECT_EQ(m_system->GetVariant(u8"x", ShaderStage::Fragment, 0), nullptr);
    // The report lists the pack's entries for the same name and stage in whatever format they
    // have. The vertex variant of x and the shader y are left out.
    std::vector<std::string> const expected = {
        "Cooked shader variant missing from the pack (a cook-coverage bug): 'x' stage 1 canon-flags 0 (requested 0, "
        "declaredMask 0, lookup format 0)",
        "    pack has: flags 0 format 2",
        "    pack has: flags 4 format 2",
    };
    EXPECT_EQ(m_log.errors, expected);
    // Undeclared flags reduce to the same missing key.
    EXPECT_EQ(m_system->GetVariant(u8"x", ShaderStage::Fragment, kFlagAlphaTest), nullptr);
    EXPECT_EQ(m_log.errors.size(), 3u);
    EXPECT_EQ(m_system->GetVariant(u8"unknown", ShaderStage::Vertex, 0), nullptr);
    // Three lines from x and one from this name, which has no entries to list.
    EXPECT_EQ(m_log.errors.size(), 4u);
}

TEST_F(ShaderSystemPackTest, AStageWithoutAnEntryPointIsReportedOncePerStage)
{
    CookedShaderPack pack;
    // The variants are there but no entry point is named for them, and a module cannot be made
    // without one.
    AddFake(pack, {"x", ShaderStage::Vertex, 0});
    AddFake(pack, {"x", ShaderStage::Fragment, 0});
    m_system->SetCookedPack(&pack);
    // Six requests in all, but the report is remembered per stage, so two lines remain.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(m_system->GetVariant(u8"x", ShaderStage::Vertex, 0), nullptr);
        EXPECT_EQ(m_system->GetVariant(u8"x", ShaderStage::Fragment, 0), nullptr);
    }
    std::vector<std::string> const expected = {"Cooked shader 'x' stage 0 has no entry point in the pack",
                                               "Cooked shader 'x' stage 1 has no entry point in the pack"};
    EXPECT_EQ(m_log.errors, expected);
    // The lookup ends before the device is reached.
    EXPECT_EQ(m_device->moduleRequests, 0u);
}

// Unlike a module refused after a compile, this failure is not remembered: two requests reach the
// device twice, and the third succeeds as soon as the device accepts.
TEST_F(ShaderSystemPackTest, AModuleRefusedFromCookedBytesIsTriedAgainQuietly)
{
    m_device->refuseModules = true;
    EXPECT_EQ(Vertex("mesh", 0), nullptr);
    EXPECT_EQ(Vertex("mesh", 0), nullptr);
    EXPECT_EQ(m_device->moduleRequests, 2u);
    m_device->refuseModules = false;
    EXPECT_NE(Vertex("mesh", 0), nullptr);
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(ShaderSystemPackTest, ThePacksEffectsServeAndNoIncludeIsRead)
{
    // In compile mode this include would supply the Wind effect, so finding no Wind below shows
    // that the pack's effects replace the folder's.
    m_provider.SetInclude("wind.hlsli", ReadSystemFixture("Shaders/effects/wind.hlsli"));
    ShaderEffect dissolve;
    dissolve.name = String(u8"Dissolve");
    dissolve.flag = kFlagDither;
    String error;
    // The cast hands the effect over as an rvalue, so the local should not be used afterwards.
    ASSERT_TRUE(m_pack.AddEffect(static_cast<ShaderEffect&&>(dissolve), error));

    // Compares addresses: the system returns the pack's own library and not a copy of it.
    EXPECT_EQ(&m_system->Effects(), &m_pack.Effects());
    EXPECT_NE(m_system->FindEffect(u8"Dissolve"), nullptr);
    EXPECT_EQ(m_system->FindEffect(u8"Wind"), nullptr);
    EXPECT_EQ(m_provider.includeLoads, 0);
}

} // namespace
} // namespace foundation::shaders
