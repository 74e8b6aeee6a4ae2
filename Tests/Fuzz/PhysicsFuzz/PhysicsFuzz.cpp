// libFuzzer target of the physics layer's stored inputs. The bytes are read
// as a cooked shape blob, built into static and dynamic bodies of a world
// that is stepped and cast into, and taken apart into triangles; then as the
// collision shape and physical material records and as each of the four
// physics component records and as a scene's physics settings record, in the
// binary and the XML form. Beyond "no
// crash, no sanitizer report": triangles and body poses stay finite, a
// record that reads stores and reads again to the same fields, and a
// component or settings record that reads writes one that reads and writes
// the same bytes again.
#include "../Support/RecordRoundTrip.h"
#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/JointComponent.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Finite(core::Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void FuzzBlob(core::Span<std::byte const> blob)
{
    core::Array<core::Float3> triangles;
    bool const extracted = physics::ExtractShapeTriangles(blob, triangles);
    Require(extracted == !triangles.IsEmpty());
    Require(triangles.Size() % 3 == 0);
    for (core::Float3 const& v : triangles)
        Require(Finite(v));

    physics::PhysicsWorldSettings settings;
    settings.gravity = {0.0f, -9.81f, 0.0f};
    physics::PhysicsWorld world(core::DefaultAllocator(), settings);
    physics::ShapeDesc shape;
    shape.kind = physics::ShapeKind::Cooked;
    shape.blob = blob;
    physics::BodyDesc desc;
    desc.shapes.PushBack(shape);
    physics::BodyId const fixed = world.CreateBody(desc);
    desc.motion = physics::MotionKind::Dynamic;
    desc.layer = physics::PhysicsLayer::Dynamic;
    desc.position = {0.0f, 3.0f, 0.0f};
    physics::BodyId const moving = world.CreateBody(desc);
    Require(fixed.IsValid() == moving.IsValid());
    if (!fixed.IsValid())
        return;
    world.Step(1.0f / 60.0f, 2);
    core::Float3 position;
    core::Quaternion rotation;
    world.GetBodyTransform(moving, position, rotation);
    Require(Finite(position));
    physics::RayHit hit;
    world.RayCast({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, hit, ~0u, true);
    core::Array<core::Float3> inBox;
    physics::AppendBodyTriangles({&desc, 1}, core::AABB{{-2, -2, -2}, {2, 2, 2}}, inBox);
    core::Array<physics::ContactEvent> events;
    world.DrainContacts(events);
}

// Hands a reading serializer of one form over the bytes to `read`; whether
// the bytes opened and the payload read whole.
template <class Read>
bool ReadWith(bool xmlForm, void const* data, std::size_t size, Read const& read)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Read);
    if (context == nullptr)
        return false;
    read(*context->serializer);
    return context->serializer->IsPayloadOk();
}

template <class T>
bool ReadAs(bool xmlForm, std::uint8_t const* data, std::size_t size, T& record)
{
    return ReadWith(xmlForm, data, size,
                    [&](core::ISerializer& serializer)
                    {
                        core::BeginVersionedPayload(serializer, record.GetType());
                        record.Serialize(serializer);
                        serializer.PopVersionScope();
                    });
}

template <class T>
bool SameBits(core::Array<T> const& a, core::Array<T> const& b)
{
    return a.Size() == b.Size() && (a.IsEmpty() || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0);
}

void FuzzRecords(std::uint8_t const* data, std::size_t size)
{
    for (bool const xmlForm : {false, true})
    {
        physics::CollisionShapeSource shape;
        if (ReadAs(xmlForm, data, size, shape))
        {
            physics::CollisionShapeSource copy;
            Require(fuzzing::RoundTrip(shape, copy));
            Require(copy.convex == shape.convex && SameBits(copy.shapeBlob, shape.shapeBlob) &&
                    SameBits(copy.outline, shape.outline));
            FuzzBlob({reinterpret_cast<std::byte const*>(shape.shapeBlob.Data()), shape.shapeBlob.Size()});
        }
        physics::PhysicalMaterialSource material;
        if (ReadAs(xmlForm, data, size, material))
        {
            physics::PhysicalMaterialSource copy;
            Require(fuzzing::RoundTrip(material, copy));
            Require(std::memcmp(&copy.friction, &material.friction, 4) == 0 &&
                    std::memcmp(&copy.restitution, &material.restitution, 4) == 0 &&
                    std::memcmp(&copy.density, &material.density, 4) == 0);
        }
    }
}

// What `write` puts at the root of a writing serializer of one form.
template <class Write>
std::string WriteWith(bool xmlForm, Write const& write)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Write);
    Require(context != nullptr);
    write(*context->serializer);
    Require(context->serializer->IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// The entity's record as the manager writes it, in one form.
std::string WriteComponent(bool xmlForm, scene::ComponentManagerBase& manager, scene::EntityHandle entity)
{
    return WriteWith(xmlForm, [&](core::ISerializer& serializer) { manager.WriteComponent(serializer, entity); });
}

bool ReadComponent(bool xmlForm, void const* data, std::size_t size, scene::ComponentManagerBase& manager,
                   scene::EntityHandle entity)
{
    return ReadWith(xmlForm, data, size,
                    [&](core::ISerializer& serializer) { manager.ReadComponent(serializer, entity); });
}

void FuzzComponents(std::uint8_t const* data, std::size_t size)
{
    scene::Scene world(core::DefaultAllocator(), u8"fuzz");
    scene::ComponentManagerBase* const managers[] = {
        world.AddSystem<engine::physics::RigidBodyComponentManager>(),
        world.AddSystem<engine::physics::ColliderComponentManager>(),
        world.AddSystem<engine::physics::CharacterComponentManager>(),
        world.AddSystem<engine::physics::JointComponentManager>()};
    for (bool const xmlForm : {false, true})
        for (scene::ComponentManagerBase* manager : managers)
        {
            scene::EntityHandle const first = world.CreateEntity(u8"read");
            if (!ReadComponent(xmlForm, data, size, *manager, first))
                continue;
            std::string const written = WriteComponent(xmlForm, *manager, first);
            scene::EntityHandle const second = world.CreateEntity(u8"again");
            Require(ReadComponent(xmlForm, written.data(), written.size(), *manager, second));
            Require(WriteComponent(xmlForm, *manager, second) == written);
        }
}

// A settings record written alone at the root, in one form.
std::string WriteSettings(bool xmlForm, engine::physics::PhysicsSceneSystem& system)
{
    return WriteWith(xmlForm, [&](core::ISerializer& serializer) { system.SerializeSettings(serializer); });
}

void FuzzSettings(std::uint8_t const* data, std::size_t size)
{
    for (bool const xmlForm : {false, true})
    {
        engine::physics::PhysicsSceneSystem first;
        if (!ReadWith(xmlForm, data, size, [&](core::ISerializer& serializer) { first.SerializeSettings(serializer); }))
            continue;
        std::string const written = WriteSettings(xmlForm, first);
        engine::physics::PhysicsSceneSystem second;
        Require(ReadWith(xmlForm, written.data(), written.size(),
                         [&](core::ISerializer& serializer) { second.SerializeSettings(serializer); }));
        Require(WriteSettings(xmlForm, second) == written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const quiet = []
    {
        // Body creation logs refused shapes; the log would be most of the time spent.
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        engine::physics::RegisterPhysicsComponentReflection();
        return true;
    }();
    (void)quiet;
    FuzzBlob({reinterpret_cast<std::byte const*>(data), size});
    FuzzRecords(data, size);
    FuzzComponents(data, size);
    FuzzSettings(data, size);
    return 0;
}
