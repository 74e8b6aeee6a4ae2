/*
 * Answers requests for shader modules through layers that get slower as they go: first two tables
 * of past answers, one for short names and one for longer ones, then the full path in FindVariant.
 * That path takes either the compiled route, which needs a source, masks the flags and then looks
 * in the module cache, or the route through the cooked pack. Compiles may be started ahead on
 * worker threads; everything they produce is turned into modules, failures and log lines later, on
 * the thread that asks. Whatever changes sources or the pack first waits for started compiles, and
 * whatever destroys modules first empties the answer tables, which hold plain pointers to them.
 */
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::shaders
{

namespace
{

constexpr StringView kVariantsDirective = u8"variants:";
constexpr StringView kPreserveInterface = u8"preserve-interface";

// A plain byte search: the word also matches inside a longer word or in a shader comment. Empty
// text is answered before the search.
bool ContainsWord(StringView text, StringView word) noexcept
{
    return !text.IsEmpty() && memmem(text.Data(), text.Size(), word.Data(), word.Size()) != nullptr;
}

// Multiplying by an odd constant loses no bits, so for one name two different pairs of stage and
// flags never share a key. Different names still can, which is why the look-up compares the whole
// request afterwards.
u64 ServedKey(StringView name, ShaderStage stage, ShaderFlags flags) noexcept
{
    return core::WordHash64(name.Data(), name.Size()) ^ (((u64(u32(stage)) << 32) | flags) * 0x9E3779B97F4A7C15ull);
}

// Homed by the top bits: the last product carries every bit of the first two up to them.
u64 ShortServedHash(ShaderNameWords const& words, u64 meta) noexcept
{
    // The meta word is folded into the last name word, so different requests can reach the same
    // product. The hash just picks a slot; equality is decided on the three stored words.
    u64 const product = words.first * 0x9E3779B97F4A7C15ull + (words.last ^ meta) * 0xC2B2AE3D27D4EB4Full;
    return (product ^ (product >> 32)) * 0xD6E8FEB86659FD93ull;
}

// Names of 8 to 16 bytes, the usual ones, are told by two overlapping words.
bool SameText(char8_t const* a, char8_t const* b, usize size) noexcept
{
    // Size 0 is settled before memcmp, so an empty name's pointer is never read.
    if (size < 8 || size > 16)
        return size == 0 || std::memcmp(a, b, size) == 0;
    u64 aFirst;
    u64 bFirst;
    u64 aLast;
    u64 bLast;
    // Copied rather than read through a cast, because name bytes have no promised alignment. For
    // 11 bytes the first word covers bytes 0 to 7 and the last one 3 to 10; at 8 bytes both cover
    // the same eight.
    std::memcpy(&aFirst, a, 8);
    std::memcpy(&bFirst, b, 8);
    std::memcpy(&aLast, a + size - 8, 8);
    std::memcpy(&bLast, b + size - 8, 8);
    return ((aFirst ^ bFirst) | (aLast ^ bLast)) == 0;
}

int Length(usize size) noexcept
{
    // The precision of "%.*s" is an int. A larger size cast directly could turn negative, which
    // printf takes as no precision at all, and names here need not end in a zero.
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

// The stage whose declared mask decides the effects' registers: the material
// layout adopts effects by the vertex stage's flags, and both stages of a
// program must agree on the bindings. A compute shader has only itself.
ShaderStage RegisterMaskStage(ShaderStage stage) noexcept
{
    return stage == ShaderStage::Compute ? ShaderStage::Compute : ShaderStage::Vertex;
}

// Every backend except D3D12 compiles to SPIR-V, WebGPU included.
ShaderTarget TargetFor(rhi::DeviceBackend backend) noexcept
{
    return backend == rhi::DeviceBackend::D3D12 ? ShaderTarget::Dxil : ShaderTarget::SpirV;
}

} // namespace

// The result refers to the caller's defines, registers and resolver, so these must outlive its
// use. The source is merely searched and not kept.
CompileOptions ShaderSystemCompileOptions(rhi::DeviceBackend backend, core::Span<ShaderDefine const> defines,
                                          IShaderIncludeResolver* resolver,
                                          core::Span<ShaderEffectRegister const> effectRegisters, StringView source)
{
    CompileOptions options;
    options.shaderModel = u8"6_0";
    options.targetEnv = u8"vulkan1.3";
    options.optimization = 3;
    options.debugInfo = 0;
    options.rowMajor = 0;
    options.defines = defines;
    options.includeResolver = resolver;
    options.sourceName = StringView();
    options.shiftSpaces = 1;
    // Vulkan numbers all bindings of a set in one range, so each register class gets its own block
    // of a hundred: b3 stays 3, t3 becomes 103, u3 203 and s3 303. A class that used register 100
    // would run into the next block.
    if (backend != rhi::DeviceBackend::D3D12)
    {
        options.bindingShiftB = 0;
        options.bindingShiftT = 100;
        options.bindingShiftU = 200;
        options.bindingShiftS = 300;
        options.shiftSpaces = 4;
    }
    // Comes after the general setting because it overrides it. WebGPU keeps the shifts set above,
    // as it is not D3D12 either.
    if (backend == rhi::DeviceBackend::WebGPU)
        options.targetEnv = u8"vulkan1.1";
    // The shader asks for this in its own text, so two sources that differ just in that word get
    // different options.
    options.preserveInterface = ContainsWord(source, kPreserveInterface) ? 1 : 0;
    options.effectRegisters = effectRegisters;
    return options;
}

void CollectSourceEffects(IShaderSourceProvider& provider, IShaderIncludeResolver& resolver,
                          ShaderEffectLibrary& library)
{
    // Cleared up front, so effects of include files that have since gone do not linger.
    library.Clear();
    core::Array<String> names;
    provider.CollectIncludeNames(names);
    String text;
    String error;
    for (String const& name : names)
    {
        // An include that cannot be loaded is passed over without a log line, like one that
        // declares no effect.
        if (!resolver.LoadInclude(name.View(), text) || !HasShaderEffect(text.View()))
            continue;
        core::Array<ShaderEffectBlock> blocks = ParseShaderEffects(text.View());
        for (ShaderEffectBlock& block : blocks)
        {
            // One bad block costs only itself: its errors are logged and the other blocks of the
            // same file are still added.
            if (!block.IsOk())
            {
                for (ShaderPropertyError const& problem : block.errors)
                    rhi::LogErrorf("Shader effect in '%.*s' line %u: %.*s", Length(name.Size()),
                                   reinterpret_cast<char const*>(name.Data()), problem.line,
                                   Length(problem.message.Size()),
                                   reinterpret_cast<char const*>(problem.message.Data()));
                continue;
            }
            if (!library.Add(static_cast<ShaderEffect&&>(block.effect), error))
                rhi::LogErrorf("Shader effect in '%.*s': %.*s", Length(name.Size()),
                               reinterpret_cast<char const*>(name.Data()), Length(error.Size()),
                               reinterpret_cast<char const*>(error.Data()));
        }
    }
}

ShaderSystem::ShaderSystem(Compiler& compiler, rhi::Device& device, core::IAllocator& allocator)
    : m_compiler(&compiler), m_device(device), m_sources(allocator), m_declaredMasks(allocator),
      m_reportedMisses(allocator), m_reportedEntryPoints(allocator), m_failed(allocator), m_variants(allocator),
      m_versions(allocator), m_served(allocator), m_servedShort(allocator)
{
    // The shift of 58 leaves the hash's top 6 bits as the index, 0 to 63, so exactly 64 slots must
    // exist before the first request. GetVariant indexes the table without checking.
    m_servedShort.Resize(usize(1) << (64 - kFirstServedShortShift));
}

// With no compiler, PrepareVariants starts nothing, Compile answers null, and FindVariant goes to
// the pack even for a stage whose text is registered.
ShaderSystem::ShaderSystem(rhi::Device& device, core::IAllocator& allocator)
    : m_compiler(nullptr), m_device(device), m_sources(allocator), m_declaredMasks(allocator),
      m_reportedMisses(allocator), m_reportedEntryPoints(allocator), m_failed(allocator), m_variants(allocator),
      m_versions(allocator), m_served(allocator), m_servedShort(allocator)
{
    m_servedShort.Resize(usize(1) << (64 - kFirstServedShortShift));
}

ShaderSystem::~ShaderSystem()
{
    // Running jobs hold plain pointers to the Prepared objects and the compiler, so they must end
    // before any member goes. The compiler, the device and the include resolver therefore have to
    // outlive the system.
    DropPrepared();
    DestroyAll();
}

void ShaderSystem::SetSourceProvider(IShaderSourceProvider* provider)
{
    DropPrepared();
    // Sources already stored stay, so the new provider is asked just for stages that have none.
    m_sourceProvider = provider;
    m_effectsScanned = false;
}

void ShaderSystem::SetCookedPack(CookedShaderPack const* pack)
{
    DropPrepared();
    m_cookedPack = pack;
    m_effectsScanned = false;
    // With a pack the declared mask may come from the pack, so the same request can now fold to
    // another variant than the one remembered.
    ForgetServed();
}

void ShaderSystem::SetIncludeResolver(IShaderIncludeResolver* resolver)
{
    // Started compiles read includes through the old resolver; they have to finish before the
    // caller may destroy it.
    DropPrepared();
    m_includeResolver = resolver;
    m_effectsScanned = false;
}

void ShaderSystem::RegisterSource(StringView name, ShaderStage stage, StringView source, StringView entryPoint,
                                  core::Optional<ShaderFlags> declared)
{
    DropPrepared();
    u64 const nameHash = ShaderNameHash(name);
    u64 const key = SourceKey(nameHash, stage);
    // A new mask can send the same flags to another module, so remembered answers no longer hold.
    ForgetServed();
    m_sources.InsertOrAssign(key, Source{String(source), String(entryPoint)});
    // No mask and a mask of 0 differ: without one GetCompiledVariant passes the flags on as asked,
    // while 0 folds every request into the variant without flags.
    if (declared.HasValue())
        m_declaredMasks.InsertOrAssign(key, declared.Value());
    else
        m_declaredMasks.Remove(key);
    ForgetFailures(nameHash);
}

// Looks at stored sources alone: the provider is not asked, and a source with empty text counts.
bool ShaderSystem::HasSource(StringView name, ShaderStage stage) const noexcept
{
    return m_sources.Find(SourceKey(name, stage)) != nullptr;
}

void ShaderSystem::RemoveSource(StringView name)
{
    DropPrepared();
    // The compiled path wants a source before it looks at cached modules, so a remembered answer
    // would keep serving a name whose source is gone.
    ForgetServed();
    u64 const nameHash = ShaderNameHash(name);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute})
    {
        u64 const key = SourceKey(nameHash, stage);
        m_sources.Remove(key);
        m_declaredMasks.Remove(key);
    }
}

