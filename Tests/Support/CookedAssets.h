#pragma once
// A temporary project folder for the tests of cooked assets: records written
// through a content database of either envelope form with their side data
// streams, read back through a database over a mount that can make chosen
// files read short, and a resource manager with a feature's factories.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace foundation::testing
{

enum class Form
{
    Xml,
    Binary,
};

inline std::string FormName(::testing::TestParamInfo<Form> const& info)
{
    return info.param == Form::Xml ? "Xml" : "Binary";
}

// Hands out at most `limit` bytes per read while reporting the inner size.
class ShortStream final : public core::IStream
{
public:
    ShortStream(core::UniquePtr<core::IStream> inner, core::usize limit)
        : m_inner(static_cast<core::UniquePtr<core::IStream>&&>(inner)), m_limit(limit)
    {
    }
    core::usize Read(void* buffer, core::usize count) override
    {
        return m_inner->Read(buffer, count < m_limit ? count : m_limit);
    }
    core::usize Write(void const*, core::usize) override { return 0; }
    core::i64 Seek(core::i64 offset, core::sys::SeekOrigin origin) override { return m_inner->Seek(offset, origin); }
    core::i64 Tell() const override { return m_inner->Tell(); }
    core::i64 Size() const override { return m_inner->Size(); }
    bool IsValid() const override { return m_inner->IsValid(); }

private:
    core::UniquePtr<core::IStream> m_inner;
    core::usize m_limit;
};

// Forwards to a native mount; the files named in `shortReads` read short.
class ShortReadFileSystem final : public vfs::IFileSystem
{
public:
    explicit ShortReadFileSystem(vfs::IFileSystem& inner) : m_inner(inner) {}

    core::UniquePtr<core::IStream> Open(core::StringView path, core::sys::FileMode mode) override
    {
        core::UniquePtr<core::IStream> stream = m_inner.Open(path, mode);
        auto const found = shortReads.find(Text(path));
        if (!stream || found == shortReads.end())
            return stream;
        return core::UniquePtr<core::IStream>(core::MakeUnique<ShortStream>(
            core::DefaultAllocator(), static_cast<core::UniquePtr<core::IStream>&&>(stream), found->second));
    }
    bool Exists(core::StringView path) override { return m_inner.Exists(path); }
    vfs::IEnumerableFileSystem* AsEnumerable() override { return m_inner.AsEnumerable(); }
    vfs::IStatFileSystem* AsStat() override { return m_inner.AsStat(); }

    // Path below the mount to the most bytes one read returns.
    std::map<std::string, core::usize> shortReads;

private:
    vfs::IFileSystem& m_inner;
};

// A resource manager over a database with the given modules' factories, as a
// host installs them.
struct AssetLoader
{
    AssetLoader(std::unique_ptr<content::ContentDatabase> opened,
                std::initializer_list<resource::ResourceModule const*> modules,
                resource::ResourceServiceTable const& services, core::TaskPool* pool = nullptr)
        : database(std::move(opened)), manager(core::DefaultAllocator(), *database, pool)
    {
        std::vector<resource::ResourceModule const*> const list(modules);
        factories.Create({list.data(), list.size()}, core::DefaultAllocator(), services);
        factories.Register(manager);
    }

    std::unique_ptr<content::ContentDatabase> database;
    // Outlives the manager that points at its factories.
    resource::ResourceFactorySet factories;
    resource::ResourceManager manager;
};

class CookedAssetTest : public TempFolderTest, public ::testing::WithParamInterface<Form>
{
protected:
    CookedAssetTest() : TempFolderTest("cooked-asset") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_native = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
        m_mount = std::make_unique<ShortReadFileSystem>(*m_native);
    }
    void TearDown() override
    {
        m_mount.reset();
        m_native.reset();
        TempFolderTest::TearDown();
    }

    Form CurrentForm() const { return GetParam(); }
    core::StringView Extension() const
    {
        return CurrentForm() == Form::Xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset");
    }

    // A database reading through the short-read mount.
    std::unique_ptr<content::ContentDatabase> OpenDatabase(vfs::IFileSystem* mount = nullptr)
    {
        bool const xml = CurrentForm() == Form::Xml;
        return std::make_unique<content::ContentDatabase>(
            core::DefaultAllocator(), mount != nullptr ? *mount : *m_mount,
            xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(), Extension());
    }

    // Writes `record` as the asset "Assets/<name>" with its streams (name to
    // bytes, each with its encoding), and answers its envelope path.
    std::string Author(core::Guid const& id, char const* name, core::ISerializable& record,
                       std::initializer_list<std::pair<std::string, std::vector<core::u8>>> streams = {},
                       content::StreamEncoding encoding = content::StreamEncoding::Data)
    {
        std::unique_ptr<content::ContentDatabase> writer = OpenDatabase(m_native.get());
        content::Group* const group = writer->RootGroup()->CreateGroup(u8"Assets");
        std::string const nameText(name);
        content::Instance* const instance = group->CreateInstanceWithId(id, View(nameText), record.GetType());
        EXPECT_EQ(instance->WriteObject(record), core::ErrorCode::Ok) << name;
        for (auto const& [stream, bytes] : streams)
        {
            core::Span<std::byte const> const data(reinterpret_cast<std::byte const*>(bytes.data()), bytes.size());
            EXPECT_EQ(instance->WriteData(View(stream), data, encoding), core::ErrorCode::Ok) << stream;
        }
        return Text(instance->EnvelopePath().View());
    }

    // The path below the mount of an asset's stream file.
    std::string StreamPath(char const* name, char const* stream, content::StreamEncoding encoding) const
    {
        return std::string("Assets/") + name + "." + stream +
               (encoding == content::StreamEncoding::Data ? ".data" : ".bin");
    }

    // Cuts the file at `path` short at every byte in turn, calling
    // `check(length, size)` after each cut, and then writes it whole again.
    template <typename Check>
    void ForEachCut(std::string const& path, Check&& check)
    {
        std::vector<char> whole;
        {
            std::ifstream file(path, std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(whole.size(), 16u) << path;
        for (core::usize length = 0; length < whole.size(); ++length)
        {
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(length));
            check(length, core::usize(whole.size()));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size()));
    }

    // Grows a stream file below the folder to 2 TiB without writing it (a
    // sparse file), longer than any memory; the reason when it cannot.
    std::string GrowPastMemory(std::string const& pathBelowFolder) const
    {
        std::error_code error;
        std::filesystem::resize_file(std::filesystem::path(m_folder) / pathBelowFolder, std::uintmax_t(1) << 41, error);
        return error ? "no sparse file of 2 TiB here: " + error.message() : std::string();
    }

    std::unique_ptr<vfs::NativeFileSystem> m_native;
    std::unique_ptr<ShortReadFileSystem> m_mount;
};

} // namespace foundation::testing
