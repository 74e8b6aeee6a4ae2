#pragma once
// Structure-of-arrays particle storage: one typed stream per attribute, all
// of one capacity, and one count of live particles packed at the front. A
// dead particle is removed by moving the last live one into its slot.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::particles
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::u8;

// Also the stream's slot in its container.
enum class ParticleStreamId : u8
{
    Position = 0,
    Velocity = 1,
    StartVelocity = 2,
    Color = 3,
    Size = 4,
    Age = 5,
    Lifetime = 6,
    Rotation = 7,
    RotationSpeed = 8,
    Axis = 9,
};

enum class StreamElementType : u8
{
    Float = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    Int = 4,
};

inline constexpr int kMaxParticleStreams = 64;

class ParticleStream
{
public:
    ParticleStream(ParticleStreamId id, StreamElementType elementType, int capacity, bool cpu)
        : m_id(id), m_elementType(elementType), m_capacity(capacity), m_cpu(cpu)
    {
    }
    virtual ~ParticleStream() = default;
    ParticleStream(ParticleStream const&) = delete;
    ParticleStream& operator=(ParticleStream const&) = delete;

    virtual bool IsCPU() const = 0;
    // Copies element aliveCount - 1 over element index; the last element
    // keeps its value.
    virtual void SwapRemoveElement(int index, int aliveCount) = 0;

    ParticleStreamId Id() const { return m_id; }
    StreamElementType ElementType() const { return m_elementType; }
    int Capacity() const { return m_capacity; }
    bool IsGPU() const { return !IsCPU(); }
    // What IsCPU answers, readable without a virtual call on the lookups
    // every module makes per particle.
    bool IsCPUStorage() const { return m_cpu; }

protected:
    ParticleStreamId m_id;
    StreamElementType m_elementType;
    int m_capacity;
    bool m_cpu;
};

template <class T>
struct StreamElementTypeOf;
template <>
struct StreamElementTypeOf<float>
{
    static constexpr StreamElementType kType = StreamElementType::Float;
};
template <>
struct StreamElementTypeOf<Float2>
{
    static constexpr StreamElementType kType = StreamElementType::Float2;
};
template <>
struct StreamElementTypeOf<Float3>
{
    static constexpr StreamElementType kType = StreamElementType::Float3;
};
template <>
struct StreamElementTypeOf<Float4>
{
    static constexpr StreamElementType kType = StreamElementType::Float4;
};
template <>
struct StreamElementTypeOf<int>
{
    static constexpr StreamElementType kType = StreamElementType::Int;
};

template <class T>
class CPUStream final : public ParticleStream
{
public:
    CPUStream(ParticleStreamId id, int capacity)
        : ParticleStream(id, StreamElementTypeOf<T>::kType, capacity, true)
    {
        m_data.Resize(capacity > 0 ? core::usize(capacity) : 0);
    }

    bool IsCPU() const override { return true; }
    void SwapRemoveElement(int index, int aliveCount) override
    {
        int const last = aliveCount - 1;
        if (index < last)
            m_data.Data()[index] = m_data.Data()[last];
    }

    T* Data() { return m_data.Data(); }
    T const* Data() const { return m_data.Data(); }
    T& operator[](int index) { return m_data.Data()[index]; }
    T const& operator[](int index) const { return m_data.Data()[index]; }

private:
    core::Array<T> m_data;
};

class ParticleStreamContainer
{
public:
    // Creates the Position, Age and Lifetime streams every container has.
    explicit ParticleStreamContainer(int capacity);
    ~ParticleStreamContainer();
    ParticleStreamContainer(ParticleStreamContainer&& other) noexcept;
    ParticleStreamContainer& operator=(ParticleStreamContainer&& other) noexcept;
    ParticleStreamContainer(ParticleStreamContainer const&) = delete;
    ParticleStreamContainer& operator=(ParticleStreamContainer const&) = delete;

    // A stream already in the slot stays, whatever its element type; an
    // unknown element type or an id of 64 or more creates nothing.
    void EnsureStream(ParticleStreamId id, StreamElementType type);

    int Capacity() const { return m_capacity; }
    // Null for an id of 64 or more.
    ParticleStream* GetStream(ParticleStreamId id) const;

    // Null unless the slot holds a CPU stream of the attribute's element type.
    CPUStream<Float3>* Positions() const { return Typed<Float3>(ParticleStreamId::Position); }
    CPUStream<Float3>* Velocities() const { return Typed<Float3>(ParticleStreamId::Velocity); }
    CPUStream<Float3>* StartVelocities() const { return Typed<Float3>(ParticleStreamId::StartVelocity); }
    CPUStream<Float4>* Colors() const { return Typed<Float4>(ParticleStreamId::Color); }
    CPUStream<Float2>* Sizes() const { return Typed<Float2>(ParticleStreamId::Size); }
    CPUStream<float>* Ages() const { return Typed<float>(ParticleStreamId::Age); }
    CPUStream<float>* Lifetimes() const { return Typed<float>(ParticleStreamId::Lifetime); }
    CPUStream<float>* Rotations() const { return Typed<float>(ParticleStreamId::Rotation); }
    CPUStream<float>* RotationSpeeds() const { return Typed<float>(ParticleStreamId::RotationSpeed); }
    CPUStream<Float3>* Axes() const { return Typed<Float3>(ParticleStreamId::Axis); }

    // Age over lifetime, at most 1; 1 without the streams or for a lifetime
    // of 0 or less.
    float GetLifeRatio(int index) const;

    // Requires 0 <= index < AliveCount().
    void SwapRemove(int index);
    // Removes every particle whose age has reached its lifetime; walks from
    // the end so that each particle moved into a slot was examined already.
    int CompactDead();

    int AliveCount() const { return m_aliveCount; }
    // The spawn code raises it before it initializes the new slot.
    int m_aliveCount = 0;

private:
    template <class T>
    CPUStream<T>* Typed(ParticleStreamId id) const
    {
        ParticleStream* const stream = m_streams[static_cast<u8>(id)].Get();
        if (stream == nullptr || !stream->IsCPUStorage() || stream->ElementType() != StreamElementTypeOf<T>::kType)
            return nullptr;
        return static_cast<CPUStream<T>*>(stream);
    }
    void DestroyStreams();

    core::UniquePtr<ParticleStream> m_streams[kMaxParticleStreams];
    // The streams that exist, in slot order, so that a removal visits only them.
    ParticleStream* m_present[kMaxParticleStreams] = {};
    int m_presentCount = 0;
    int m_capacity = 0;
};

} // namespace foundation::particles
