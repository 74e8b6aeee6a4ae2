// Opening a content database over 10,000 small XML envelopes (listing the
// folders, reading every file and parsing its header into the tree) beside
// the same listing, reading and parsing done with std::filesystem and
// pugixml, taking the same three header values from each document.

#include "Foundation/Content/Content.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "PeerRatio.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <system_error>
#include <vector>

namespace
{

using namespace foundation;
namespace fs = std::filesystem;

// With kEnvelopesPerFolder this gives 100 × 100 = 10,000 files, the number both cases check for
// after each pass.
constexpr int kFolders = 100;
// Optimized builds take the median of five runs; the sanitizer build runs
// each case once, as the smoke test of the test build.
#ifdef NDEBUG
constexpr int kRepetitions = 5;
#else
constexpr int kRepetitions = 1;
#endif
constexpr int kEnvelopesPerFolder = 100;

// The object stored in the template envelope. Its few fields give the document a small body
// besides the header.
class Prop final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Prop>("Prop", "rtti::bench", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Each key is announced before its value. The scalar kind describes the memory behind the
    // pointer, so it has to change together with the member's type.
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("mesh");
        serializer.Text(mesh);
        serializer.Key("scale");
        serializer.Scalar(&scale, core::ScalarKind::F32);
        serializer.Key("flags");
        serializer.Scalar(&flags, core::ScalarKind::U32);
    }
    core::StringView SourceName() const override { return u8"Art/props/crate.fbx"; }

    core::String mesh{u8"Meshes/crate"};
    float scale = 1.0f;
    core::u32 flags = 3;
};

// Borrows the bytes of the string without copying, so the view is valid only while that string
// lives unchanged.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

std::string GuidText(core::Guid const& guid)
{
    // The string below is built up to the first zero, and the extra element leaves room for that
    // terminator.
    char8_t text[core::Guid::kTextLength + 1];
    guid.ToChars(text);
    return std::string(reinterpret_cast<char const*>(text));
}