void ShaderSystem::InvalidateShader(StringView name)
{
    DropPrepared();
    // Must come before the modules are destroyed in effect: the answer tables hold the same
    // pointers, and a hit there checks nothing else. Callers who kept a module must drop it too.
    ForgetServed();
    u64 const nameHash = ShaderNameHash(name);
    // Removing keeps the table's slots, so the walk stays valid.
    for (auto& entry : m_variants)
    {
        if (entry.key.nameHash != nameHash)
            continue;
        m_device.DestroyShaderModule(entry.value);
        // The key is copied first, so that Remove does not work from a reference into the slot it
        // is emptying.
        m_variants.Remove(ShaderVariantKey(entry.key));
    }
    ForgetFailures(nameHash);
    BumpVersion(nameHash);
}

// Matches by name alone, so failures of all stages and flag sets go. Like the walk over the
// modules, it relies on Remove leaving the slots in place.
void ShaderSystem::ForgetFailures(u64 nameHash)
{
    for (auto& entry : m_failed)
        if (entry.key.nameHash == nameHash)
            m_failed.Remove(ShaderVariantKey(entry.key));
}

rhi::ShaderModule* ShaderSystem::GetVariant(StringView name, ShaderStage stage, ShaderFlags flags)
{
    usize const size = name.Size();
    if (size > kMaxShortName || u32(stage) >= kShortStageLimit) [[unlikely]]
        return GetLongVariant(name, stage, flags);
    ShaderNameWords const words = NameWords(name);
    // The look-up keeps only what fits the registers a call may overwrite;
    // the rest of the request travels in the meta word.
    u64 const meta = u64(flags) | (u64(u32(stage)) << 32) | (u64(size) << 59);
    // The same hash must be used here, in ServeShort and when the table grows, or a stored answer
    // would not be found again.
    u64 const hash = ShortServedHash(words, meta);
    // Most requests are answered at their home slot, which needs no loop
    // and so no registers saved. An empty slot matches only an all-zero
    // request, and its null module sends that on to the probe.
    ServedShort const& home = m_servedShort.Data()[hash >> m_servedShortShift];
    // The three differences are joined by "or", so one branch decides the whole comparison.
    if (((home.first ^ words.first) | (home.last ^ words.last) | (home.meta ^ meta)) == 0 && home.module != nullptr)
        [[likely]]
        return home.module;
    return ProbeShort(name.Data(), words, meta, hash);
}

