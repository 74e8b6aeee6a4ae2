#pragma once
// The engine's state behind AudioEngine: the library engine, the fixed bus
// groups, the voice slots with their pool of library sounds, the clip
// registries and the file bridge. Included only by the module's sources and
// its tests; it brings in miniaudio's declarations.
#include "Foundation/Audio/AudioBusLayout.h"
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Audio/FreeverbState.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"

#include <atomic>
#include <miniaudio.h>

namespace foundation::audio
{

inline constexpr char8_t kAudioLogCategory[] = u8"Audio";
inline constexpr u32 kFixedBusCount = 4;
// Fade lengths reach the library as whole milliseconds; its faders hold at
// most 32 bits of frames, so longer requests are cut here before the
// milliseconds-to-frames product can overflow.
inline constexpr u64 kMaxLibraryMilliseconds = 0xFFFFFFFFull;

// Whole milliseconds of a duration: non-finite and negative as 0, huge ones
// saturated.
u64 MillisecondsOf(float seconds) noexcept;

// The library drops the whole read that holds a sound's scheduled stop time,
// and with it what that read still held of a fade; so the engine fades a
// sound out itself and halts it once the fade has been mixed. Slots, dying
// voices, runs and scenes keep the engine frame by which that is sure, or
// this when no fade-out is under way.
inline constexpr u64 kNoFadeEnd = ~u64(0);

enum class VoiceState : u8
{
    Free = 0,
    Playing = 1,
    Paused = 2,
    Stopping = 3,
};

struct VoiceRamp
{
    float from = 0.0f;
    float to = 0.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool active = false;

    void Start(float rampFrom, float rampTo, float rampDuration) noexcept;
    // Smoothstep from `from` to `to`; `to` once the duration has passed.
    float Advance(float dt) noexcept;
};

// A voice's distance low-pass: a library low-pass that the mix retunes at
// the start of a block. The device's thread runs the filter, so the main
// thread only posts the cutoff; coefficients rewritten under a running
// filter would mix two filters within one block.
struct DistanceLowpassNode
{
    ma_node_base base;
    ma_lpf filter;
    u32 channels = 0;
    u32 sampleRate = 0;
    std::atomic<float> requestedCutoffHz{0.0f};
    // The mix's own.
    float appliedCutoffHz = 0.0f;
};

// Null on failure. Freed with DestroyDistanceLowpassNode.
DistanceLowpassNode* CreateDistanceLowpassNode(core::IAllocator& allocator, ma_engine& engine,
                                               ma_allocation_callbacks const& callbacks, float cutoffHz);
void DestroyDistanceLowpassNode(core::IAllocator& allocator, ma_allocation_callbacks const& callbacks,
                                DistanceLowpassNode* node);

struct VoiceSlot
{
    ma_sound* sound = nullptr;
    bool soundReady = false;
    u32 generation = 0;
    VoiceState state = VoiceState::Free;
    u8 priority = 0;
    bool spatial = false;
    bool looping = false;
    core::String busName;
    core::Float3 position;
    float volume = 1.0f;
    float pitch = 1.0f;
    VoiceRamp volumeRamp;
    VoiceRamp pitchRamp;
    // Of a stop or pause fade.
    u64 fadeEnd = kNoFadeEnd;
    u8 bus = 0;
    u64 sceneGroup = 0;
    u64 runGroup = 0;
    core::RefPtr<AudioClip> clip;
    ma_splitter_node* sendSplitter = nullptr;
    float reverbSend = 0.0f;
    DistanceLowpassNode* lowpass = nullptr;
    float farCutoffHz = 0.0f;
    float lowpassStart = 0.0f;
    float lowpassEnd = 0.0f;
    float cutoffHz = 0.0f;
};

// A clip from memory as registered with the library.
struct RegisteredClip
{
    core::RefPtr<AudioClip> clip;
    core::Array<float> samples;
    u64 frameCount = 0;
    u32 channels = 0;
    // The decoder's output rate, which the samples are registered at.
    u32 sampleRate = 0;
    bool registered = false;
    core::Array<float> monoSamples;
    u64 monoFrameCount = 0;
    bool monoRegistered = false;
};

struct DedupeEntry
{
    double time = 0.0;
    VoiceHandle handle;
};

// The library's file callbacks, with the way back to the engine; its first
// member is what the library is handed.
struct FileBridge
{
    ma_vfs_callbacks callbacks;
    AudioEngine::Impl* impl = nullptr;
};

// A library node running a FreeverbState; it processes even while its input
// is silent, so that tails ring out.
struct ReverbNode
{
    ma_node_base base;
    FreeverbState* state = nullptr;
    u32 channels = 0;
};

// Null on failure. Freed with DestroyReverbNode.
ReverbNode* CreateReverbNode(core::IAllocator& allocator, ma_engine& engine, AudioReverbParams const& params);
void DestroyReverbNode(core::IAllocator& allocator, ReverbNode* node);

struct BusEffectNode
{
    u8 kind = 0;
    ma_node* node = nullptr;
};

struct FixedBusGroup
{
    ma_sound_group group;
    bool created = false;
    float volume = 1.0f;
    bool muted = false;
    core::Array<BusEffectNode> effects;
};

struct CustomBusData
{
    core::String name;
    u8 parentBus = 0;
    core::i32 parentIndex = -1;
    float volume = 1.0f;
    bool muted = false;
    ma_sound_group group;
    bool groupCreated = false;
    core::Array<BusEffectNode> effects;
    core::HashMap<u64, ma_sound_group*> runChildren;
    core::HashMap<u64, ma_sound_group*> sceneChildren;
};

struct RunGroupData
{
    struct NamedGain
    {
        core::String name;
        float gain = 1.0f;
        bool muted = false;
    };

