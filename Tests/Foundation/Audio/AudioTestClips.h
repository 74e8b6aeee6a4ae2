#pragma once
// Clips for the engine tests: sine tones that sox writes once per process in
// a temporary folder, held in memory or streamed from their files, and the
// headless engine settings every test starts from.
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Core/IO/Stream.h"
#include "Support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace foundation::audio::testing
{

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct ToneShape
{
    char const* extension;
    double seconds;
    u32 rate;
    u32 channels;

    bool operator<(ToneShape const& other) const
    {
        int const order = std::string(extension).compare(other.extension);
        if (order != 0)
            return order < 0;
        if (seconds != other.seconds)
            return seconds < other.seconds;
        return rate != other.rate ? rate < other.rate : channels < other.channels;
    }
};

// The folder of the tones, removed when the program ends.
class ToneFolder
{
public:
    static ToneFolder& Get()
    {
        static ToneFolder folder;
        return folder;
    }
    ~ToneFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }

    // The file's path, empty when sox could not make it.
    std::string const& Path(ToneShape const& shape)
    {
        auto found = m_files.find(shape);
        if (found != m_files.end())
            return found->second;
        std::string path = m_path + "/tone-" + std::to_string(m_files.size()) + "." + shape.extension;
        std::string const command = "sox -q -n -r " + std::to_string(shape.rate) + " -c " +
                                    std::to_string(shape.channels) + " '" + path + "' synth " +
                                    std::to_string(shape.seconds) + " sine 440 >/dev/null 2>&1";
        if (m_path.empty() || std::system(command.c_str()) != 0 || !std::filesystem::exists(path))
            path.clear();
        return m_files.emplace(shape, path).first->second;
    }

private:
    ToneFolder() : m_path(foundation::testing::MakeTemporaryFolder("audio-tones")) {}

    std::string m_path;
    std::map<ToneShape, std::string> m_files;
};

inline std::vector<std::byte> FileBytes(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> const chars((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    for (usize i = 0; i < chars.size(); ++i)
        bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

// The bytes of a tone, empty when sox is missing.
inline std::vector<std::byte> ToneBytes(ToneShape const& shape)
{
    std::string const& path = ToneFolder::Get().Path(shape);
    return path.empty() ? std::vector<std::byte>() : FileBytes(path);
}

inline core::RefPtr<AudioClip> MemoryClip(std::vector<std::byte> const& bytes, u32 channels, u32 rate)
{
    core::RefPtr<AudioClip> clip = core::MakeRef<AudioClip>(core::DefaultAllocator());
    clip->channels = channels;
    clip->sampleRate = rate;
    clip->encodedBytes.Resize(bytes.size());
    for (usize i = 0; i < bytes.size(); ++i)
        clip->encodedBytes[i] = bytes[i];
    return clip;
}

// Opens a file of the native file system for every playback.
class FileStreamSource final : public IAudioStreamSource
{
public:
    explicit FileStreamSource(std::string path) : m_path(std::move(path)) {}
    core::UniquePtr<core::IStream> OpenStream() override
    {
        auto stream = core::MakeUnique<core::FileStream>(
            core::DefaultAllocator(), core::StringView(reinterpret_cast<char8_t const*>(m_path.c_str())),
            core::sys::FileMode::Read);
        if (!stream->IsValid())
            return {};
        return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::FileStream>&&>(stream));
    }

private:
    std::string m_path;
};

inline core::RefPtr<AudioClip> StreamedClip(std::string const& path, u32 channels)
{
    core::RefPtr<AudioClip> clip = core::MakeRef<AudioClip>(core::DefaultAllocator());
    clip->stream = true;
    clip->channels = channels;
    clip->streamSource = core::UniquePtr<IAudioStreamSource>(core::MakeUnique<FileStreamSource>(core::DefaultAllocator(), path));
    return clip;
}

// For its lifetime the sound library's ALSA back end opens a null output
// (libasound's own "null" plug-in), so that an engine gets a device whose
// thread mixes on its own, on a machine without a sound card too.
class NullPlaybackDevice
{
public:
    NullPlaybackDevice() : m_folder(foundation::testing::MakeTemporaryFolder("null-device"))
    {
        if (char const* const previous = std::getenv(kVariable))
        {
            m_hadPrevious = true;
            m_previous = previous;
        }
        std::string const path = m_folder + "/asound.conf";
        std::ofstream(path) << "pcm.!default { type null }\n";
        setenv(kVariable, path.c_str(), 1);
    }
    ~NullPlaybackDevice()
    {
        if (m_hadPrevious)
            setenv(kVariable, m_previous.c_str(), 1);
        else
            unsetenv(kVariable);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    NullPlaybackDevice(NullPlaybackDevice const&) = delete;
    NullPlaybackDevice& operator=(NullPlaybackDevice const&) = delete;

private:
    static constexpr char kVariable[] = "ALSA_CONFIG_PATH";
    std::string m_folder;
    std::string m_previous;
    bool m_hadPrevious = false;
};

inline AudioEngineSettings Headless(u32 voices = 8, u32 streamingVoices = 2)
{
    AudioEngineSettings settings;
    settings.headless = true;
    settings.voiceCount = voices;
    settings.streamingVoiceCount = streamingVoices;
    return settings;
}

inline AudioPlayParams Params(AudioBus bus = AudioBus::Effects)
{
    AudioPlayParams params;
    params.bus = bus;
    params.volume = 1.0f;
    params.pitch = 1.0f;
    return params;
}

// Updates in steps of at most `step` until `seconds` have been pumped.
inline void Pump(AudioEngine& engine, double seconds, float step = 0.05f)
{
    while (seconds > 1e-9)
    {
        float const dt = seconds < step ? static_cast<float>(seconds) : step;
        engine.Update(dt);
        seconds -= dt;
    }
}

} // namespace foundation::audio::testing

// Skips the test when sox could not make the tone.
#define AUDIO_REQUIRE_TONE(bytes) \
    if ((bytes).empty()) \
    GTEST_SKIP() << "sox could not make the test tone (is sox with libsox-fmt-mp3 installed?)"
