#pragma once
// Shared pieces of the content tests: stored record types registered in
// registries of the test's own, both serializer forms, a file system wrapper
// that counts what reaches the files and can hide capabilities, and a temporary
// folder with a writer database that authors envelopes through WriteObject.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/VfsTestSupport.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::content::testing
{

namespace fs = std::filesystem;

using core::ErrorCode;
using core::Guid;
using core::RefPtr;
using ::foundation::testing::Bytes;
using ::foundation::testing::Text;
using ::foundation::testing::View;

// The names of the group's instances in its order.
inline std::vector<std::string> InstanceNames(Group const& group)
{
    std::vector<std::string> names;
    for (Instance* instance : group.Instances())
        names.push_back(Text(instance->Name()));
    return names;
}

// A literal's view; the std::string overload would view a temporary.
inline core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

inline core::String Str(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// A record with a text, a scalar and an array, whose source name is a field
// of its own, and which can be told to fail while it is written.
class Mesh final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Mesh>("Mesh", "rtti::tests", &core::ISerializable::StaticType(), 2);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("label");
        serializer.Text(label);
        serializer.Key("count");
        serializer.Scalar(&count, core::ScalarKind::U32);
        serializer.Key("weights");
        core::Serialize(serializer, weights);
        if (failWrite && serializer.Mode() == core::SerializeMode::Write)
            serializer.FailPayload(ErrorCode::InvalidArgument);
    }
    core::StringView SourceName() const override { return source.View(); }

    core::String label;
    core::u32 count = 0;
    core::Array<float> weights;
    core::String source;
    bool failWrite = false;
};

// The same type name in another reflection namespace than Texture.
class Picture final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Picture>("Image", "rtti::image", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("width");
        serializer.Scalar(&width, core::ScalarKind::U32);
    }
    core::u32 width = 0;
};

class Texture final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Texture>("Image", "rtti::texture", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("levels");
        serializer.Scalar(&levels, core::ScalarKind::U32);
    }
    core::u32 levels = 0;
};

// A build's view of the stored types.
struct Registries
{
    Registries()
    {
        Add<Mesh>();
        Add<Picture>();
        Add<Texture>();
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

enum class Form
{
    Xml,
    Binary,
};

inline void PrintTo(Form form, std::ostream* out)
{
    *out << (form == Form::Xml ? "Xml" : "Binary");
}

inline core::SerializerFactory FactoryOf(Form form)
{
    return form == Form::Xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
}

inline core::StringView ExtensionOf(Form form)
{
    return form == Form::Xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset");
}

inline Mesh MakeMesh(char const* label, core::u32 count, char const* source = "")
{
    Mesh mesh;
    mesh.label = Str(label);
    mesh.count = count;
    mesh.weights.PushBack(0.5f);
    mesh.weights.PushBack(2.0f);
    mesh.source = Str(source);
    return mesh;
}

// Forwards to a file system, counting opens and saves, with the enumerable
// and writable capabilities offered only when asked.
class WrappedFileSystem final : public vfs::IFileSystem,
                                public vfs::IEnumerableFileSystem,
                                public vfs::IWritableFileSystem
{
public:
    WrappedFileSystem(vfs::IFileSystem& inner, bool enumerable, bool writable)
        : m_inner(inner), m_enumerable(enumerable), m_writable(writable)
    {
    }

    core::UniquePtr<core::IStream> Open(core::StringView path, core::sys::FileMode mode) override
    {
        opened.push_back(Text(path));
        return m_inner.Open(path, mode);
    }
    bool Exists(core::StringView path) override
    {
        ++existsCalls;
        return m_inner.Exists(path);
    }
    vfs::IEnumerableFileSystem* AsEnumerable() override { return m_enumerable ? this : nullptr; }
    vfs::IWritableFileSystem* AsWritable() override { return m_writable ? this : nullptr; }

    // Past `enumerateLimit` calls nothing more is listed, so that a scan that
    // would never end still stops.
    ErrorCode Enumerate(core::StringView path, core::Array<vfs::DirEntry>& out) override
    {
        if (++enumerateCalls > enumerateLimit)
            return ErrorCode::NotFound;
        return m_inner.AsEnumerable()->Enumerate(path, out);
    }
    ErrorCode Save(core::StringView path, core::Span<std::byte const> bytes) override
    {
        saved.push_back(Text(path));
        return m_inner.AsWritable()->Save(path, bytes);
    }
    ErrorCode Delete(core::StringView path) override
    {
        deleted.push_back(Text(path));
        return m_inner.AsWritable()->Delete(path);
    }

    std::vector<std::string> opened;
    std::vector<std::string> saved;
    std::vector<std::string> deleted;
    int existsCalls = 0;
    int enumerateCalls = 0;
    int enumerateLimit = 1 << 30;

private:
    vfs::IFileSystem& m_inner;
    bool m_enumerable;
    bool m_writable;
};

// Files are written and read with the file-system tests' helpers.
using vfs::testing::Get;
using vfs::testing::Put;
using vfs::testing::ReadAll;

// A temporary folder mounted as a native file system.
class ContentFolderTest : public ::foundation::testing::TempFolderTest
{
protected:
    ContentFolderTest() : ::foundation::testing::TempFolderTest("content-test") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_mount = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
    }
    void TearDown() override
    {
        m_mount.reset();
        TempFolderTest::TearDown();
    }

    fs::path PathOf(std::string const& relative) const { return fs::path(m_folder) / relative; }

    std::unique_ptr<ContentDatabase> Open(Form form, vfs::IFileSystem* mount = nullptr)
    {
        return std::make_unique<ContentDatabase>(core::DefaultAllocator(), mount != nullptr ? *mount : *m_mount,
                                                 FactoryOf(form), ExtensionOf(form), m_registries.serializables,
                                                 m_registries.types);
    }

    // Stores `object` at `path` (without extension) through a database of
    // that form, creating the groups on the way.
    Instance* Author(ContentDatabase& database, std::string const& path, Guid const& id, core::ISerializable& object)
    {
        Group* group = database.RootGroup();
        std::string::size_type start = 0;
        for (std::string::size_type slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start))
        {
            group = group->CreateGroup(View(path.substr(start, slash - start)));
            start = slash + 1;
        }
        Instance* const instance = group->CreateInstanceWithId(id, View(path.substr(start)), object.GetType());
        EXPECT_EQ(instance->WriteObject(object), ErrorCode::Ok) << path;
        return instance;
    }

    void Author(Form form, std::string const& path, Guid const& id, core::ISerializable& object)
    {
        std::unique_ptr<ContentDatabase> const writer = Open(form);
        Author(*writer, path, id, object);
    }

    Registries m_registries;
    std::unique_ptr<vfs::NativeFileSystem> m_mount;
};

} // namespace foundation::content::testing
