// libFuzzer target of a project's own files: the input is read as
// "Project.xml", as a "Plugin.xml" and as "plugin-libraries.txt". Beyond "no
// crash, no sanitizer report", it checks what the readers promise: a failed
// project load changes nothing, whatever loads is written and read back to the
// same document, and every record of the library list is a line of the input.

#include "Engine/Project/ProjectPlugins.h"
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace foundation;
using engine::project::ProjectSettings;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The view borrows the input, which has no terminator, so the size has to travel with it.
core::StringView View(std::uint8_t const* data, std::size_t size)
{
    return core::StringView(reinterpret_cast<char8_t const*>(data), size);
}

// A file system that holds one file, "Project.xml", with the input's bytes.
class OneFileSystem final : public vfs::IFileSystem
{
public:
    // Only the pointer is kept: the input has to outlive the file system.
    OneFileSystem(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}

    // A wrong path or any mode but Read gives an empty pointer. Each successful call returns a new
    // stream with its own copy of the bytes, owned by the caller.
    core::UniquePtr<core::IStream> Open(core::StringView path, core::sys::FileMode mode) override
    {
        if (mode != core::sys::FileMode::Read || !Exists(path))
            return core::UniquePtr<core::IStream>();
        core::UniquePtr<core::MemoryStream> stream =
            core::MakeUnique<core::MemoryStream>(core::DefaultAllocator(), core::DefaultAllocator());
        if (m_size > 0)
            stream->Write(m_data, m_size);
        stream->Seek(0, core::sys::SeekOrigin::Begin);
        // The cast is a move spelled out; it hands the stream over as a pointer to its base.
        return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::MemoryStream>&&>(stream));
    }

    // The match is exact, so "./Project.xml" does not exist here. The 11 counts the letters
    // without the terminator.
    bool Exists(core::StringView path) override { return path == core::StringView(u8"Project.xml", 11); }

private:
    std::uint8_t const* m_data;
    std::size_t m_size;
};

// The XML text of a versioned payload.
template <typename T>
std::string Written(T& value)
{
    xml::XmlSerializer writer(core::DefaultAllocator());
    // The version scope opened here has to be closed after the payload; ReadBack opens and closes
    // the same one, so that both sides agree on the layout.
    core::BeginVersionedPayload(writer, T::StaticType());
    value.Serialize(writer);
    writer.PopVersionScope();
    Require(writer.IsOk());
    core::String text;
    writer.GetOutput(text);
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A failed read is returned rather than trapped, and the caller decides what it means. The stream
// is declared before the context, so it is destroyed after the serializer that reads from it.
template <typename T>
core::ErrorCode ReadBack(std::string const& text, T& value)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(text.data(), text.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = xml::XmlSerializerFactory()(stream, core::SerializeMode::Read);
    Require(context && context->serializer != nullptr);
    core::BeginVersionedPayload(*context->serializer, T::StaticType());
    value.Serialize(*context->serializer);
    context->serializer->PopVersionScope();
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

// Written, read back and written again, a loaded value gives the same text.
template <typename T>
void RequireStable(T& loaded)
{
    // The comparison starts from the value's own first writing, not from the input, whose spacing
    // or order may differ from what the writer gives.
    std::string const first = Written(loaded);
    T again;
    Require(ReadBack(first, again) == core::ErrorCode::Ok);
    Require(Written(again) == first);
}

void FuzzProjectXml(std::uint8_t const* data, std::size_t size)
{
    OneFileSystem files(data, size);
    ProjectSettings settings;
    // A name that no default would give, so that a failed load which touched it shows up.
    settings.name = core::String(u8"before");
    core::ErrorCode const status = engine::project::LoadProjectSettings(files, settings, u8"Project.xml");
    if (status != core::ErrorCode::Ok)
    {
        // The other values are those of freshly made settings: a width of 1280 and empty lists. A
        // load that fails halfway must not leave some fields filled.
        Require(settings.name == core::StringView(u8"before", 6) && settings.windowWidth == 1280 &&
                settings.plugins.IsEmpty() && settings.uiFontIds.IsEmpty());
        return;
    }
    // The results are dropped; the calls only have to cope with whatever values were loaded, here
    // also with an empty id.
    settings.WindowSummary();
    settings.StartupQuality(core::Guid());
    RequireStable(settings);
}

void FuzzPluginXml(std::uint8_t const* data, std::size_t size)
{
    core::MemoryStream stream(core::DefaultAllocator());
    if (size > 0)
        stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    runtime::PluginManifest manifest;
    if (runtime::ReadPluginManifest(stream, manifest) != core::ErrorCode::Ok)
        return;
    // The marker shows whether the check wrote to the error: a manifest that passes has to leave
    // it alone.
    core::String error(u8"untouched");
    if (runtime::CheckPluginManifest(manifest, u8"0.1.0", error))
        Require(error == core::StringView(u8"untouched", 9));
    else
        Require(!error.IsEmpty());
    // This also holds for a manifest that read well but did not pass the check.
    RequireStable(manifest);
}

void FuzzLibraryList(std::uint8_t const* data, std::size_t size)
{
    core::Array<engine::project::BuiltPluginPart> const parts =
        engine::project::ParseBuiltPluginParts(View(data, size), core::DefaultAllocator());
    std::string const input(reinterpret_cast<char const*>(data), size);
    // Counting starts at 1 because the last line needs no line break: "a\nb" has two lines, and an
    // empty input has one.
    std::size_t lines = 1;
    for (char byte : input)
        lines += byte == '\n' ? 1 : 0;
    Require(parts.Size() <= lines);
    for (engine::project::BuiltPluginPart const& part : parts)
    {
        // The record is put together again as id, kind and library with bars between, so id a,
        // kind k and library x give "a|k|x". That text has to occur in the input, which shows that
        // the parser made nothing up.
        std::string line(reinterpret_cast<char const*>(part.id.Data()), part.id.Size());
        // A bar in the id would make the split ambiguous. The library is the last field and is
        // only kept free of line breaks.
        Require(line.find('|') == std::string::npos && line.find('\n') == std::string::npos);
        core::StringView const kind = runtime::PluginPartKindText(part.kind);
        Require(!kind.IsEmpty());
        line += "|" + std::string(reinterpret_cast<char const*>(kind.Data()), kind.Size()) + "|";
        line.append(reinterpret_cast<char const*>(part.library.Data()), part.library.Size());
        Require(line.find('\n') == std::string::npos);
        Require(input.find(line) != std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    FuzzProjectXml(data, size);
    FuzzPluginXml(data, size);
    FuzzLibraryList(data, size);
    return 0;
}