rhi::ShaderModule* ShaderSystem::ProbeShort(char8_t const* nameData, ShaderNameWords words, u64 meta, u64 hash)
{
    ServedShort const* const slots = m_servedShort.Data();
    // The slot count is a power of two, so the mask wraps the walk: in a table of 64, slot 63 is
    // followed by (63 + 1) & 63 = 0.
    usize const mask = m_servedShort.Size() - 1;
    for (usize at = usize(hash >> m_servedShortShift);; at = (at + 1) & mask)
    {
        ServedShort const& slot = slots[at];
        // An empty slot proves the request is not held, because entries are never removed singly:
        // ForgetServed empties the whole table at once. Removing one alone would cut off the
        // entries placed beyond it.
        if (slot.module == nullptr)
            return ServeShort(nameData, meta);
        if (((slot.first ^ words.first) | (slot.last ^ words.last) | (slot.meta ^ meta)) == 0)
            return slot.module;
    }
}

rhi::ShaderModule* ShaderSystem::GetLongVariant(StringView name, ShaderStage stage, ShaderFlags flags)
{
    usize const size = name.Size();
    // Such a name does not fit in Served::name, so it takes the full path on every request.
    if (size > Served::kMaxName)
        return FindVariant(name, stage, flags);
    u64 const key = ServedKey(name, stage, flags);
    // Two requests may share a key, so the stored size, stage, flags and text must all agree
    // before the module is handed out.
    if (Served const* served = m_served.Find(key); served != nullptr && served->size == size &&
                                                   served->stage == stage && served->flags == flags &&
                                                   SameText(served->name, name.Data(), size))
        return served->module;
    return Serve(name, stage, flags, key);
}

void ShaderSystem::ForgetServed() noexcept
{
    m_served.Clear();
    // Saves walking all slots when none is in use, which matters since every source change comes
    // through here. The slots keep their number, so the shift stays right.
    if (m_servedShortCount == 0)
        return;
    for (ServedShort& slot : m_servedShort)
        slot = ServedShort{};
    m_servedShortCount = 0;
}

rhi::ShaderModule* ShaderSystem::Serve(StringView name, ShaderStage stage, ShaderFlags flags, u64 servedKey)
{
    // The full path may fetch a source and empty the answer tables on the way, so the entry is
    // written only after it returns.
    rhi::ShaderModule* const module = FindVariant(name, stage, flags);
    // Nulls are not remembered here. The next request takes the full path again, where failed
    // compiles and reported misses are kept.
    if (module == nullptr)
        return nullptr;
    if (m_served.Size() >= kMaxServed)
        m_served.Clear();
    Served served;
    served.module = module;
    served.flags = flags;
    served.stage = stage;
    served.size = name.Size();
    // Fits because GetLongVariant, the one caller, has already turned away names over kMaxName
    // bytes.
    if (!name.IsEmpty())
        std::memcpy(served.name, name.Data(), name.Size());
    // If another request has the same key, this one displaces it; the two then take turns on the
    // full path, but neither gets the other's module.
    m_served.InsertOrAssign(servedKey, served);
    return module;
}

