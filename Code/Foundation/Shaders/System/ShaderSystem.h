#pragma once
// Shader modules by shader name, stage and flag set: compiled on first
// request from registered or fetched HLSL, or made from the bytes of a cooked
// pack. Every module made is cached, failed compiles are remembered until the
// shader changes, a variant missing from the pack is reported once, and each
// shader name carries a version that pipeline owners compare to rebuild after
// a reload. Main thread only.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Shaders/Compiler.h"
#include "Foundation/Shaders/EffectLibrary.h"
#include "Foundation/Shaders/IncludeResolver.h"
#include "Foundation/Shaders/Pack.h"
#include "Foundation/Shaders/System/CompileCache.h"

namespace foundation::rhi
{
class Device;
class ShaderModule;
enum class DeviceBackend : core::u32;
} // namespace foundation::rhi

namespace foundation::core
{
class JobSystem;
}

namespace foundation::shaders
{

// Where shader text comes from when nobody registered it, and which shaders
// changed since the last poll.
class IShaderSourceProvider
{
public:
    virtual ~IShaderSourceProvider() = default;
    // False when the provider has no such stage or cannot read it.
    virtual bool FetchSource(StringView name, ShaderStage stage, String& source, String& entryPoint) = 0;
    // Each name once.
    virtual void CollectShaderNames(core::Array<String>& names) = 0;
    // In the form IShaderIncludeResolver::LoadInclude accepts.
    virtual void CollectIncludeNames(core::Array<String>& names) = 0;
    // Each changed shader name once; true when any was found.
    virtual bool PollChanges(core::Array<String>& changed) = 0;
};

// The options every runtime compile gets on a device of `backend`: shader
// model 6.0, full optimisation, the flags' defines, the engine's include
// resolver, and the register shifts that the GPU interface binds with (none
// on D3D12). The cook uses them too, so cooked and compiled modules agree.
CompileOptions ShaderSystemCompileOptions(rhi::DeviceBackend backend, core::Span<ShaderDefine const> defines,
                                          IShaderIncludeResolver* resolver,
                                          core::Span<ShaderEffectRegister const> effectRegisters, StringView source);

// Rebuilds `library` from the provider's include files that declare effects,
// logging each parse error and each effect the library refuses.
void CollectSourceEffects(IShaderSourceProvider& provider, IShaderIncludeResolver& resolver,
                          ShaderEffectLibrary& library);

class ShaderSystem
{
public:
    struct Source
    {
        // May be empty: a stripped asset source, served from the pack.
        String text;
        String entryPoint;
    };

    // Without a compiler only the cooked pack can supply modules.
    ShaderSystem(Compiler& compiler, rhi::Device& device, core::IAllocator& allocator = core::DefaultAllocator());
    explicit ShaderSystem(rhi::Device& device, core::IAllocator& allocator = core::DefaultAllocator());
    ~ShaderSystem();

    ShaderSystem(ShaderSystem const&) = delete;
    ShaderSystem& operator=(ShaderSystem const&) = delete;

    // Each setter marks the effect library stale. None is owned.
    void SetSourceProvider(IShaderSourceProvider* provider);
    void SetCookedPack(CookedShaderPack const* pack);
    void SetIncludeResolver(IShaderIncludeResolver* resolver);
    IShaderSourceProvider* SourceProvider() const noexcept { return m_sourceProvider; }
    CookedShaderPack const* CookedPack() const noexcept { return m_cookedPack; }
    IShaderIncludeResolver* IncludeResolver() const noexcept { return m_includeResolver; }

    static constexpr u64 SourceKey(u64 nameHash, ShaderStage stage) noexcept
    {
        return (nameHash * core::kFnv1a64Prime) ^ u64(u32(stage));
    }
    static constexpr u64 SourceKey(StringView name, ShaderStage stage) noexcept
    {
        return SourceKey(ShaderNameHash(name), stage);
    }

