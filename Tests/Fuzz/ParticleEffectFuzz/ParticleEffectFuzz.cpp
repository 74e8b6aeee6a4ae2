// libFuzzer target of the particle effect reader: the input is read as an
// effect resource payload in the binary form and, as a document, in the XML
// form. Beyond "no crash, no sanitizer report", an effect that reads back
// must store and read again to the same bytes, and its clone must simulate.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

using namespace foundation;

// A stored system may hold a million particles in up to ten streams, so the
// inputs are kept to sizes whose effects fit the fuzzer's memory (a binary
// system takes a few hundred bytes, an XML one a few thousand), and only
// effects of modest capacity are copied and stepped: ten steps of a
// million-particle effect would take the fuzzer's time, not find faults.
constexpr std::size_t kBinaryInputLimit = 2048;
constexpr std::size_t kXmlInputLimit = 16384;
constexpr long kSteppedParticles = 5000;
// Prewarm runs 30 steps per stored second and trails keep capacity x
// maxPoints points: the copy that is stepped keeps both small.
constexpr float kSteppedPrewarm = 2.0f;
constexpr int kSteppedTrailPoints = 64;

long CapacityOf(particles::ParticleEffect const& effect)
{
    long particles = 0;
    for (int i = 0; i < effect.SystemCount(); ++i)
        particles += effect.GetSystem(i)->MaxParticles();
    return particles;
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Read(core::SerializerFactory const& factory, std::uint8_t const* data, std::size_t size,
          particles::ParticleEffectResource& resource)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Read);
    if (!context || !context->serializer)
        return false;
    resource.Serialize(*context->serializer);
    return context->serializer->IsPayloadOk();
}

std::vector<std::uint8_t> Write(core::SerializerFactory const& factory, particles::ParticleEffectResource& resource)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Write);
    Require(context && context->serializer);
    resource.Serialize(*context->serializer);
    Require(context->serializer->IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> bytes = stream.Bytes();
    auto const* first = reinterpret_cast<std::uint8_t const*>(bytes.Data());
    return std::vector<std::uint8_t>(first, first + bytes.Size());
}

void Simulate(particles::ParticleEffect const& effect)
{
    particles::ParticleEffect clone(u8"Effect");
    particles::CloneEffect(effect, clone);
    Require(clone.SystemCount() == effect.SystemCount());
    for (int i = 0; i < clone.SystemCount(); ++i)
    {
        particles::ParticleSystem& system = *clone.GetSystem(i);
        if (std::isfinite(system.prewarmTime) && system.prewarmTime > kSteppedPrewarm)
            system.prewarmTime = kSteppedPrewarm;
        if (system.trail.maxPoints > kSteppedTrailPoints)
            system.trail.maxPoints = kSteppedTrailPoints;
    }
    particles::ParticleEffectInstance instance(clone);
    for (int step = 0; step < 10; ++step)
    {
        instance.m_position = core::Float3(float(step), 0.5f, -1.0f);
        instance.Update(step == 3 ? 0.5f : 1.0f / 60.0f, core::Float3(3.0f, 0.0f, 0.0f));
    }
    instance.IsFinished();
    instance.Stop();
    instance.Reset();
    instance.Update(1.0f / 30.0f, core::Float3());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    particles::RegisterParticleEffectResource();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::SerializerFactory const binary = core::BinarySerializerFactory();
    core::SerializerFactory const xml = xml::XmlSerializerFactory();
    for (core::SerializerFactory const* factory : {&binary, &xml})
    {
        if (size > (factory == &binary ? kBinaryInputLimit : kXmlInputLimit))
            continue;
        particles::ParticleEffectResource resource;
        if (!Read(*factory, data, size, resource) || CapacityOf(resource.Effect()) > kSteppedParticles)
            continue;
        std::vector<std::uint8_t> const stored = Write(*factory, resource);
        particles::ParticleEffectResource again;
        Require(Read(*factory, stored.data(), stored.size(), again));
        Require(Write(*factory, again) == stored);
        Simulate(resource.Effect());
    }
    return 0;
}
