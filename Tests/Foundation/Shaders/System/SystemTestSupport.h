#pragma once
// What the shader system, provider and host tests share: the lines the GPU
// layer's log received, a source provider scripted by the test, a data root
// in a temporary folder with the fixture shaders copied in, packs built in
// memory, and the resource placements of a SPIR-V module without its names.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Shaders/Pack.h"
#include "Foundation/Shaders/ShaderTestSupport.h"
#include "Foundation/Shaders/System/RecordingDevice.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace foundation::shaders::testing
{

// Takes the GPU layer's log while it lives.
class RhiLogCapture
{
public:
    RhiLogCapture() { rhi::SetLogSink(&Take, this); }
    ~RhiLogCapture() { rhi::SetLogSink(nullptr, nullptr); }
    RhiLogCapture(RhiLogCapture const&) = delete;
    RhiLogCapture& operator=(RhiLogCapture const&) = delete;

    std::vector<std::string> errors;
    std::vector<std::string> infos;

    // Lines that begin with `prefix`.
    std::vector<std::string> ErrorsStartingWith(std::string const& prefix) const
    {
        std::vector<std::string> found;
        for (std::string const& line : errors)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

private:
    static bool Take(void* context, bool isError, char const* message)
    {
        auto* self = static_cast<RhiLogCapture*>(context);
        (isError ? self->errors : self->infos).push_back(message);
        return true;
    }
};

// The null device with the real compiler (the shaderc stand-in here) beside it.
class NullDeviceCompilerTest : public NullDeviceTest
{
protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string lines;
        ASSERT_EQ(CreateCompiler(u8"", m_compiler, lines), 0) << lines;
    }
    // Derived fixtures destroy what uses the compiler first.
    void TearDown() override
    {
        if (m_compiler != nullptr)
            m_compiler->Destroy();
        m_compiler = nullptr;
        NullDeviceTest::TearDown();
    }

    Compiler* m_compiler = nullptr;
};

// Sources and includes held in memory; changes are announced by the test.
class ScriptedProvider final : public IShaderSourceProvider, public IShaderIncludeResolver
{
public:
    void Set(std::string const& name, ShaderStage stage, std::string text) { sources[{name, stage}] = std::move(text); }
    void SetInclude(std::string const& name, std::string text) { includes[name] = std::move(text); }

    bool FetchSource(StringView name, ShaderStage stage, String& source, String& entryPoint) override
    {
        ++fetches;
        auto const found = sources.find({Text(name), stage});
        if (found == sources.end())
            return false;
        source = String(View(found->second));
        entryPoint = String(u8"main");
        return true;
    }
    void CollectShaderNames(core::Array<String>& names) override
    {
        std::set<std::string> seen;
        for (auto const& [key, text] : sources)
            if (seen.insert(key.first).second)
                names.PushBack(String(View(key.first)));
    }
    void CollectIncludeNames(core::Array<String>& names) override
    {
        for (auto const& [name, text] : includes)
            names.PushBack(String(View(name)));
    }
    bool PollChanges(core::Array<String>& changed) override
    {
        for (std::string const& name : pendingChanges)
            changed.PushBack(String(View(name)));
        bool const any = !pendingChanges.empty();
        pendingChanges.clear();
        return any;
    }
    bool LoadInclude(StringView name, String& text) override
    {
        ++includeLoads;
        auto const found = includes.find(Text(name));
        if (found == includes.end())
            return false;
        text = String(View(found->second));
        return true;
    }

    std::map<std::pair<std::string, ShaderStage>, std::string> sources;
    std::map<std::string, std::string> includes;
    std::vector<std::string> pendingChanges;
    int fetches = 0;
    int includeLoads = 0;
};

inline std::string SystemFixturePath(std::string const& name)
{
    return SourceTreePath("Tests/Foundation/Shaders/System/Fixtures/" + name);
}

inline std::string ReadSystemFixture(std::string const& name)
{
    return ReadWholeFile(SystemFixturePath(name));
}

inline void WriteFile(std::string const& path, std::string const& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Copies the fixture shaders to `<dataRoot>/Engine/Shaders`.
inline void CopyFixtureShaders(std::string const& dataRoot)
{
    std::filesystem::path const target = std::filesystem::path(dataRoot) / "Engine" / "Shaders";
    std::filesystem::create_directories(target);
    std::filesystem::copy(SystemFixturePath("Shaders"), target, std::filesystem::copy_options::recursive);
}

// A pack with one variant of fake code per (name, stage, flags), with masks
// and entry points "main"; the code bytes are the name, stage and flags.
struct FakeVariant
{
    std::string name;
    ShaderStage stage;
    ShaderFlags flags;
    CookedShaderFormat format = CookedShaderFormat::SpirV;
};

inline std::vector<u8> FakeCode(FakeVariant const& variant)
{
    std::string const text = variant.name + "/" + std::to_string(u32(variant.stage)) + "/" +
                             std::to_string(variant.flags) + "/" + std::to_string(u32(variant.format));
    std::vector<u8> code(text.begin(), text.end());
    code.resize((code.size() + 3) / 4 * 4, 0);
    return code;
}

inline void AddFake(CookedShaderPack& pack, FakeVariant const& variant)
{
    std::vector<u8> const code = FakeCode(variant);
    pack.Add(View(variant.name), variant.stage, variant.flags, variant.format,
             core::Span<u8 const>(code.data(), code.size()));
}

inline std::string PackBytes(CookedShaderPack const& pack)
{
    core::MemoryStream stream(core::DefaultAllocator());
    EXPECT_EQ(pack.Write(stream), core::ErrorCode::Ok);
    core::Span<std::byte const> const bytes = stream.Bytes();
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// Every (set, binding) decorated in the module; names are not needed, so an
// optimised module without debug names works.
inline std::set<std::pair<std::uint32_t, std::uint32_t>> Bindings(std::vector<std::uint32_t> const& words)
{
    std::map<std::uint32_t, Placement> decorated;
    for (std::size_t i = 5; i < words.size();)
    {
        std::uint32_t const count = words[i] >> 16;
        std::uint32_t const opcode = words[i] & 0xFFFF;
        if (count == 0 || i + count > words.size())
            break;
        if (opcode == 71 && count >= 4) // OpDecorate
        {
            if (words[i + 2] == 34)
                decorated[words[i + 1]].set = words[i + 3];
            if (words[i + 2] == 33)
                decorated[words[i + 1]].binding = words[i + 3];
        }
        i += count;
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    for (auto const& [id, placement] : decorated)
        if (placement.binding != ~0u)
            out.insert({placement.set, placement.binding});
    return out;
}

} // namespace foundation::shaders::testing