rhi::ShaderModule* ShaderSystem::ServeShort(char8_t const* nameData, u64 meta)
{
    // Undoes the packing in GetVariant: flags in bits 0 to 31, stage in 32 to 58, length in 59 to
    // 63. For length 5, stage 1 and flags 3 the upper half is (5 << 27) | 1; the shift by 59 gives
    // 5 and the mask strips the length to leave 1.
    StringView const name(nameData, usize(meta >> 59));
    auto const stage = static_cast<ShaderStage>(u32(meta >> 32) & (kShortStageLimit - 1));
    rhi::ShaderModule* const module = FindVariant(name, stage, ShaderFlags(meta));
    if (module == nullptr)
        return nullptr;
    ShaderNameWords const words = NameWords(name);
    RememberShort(ServedShort{words.first, words.last, meta, module}, ShortServedHash(words, meta));
    return module;
}

// Does not look for an equal entry: it is called after a probe has ended at an empty slot, so the
// request is known to be absent. A second copy would do nothing but fill the table.
void ShaderSystem::RememberShort(ServedShort const& served, u64 hash)
{
    // Takes the first free slot from the home slot on, the same walk that ProbeShort follows. The
    // two must stay alike.
    auto const place = [](core::Array<ServedShort>& slots, u32 shift, ServedShort const& slot, u64 slotHash)
    {
        usize const mask = slots.Size() - 1;
        usize at = usize(slotHash >> shift);
        while (slots[at].module != nullptr)
            at = (at + 1) & mask;
        slots[at] = slot;
    };
    // Emptying resets the count but keeps the grown table. With 4096 entries at a quarter full, it
    // never exceeds 16384 slots.
    if (m_servedShortCount >= kMaxServed)
        ForgetServed();
    // At most a quarter full, so that most requests are answered at their
    // home slot and every probe ends at an empty one.
    if ((m_servedShortCount + 1) * 4 > m_servedShort.Size())
    {
        // One bit less of shift means one more index bit, so twice the slots. With 64 slots the
        // 16th entry still fits (16 * 4 = 64); the 17th gives 68 and grows the table to 128, shift
        // 57.
        u32 const shift = m_servedShortShift - 1;
        core::Array<ServedShort> grown(m_servedShort.GetAllocator());
        grown.Resize(usize(1) << (64 - shift));
        // Every entry is placed anew, since its home slot depends on the shift. The hash is worked
        // out again from the stored words because slots do not keep it.
        for (ServedShort const& slot : m_servedShort)
            if (slot.module != nullptr)
                place(grown, shift, slot, ShortServedHash(ShaderNameWords{slot.first, slot.last}, slot.meta));
        // Table and shift must change together: a shift too small for the table would index past
        // its end. The caller's hash is the full 64 bits, so it serves for the new size as well.
        m_servedShort = static_cast<core::Array<ServedShort>&&>(grown);
        m_servedShortShift = shift;
    }
    place(m_servedShort, m_servedShortShift, served, hash);
    ++m_servedShortCount;
}

rhi::ShaderModule* ShaderSystem::FindVariant(StringView name, ShaderStage stage, ShaderFlags flags)
{
    u64 const nameHash = ShaderNameHash(name);
    if (m_cookedPack == nullptr)
        return GetCompiledVariant(name, nameHash, stage, flags);
    // Stored text wins over the pack, provided there is a compiler to use it. With a pack set, a
    // stage without a source is not fetched from the provider.
    Source const* source = m_sources.Find(SourceKey(nameHash, stage));
    if (source != nullptr && m_compiler != nullptr && !source->text.IsEmpty())
        return GetCompiledVariant(name, nameHash, stage, flags);
    return GetCookedVariant(name, nameHash, stage, flags);
}

ShaderSystem::Source* ShaderSystem::FetchAndStore(StringView name, u64 sourceKey, ShaderStage stage)
{
    if (m_sourceProvider == nullptr)
        return nullptr;
    Source fetched;
    // A failed fetch leaves no trace, so the provider is asked again on the next request.
    if (!m_sourceProvider->FetchSource(name, stage, fetched.text, fetched.entryPoint))
        return nullptr;
    ForgetServed();
    core::Optional<ShaderFlags> const declared = ParseVariantDirective(fetched.text.View(), kVariantsDirective);
    // A missing directive is stored as 0, not as an absent mask, so a fetched shader that declares
    // nothing has a single variant per stage.
    m_declaredMasks.InsertOrAssign(sourceKey, declared.HasValue() ? declared.Value() : ShaderFlags(0));
    // The pointer leads into m_sources and holds until that table next changes.
    return &m_sources.InsertOrAssign(sourceKey, static_cast<Source&&>(fetched));
}

