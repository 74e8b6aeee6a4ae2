// libFuzzer target of the envelope reader: the input is an envelope file's
// bytes, read through a database of each form (XML and binary) with
// ReadHeader and ReadEnvelope. Beyond "no crash, no sanitizer report", it
// checks what the reader promises: an envelope that reads has a header that
// reads, the checked read accepts only this asset's Guid and type, and in the
// binary form an object that read writes the same bytes every time.

#include "Foundation/Content/Content.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using core::Guid;
using core::StringView;

// A trap ends the process at once, which libFuzzer reports as a crash. Unlike assert, it stays
// active when NDEBUG is defined.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The type the asset under test is declared with. ReadThrough repeats the namespace and name
// registered here, so they must change together. The fields mix scalars, text, a Guid, arrays and
// nested objects, so one envelope can reach many reader paths.
class Record final : public core::ISerializable
{
public:
    struct Child
    {
        core::String label;
        core::i32 x = 0;
        void Serialize(core::ISerializer& serializer)
        {
            serializer.Key("label");
            serializer.Text(label);
            serializer.Key("x");
            serializer.Scalar(&x, core::ScalarKind::I32);
        }
    };

    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Record>("Record", "rtti::fuzz", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The same calls serve reading and writing, since the serializer gets each field by reference.
    // Each Key names the value right after it, so the pairs must stay together.
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("name");
        serializer.Text(name);
        serializer.Key("flag");
        serializer.Scalar(&flag, core::ScalarKind::Bool);
        serializer.Key("count");
        serializer.Scalar(&count, core::ScalarKind::U32);
        serializer.Key("scale");
        serializer.Scalar(&scale, core::ScalarKind::F64);
        serializer.Key("link");
        serializer.GuidValue(link);
        serializer.Key("values");
        core::Serialize(serializer, values);
        serializer.Key("tags");
        core::Serialize(serializer, tags);
        serializer.Key("children");
        core::Serialize(serializer, children);
    }

    core::String name;
    bool flag = false;
    core::u32 count = 0;
    core::f64 scale = 0.0;
    Guid link;
    core::Array<float> values;
    core::Array<core::String> tags;
    core::Array<Child> children;
};

// A second registered type that the asset is not declared with. An envelope naming it can pass the
// unchecked read, while a checked read that accepted it would trap on the type name comparison.
class Bytes final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Bytes>("Bytes", "rtti::fuzz", &core::ISerializable::StaticType(), 3);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("data");
        core::Serialize(serializer, data);
    }
    core::Array<core::u8> data;
};

// Files in memory: enough for envelopes written and read back. No listing,
// so a database over it starts as a bare root.
class MemoryFileSystem final : public vfs::IFileSystem, public vfs::IWritableFileSystem
{
public:
    core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) override
    {
        auto const found = m_files.find(Key(path));
        if (mode != core::sys::FileMode::Read || found == m_files.end())
            return core::UniquePtr<core::IStream>();
        core::UniquePtr<core::MemoryStream> stream =
            core::MakeUnique<core::MemoryStream>(core::DefaultAllocator(), core::DefaultAllocator());
        stream->Write(found->second.data(), found->second.size());
        // Writing moved the position to the end of the data; without the rewind the caller would
        // find nothing to read.
        stream->Seek(0, core::sys::SeekOrigin::Begin);
        return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::MemoryStream>&&>(stream));
    }
    bool Exists(StringView path) override { return m_files.count(Key(path)) != 0; }
    vfs::IWritableFileSystem* AsWritable() override { return this; }
    core::ErrorCode Save(StringView path, core::Span<std::byte const> bytes) override
    {
        auto const* first = reinterpret_cast<char const*>(bytes.Data());
        m_files[Key(path)] = std::string(first, first + bytes.Size());
        return core::ErrorCode::Ok;
    }
    core::ErrorCode Delete(StringView path) override
    {
        return m_files.erase(Key(path)) != 0 ? core::ErrorCode::Ok : core::ErrorCode::NotFound;
    }

    // The subscript adds an unknown path as an empty file, after which Exists reports it. The
    // reference points into the map, so a later Save to the same path changes what it shows.
    std::string const& File(StringView path) { return m_files[Key(path)]; }