// The folder of envelopes, written once per run: one envelope rendered by the
// database itself, copied with a Guid of its own per file.
struct Fixture
{
    // Any early return leaves ready false, and the benchmarks then skip with an error instead of
    // measuring a partial folder.
    Fixture()
    {
        char const* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. With TMPDIR=/var/tmp the pattern is
        // /var/tmp/content-bench-XXXXXX.
        std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/content-bench-XXXXXX";
        // mkdtemp edits its argument in place and needs a terminating zero, hence the writable
        // copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        // Set only once the folder exists; the destructor takes an empty name to mean there is
        // nothing to remove.
        folder = buffer.data();

        // This Guid doubles as a search marker: its text is looked up in the rendered envelope to
        // find where each copy gets its own.
        core::Guid const templateId(0x0123456789abcdefull, 0x0fedcba987654321ull);
        std::string text;
        {
            vfs::NativeFileSystem mount(View(folder), core::DefaultAllocator());
            content::ContentDatabase writer(core::DefaultAllocator(), mount, xml::XmlSerializerFactory(), u8".xasset");
            Prop prop;
            writer.RootGroup()->CreateInstanceWithId(templateId, u8"Template", Prop::StaticType())->WriteObject(prop);
            std::FILE* file = std::fopen((folder + "/Template.xasset").c_str(), "rb");
            char chunk[4096];
            // If the file could not be opened the text stays empty, the marker is not found below,
            // and the fixture stays not ready.
            for (std::size_t got; file != nullptr && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
                text.append(chunk, got);
            if (file != nullptr)
                std::fclose(file);
            // The template would otherwise be one envelope too many and break the count of 10,000.
            fs::remove(folder + "/Template.xasset");
        }
        std::string const marker = GuidText(templateId);
        std::size_t const at = text.find(marker);
        if (at == std::string::npos)
            return;
        for (int f = 0; f < kFolders; ++f)
        {
            std::string const directory = folder + "/Props" + std::to_string(f);
            fs::create_directories(directory);
            for (int e = 0; e < kEnvelopesPerFolder; ++e)
            {
                std::string envelope = text;
                // Only the first occurrence of the marker is replaced. Folder 3, file 7 gets
                // Guid(0xb003, 8), so no two files share one.
                envelope.replace(
                    at, marker.size(),
                    GuidText(core::Guid(0xb000ull + static_cast<core::u64>(f), 1 + static_cast<core::u64>(e))));
                std::FILE* file = std::fopen((directory + "/Crate" + std::to_string(e) + ".xasset").c_str(), "wb");
                if (file == nullptr)
                    return;
                std::fwrite(envelope.data(), 1, envelope.size(), file);
                std::fclose(file);
                // The total size of the envelopes, from which both cases report their throughput.
                bytes += envelope.size();
            }
        }
        ready = true;
    }
    ~Fixture()
    {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        if (!folder.empty())
            fs::remove_all(folder, error);
    }

    std::string folder;
    std::size_t bytes = 0;
    bool ready = false;
};

Fixture const& TheFixture()
{
    // Both cases and all their repetitions share one folder, which is removed when the static is
    // destroyed at exit.
    static Fixture const fixture;
    return fixture;
}

void OpenDatabase_Quoravel(benchmark::State& state)
{
    Fixture const& fixture = TheFixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the envelope folder could not be written");
        return;
    }
    vfs::NativeFileSystem mount(View(fixture.folder), core::DefaultAllocator());
    for (auto _ : state)
    {
        // The scan happens in this constructor, as the statistics are read straight after it. The
        // database is also destroyed inside the loop, so its teardown is part of the time.
        content::ContentDatabase database(core::DefaultAllocator(), mount, xml::XmlSerializerFactory(), u8".xasset");
        if (database.LastScanStats().files != kFolders * kEnvelopesPerFolder)
            state.SkipWithError("the database did not see every envelope");
        benchmark::DoNotOptimize(database.RootGroup());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.bytes));
}
BENCHMARK(OpenDatabase_Quoravel)
    ->Name("OpenXmlDatabase/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

// The same work with the standard library and pugixml: list, read whole,
// parse, and take the three header values of every envelope.
void OpenDatabase_Pugixml(benchmark::State& state)
{
    Fixture const& fixture = TheFixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the envelope folder could not be written");
        return;
    }
    // Declared outside the loop so that its capacity is reused from file to file; clear() empties
    // it without giving the memory back.
    std::string text;
    for (auto _ : state)
    {
        std::size_t envelopes = 0;
        std::size_t checksum = 0;
        for (fs::directory_entry const& entry : fs::recursive_directory_iterator(fixture.folder))
        {
            // The recursive walk also yields the Props folders themselves, which are passed over
            // here.
            if (!entry.is_regular_file() || entry.path().extension() != ".xasset")
                continue;
            std::FILE* file = std::fopen(entry.path().c_str(), "rb");
            if (file == nullptr)
                continue;
            text.clear();
            char chunk[4096];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
                text.append(chunk, got);
            std::fclose(file);
            pugi::xml_document document;
            // load_buffer parses a copy of its own, so the text stays unchanged and can be
            // refilled for the next file.
            if (!document.load_buffer(text.data(), text.size()))
                continue;
            pugi::xml_node const root = document.child("root");
            // Looks for an element of the form <string name="guid">. A missing one gives a null
            // node, whose child_value() is an empty string, so it adds 0 to the checksum.
            pugi::xml_node const guid = root.find_child_by_attribute("string", "name", "guid");
            pugi::xml_node const typeNamespace = root.find_child_by_attribute("string", "name", "typeNamespace");
            pugi::xml_node const typeName = root.find_child_by_attribute("string", "name", "typeName");
            // Copies each value into a string and sums the lengths, so that the lookups have a
            // result the compiler must keep.
            checksum += std::string(guid.child_value()).size() + std::string(typeNamespace.child_value()).size() +
                        std::string(typeName.child_value()).size();
            ++envelopes;
        }
        // A file that could not be opened or parsed was skipped above without being counted, so it
        // shows up here as a shortfall.
        if (envelopes != kFolders * kEnvelopesPerFolder)
            state.SkipWithError("the walk did not see every envelope");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.bytes));
}
BENCHMARK(OpenDatabase_Pugixml)
    ->Name("OpenXmlDatabase/pugixml")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