rhi::ShaderModule* ShaderSystem::GetCompiledVariant(StringView name, u64 nameHash, ShaderStage stage, ShaderFlags flags)
{
    u64 const key = SourceKey(nameHash, stage);
    Source const* source = m_sources.Find(key);
    if (source == nullptr && (source = FetchAndStore(name, key, stage)) == nullptr)
        return nullptr;
    // Done before any look-up, so that requests differing in undeclared flags meet at one key:
    // with a mask of 0101, requests for 0110 and 0100 both become 0100.
    if (ShaderFlags const* declared = m_declaredMasks.Find(key))
        flags &= *declared;
    ShaderVariantKey const variant{nameHash, stage, flags};
    if (rhi::ShaderModule* const* cached = m_variants.Find(variant))
        return *cached;
    // Keeps a broken shader from being compiled and logged again at each request; new text or a
    // reload clears the entry.
    if (m_failed.Find(variant) != nullptr)
        return nullptr;
    // A started compile that failed also counts as an answer: TakePrepared returns true with a
    // null module, and the variant is not compiled a second time.
    if (rhi::ShaderModule* prepared = nullptr; !m_prepared.IsEmpty() && TakePrepared(variant, prepared))
        return prepared;

    core::Array<ShaderEffectRegister> registers;
    if (m_compiler != nullptr)
    {
        // The registers depend on the declared mask, not on the flags asked for, so every variant
        // of the shader places the effects' buffers alike.
        ShaderEffectLibrary const& library = Effects();
        if (!library.IsEmpty())
            AssignEffectRegisters(library.All(), DeclaredVariants(name, RegisterMaskStage(stage)), registers);
        // Finding the other stage's mask may have stored a source and moved the table.
        source = m_sources.Find(key);
    }
    rhi::ShaderModule* const module = Compile(source->text.View(), source->entryPoint.View(), stage, flags,
                                              core::Span<ShaderEffectRegister const>(registers));
    if (module == nullptr)
    {
        // Without a compiler, Compile answers null as well, so the variant is noted as failed in
        // that case too.
        m_failed.InsertOrAssign(variant, true);
        return nullptr;
    }
    m_variants.InsertOrAssign(variant, module);
    return module;
}

namespace
{

// Include look-ups of compiles that run at once, one at a time: a provider
// reads its files for one caller.
class LockedIncludeResolver final : public IShaderIncludeResolver
{
public:
    // The inner resolver may be null, as long as LoadInclude is then never called; users hand the
    // wrapper to a compile only when there is a resolver.
    LockedIncludeResolver(IShaderIncludeResolver* inner, core::Mutex& mutex) : m_inner(inner), m_mutex(mutex) {}
    bool LoadInclude(StringView name, String& text) override
    {
        core::MutexLock const lock(m_mutex);
        return m_inner->LoadInclude(name, text);
    }

private:
    IShaderIncludeResolver* m_inner;
    core::Mutex& m_mutex;
};

// One provider's include reads, shared by the compiles of every system.
core::Mutex g_preparedIncludes;

} // namespace

// One request's compile as the asking would run it, with what its options
// point at; it does not move once its options are made.
struct ShaderSystem::Prepared
{
    // Include reads pass from the compiler through the recorder and the lock to the real resolver.
    // The recorder keeps the address of the lock, another reason the object must stay where it is.
    explicit Prepared(IShaderIncludeResolver* resolver) : locked(resolver, g_preparedIncludes), recorder(&locked) {}

    ShaderVariantKey variant;
    // Own copies: the worker reads them while the main thread may add sources and so move the
    // table that holds the originals.
    String text;
    String entryPoint;
    ShaderStage stage = ShaderStage::Vertex;
    core::Array<ShaderEffectRegister> registers;
    core::Array<ShaderDefine> defines;
    CompileOptions options;
    ShaderTarget target = ShaderTarget::SpirV;
    // Whether the compile cache takes part; the key is filled in only then.
    bool cached = false;
    ShaderCompileCache::Key key;
    // A cache entry found: made into a module when asked, not compiled.
    bool loaded = false;
    core::Array<u8> code;
    LockedIncludeResolver locked;
    RecordingIncludeResolver recorder;
    CompileResult result;
    // Written by the worker, as is the result. The main thread may read either one only after
    // waiting for the counter below.
    i32 status = -1;
    // Starts at one for the single job that brings it to zero. An entry loaded from the cache has
    // no job, so waiting on its counter would never end; hence the checks of "loaded" before each
    // wait.
    core::Counter done{1};
};

