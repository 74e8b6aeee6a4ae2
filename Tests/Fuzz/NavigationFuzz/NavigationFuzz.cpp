// libFuzzer target of navigation meshes read from files. The bytes are
// loaded as a blob, their grid read, patched into a baked 2 x 2 blob as a
// tile and swapped into the loaded 2 x 2 mesh; a blob that loads is drawn and
// walked. Then they are read as the navigation zone record in the binary and
// the XML form, and as the zone, agent and settings records of scenes.
// Beyond "no crash, no sanitizer report": drawn corners and
// path points stay finite, a patched blob still loads or was left unchanged,
// and a record that reads stores and reads again to the same bytes. The
// bytes are also read as the spline and path-follow records, and the curve
// that loads is asked at NaN, infinite and huge parameters and points.
#include "../Support/RecordRoundTrip.h"
#include "Engine/Navigation/NavigationComponents.h"
#include "Engine/Spline/SplineComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Navigation/NavigationQuery.h"
#include "Foundation/Navigation/Resource/NavigationZone.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

using namespace foundation;
using navigation::ErrorCode;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Finite(core::Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A 20 x 20 m floor baked in 2 x 2 tiles, made once.
core::Array<navigation::u8> const& BakedBlob()
{
    static core::Array<navigation::u8> const blob = []
    {
        core::Float3 const vertices[] = {{0, 0, 0}, {0, 0, 20}, {20, 0, 20}, {20, 0, 0}};
        navigation::u32 const indices[] = {0, 1, 2, 0, 2, 3};
        navigation::NavigationBakeParams params;
        params.tileSize = 36;
        core::Array<navigation::u8> baked;
        Require(navigation::NavigationMeshBuilder::Build({vertices, 4}, {indices, 6}, params, baked) ==
                ErrorCode::Ok);
        return baked;
    }();
    return blob;
}

void Walk(navigation::NavigationMesh const& mesh)
{
    core::Array<core::Float3> triangles;
    mesh.DebugTriangles(triangles);
    Require(triangles.Size() % 3 == 0);
    core::Float3 first{};
    core::Float3 last{};
    for (core::Float3 const& corner : triangles)
        Require(Finite(corner));
    if (!triangles.IsEmpty())
    {
        first = triangles[0];
        last = triangles[triangles.Size() - 1];
    }
    navigation::NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    navigation::NavigationPath path;
    ErrorCode const found = query.FindPath(first, last, path);
    Require(found == ErrorCode::Ok || path.pathPoints.IsEmpty());
    for (core::Float3 const& point : path.pathPoints)
        Require(Finite(point));
}

void FuzzBlob(core::Span<navigation::u8 const> bytes)
{
    navigation::NavigationMesh mesh(core::DefaultAllocator());
    ErrorCode const loaded = mesh.Load(bytes);
    Require((loaded == ErrorCode::Ok) == mesh.IsValid());
    if (loaded == ErrorCode::Ok)
        Walk(mesh);
    navigation::NavigationTileGridDesc grid;
    navigation::ReadTiledBlobGrid(bytes, grid);
    // The blob itself patched with a baked tile: what patches still loads
    // or is refused, and what does not is left as it was.
    core::Array<navigation::u8> own(core::DefaultAllocator());
    own.Resize(bytes.Size());
    if (!bytes.IsEmpty())
        std::memcpy(own.Data(), bytes.Data(), bytes.Size());
    core::Array<navigation::u8> const& baked = BakedBlob();
    navigation::NavMeshBlobTileEntry entry;
    std::memcpy(&entry, baked.Data() + sizeof(navigation::NavMeshBlobHeader), sizeof entry);
    core::Span<navigation::u8 const> const bakedTile{
        baked.Data() + sizeof(navigation::NavMeshBlobHeader) + sizeof entry, entry.dataSize};
    if (navigation::PatchTiledNavMeshBlob(own, grid.tilesX > 1 ? 1 : 0, 0, bakedTile))
    {
        navigation::NavigationMesh patched(core::DefaultAllocator());
        if (patched.Load({own.Data(), own.Size()}) == ErrorCode::Ok)
            Walk(patched);
    }
    else
    {
        Require(own.Size() == bytes.Size() && (bytes.IsEmpty() || std::memcmp(own.Data(), bytes.Data(), bytes.Size()) == 0));
    }
}

// The bytes as a tile of a baked 2 x 2 grid, in the blob and in the mesh.
void FuzzTile(core::Span<navigation::u8 const> tile)
{
    core::Array<navigation::u8> patched = BakedBlob();
    core::Array<navigation::u8> const before = patched;
    if (navigation::PatchTiledNavMeshBlob(patched, 1, 0, tile))
    {
        navigation::NavigationMesh mesh(core::DefaultAllocator());
        ErrorCode const loaded = mesh.Load({patched.Data(), patched.Size()});
        // A tile Detour cannot trust never loads.
        Require(loaded != ErrorCode::Ok || tile.IsEmpty() || navigation::IsSoundDetourTile(tile));
    }
    else
    {
        Require(patched.Size() == before.Size() && std::memcmp(patched.Data(), before.Data(), before.Size()) == 0);
    }

    navigation::NavigationMesh mesh(core::DefaultAllocator());
    Require(mesh.Load({BakedBlob().Data(), BakedBlob().Size()}) == ErrorCode::Ok);
    ErrorCode const replaced = mesh.ReplaceTile(1, 1, tile);
    Require(replaced != ErrorCode::Ok || tile.IsEmpty() || navigation::IsSoundDetourTile(tile));
    Require(mesh.IsValid());
    Walk(mesh);
}

// Reads the record from the bytes in one form; whether it read whole.
bool ReadAs(bool xmlForm, std::uint8_t const* data, std::size_t size, navigation::NavigationZoneSource& record)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Read);
    if (context == nullptr)
        return false;
    core::ISerializer& serializer = *context->serializer;
    core::BeginVersionedPayload(serializer, record.GetType());
    record.Serialize(serializer);
    serializer.PopVersionScope();
    return serializer.IsPayloadOk();
}