    NamedGain const* FindNamed(core::StringView name) const;
    NamedGain& EnsureNamed(core::StringView name);

    ma_sound_group groups[kFixedBusCount];
    bool groupCreated[kFixedBusCount] = {false, false, false, false};
    float busVolume[kFixedBusCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool busMuted[kFixedBusCount] = {false, false, false, false};
    float volume = 1.0f;
    bool paused = false;
    bool muted = false;
    float muteGain = 1.0f;
    // Of the pause fade of the run's groups.
    u64 pauseFadeEnd = kNoFadeEnd;
    VoiceHandle music;
    core::Array<NamedGain> namedGains;
};

struct SceneGroupData
{
    u64 runGroup = 0;
    ma_sound_group groups[kFixedBusCount];
    bool groupCreated[kFixedBusCount] = {false, false, false, false};
    bool paused = false;
    // Of the pause fade of the scene's groups.
    u64 pauseFadeEnd = kNoFadeEnd;
    ReverbNode* reverb = nullptr;
    float reverbWet = 0.0f;
    ReverbNode* sendReverb = nullptr;
    // Where both reverbs end: under the run's Effects group and paused with
    // the scene, so that what the reverbs make stops, mutes and turns down
    // with the scene and its run like the dry sound does.
    ma_sound_group wetGroup;
    bool wetGroupCreated = false;
};

// How a clip is opened by the library.
struct ResolvedClip
{
    char name[64];
    bool streamed = false;
};

struct AudioEngine::Impl
{
    struct DyingVoice
    {
        ma_sound* sound = nullptr;
        DistanceLowpassNode* lowpass = nullptr;
        ma_splitter_node* splitter = nullptr;
        core::RefPtr<AudioClip> clip;
        u64 fadeEnd = kNoFadeEnd;
    };

    Impl(core::IAllocator& allocator, AudioEngineSettings const& settings);
    ~Impl();

    // Start-up and teardown.
    bool StartLibraryEngine(bool withDevice);
    void CreateBusGroups();
    void ApplyBusGain(usize bus);