void ShaderSystem::PrepareVariants(core::Span<VariantRequest const> requests)
{
    core::JobSystem* const jobs = core::GlobalJobs();
    // A pack rules this out, since cooked modules need no compile. Compiles still pending from
    // another job system do too, because m_prepareJobs can name just one to wait on.
    if (jobs == nullptr || jobs->WorkerCount() == 0 || m_compiler == nullptr || m_cookedPack != nullptr ||
        (m_prepareJobs != nullptr && m_prepareJobs != jobs))
        return;
    rhi::DeviceBackend const backend = m_device.BackendType();
    // In turn, as GetCompiledVariant and Compile would up to the compiler's
    // run: none of it logs.
    for (VariantRequest const& request : requests)
    {
        u64 const nameHash = ShaderNameHash(request.name);
        u64 const key = SourceKey(nameHash, request.stage);
        Source const* source = m_sources.Find(key);
        if (source == nullptr && (source = FetchAndStore(request.name, key, request.stage)) == nullptr)
            continue;
        ShaderFlags flags = request.flags;
        if (ShaderFlags const* declared = m_declaredMasks.Find(key))
            flags &= *declared;
        ShaderVariantKey const variant{nameHash, request.stage, flags};
        if (m_variants.Find(variant) != nullptr || m_failed.Find(variant) != nullptr)
            continue;
        bool repeated = false;
        // Compared after masking, so two requests that differ only in undeclared flags start one
        // compile.
        for (core::UniquePtr<Prepared> const& earlier : m_prepared)
            repeated = repeated || earlier->variant == variant;
        if (repeated)
            continue;

        core::UniquePtr<Prepared> compile = core::MakeUnique<Prepared>(core::DefaultAllocator(), m_includeResolver);
        compile->variant = variant;
        compile->stage = request.stage;
        ShaderEffectLibrary const& library = Effects();
        if (!library.IsEmpty())
            AssignEffectRegisters(library.All(), DeclaredVariants(request.name, RegisterMaskStage(request.stage)),
                                  compile->registers);
        // Finding the other stage's mask may have stored a source and moved the table.
        source = m_sources.Find(key);
        compile->text = source->text;
        compile->entryPoint = source->entryPoint;
        // Must be complete before the options are made, since these refer to the array and adding
        // to it later could move its storage.
        AppendDefines(flags, compile->defines);
        compile->options = ShaderSystemCompileOptions(
            backend, core::Span<ShaderDefine const>(compile->defines), m_includeResolver,
            core::Span<ShaderEffectRegister const>(compile->registers), compile->text.View());
        compile->target = TargetFor(backend);
        compile->cached = m_compileCache.Enabled() && m_includeResolver != nullptr;
        if (compile->cached)
        {
            // Made while the options still name the plain resolver, as Compile does, before the
            // recorder or the lock is put in its place.
            compile->key = ShaderCompileCache::MakeKey(m_compiler->LibraryName(), compile->text.View(),
                                                       compile->entryPoint.View(), request.stage, compile->target,
                                                       compile->options);
            bool sameEntry = false;
            for (core::UniquePtr<Prepared> const& earlier : m_prepared)
                sameEntry = sameEntry || (earlier->cached && earlier->key.name == compile->key.name &&
                                          earlier->key.check == compile->key.check);
            // The asking finds the entry an earlier compile stores, or reads
            // the one an earlier request read: both are left to it.
            if (sameEntry)
                continue;
            // Compiles started before this one may be reading includes.
            compile->loaded = m_compileCache.Load(compile->key, compile->locked, compile->code);
            // The recorder notes which includes the compile reads, so that they can be stored with
            // the code.
            if (!compile->loaded)
                compile->options.includeResolver = &compile->recorder;
        }
        else if (compile->options.includeResolver != nullptr)
            compile->options.includeResolver = &compile->locked;
        // Taken before the owner is moved into the list. The object itself stays put when the list
        // grows, so the job's pointer remains good.
        Prepared* const started = compile.Get();
        m_prepared.PushBack(static_cast<core::UniquePtr<Prepared>&&>(compile));
        m_prepareJobs = jobs;
        if (started->loaded)
            continue;
        // The job gets the compiler and its own Prepared object but not the system, so it cannot
        // touch the tables that belong to the main thread.
        Compiler* const compiler = m_compiler;
        jobs->Schedule(jobs->MakeJob(
            [compiler, started]
            {
                started->status = compiler->compile(reinterpret_cast<u8 const*>(started->text.Data()),
                                                    started->text.Size(), started->stage, started->entryPoint.View(),
                                                    started->target, started->options, started->result);
            },
            &started->done));
    }
}

bool ShaderSystem::TakePrepared(ShaderVariantKey const& variant, rhi::ShaderModule*& module)
{
    usize index = 0;
    while (index < m_prepared.Size() && !(m_prepared[index]->variant == variant))
        ++index;
    // Not started: the caller then compiles the variant itself.
    if (index == m_prepared.Size())
        return false;
    Prepared& compile = *m_prepared[index];
    // A job system ends once its workers have run every queued job: a
    // compile whose system ended is done.
    if (!compile.loaded && core::GlobalJobs() == m_prepareJobs)
        m_prepareJobs->Wait(compile.done);
    // What Compile and GetCompiledVariant do with the result.
    module = nullptr;
    // The hit is counted when the module is asked for, so entries loaded ahead and then dropped do
    // not show in the count.
    if (compile.loaded)
    {
        ++m_compileCacheHits;
        module = MakeModule(core::Span<u8 const>(compile.code.Data(), compile.code.Size()), compile.entryPoint.View());
    }
    else
        module = ModuleFromResult(compile.status, compile.result, compile.cached ? &compile.key : nullptr,
                                  compile.recorder.Includes(), compile.entryPoint.View());
    // Ends the life of "compile", so everything taken from it must be done by now. The key used
    // below is the caller's and stays valid.
    m_prepared.RemoveAt(index);
    if (m_prepared.IsEmpty())
        m_prepareJobs = nullptr;
    // Recorded in the tables that a direct compile fills, so the next request is answered without
    // coming here.
    if (module == nullptr)
        m_failed.InsertOrAssign(variant, true);
    else
        m_variants.InsertOrAssign(variant, module);
    return true;
}

void ShaderSystem::DropPrepared() noexcept
{
    for (core::UniquePtr<Prepared> const& compile : m_prepared)
    {
        // An entry loaded from the cache has no job to wait for and no compile result to free.
        if (compile->loaded)
            continue;
        if (core::GlobalJobs() == m_prepareJobs)
            m_prepareJobs->Wait(compile->done);
        // Freed whether the compile worked or not. Errors are not logged and no failure is noted,
        // so a later request for the variant starts afresh.
        m_compiler->freeResult(compile->result);
    }
    m_prepared.Clear();
    // Lets the next PrepareVariants use whichever job system is then current.
    m_prepareJobs = nullptr;
}