private:
    static std::string Key(StringView path)
    {
        return std::string(reinterpret_cast<char const*>(path.Data()), path.Size());
    }
    std::map<std::string, std::string> m_files;
};

struct Build
{
    Build()
    {
        Add<Record>();
        Add<Bytes>();
    }
    template <typename T>
    void Add()
    {
        types.Register(T::StaticType());
        core::RegisterSerializable<T>(serializables);
    }
    core::TypeRegistry types;
    core::SerializableRegistry serializables;
};

// Both registries are filled on the first call and then shared by all inputs, while files and
// databases are made per read.
Build& TheBuild()
{
    static Build build;
    return build;
}

constexpr Guid kAssetId(0x00112233445566ull, 0x778899aabbccddeeull);

// Feeds the same bytes to three reads, rewinding before each: the header alone, the envelope
// without the identity check, and the envelope with it. The file system and database are new on
// each call, so an asset or file from one input can't affect the next.
void ReadThrough(core::SerializerFactory factory, StringView extension, bool binary, std::uint8_t const* data,
                 std::size_t size)
{
    MemoryFileSystem files;
    content::ContentDatabase database(core::DefaultAllocator(), files, static_cast<core::SerializerFactory&&>(factory),
                                      extension, TheBuild().serializables, TheBuild().types);
    content::Instance* const asset = database.RootGroup()->AddInstance(kAssetId, u8"Asset", u8"rtti::fuzz", u8"Record");
    Require(asset != nullptr);

    core::MemoryStream input(core::DefaultAllocator());
    input.Write(data, size);
    input.Seek(0, core::sys::SeekOrigin::Begin);
    content::ContentDatabase::Header header;
    bool const headerRead = database.ReadHeader(input, header);

    input.Seek(0, core::sys::SeekOrigin::Begin);
    content::EnvelopeReadResult const unchecked = asset->ReadEnvelope(input, false);
    input.Seek(0, core::sys::SeekOrigin::Begin);
    content::EnvelopeReadResult const checked = asset->ReadObjectFrom(input);
    // The checked read may only be stricter: whatever the unchecked one rejects, it must reject
    // too, and the rejection has to carry an error text.
    if (!unchecked)
    {
        Require(!unchecked.Error().IsEmpty());
        Require(!checked);
        return;
    }
    // This holds in one direction only: a good header followed by a broken object may give
    // headerRead true and a failed read.
    Require(headerRead);
    if (checked)
    {
        Require(header.guid == kAssetId);
        Require(header.typeNamespace.View() == StringView(u8"rtti::fuzz") &&
                header.typeName.View() == StringView(u8"Record"));
    }
    if (!binary)
        return;

    // Binary values are stored as they are: what was read writes the same
    // bytes however often it goes round.
    content::Instance* const copy =
        database.RootGroup()->AddInstance(header.guid, u8"Copy", header.typeNamespace.View(), header.typeName.View());
    // The unchecked result goes round, so envelopes of Bytes or with a foreign Guid are covered
    // too. The copy therefore takes its identity from the header, not from the asset.
    Require(copy->WriteObject(*unchecked.Value()) == core::ErrorCode::Ok);
    // This must be a copy: File returns a reference into the map, and the second WriteObject
    // replaces that entry, so a reference would be compared with itself.
    std::string const first = files.File(copy->EnvelopePath().View());
    core::RefPtr<core::ISerializable> const again = copy->ReadObject();
    Require(again != nullptr);
    Require(copy->WriteObject(*again) == core::ErrorCode::Ok);
    // The two writes are compared with each other, not with the input, whose bytes may differ from
    // what the writer produces.
    Require(files.File(copy->EnvelopePath().View()) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ReadThrough(xml::XmlSerializerFactory(), u8".xasset", false, data, size);
    ReadThrough(core::BinarySerializerFactory(), u8".rasset", true, data, size);
    return 0;
}