    // Voices.
    usize AcquireSlot(bool streamed, u8 priority);
    void StealSlot(VoiceSlot& slot);
    void ReleaseSlot(VoiceSlot& slot);
    void ClearSlot(VoiceSlot& slot);
    void ReapDyingVoice(usize index);
    void UpdateVoice(VoiceSlot& slot, float dt);
    void UpdateVoiceLowpass(VoiceSlot& slot);
    float DistanceToListener(VoiceSlot const& slot) const;
    float OpenCutoffHz() const;
    VoiceHandle HandleFor(usize index) const;
    VoiceSlot* Resolve(VoiceHandle handle);
    VoiceSlot const* Resolve(VoiceHandle handle) const;
    u64 FadeMilliseconds() const;
    u64 StealFadeMilliseconds() const;
    ma_node* VoiceOutputNode(VoiceSlot& slot);
    void StopVoice(VoiceSlot& slot, u64 fadeMilliseconds);
    // Fades the sound (a voice's or a group's) to silence over the
    // milliseconds and answers the engine frame by which the fade has been
    // read, for HaltFadedSounds; no fade halts the sound at once and answers
    // kNoFadeEnd.
    u64 FadeOut(ma_sound* sound, u64 fadeMilliseconds);
    // Halts every sound whose fade-out has been read, so that it stops on
    // silence and a paused one keeps its place.
    void HaltFadedSounds();
    u64 EngineFrame() const;
    ma_sound_group* GroupFor(u64 scene, u64 run, AudioBus bus);
    ma_node* EnsureSceneSendReverb(u64 scene);
    // The scene's wet group, made on first use; its parent when it cannot be
    // made, null when there is neither.
    ma_node* SceneWetNode(SceneGroupData& scene);

    // Effect chains and custom buses.
    void BuildEffectChain(ma_node* source, core::Array<BusEffectNode>& chain, ma_node* destination,
                          core::Span<AudioBusEffectDesc const> effects);
    void ClearEffectChain(core::Array<BusEffectNode>& chain);
    void BuildBusEffects(usize bus, core::Span<AudioBusEffectDesc const> effects);
    void ClearBusEffects(usize bus);
    ma_node* BusParentNode(usize bus);
    void RebuildCustomBuses(core::Span<AudioNamedBus const> entries);
    core::i32 FindCustomBus(core::StringView name) const;
    ma_node* CustomBusParentNode(CustomBusData const& bus);
    void DestroyCustomBus(CustomBusData* bus);
    void DetachVoicesFromCustomBus(CustomBusData& bus);
    void ApplyCustomBusGain(CustomBusData& bus);

    // Run and scene groups.
    RunGroupData* FindRun(u64 id);
    RunGroupData const* FindRun(u64 id) const;
    SceneGroupData* FindScene(u64 id);
    SceneGroupData const* FindScene(u64 id) const;
    ma_sound_group* RunParentFor(u64 run, usize bus);
    ma_sound_group* CustomRunChild(u64 run, core::i32 index);
    ma_sound_group* CustomGroupFor(u64 scene, u64 run, core::i32 index);
    ma_sound_group* MakeChildGroup(ma_sound_group* parent);
    void FreeChildGroup(core::HashMap<u64, ma_sound_group*>& map, u64 id);
    void ApplyRunGains(u64 id, RunGroupData& run);
    float RunVoiceGain(RunGroupData const& run) const;
    float RunGroupGain(RunGroupData const& run, usize bus) const;
    float RunCustomGain(RunGroupData const& run, core::i32 index) const;
    // Answers the end of a pause fade, as FadeOut does.
    u64 SetGroupPaused(ma_sound_group* group, bool paused);
    void SetRunPaused(u64 id, RunGroupData& run, bool paused);
    void SetScenePaused(u64 id, SceneGroupData& scene, bool paused);
    void HaltRunGroups(u64 id, RunGroupData& run);
    void HaltSceneGroups(u64 id, SceneGroupData& scene);
    void DestroySceneGroupData(u64 id);
    void DestroyRunGroupData(u64 id);
    void ReleaseVoicesWhere(bool (*matches)(VoiceSlot const&, u64), u64 id);
    u32 SampleRate() const;
    u32 Channels() const;

