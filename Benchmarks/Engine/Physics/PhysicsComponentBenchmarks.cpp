// Reading rigid body records as a binary scene stream holds them, beside a
// plain floor:
//  - RigidBodyRecords: 10,000 "physics.RigidBody" payloads (the versioned
//    header and the 18 keys) read one after another through the manager's
//    ReadComponent into the entities that own them; the floor reads the
//    same bytes with a BinaryReader, value by value, into plain records.

#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using engine::physics::RigidBodyComponent;
using engine::physics::RigidBodyComponentManager;

constexpr std::size_t kRecords = 10000;

// The stored stream together with the scene that wrote it. The n-th entity owns the n-th record in
// the bytes, and reading relies on that order.
struct Records
{
    std::unique_ptr<scene::Scene> scene;
    std::vector<scene::EntityHandle> entities;
    std::vector<std::uint8_t> bytes;
};

// Builds the scene and the stream once, on the first call, and hands the same object to both
// benchmarks. The first call happens before a timed loop, so the writing is not measured.
Records& Stored()
{
    static Records records = []
    {
        engine::physics::RegisterPhysicsComponentReflection();
        Records made;
        made.scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"records");
        RigidBodyComponentManager& bodies = *made.scene->AddSystem<RigidBodyComponentManager>();
        // The remainders vary the values from record to record. For i = 13 the shape is 1, the
        // first half extent 4, the mass 2, the collision group 13 and the guid (14, 7).
        for (std::size_t i = 0; i < kRecords; ++i)
        {
            scene::EntityHandle const entity = made.scene->CreateEntity(u8"body");
            RigidBodyComponent& body = bodies.Add(entity);
            body.shape = static_cast<physics::ShapeKind>(i % 3);
            body.halfExtents = {1.0f + static_cast<float>(i % 5), 1.0f, 2.0f};
            body.mass = static_cast<float>(i % 11);
            body.collisionGroup = static_cast<core::u8>(i % 32);
            body.collisionShape.SetGuid(core::Guid(i + 1, 7));
            made.entities.push_back(entity);
        }
        core::MemoryStream memory(core::DefaultAllocator());
        {
            core::BinarySerializer writer(memory, core::SerializeMode::Write);
            // Records are written back to back in entity order, with nothing added here between
            // them.
            for (scene::EntityHandle entity : made.entities)
                bodies.WriteComponent(writer, entity);
        }
        // The memory stream ends with this lambda, so its bytes are copied into a vector that
        // lives on with the result.
        auto const* data = reinterpret_cast<std::uint8_t const*>(memory.Bytes().Data());
        made.bytes.assign(data, data + memory.Bytes().Size());
        return made;
    }();
    return records;
}

// Reports seconds per record. The rate flag multiplies 10,000 by the iterations and divides by the
// time, and the invert flag turns that over: an iteration of 10 ms shows as 1 microsecond.
void PerRecord(benchmark::State& state)
{
    state.counters["per_record"] = benchmark::Counter(
        static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads over the components that wrote the stream. The values are the same ones, so each pass
// leaves the scene as the next one expects it.
void RigidBodyRecords_Quoravel(benchmark::State& state)
{
    Records& records = Stored();
    RigidBodyComponentManager& bodies = *records.scene->GetSystem<RigidBodyComponentManager>();
    for (auto _ : state)
    {
        // A new stream and reader per pass, so that reading begins at the first byte again.
        scene::detail::ByteViewStream stream(records.bytes.data(), records.bytes.size());
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        for (scene::EntityHandle entity : records.entities)
            bodies.ReadComponent(reader, entity);
        // Tested once per pass and not per record, so it adds next to nothing to the figure.
        if (!reader.IsOk())
            state.SkipWithError("the records did not read");
        benchmark::DoNotOptimize(bodies.Get(records.entities.back())->mass);
    }
    PerRecord(state);
}
BENCHMARK(RigidBodyRecords_Quoravel)->Name("RigidBodyRecords/Quoravel");

// The 18 values in the order the stream stores them. The stream has no gaps while a compiler may
// pad this struct, for example after the three leading bytes, so it is filled field by field and
// not with one block read.
struct FlatBody
{
    core::u8 motion, layer, shape;
    core::Float3 halfExtents;
    float radius, halfHeight, planeHalfExtent, friction, restitution, linearDamping, angularDamping;
    bool isTrigger;
    core::u8 collisionGroup;
    core::Guid collisionShape, material, heightfield;
    bool continuousCollision;
    float mass;
};

void RigidBodyRecords_Floor(benchmark::State& state)
{
    Records& records = Stored();
    // Allocated before timing, just as the components exist already on the other side.
    std::vector<FlatBody> flat(kRecords);
    for (auto _ : state)
    {
        scene::detail::ByteViewStream stream(records.bytes.data(), records.bytes.size());
        core::BinaryReader reader(stream);
        for (FlatBody& body : flat)
        {
            // Each record opens with 16 bytes of header: a count of 4, a type of 8 and a version
            // of 4.
            core::u32 count = 0, version = 0;
            core::u64 type = 0;
            reader.ReadBytes(&count, 4);
            reader.ReadBytes(&type, 8);
            reader.ReadBytes(&version, 4);
            // The values follow without names or padding and take 98 bytes, so a record is 114
            // bytes with its header. The order and the widths must match what WriteComponent
            // stores, as nothing in the stream tells the fields apart.
            reader.ReadBytes(&body.motion, 1);
            reader.ReadBytes(&body.layer, 1);
            reader.ReadBytes(&body.shape, 1);
            reader.ReadBytes(&body.halfExtents.x, 4);
            reader.ReadBytes(&body.halfExtents.y, 4);
            reader.ReadBytes(&body.halfExtents.z, 4);
            reader.ReadBytes(&body.radius, 4);
            reader.ReadBytes(&body.halfHeight, 4);
            reader.ReadBytes(&body.planeHalfExtent, 4);
            reader.ReadBytes(&body.friction, 4);
            reader.ReadBytes(&body.restitution, 4);
            reader.ReadBytes(&body.linearDamping, 4);
            reader.ReadBytes(&body.angularDamping, 4);
            reader.ReadBytes(&body.isTrigger, 1);
            reader.ReadBytes(&body.collisionGroup, 1);
            reader.ReadBytes(&body.collisionShape, 16);
            reader.ReadBytes(&body.material, 16);
            reader.ReadBytes(&body.heightfield, 16);
            reader.ReadBytes(&body.continuousCollision, 1);
            reader.ReadBytes(&body.mass, 4);
            // The reads above fit only this count and version. When the stored layout of the
            // component changes, they have to change with this test.
            if (count != 1 || version != 3)
                state.SkipWithError("not the stored layout");
        }
        // Ending exactly at the last byte shows that the widths add up over all records. One byte
        // too few per record would leave 10,000 unread, though the reader itself reports no
        // failure.
        if (!reader.IsOk() || stream.Tell() != static_cast<core::i64>(records.bytes.size()))
            state.SkipWithError("the values did not read");
        benchmark::DoNotOptimize(flat.back().mass);
    }
    PerRecord(state);
}
BENCHMARK(RigidBodyRecords_Floor)->Name("RigidBodyRecords/Floor");

} // namespace

// The options are filled by position here, so they depend on the order of the struct's members:
// five repetitions, then thread CPU time.
int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {5, true});
}