rhi::ShaderModule* ShaderSystem::GetCookedVariant(StringView name, u64 nameHash, ShaderStage stage, ShaderFlags flags)
{
    ShaderFlags const declared = m_cookedPack->DeclaredMask(nameHash, stage);
    ShaderFlags const canonical = flags & declared;
    ShaderVariantKey const variant{nameHash, stage, canonical};
    // Compiled and cooked modules share this cache, and the key does not tell them apart.
    if (rhi::ShaderModule* const* cached = m_variants.Find(variant))
        return *cached;

    CookedShaderFormat const format = FormatForDevice();
    // Looked up before the memory of reported misses, so a pack set later can serve a variant that
    // was once reported as missing.
    core::Array<u8> const* code = m_cookedPack->Find(nameHash, stage, canonical, format);
    u64 const sourceKey = SourceKey(nameHash, stage);
    if (code != nullptr)
    {
        StringView const entryPoint = m_cookedPack->EntryPoint(nameHash, stage);
        if (entryPoint.IsEmpty())
        {
            // Renderers ask every frame: one line per stage is enough.
            if (m_reportedEntryPoints.Find(sourceKey) == nullptr)
            {
                m_reportedEntryPoints.InsertOrAssign(sourceKey, true);
                rhi::LogErrorf("Cooked shader '%.*s' stage %u has no entry point in the pack", Length(name.Size()),
                               reinterpret_cast<char const*>(name.Data()), u32(stage));
            }
            return nullptr;
        }
        rhi::ShaderModule* const module = MakeModule(core::Span<u8 const>(*code), entryPoint);
        // A module the device refuses is not noted as failed, so the next request tries again.
        if (module != nullptr)
            m_variants.InsertOrAssign(variant, module);
        return module;
    }

    // Built from the masked flags, so requests that fold into the same variant share one report,
    // while another stage or flag set gets its own.
    u64 const missKey = (sourceKey * core::kFnv1a64Prime) ^ (u64(canonical) << 32);
    if (m_reportedMisses.Find(missKey) != nullptr)
        return nullptr;
    m_reportedMisses.InsertOrAssign(missKey, true);
    rhi::LogErrorf("Cooked shader variant missing from the pack (a cook-coverage bug): '%.*s' stage %u canon-flags %u "
                   "(requested %u, declaredMask %u, lookup format %u)",
                   Length(name.Size()), reinterpret_cast<char const*>(name.Data()), u32(stage), canonical, flags,
                   declared, u32(format));
    // Lists what the pack does hold for this name and stage, which shows whether the flags or the
    // format caused the miss.
    for (CookedShaderPack::Entry const& entry : m_cookedPack->Entries())
        if (entry.nameHash == nameHash && entry.stage == stage)
            rhi::LogErrorf("    pack has: flags %u format %u", entry.flags, u32(entry.format));
    return nullptr;
}

ShaderFlags ShaderSystem::DeclaredVariants(StringView name, ShaderStage stage)
{
    u64 const key = SourceKey(name, stage);
    Source const* source = m_sources.Find(key);
    // The same test as in FindVariant, so the mask comes from the side that would supply the
    // module.
    bool const compilable = source != nullptr && m_compiler != nullptr && !source->text.IsEmpty();
    if (m_cookedPack != nullptr && !compilable)
        return m_cookedPack->DeclaredMask(ShaderNameHash(name), stage);
    if (ShaderFlags const* declared = m_declaredMasks.Find(key))
        return *declared;
    // Reached by a source registered without a mask. The directives in its text are read on each
    // call and not stored; one for the stage goes before the common one.
    if (source != nullptr)
    {
        static constexpr StringView kStageDirectives[3] = {u8"variants(vertex):", u8"variants(fragment):",
                                                           u8"variants(compute):"};
        // Guards the index into the three directives; any other stage value falls through to the
        // common one.
        if (u32(stage) < 3)
        {
            core::Optional<ShaderFlags> const staged =
                ParseVariantDirective(source->text.View(), kStageDirectives[u32(stage)]);
            if (staged.HasValue())
                return staged.Value();
        }
        core::Optional<ShaderFlags> const common = ParseVariantDirective(source->text.View(), kVariantsDirective);
        return common.HasValue() ? common.Value() : ShaderFlags(0);
    }
    if (FetchAndStore(name, key, stage) == nullptr)
        return 0;
    // Cannot be null: FetchAndStore stores a mask with every source it keeps.
    return *m_declaredMasks.Find(key);
}

rhi::ShaderModule* ShaderSystem::Compile(StringView source, StringView entryPoint, ShaderStage stage, ShaderFlags flags,
                                         core::Span<ShaderEffectRegister const> effectRegisters)
{
    if (m_compiler == nullptr)
        return nullptr;
    core::Array<ShaderDefine> defines;
    AppendDefines(flags, defines);
    rhi::DeviceBackend const backend = m_device.BackendType();
    // While started compiles run, include reads take their turn with theirs.
    IShaderIncludeResolver* includes = m_includeResolver;
    LockedIncludeResolver locked(m_includeResolver, g_preparedIncludes);
    // With nothing pending, no worker can be reading includes, so the lock is left out.
    if (includes != nullptr && !m_prepared.IsEmpty())
        includes = &locked;
    CompileOptions const options = ShaderSystemCompileOptions(backend, core::Span<ShaderDefine const>(defines),
                                                              includes, effectRegisters, source);
    ShaderTarget const target = TargetFor(backend);

    // Without a resolver the compiler reads includes itself, unseen.
    bool const cached = m_compileCache.Enabled() && includes != nullptr;
    ShaderCompileCache::Key key;
    if (cached)
    {
        // The key is taken from the options before the recorder replaces the resolver in the copy
        // below.
        key = ShaderCompileCache::MakeKey(m_compiler->LibraryName(), source, entryPoint, stage, target, options);
        core::Array<u8> code;
        if (m_compileCache.Load(key, *includes, code))
        {
            ++m_compileCacheHits;
            return MakeModule(core::Span<u8 const>(code.Data(), code.Size()), entryPoint);
        }
    }
    RecordingIncludeResolver recorder(includes);
    CompileOptions recorded = options;
    if (cached)
        recorded.includeResolver = &recorder;

    CompileResult result;
    i32 const status = m_compiler->compile(reinterpret_cast<u8 const*>(source.Data()), source.Size(), stage, entryPoint,
                                           target, recorded, result);
    return ModuleFromResult(status, result, cached ? &key : nullptr, recorder.Includes(), entryPoint);
}

