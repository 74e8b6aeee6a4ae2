#pragma once
// What the shader tests share: the fixture folder, an include resolver over
// it, a compile that hands back std types, the placement of SPIR-V resources
// (set and binding by variable name) and a check of SPIR-V with spirv-val.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/Compiler.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Support/CommandOutput.h"
#include "Support/StdText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::shaders::testing
{

using foundation::testing::Text;
using foundation::testing::View;

// A path below the source tree, e.g. "Tests/Foundation/Shaders/Fixtures/x".
inline std::string SourceTreePath(std::string const& relative)
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

// Empty when the file cannot be read.
inline std::string ReadWholeFile(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string FixturePath(std::string const& name)
{
    return SourceTreePath("Tests/Foundation/Shaders/Fixtures/" + name);
}

inline std::string ReadFixture(std::string const& name)
{
    return ReadWholeFile(FixturePath(name));
}

// Serves the fixture folder and records what was asked for.
class FixtureResolver final : public IShaderIncludeResolver
{
public:
    bool LoadInclude(StringView name, String& text) override
    {
        requested.push_back(Text(name));
        std::ifstream file(FixturePath(Text(name)), std::ios::binary);
        if (!file)
            return false;
        std::stringstream content;
        content << file.rdbuf();
        std::string const bytes = content.str();
        text = String(View(bytes));
        return true;
    }

    std::vector<std::string> requested;
};

// createCompiler with what it writes to the standard error stream kept in `lines`.
inline i32 CreateCompiler(StringView libraryPath, Compiler*& out, std::string& lines)
{
    ::testing::internal::CaptureStderr();
    i32 const status = createCompiler(CompilerDesc{libraryPath}, out, core::DefaultAllocator());
    lines = ::testing::internal::GetCapturedStderr();
    return status;
}

struct Compiled
{
    int status = -1;
    bool succeeded = false;
    std::vector<std::uint32_t> words;
    std::string errors;
};

inline Compiled Compile(Compiler& compiler, std::string const& source, ShaderStage stage, CompileOptions const& options,
                        char const* entryPoint = "main")
{
    CompileResult result;
    Compiled out;
    out.status = compiler.compile(reinterpret_cast<u8 const*>(source.data()), source.size(), stage,
                                  StringView(reinterpret_cast<char8_t const*>(entryPoint)), ShaderTarget::SpirV, options,
                                  result);
    out.succeeded = result.succeeded != 0;
    if (result.code != nullptr)
    {
        out.words.resize(result.codeSize / 4);
        std::memcpy(out.words.data(), result.code, out.words.size() * 4);
    }
    if (result.errors != nullptr)
        out.errors.assign(reinterpret_cast<char const*>(result.errors), result.errorsLength);
    compiler.freeResult(result);
    return out;
}

struct Placement
{
    std::uint32_t set = ~0u;
    std::uint32_t binding = ~0u;
    bool operator==(Placement const&) const = default;
};

// Set and binding of every decorated variable, by its debug name. Names that
// glslang gives both a block type and its variable resolve to the variable.
inline std::map<std::string, Placement> Placements(std::vector<std::uint32_t> const& words)
{
    std::map<std::uint32_t, std::string> names;
    std::map<std::uint32_t, Placement> decorated;
    for (std::size_t i = 5; i < words.size();)
    {
        std::uint32_t const count = words[i] >> 16;
        std::uint32_t const opcode = words[i] & 0xFFFF;
        if (count == 0 || i + count > words.size())
            break;
        if (opcode == 5 && count >= 3) // OpName
            names[words[i + 1]] = reinterpret_cast<char const*>(&words[i + 2]);
        if (opcode == 71 && count >= 4) // OpDecorate
        {
            if (words[i + 2] == 34)
                decorated[words[i + 1]].set = words[i + 3];
            if (words[i + 2] == 33)
                decorated[words[i + 1]].binding = words[i + 3];
        }
        i += count;
    }
    std::map<std::string, Placement> out;
    for (auto const& [id, placement] : decorated)
        out[names[id]] = placement;
    return out;
}

// One member of a block as the compiled module lays it out: its byte offset,
// the stride of its array type (0 when it is no array), its matrix stride and
// SPIR-V's major-order decoration (4 RowMajor, 5 ColMajor, 0 none).
struct MemberLayout
{
    std::string name;
    std::uint32_t offset = ~0u;
    std::uint32_t arrayStride = 0;
    std::uint32_t matrixStride = 0;
    std::uint32_t major = 0;
};

// The members of the struct type named `typeName`, in declaration order;
// empty when the module holds no struct of that name (debug names needed).
inline std::vector<MemberLayout> StructLayout(std::vector<std::uint32_t> const& words, std::string const& typeName)
{
    std::map<std::uint32_t, std::string> names;
    std::map<std::uint32_t, std::map<std::uint32_t, MemberLayout>> members;
    std::map<std::uint32_t, std::vector<std::uint32_t>> structs;
    std::map<std::uint32_t, std::uint32_t> arrayStrides;
    for (std::size_t i = 5; i < words.size();)
    {
        std::uint32_t const count = words[i] >> 16;
        std::uint32_t const opcode = words[i] & 0xFFFF;
        if (count == 0 || i + count > words.size())
            break;
        if (opcode == 5 && count >= 3) // OpName
            names[words[i + 1]] = reinterpret_cast<char const*>(&words[i + 2]);
        if (opcode == 6 && count >= 4) // OpMemberName
            members[words[i + 1]][words[i + 2]].name = reinterpret_cast<char const*>(&words[i + 3]);
        if (opcode == 30) // OpTypeStruct
            structs[words[i + 1]].assign(words.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                         words.begin() + static_cast<std::ptrdiff_t>(i + count));
        if (opcode == 71 && count >= 4 && words[i + 2] == 6) // OpDecorate ArrayStride
            arrayStrides[words[i + 1]] = words[i + 3];
        if (opcode == 72 && count >= 4) // OpMemberDecorate
        {
            MemberLayout& member = members[words[i + 1]][words[i + 2]];
            std::uint32_t const decoration = words[i + 3];
            if (decoration == 35 && count >= 5)
                member.offset = words[i + 4];
            if (decoration == 7 && count >= 5)
                member.matrixStride = words[i + 4];
            if (decoration == 4 || decoration == 5)
                member.major = decoration;
        }
        i += count;
    }
    for (auto const& [id, types] : structs)
    {
        auto const name = names.find(id);
        if (name == names.end() || name->second != typeName)
            continue;
        std::vector<MemberLayout> out;
        for (std::uint32_t member = 0; member < types.size(); ++member)
        {
            MemberLayout layout = members[id][member];
            auto const stride = arrayStrides.find(types[member]);
            layout.arrayStride = stride != arrayStrides.end() ? stride->second : 0;
            out.push_back(layout);
        }
        return out;
    }
    return {};
}

// A vertex shader's input variable at a location: its component class
// (0 float, 1 unsigned, 2 signed) and component count.
struct InputVariable
{
    std::uint32_t componentClass = ~0u;
    std::uint32_t components = 0;
    bool operator==(InputVariable const&) const = default;
};

// Every input variable with a location, by location; built-ins carry none.
inline std::map<std::uint32_t, InputVariable> InputLocations(std::vector<std::uint32_t> const& words)
{
    std::map<std::uint32_t, std::uint32_t> locations;
    std::map<std::uint32_t, InputVariable> scalars;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> vectors;
    std::map<std::uint32_t, std::uint32_t> inputPointers;
    std::map<std::uint32_t, std::uint32_t> inputs;
    for (std::size_t i = 5; i < words.size();)
    {
        std::uint32_t const count = words[i] >> 16;
        std::uint32_t const opcode = words[i] & 0xFFFF;
        if (count == 0 || i + count > words.size())
            break;
        if (opcode == 71 && count >= 4 && words[i + 2] == 30) // OpDecorate Location
            locations[words[i + 1]] = words[i + 3];
        if (opcode == 22) // OpTypeFloat
            scalars[words[i + 1]] = {0, 1};
        if (opcode == 21 && count >= 4) // OpTypeInt
            scalars[words[i + 1]] = {words[i + 3] != 0 ? 2u : 1u, 1};
        if (opcode == 23 && count >= 4) // OpTypeVector
            vectors[words[i + 1]] = {words[i + 2], words[i + 3]};
        if (opcode == 32 && count >= 4 && words[i + 2] == 1) // OpTypePointer Input
            inputPointers[words[i + 1]] = words[i + 3];
        if (opcode == 59 && count >= 4 && words[i + 3] == 1) // OpVariable Input
            inputs[words[i + 2]] = words[i + 1];
        i += count;
    }
    std::map<std::uint32_t, InputVariable> out;
    for (auto const& [variable, pointer] : inputs)
    {
        auto const location = locations.find(variable);
        if (location == locations.end())
            continue;
        std::uint32_t const type = inputPointers[pointer];
        InputVariable input;
        if (auto const vector = vectors.find(type); vector != vectors.end())
            input = {scalars[vector->second.first].componentClass, vector->second.second};
        else if (auto const scalar = scalars.find(type); scalar != scalars.end())
            input = scalar->second;
        out[location->second] = input;
    }
    return out;
}

// Serves the engine's own shader folder, as the runtime compiler reads it.
class EngineShaderResolver final : public IShaderIncludeResolver
{
public:
    bool LoadInclude(StringView name, String& text) override
    {
        std::string const bytes = ReadWholeFile(SourceTreePath("Data/Engine/Shaders/" + Text(name)));
        if (bytes.empty())
            return false;
        text = String(View(bytes));
        return true;
    }
};

// spirv-val's verdict on the module; empty when it is valid.
inline std::string SpirvValidationErrors(std::vector<std::uint32_t> const& words)
{
    char const* base = std::getenv("TMPDIR");
    std::string const path = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/shaders-test-" +
                             std::to_string(getpid()) + ".spv";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<char const*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    std::string const command = std::string(QUORAVEL_SPIRV_VAL) + " --target-env vulkan1.1 " + path + " 2>&1";
    ::foundation::testing::CommandOutput const run = ::foundation::testing::RunCommand(command);
    std::remove(path.c_str());
    if (!run.started)
        return "spirv-val could not be started";
    if (run.status == 0)
        return std::string();
    return run.text.empty() ? std::string("spirv-val failed") : run.text;
}

// The options the shader system passes on the Vulkan back end.
inline CompileOptions ShaderSystemOptions(core::Span<ShaderDefine const> defines, IShaderIncludeResolver* resolver)
{
    return ShaderSystemCompileOptions(rhi::DeviceBackend::Vulkan, defines, resolver, {}, {});
}

} // namespace foundation::shaders::testing