void FuzzRecord(std::uint8_t const* data, std::size_t size)
{
    for (bool const xmlForm : {false, true})
    {
        navigation::NavigationZoneSource zone;
        if (!ReadAs(xmlForm, data, size, zone))
            continue;
        navigation::NavigationZoneSource copy;
        Require(fuzzing::RoundTrip(zone, copy));
        Require(copy.navMeshBlob.Size() == zone.navMeshBlob.Size() &&
                (zone.navMeshBlob.IsEmpty() ||
                 std::memcmp(copy.navMeshBlob.Data(), zone.navMeshBlob.Data(), zone.navMeshBlob.Size()) == 0));
        FuzzBlob({zone.navMeshBlob.Data(), zone.navMeshBlob.Size()});
    }
}

// Reads a record of `type` with `fields` in one form; whether it read whole.
template <class Fields>
bool ReadFields(bool xmlForm, std::uint8_t const* data, std::size_t size, core::TypeInfo const& type, Fields fields)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Read);
    if (context == nullptr)
        return false;
    core::ISerializer& serializer = *context->serializer;
    core::BeginVersionedPayload(serializer, type);
    if (serializer.IsPayloadOk())
        fields(serializer);
    serializer.PopVersionScope();
    return serializer.IsPayloadOk();
}

// A record that reads stores and reads again to the same fields.
template <class T, class Same>
void RoundTripComponent(T& read, Same same)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        core::BeginVersionedPayload(writer, core::TypeOf<T>());
        engine::navigation::Serialize(writer, read);
        writer.PopVersionScope();
        Require(writer.IsOk());
    }
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    T copy;
    core::BeginVersionedPayload(reader, core::TypeOf<T>());
    engine::navigation::Serialize(reader, copy);
    reader.PopVersionScope();
    Require(reader.IsOk() && same(read, copy));
}