    // Replaces the stage's source and its declared mask (none: the mask is
    // removed) and forgets the name's failures; modules and version stay.
    void RegisterSource(StringView name, ShaderStage stage, StringView source, StringView entryPoint,
                        core::Optional<ShaderFlags> declared);
    bool HasSource(StringView name, ShaderStage stage) const noexcept;
    // All three stages of the name; modules, failures and versions stay.
    void RemoveSource(StringView name);
    // Destroys the name's modules, forgets its failures and bumps its
    // version, whether or not anything was cached.
    void InvalidateShader(StringView name);
    void ForgetFailures(u64 nameHash);

    // Null when the variant cannot be had; flags the shader does not declare
    // for the stage are dropped, so such requests share one module.
    rhi::ShaderModule* GetVariant(StringView name, ShaderStage stage, ShaderFlags flags);

    struct VariantRequest
    {
        StringView name;
        ShaderStage stage = ShaderStage::Vertex;
        ShaderFlags flags = 0;
    };
    // Starts what asking for each request in turn would compile, the
    // compiler's runs on the process's job system (without workers,
    // nothing), and returns. The asking then takes each module, waiting for
    // its compile if it runs still; its cache entry, module, failure and log
    // line are made then, in the asking's order. Compiles never asked for are
    // waited for and dropped when the system changes its sources or ends.
    void PrepareVariants(core::Span<VariantRequest const> requests);
    // May fetch and store the source.
    ShaderFlags DeclaredVariants(StringView name, ShaderStage stage);
    // One compile and module; the caller keeps it. `effectRegisters` places
    // the effects' constant buffers as the material layout binds them.
    rhi::ShaderModule* Compile(StringView source, StringView entryPoint, ShaderStage stage, ShaderFlags flags,
                               core::Span<ShaderEffectRegister const> effectRegisters = {});
    CookedShaderFormat FormatForDevice() const noexcept;
    // Sources, masks, failures and versions stay.
    void DestroyAll();

    // 0 for a name never invalidated.
    u64 Version(StringView name) const noexcept;
    // Changes whenever any name's version does: while it stays, every Version stays.
    u64 VersionSerial() const noexcept { return m_versionSerial; }
    void BumpVersion(u64 nameHash);
    // Applies the provider's changes; the number of shader names that changed.
    u64 PumpReloads();

    // The pack's library with a pack, else the effects of the provider's
    // include files (rescanned when stale).
    ShaderEffectLibrary const& Effects() const;
    ShaderEffect const* FindEffect(StringView name) const;
    ShaderEffect const* EffectForFlag(ShaderFlags flag) const;
    void ScanSourceEffects() const;

    // How many modules are cached (statistics and tests).
    usize VariantCount() const noexcept { return m_variants.Size(); }

    // Compiles through the resolver are kept as files in the folder and
    // served from there by later systems (empty, the default: none kept).
    void SetCompileCacheFolder(StringView folder)
    {
        DropPrepared();
        m_compileCache.SetFolder(folder);
    }
    // Compiles served from that folder (statistics and tests).
    u64 CompileCacheHits() const noexcept { return m_compileCacheHits; }

private:
    // A request already answered with a module, by the name's text, the
    // stage and the flags as asked: a hit costs one probe where the full path
    // hashes the name byte by byte and looks in up to three tables. Every
    // change that could alter an answer empties the table.
    struct Served
    {
        static constexpr usize kMaxName = 40;
        rhi::ShaderModule* module = nullptr;
        ShaderFlags flags = 0;
        ShaderStage stage = ShaderStage::Vertex;
        usize size = 0;
        char8_t name[kMaxName] = {};
    };
    // Beyond this many the table starts over, so names from short-lived
    // storage cannot grow it without bound.
    static constexpr usize kMaxServed = 4096;
    // ServedKey is mixed already.
    struct ServedHash
    {
        u64 operator()(u64 key) const noexcept { return key; }
    };