// Shared by direct and started compiles, so both store, log and free alike. The result is freed
// here exactly once, and callers must not free it again.
rhi::ShaderModule* ShaderSystem::ModuleFromResult(i32 status, CompileResult& result,
                                                  ShaderCompileCache::Key const* storeUnder,
                                                  core::Span<ShaderCompileCache::Include const> includes,
                                                  StringView entryPoint)
{
    rhi::ShaderModule* module = nullptr;
    // Both are needed: the call itself must return 0 and the result must report success.
    if (status == 0 && result.succeeded != 0)
    {
        core::Span<u8 const> const code(result.code, static_cast<usize>(result.codeSize));
        // Stored before the module is made, so good code is kept even if the device then refuses
        // it.
        if (storeUnder != nullptr)
            m_compileCache.Store(*storeUnder, includes, code);
        // The code is a view into the result, so the module has to be made before the result is
        // freed.
        module = MakeModule(code, entryPoint);
    }
    else if (result.errors != nullptr)
        rhi::LogErrorf("Shader variant compile failed: %s", reinterpret_cast<char const*>(result.errors));
    m_compiler->freeResult(result);
    return module;
}

rhi::ShaderModule* ShaderSystem::MakeModule(core::Span<u8 const> code, StringView entryPoint)
{
    rhi::ShaderModuleDesc desc;
    desc.code = code;
    desc.entryPoint = entryPoint;
    rhi::ShaderModule* module = nullptr;
    // The device's refusal comes back as null without a log line here; callers treat it like a
    // variant that cannot be had.
    if (m_device.CreateShaderModule(desc, module) != rhi::ErrorCode::Ok)
        return nullptr;
    return module;
}

CookedShaderFormat ShaderSystem::FormatForDevice() const noexcept
{
    // Numbered alike; 1 (DXIL) has no name in the GPU interface.
    switch (u32(m_device.PreferredShaderFormat()))
    {
    case u32(CookedShaderFormat::Dxil):
        return CookedShaderFormat::Dxil;
    case u32(CookedShaderFormat::Wgsl):
        return CookedShaderFormat::Wgsl;
    // Any other value means SPIR-V, so a format unknown here is still looked up in the pack under
    // a definite one.
    default:
        return CookedShaderFormat::SpirV;
    }
}

void ShaderSystem::DestroyAll()
{
    // The answer tables point at the modules destroyed below. Versions are left alone, so an owner
    // who compares them does not learn that its modules are gone.
    ForgetServed();
    for (auto& entry : m_variants)
        m_device.DestroyShaderModule(entry.value);
    m_variants.Clear();
}

u64 ShaderSystem::Version(StringView name) const noexcept
{
    u64 const* version = m_versions.Find(ShaderNameHash(name));
    return version != nullptr ? *version : 0;
}

void ShaderSystem::BumpVersion(u64 nameHash)
{
    u64* version = m_versions.Find(nameHash);
    // Starts at 0 and is raised at once, so the first change reads 1 and differs from the 0 of a
    // name never invalidated.
    if (version == nullptr)
        version = &m_versions.InsertNew(nameHash, 0);
    ++*version;
    ++m_versionSerial;
}

u64 ShaderSystem::PumpReloads()
{
    if (m_sourceProvider == nullptr)
        return 0;
    core::Array<String> changed;
    if (!m_sourceProvider->PollChanges(changed))
        return 0;
    for (String const& name : changed)
    {
        // Drops the old text so that the next request fetches the new one; invalidating alone
        // would compile the stored text again.
        RemoveSource(name.View());
        InvalidateShader(name.View());
    }
    // Failures of every name go, not just the changed ones, so each failed variant gets one more
    // try after a reload.
    m_failed.Clear();
    m_effectsScanned = false;
    return changed.Size();
}

ShaderEffectLibrary const& ShaderSystem::Effects() const
{
    // The pack's library is used even for stages compiled from stored text, so both kinds of
    // module place effects by the same list.
    if (m_cookedPack != nullptr)
        return m_cookedPack->Effects();
    // A rescan refills the same object, so pointers to effects should not be kept across a reload
    // or a setter that marks the library stale.
    if (!m_effectsScanned)
        ScanSourceEffects();
    return m_effects;
}

ShaderEffect const* ShaderSystem::FindEffect(StringView name) const
{
    return Effects().Find(name);
}

ShaderEffect const* ShaderSystem::EffectForFlag(ShaderFlags flag) const
{
    return Effects().ForFlag(flag);
}

void ShaderSystem::ScanSourceEffects() const
{
    m_effects.Clear();
    // Set before the early return: without a provider or resolver the library counts as scanned
    // and empty, and setting either one marks it stale again. Calling this directly forces a
    // rescan.
    m_effectsScanned = true;
    if (m_sourceProvider == nullptr || m_includeResolver == nullptr)
        return;
    CollectSourceEffects(*m_sourceProvider, *m_includeResolver, m_effects);
}

} // namespace foundation::shaders
