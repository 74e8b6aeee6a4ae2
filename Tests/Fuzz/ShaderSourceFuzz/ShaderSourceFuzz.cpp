// libFuzzer target of the shader asset record: the input is a ShaderSource
// payload in the binary form, as a cooked shader asset carries it. A record
// that reads is registered with a shader system over the null back end's
// device as the factory registers it, and every program's variants are
// asked for (from a small cooked pack, since no compiler is made). Beyond
// "no crash, no sanitizer report": every program is registered with its
// masks, its version rose by one, and the lists stay within their arrays.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using shaders::ShaderStage;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Quiet(void*, bool, char const*)
{
    return true;
}

// One device and pack for the whole run.
struct Setup
{
    Setup()
    {
        rhi::SetLogSink(&Quiet, nullptr);
        Require(rhi::null::CreateNullBackend(backend, core::DefaultAllocator()) == rhi::ErrorCode::Ok);
        Require(backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device) == rhi::ErrorCode::Ok);
        std::uint8_t const code[8] = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0};
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
        {
            pack.Add(u8"lit", stage, 0, shaders::CookedShaderFormat::SpirV, core::Span<std::uint8_t const>(code, 8));
            pack.AddDeclaredMask(u8"lit", stage, shaders::kFlagSkinned);
            pack.AddEntryPoint(u8"lit", stage, u8"main");
        }
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    shaders::CookedShaderPack pack;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Setup setup;
    core::MemoryStream stream(core::DefaultAllocator());
    Require(stream.Write(data, size) == size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    shaders::ShaderSource source;
    {
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        source.Serialize(reader);
        if (!reader.IsOk())
            return 0;
    }

    core::Array<shaders::ShaderProperty> const properties = source.Properties();
    Require(properties.Size() <= source.propertyNames.Size() && properties.Size() * 4 <= source.propertyDefaults.Size());
    core::Array<shaders::ShaderProgram> const programs = source.Programs();
    Require(programs.Size() >= 1 && programs.Size() <= source.programSuffixes.Size() + 1);

    shaders::ShaderSystem system(*setup.device);
    system.SetCookedPack(&setup.pack);
    shaders::RegisterShaderPrograms(system, source);
    for (shaders::ShaderProgram const& program : programs)
    {
        Require(system.HasSource(program.name.View(), ShaderStage::Vertex));
        Require(system.HasSource(program.name.View(), ShaderStage::Fragment));
        Require(system.Version(program.name.View()) >= 1);
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
        {
            shaders::ShaderFlags const mask = stage == ShaderStage::Vertex ? program.vertexMask : program.fragmentMask;
            system.GetVariant(program.name.View(), stage, mask | shaders::kFlagSkinned);
            system.DeclaredVariants(program.name.View(), stage);
        }
    }
    system.Effects();
    return 0;
}
