// libFuzzer target of the save store: the input is the save file a game
// starts from. Beyond "no crash, no sanitizer report", it checks what the
// store promises: a file that reads stays where it is and, written back, reads
// as the same values; a file that does not read is moved aside whole and the
// store starts empty. The same bytes are read as the player's user settings
// document with its two sections known: one that reads is written and reads
// back with the same volumes, mutes and quality level.

#include "Engine/Audio/AudioUserSettings.h"
#include "Engine/GameInstance/RunSave.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/QualityUserSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

using namespace foundation;
using engine::runtime::RunSave;
using settings::SaveValues;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

core::BasicStringView<char8_t> View(std::string const& text)
{
    return {reinterpret_cast<char8_t const*>(text.data()), text.size()};
}

// One folder per process, removed at exit with the two files it may hold.
struct Workspace
{
    Workspace()
    {
        char const* base = std::getenv("TMPDIR");
        folder = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/run-save-fuzz-XXXXXX";
        Require(mkdtemp(folder.data()) != nullptr);
        save = folder + "/game.save.xml";
        aside = save + ".unreadable";
    }
    ~Workspace()
    {
        std::remove(save.c_str());
        std::remove(aside.c_str());
        rmdir(folder.c_str());
    }

    std::string folder;
    std::string save;
    std::string aside;
};

void Put(std::string const& path, std::uint8_t const* data, std::size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr);
    Require(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

std::string Get(std::string const& path)
{
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return content;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        content.append(buffer, got);
    std::fclose(file);
    return content;
}

bool SameEntry(SaveValues::Entry const& a, SaveValues::Entry const& b)
{
    if (a.key.View() != b.key.View() || a.kind != b.kind)
        return false;
    switch (a.kind)
    {
    case SaveValues::Kind::Bool: return a.boolValue == b.boolValue;
    case SaveValues::Kind::Int: return a.intValue == b.intValue;
    // Compared by bits: a NaN that was read is written and read as itself.
    case SaveValues::Kind::Float: return std::memcmp(&a.floatValue, &b.floatValue, sizeof(float)) == 0;
    case SaveValues::Kind::Text: return a.textValue.View() == b.textValue.View();
    case SaveValues::Kind::Floats:
        return a.floatsValue.Size() == b.floatsValue.Size() &&
               (a.floatsValue.IsEmpty() ||
                std::memcmp(a.floatsValue.Data(), b.floatsValue.Data(), a.floatsValue.Size() * sizeof(float)) == 0);
    }
    return false;
}

bool SameAudio(engine::audio::AudioUserSettings const* a, engine::audio::AudioUserSettings const* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::memcmp(a->volumes, b->volumes, sizeof a->volumes) == 0 &&
           std::memcmp(a->muted, b->muted, sizeof a->muted) == 0;
}

void ReadAsUserSettings(std::uint8_t const* data, std::size_t size)
{
    engine::audio::RegisterAudioUserSettingsType();
    engine::runtime::RegisterQualityUserSettingsType();
    core::MemoryStream input(core::DefaultAllocator());
    Require(input.Write(data, size) == size);
    Require(input.Seek(0, core::sys::SeekOrigin::Begin) == 0);
    settings::Settings first(core::DefaultAllocator());
    if (first.Load(input, xml::XmlSerializerFactory(), core::GlobalTypeRegistry(), core::GlobalSerializableRegistry()) !=
        core::ErrorCode::Ok)
        return;
    core::MemoryStream written(core::DefaultAllocator());
    Require(first.Save(written, xml::XmlSerializerFactory()) == core::ErrorCode::Ok);
    Require(written.Seek(0, core::sys::SeekOrigin::Begin) == 0);
    settings::Settings second(core::DefaultAllocator());
    Require(second.Load(written, xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                        core::GlobalSerializableRegistry()) == core::ErrorCode::Ok);
    Require(SameAudio(first.Find<engine::audio::AudioUserSettings>(), second.Find<engine::audio::AudioUserSettings>()));
    Require(engine::runtime::SavedQualityLevel(first) == engine::runtime::SavedQualityLevel(second));
    Require((first.Find<engine::runtime::RenderQualityUserSettings>() == nullptr) ==
            (second.Find<engine::runtime::RenderQualityUserSettings>() == nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Workspace const workspace;
    std::string const& path = workspace.save;
    std::string const& aside = workspace.aside;
    std::remove(aside.c_str());
    Put(path, data, size);
    std::string const input(reinterpret_cast<char const*>(data), size);
    ReadAsUserSettings(data, size);

    RunSave save(core::DefaultAllocator());
    save.Open(View(path));
    Require(save.IsOpen());
    Require(!save.HasChanges());
    if (Get(aside) == input && access(path.c_str(), F_OK) != 0)
    {
        Require(save.Values().Count() == 0);
        return 0;
    }
    Require(Get(path) == input);

    save.MarkChanged();
    Require(save.Flush());
    RunSave reread(core::DefaultAllocator());
    reread.Open(View(path));
    Require(reread.IsOpen() && access(aside.c_str(), F_OK) != 0);
    SaveValues& first = save.Values();
    SaveValues& second = reread.Values();
    Require(first.Count() == second.Count());
    for (core::usize i = 0; i < first.Count(); ++i)
        Require(SameEntry(first.At(i), second.At(i)));
    return 0;
}