    // Clip registration and the file bridge.
    bool ResolveClip(core::RefPtr<AudioClip> const& clip, bool mono, ResolvedClip& out);
    static bool DecodeToF32(core::Span<std::byte const> bytes, u32 channels, core::Array<float>& samples,
                            u32& outChannels, u64& frameCount, u32* outSampleRate = nullptr);
    core::UniquePtr<core::IStream> OpenBridgedStream(char const* name);
    // Frees what only the registries still hold, and old deduplication entries.
    void ForgetUnusedClips();

    core::IAllocator& allocator;
    AudioEngineSettings settings;

    bool headless = false;
    bool ready = false;
    bool suspended = false;

    ma_context context;
    bool contextReady = false;
    ma_engine engine;
    FileBridge bridge;
    ma_allocation_callbacks allocationCallbacks;

    float masterVolume = 1.0f;
    FixedBusGroup buses[kFixedBusCount];

    core::Array<VoiceSlot> slots;
    core::Array<ma_sound> soundPool;
    core::Array<u32> freeSounds;
    core::Array<DyingVoice> dyingVoices;
    // The earliest fade end of the slots, dying voices, runs and scenes, or
    // earlier when that fade was called off.
    u64 nextFadeEnd = kNoFadeEnd;

    core::HashMap<u64, SceneGroupData*> sceneGroups;
    u64 nextSceneGroupId = 1;
    core::HashMap<u64, RunGroupData*> runGroups;
    u64 nextRunGroupId = 1;

    core::HashMap<AudioClip const*, RegisteredClip> clipRegistry;
    core::HashMap<AudioClip const*, core::RefPtr<AudioClip>> streamedClips;
    core::HashMap<AudioClip const*, DedupeEntry> dedupe;

    core::Float3 listenerPosition;
    VoiceHandle musicVoice;

    core::Array<CustomBusData*> customBuses;

    double clock = 0.0;

    bool warnedMonoDownmix = false;
    bool warnedStreamedMultiChannel = false;
    bool warnedUnknownCustomBus = false;

    core::Array<float> scratch;
    core::Array<AudioClip const*> forgottenClips;

    // Whole-clip decodes done by registration, for the tests that show a
    // clip is decoded once per form.
    u64 decodeCount = 0;
};

// Fills the library's file callbacks, which open through OpenBridgedStream.
void InitFileBridge(FileBridge& bridge, AudioEngine::Impl& impl);

// "%s%016llx" of the prefix and the clip's address.
void ClipName(char (&name)[64], char const* prefix, AudioClip const* clip);

// Encoded bytes read by a decoder. Unlike the library's own memory reader it
// refuses a seek past the end: a chunk size of outside data could otherwise
// make a decoder step forward through billions of clamped seeks.
struct MemoryReader
{
    std::byte const* data = nullptr;
    usize size = 0;
    usize cursor = 0;
    // The decoder reads the bytes as the one file of this file system, which
    // also tells it where it is (libvorbisfile needs that).
    ma_vfs_callbacks vfs{};
};

// The decoders beside the library's own (WAV, FLAC, MP3): Ogg Vorbis
// through libvorbisfile.
ma_decoding_backend_vtable** DecodingBackends() noexcept;
u32 DecodingBackendCount() noexcept;
// The library's decoder configuration with those decoders.
ma_decoder_config DecoderConfig(ma_format format, u32 channels, u32 sampleRate) noexcept;
// Gives the engine's resource manager the same decoders; false when out of
// memory.
bool AddDecodingBackends(ma_resource_manager& manager);

// False for no bytes or when no decoder recognises them. The reader must
// outlive the decoder.
bool OpenMemoryDecoder(MemoryReader& reader, ma_decoder_config const& config, ma_decoder& decoder);

} // namespace foundation::audio