    // The same for names of at most 16 bytes, the usual ones, held as their
    // words in a flat table homed by the top bits of a hash of them: a hit
    // compares three words and reads no text. An empty slot has no module.
    struct ServedShort
    {
        u64 first = 0;
        u64 last = 0;
        // The flags, the stage and the name's length.
        u64 meta = 0;
        rhi::ShaderModule* module = nullptr;
    };
    static constexpr usize kMaxShortName = 16;
    // Stages this far out are left to the other table: the meta word has no room for them.
    static constexpr u32 kShortStageLimit = u32(1) << 27;

    // Never empty, so a look-up needs no test for it: 64 slots at first.
    static constexpr u32 kFirstServedShortShift = 58;

    void ForgetServed() noexcept;
    // Names over 16 bytes, and stages the short table cannot hold.
    rhi::ShaderModule* GetLongVariant(StringView name, ShaderStage stage, ShaderFlags flags);
    // The full path, its answer remembered when it is a module.
    rhi::ShaderModule* Serve(StringView name, ShaderStage stage, ShaderFlags flags, u64 servedKey);
    // The short table's probe past a request's home slot.
    [[gnu::noinline]] rhi::ShaderModule* ProbeShort(char8_t const* name, ShaderNameWords words, u64 meta, u64 hash);
    // The full path for a short name, given its bytes and its meta word.
    rhi::ShaderModule* ServeShort(char8_t const* name, u64 meta);
    void RememberShort(ServedShort const& served, u64 hash);
    rhi::ShaderModule* FindVariant(StringView name, ShaderStage stage, ShaderFlags flags);
    rhi::ShaderModule* GetCompiledVariant(StringView name, u64 nameHash, ShaderStage stage, ShaderFlags flags);
    rhi::ShaderModule* GetCookedVariant(StringView name, u64 nameHash, ShaderStage stage, ShaderFlags flags);
    // Fetches from the provider and stores the text with its "variants:" mask.
    Source* FetchAndStore(StringView name, u64 sourceKey, ShaderStage stage);
    rhi::ShaderModule* MakeModule(core::Span<u8 const> code, StringView entryPoint);
    // A compiler run's module, stored in the compile cache under `storeUnder`
    // when given; a failure logs its errors. Frees the result.
    rhi::ShaderModule* ModuleFromResult(i32 status, CompileResult& result, ShaderCompileCache::Key const* storeUnder,
                                        core::Span<ShaderCompileCache::Include const> includes, StringView entryPoint);
    // A compile started by PrepareVariants.
    struct Prepared;
    // False when no compile was started for the variant; else waits for it
    // and answers as GetCompiledVariant's compile would.
    bool TakePrepared(ShaderVariantKey const& variant, rhi::ShaderModule*& module);
    // Waits for every started compile and forgets the results.
    void DropPrepared() noexcept;

    Compiler* m_compiler;
    rhi::Device& m_device;
    IShaderSourceProvider* m_sourceProvider = nullptr;
    CookedShaderPack const* m_cookedPack = nullptr;
    core::HashMap<u64, Source> m_sources;
    core::HashMap<u64, ShaderFlags> m_declaredMasks;
    core::HashMap<u64, bool> m_reportedMisses;
    // By source key: cooked stages already reported without an entry point.
    core::HashMap<u64, bool> m_reportedEntryPoints;
    core::HashMap<ShaderVariantKey, bool> m_failed;
    core::HashMap<ShaderVariantKey, rhi::ShaderModule*> m_variants;
    core::HashMap<u64, u64> m_versions;
    u64 m_versionSerial = 0;
    IShaderIncludeResolver* m_includeResolver = nullptr;
    mutable ShaderEffectLibrary m_effects;
    mutable bool m_effectsScanned = false;
    ShaderCompileCache m_compileCache;
    u64 m_compileCacheHits = 0;
    core::Array<core::UniquePtr<Prepared>> m_prepared;
    core::JobSystem* m_prepareJobs = nullptr;
    core::HashMap<u64, Served, ServedHash> m_served;
    core::Array<ServedShort> m_servedShort;
    // 64 less the log of the slot count; the count of modules held.
    u32 m_servedShortShift = kFirstServedShortShift;
    usize m_servedShortCount = 0;
};

} // namespace foundation::shaders