void FuzzSceneRecords(std::uint8_t const* data, std::size_t size)
{
    using namespace engine::navigation;
    RegisterNavigationComponentReflection();
    auto bits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (bool const xmlForm : {false, true})
    {
        NavMeshZoneComponent zone;
        if (ReadFields(xmlForm, data, size, core::TypeOf<NavMeshZoneComponent>(),
                       [&](core::ISerializer& s) { Serialize(s, zone); }))
            RoundTripComponent(zone, [&](NavMeshZoneComponent const& a, NavMeshZoneComponent const& b)
                               { return bits(a.cellSize, b.cellSize) && a.maxAgents == b.maxAgents &&
                                        a.zone.GetGuid() == b.zone.GetGuid(); });
        NavAgentComponent agent;
        if (ReadFields(xmlForm, data, size, core::TypeOf<NavAgentComponent>(),
                       [&](core::ISerializer& s) { Serialize(s, agent); }))
            RoundTripComponent(agent, [&](NavAgentComponent const& a, NavAgentComponent const& b)
                               { return bits(a.radius, b.radius) && bits(a.stopDistance, b.stopDistance) &&
                                        a.moveEntity == b.moveEntity && a.avoidOthers == b.avoidOthers; });
        NavigationSceneSettings settings;
        ReadFields(xmlForm, data, size, core::TypeOf<NavigationSceneSettings>(),
                   [&](core::ISerializer& s)
                   {
                       core::fields::ScalarField(s, "debugDraw", settings.debugDraw);
                       core::fields::ScalarField(s, "debugDrawPaths", settings.debugDrawPaths);
                       core::fields::ScalarField(s, "debugDrawBakeStages", settings.debugDrawBakeStages);
                   });
    }
}

// Parameters and points no caller should send, and a few it does.
void AskCurve(foundation::spline::SplineCurve const& curve)
{
    float const inf = INFINITY;
    float const odd[] = {NAN, inf, -inf, 1e30f, -1e30f, 0.0f, 0.5f, curve.MaxT(), curve.MaxT() + 0.5f};
    bool const finiteLength = std::isfinite(curve.Length());
    for (float const value : odd)
    {
        (void)curve.Evaluate(value);
        (void)curve.Tangent(value);
        (void)curve.TToDistance(value);
        float const t = curve.DistanceToT(value);
        Require(!finiteLength || (t >= 0.0f && t <= curve.MaxT()));
        foundation::spline::SplineClosestPoint const closest = curve.ClosestPoint({value, -value, value});
        Require(closest.t >= 0.0f && closest.t <= curve.MaxT());
    }
}

void FuzzSplineRecords(std::uint8_t const* data, std::size_t size)
{
    using namespace engine::spline;
    RegisterSplineComponentReflection();
    for (bool const xmlForm : {false, true})
    {
        SplineComponent spline;
        bool const read = ReadFields(xmlForm, data, size, core::TypeOf<SplineComponent>(),
                                     [&](core::ISerializer& s) { Serialize(s, spline); });
        Require(spline.curve.ArcLengths().Size() ==
                (spline.curve.SegmentCount() == 0 ? 0u : 16u * spline.curve.SegmentCount() + 1u));
        // Closest points cost 16 evaluations per segment: bound the work.
        if (spline.curve.SegmentCount() <= 1024)
            AskCurve(spline.curve);
        if (read)
        {
            core::MemoryStream stream(core::DefaultAllocator());
            {
                core::BinarySerializer writer(stream, core::SerializeMode::Write);
                core::BeginVersionedPayload(writer, core::TypeOf<SplineComponent>());
                Serialize(writer, spline);
                writer.PopVersionScope();
                Require(writer.IsOk());
            }
            stream.Seek(0, core::sys::SeekOrigin::Begin);
            core::BinarySerializer reader(stream, core::SerializeMode::Read);
            SplineComponent copy;
            core::BeginVersionedPayload(reader, core::TypeOf<SplineComponent>());
            Serialize(reader, copy);
            reader.PopVersionScope();
            Require(reader.IsOk() && copy.PointCount() == spline.PointCount() && copy.IsClosed() == spline.IsClosed());
        }
        PathFollowComponent follower;
        ReadFields(xmlForm, data, size, core::TypeOf<PathFollowComponent>(),
                   [&](core::ISerializer& s) { Serialize(s, follower); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const quiet = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    core::Span<navigation::u8 const> const bytes{data, size};
    FuzzBlob(bytes);
    FuzzTile(bytes);
    FuzzRecord(data, size);
    FuzzSceneRecords(data, size);
    FuzzSplineRecords(data, size);
    return 0;
}
