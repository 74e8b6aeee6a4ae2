#pragma once
// For the fuzz targets of cooked records: a read-only file system in memory
// holding one asset's envelope and side streams, and a content database over
// it with that asset, in either envelope form, that knows only the record
// types it is given.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace foundation::fuzzing
{

inline void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class MemoryFiles final : public vfs::IFileSystem
{
public:
    core::UniquePtr<core::IStream> Open(core::StringView path, core::sys::FileMode mode) override
    {
        auto const found = files.find(Key(path));
        if (mode != core::sys::FileMode::Read || found == files.end())
            return core::UniquePtr<core::IStream>();
        core::UniquePtr<core::MemoryStream> stream =
            core::MakeUnique<core::MemoryStream>(core::DefaultAllocator(), core::DefaultAllocator());
        stream->Write(found->second.data(), found->second.size());
        stream->Seek(0, core::sys::SeekOrigin::Begin);
        return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::MemoryStream>&&>(stream));
    }
    bool Exists(core::StringView path) override { return files.count(Key(path)) != 0; }

    std::map<std::string, std::string> files;

private:
    static std::string Key(core::StringView path)
    {
        return std::string(reinterpret_cast<char const*>(path.Data()), path.Size());
    }
};

struct Registries
{
    core::TypeRegistry types;
    core::SerializableRegistry serializables;
};

// Registries of their own holding only the record types T..., made once and
// kept for the whole run.
template <typename... T>
Registries& RegistriesOf()
{
    static Registries* const registries = []
    {
        auto* made = new Registries;
        (made->types.Register(T::StaticType()), ...);
        (core::RegisterSerializable<T>(made->serializables), ...);
        return made;
    }();
    return *registries;
}

inline constexpr core::Guid kAssetId(0x0123456789abcdefull, 0xfedcba9876543210ull);

// The asset "Asset" of the record type named, its envelope and streams read
// from `files`.
struct CookedAsset
{
    CookedAsset(Registries& registries, bool xml, char8_t const* typeNamespace, char8_t const* typeName)
        : database(core::DefaultAllocator(), files, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                   xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"), registries.serializables,
                   registries.types),
          envelope(xml ? "Asset.xasset" : "Asset.rasset")
    {
        instance = database.RootGroup()->AddInstance(kAssetId, u8"Asset", typeNamespace, typeName);
        Require(instance != nullptr);
    }

    MemoryFiles files;
    content::ContentDatabase database;
    std::string envelope;
    content::Instance* instance = nullptr;
};

// Splits a fuzz input: a selector byte, a little-endian u32 length, that
// many envelope bytes, and the rest.
struct SplitInput
{
    SplitInput(std::uint8_t const* data, std::size_t size)
    {
        if (size < 5)
            return;
        selector = data[0];
        std::size_t const length = std::size_t(data[1]) | std::size_t(data[2]) << 8 | std::size_t(data[3]) << 16 |
                                   std::size_t(data[4]) << 24;
        std::size_t const available = size - 5;
        std::size_t const taken = length < available ? length : available;
        envelope.assign(reinterpret_cast<char const*>(data) + 5, taken);
        rest.assign(reinterpret_cast<char const*>(data) + 5 + taken, available - taken);
        valid = true;
    }

    bool valid = false;
    std::uint8_t selector = 0;
    std::string envelope;
    std::string rest;
};

} // namespace foundation::fuzzing
