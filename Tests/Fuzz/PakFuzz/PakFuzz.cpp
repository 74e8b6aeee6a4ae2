// libFuzzer target of the Content.pak reader: the input is an archive's
// bytes. Beyond "no crash, no sanitizer report", it checks what the reader
// promises: a refused archive answers nothing and says why, the same bytes
// read as a region of a larger file give the same archive, and every file
// the listing shows opens with exactly the bytes its index record names.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/PakFileSystem.h"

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

constexpr char kRegionPrefix[] = "region-prefix";
constexpr std::size_t kRegionPrefixSize = sizeof(kRegionPrefix) - 1;
// Keeps one input from running for long when its index lists many entries.
constexpr int kMaxOpens = 512;
constexpr int kMaxDepth = 32;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::string TemporaryPath(char const* name)
{
    char const* base = std::getenv("TMPDIR");
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (base != nullptr && base[0] != 0 ? base : "/tmp");
    return folder + "/" + name + "-" + std::to_string(getpid()) + ".pak";
}

void WriteFile(std::string const& path, void const* prefix, std::size_t prefixSize, std::uint8_t const* data,
               std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr);
    if (prefixSize > 0)
        Require(std::fwrite(prefix, 1, prefixSize, file) == prefixSize);
    if (size > 0)
        Require(std::fwrite(data, 1, size, file) == size);
    Require(std::fclose(file) == 0);
}

core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

struct Walk
{
    vfs::PakFileSystem& archive;
    std::uint8_t const* data;
    std::size_t size;
    int opens = 0;
};

void CheckFile(Walk& walk, std::string const& path)
{
    vfs::PakFileSystem::Entry const* entry = walk.archive.Find(View(path));
    Require(entry != nullptr);
    Require(walk.archive.Exists(View(path)));
    // Every accepted record lies between the header and the index.
    Require(entry->offset >= 32 && entry->offset <= walk.size && entry->size <= walk.size - entry->offset);
    if (walk.opens++ >= kMaxOpens)
        return;
    core::UniquePtr<core::IStream> stream = walk.archive.Open(View(path), core::sys::FileMode::Read);
    Require(stream.Get() != nullptr);
    Require(stream->Size() == static_cast<std::int64_t>(entry->size));
    std::string bytes(static_cast<std::size_t>(entry->size), '\0');
    Require(stream->Read(bytes.data(), bytes.size()) == bytes.size());
    Require(std::memcmp(bytes.data(), walk.data + entry->offset, bytes.size()) == 0);
    Require(!walk.archive.Open(View(path), core::sys::FileMode::Write));
}

void List(Walk& walk, std::string const& dir, int depth)
{
    core::Array<vfs::DirEntry> entries;
    Require(walk.archive.Enumerate(View(dir), entries) == core::ErrorCode::Ok);
    for (vfs::DirEntry const& entry : entries)
    {
        std::string const name(reinterpret_cast<char const*>(entry.name.Data()), entry.name.Size());
        std::string const path = dir.empty() ? name : dir + "/" + name;
        if (!entry.isDirectory)
            CheckFile(walk, path);
        else if (depth < kMaxDepth)
            List(walk, path, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const wholePath = TemporaryPath("pak-fuzz-whole");
    static std::string const regionPath = TemporaryPath("pak-fuzz-region");
    static bool const cleanupRegistered = std::atexit(
                                              []
                                              {
                                                  std::remove(wholePath.c_str());
                                                  std::remove(regionPath.c_str());
                                              }) == 0;
    (void)cleanupRegistered;
    WriteFile(wholePath, nullptr, 0, data, size);
    WriteFile(regionPath, kRegionPrefix, kRegionPrefixSize, data, size);
    // Bytes after the region must not be mistaken for part of the archive.
    {
        std::FILE* file = std::fopen(regionPath.c_str(), "ab");
        Require(file != nullptr && std::fputs("trailing bytes", file) >= 0 && std::fclose(file) == 0);
    }

    vfs::PakFileSystem whole(View(wholePath), core::DefaultAllocator());
    vfs::PakFileSystem region(View(regionPath), kRegionPrefixSize, size, core::DefaultAllocator());
    Require(whole.IsValid() == region.IsValid());
    Require(whole.EntryCount() == region.EntryCount());
    Require(whole.IsValid() == whole.LoadError().IsEmpty());

    if (!whole.IsValid())
    {
        core::Array<vfs::DirEntry> entries;
        Require(whole.Enumerate(u8"", entries) == core::ErrorCode::NotFound && entries.IsEmpty());
        Require(whole.EntryCount() == 0);
        return 0;
    }

    Walk wholeWalk{whole, data, size};
    List(wholeWalk, "", 0);
    Walk regionWalk{region, data, size};
    List(regionWalk, "", 0);
    return 0;
}
