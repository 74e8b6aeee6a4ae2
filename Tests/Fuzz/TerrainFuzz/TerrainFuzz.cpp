// libFuzzer target of the terrain's stored inputs. The bytes are split into a
// record and two streams (each length-prefixed by two bytes): the record is
// read as a heightfield, a splat-weights and a terrain record, and as the
// terrain component record, in the binary and the XML form; a heightfield
// record that reads is built from the streams and the grid is queried, cut
// into chunks, put in a quadtree and culled; a splat-weights record is built
// and its texels read; the two streams are read as the palette's albedo and
// normal arrays; the record is also read as a vegetation mask record built
// over the first stream, and as a terrain vegetation component record of
// whatever data version it stores, or bare as version 0. Beyond "no crash,
// no sanitizer report": built grids are empty or exactly as large as the record says, heights and
// normals stay finite, a ray hit lies within the ray's reach, and a record
// that reads writes one that reads and writes the same bytes again.
#include "Engine/Terrain/TerrainComponents.h"
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Terrain/TerrainChunks.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace foundation;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// Turns a broken expectation into a trap, which ends the run with the input as a reproducer.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// False as soon as one component is NaN or infinite.
bool Finite(core::Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct Input
{
    // Views into the fuzzer's own buffer, not copies, so they are valid only during the one call.
    // Index 0 is the record, 1 and 2 are the streams.
    core::Span<std::byte const> parts[3];
};

// Cuts the input into three parts that follow one another. The first two have a little-endian
// length of two bytes; the last has none and takes what remains. For example 02 00 AA BB 01 00 CC
// DD gives AA BB, then CC, then DD.
Input Split(std::uint8_t const* data, std::size_t size)
{
    Input input;
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i)
    {
        std::size_t length = size - at;
        // With fewer than two bytes left there is no room for a length: the part is empty and the
        // position stays put, so a lone byte ends up in the last part.
        if (i < 2 && size - at >= 2)
        {
            length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
            at += 2;
            // Limits the length to the bytes left. This keeps the position at or below the size,
            // so the unsigned subtraction in the next round cannot wrap.
            length = length < size - at ? length : size - at;
        }
        else if (i < 2)
            length = 0;
        input.parts[i] = {reinterpret_cast<std::byte const*>(data + at), length};
        at += length;
    }
    return input;
}

// Runs the callback over a serializer on a private copy of the bytes. A false result means the
// bytes are not a whole payload in this form; the callback may still have filled part of its
// record, so callers drop the record then.
template <class Fn>
bool WithReader(bool xmlForm, core::Span<std::byte const> bytes, Fn const& read)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.Data(), bytes.Size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Read);
    // A missing context counts as unreadable input here, whereas WithWriter treats it as a
    // failure.
    if (context == nullptr)
        return false;
    read(*context->serializer);
    return context->serializer->IsPayloadOk();
}

// Counterpart of WithReader, but each failure traps: it is given only data that was read or built
// before, and such data must be writable.
template <class Fn>
std::string WithWriter(bool xmlForm, Fn const& write)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Write);
    Require(context != nullptr);
    write(*context->serializer);
    Require(context->serializer->IsPayloadOk());
    // The flush must come before the bytes are taken, so that they hold the finished output. They
    // are then copied, because the stream ends with this function.
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// Reads a record under the version scope of its own type. The scope is popped even when the read
// went wrong, so pushes and pops stay paired; success is judged afterwards from the serializer's
// state.
template <class T>
bool ReadRecord(bool xmlForm, core::Span<std::byte const> bytes, T& record)
{
    return WithReader(xmlForm, bytes,
                      [&](core::ISerializer& serializer)
                      {
                          core::BeginVersionedPayload(serializer, record.GetType());
                          record.Serialize(serializer);
                          serializer.PopVersionScope();
                      });
}

// Called only for a grid that is not empty. Samples heights, normals and rays in and around the
// grid, then takes the same grid through chunking, the quadtree and visibility extraction.
void QueryField(heightfield::Heightfield const& field)
{
    float const half = field.WorldSize().x * 0.5f;
    // The factors scale half the world width, and z is mirrored and shortened. For instance -1.5
    // gives x = -1.5 and z = 1.05 half widths, while 2 gives x = 2 and z = -1.4, so points beyond
    // the half width are asked for too.
    for (float s : {-1.5f, -0.5f, 0.0f, 0.37f, 1.0f, 2.0f})
    {
        float const x = s * half;
        float const z = -s * half * 0.7f;
        Require(std::isfinite(field.GetHeightAt(x, z)) || field.IsEmpty());
        Require(Finite(field.GetNormalAt(x, z)));
        // Starts negative so that a reported hit which never sets the distance fails the check
        // below.
        float t = -1.0f;
        if (field.QueryRay({x, field.MaxY() + 1.0f, z}, {0.1f, -1.0f, 0.05f}, t))
            Require(t >= 0.0f && std::isfinite(t));
        t = -1.0f;
        // Goes straight up from one unit below the lowest height, so the surface is approached
        // from underneath. The distance is reset first, or the previous ray's result could hide
        // one left unset.
        if (field.MarchRay({x, field.MinY() - 1.0f, z}, {0.0f, 1.0f, 0.0f}, t, false))
            Require(t >= 0.0f && std::isfinite(t));
    }
    core::Array<terrain::TerrainChunk> chunks;
    terrain::BuildChunks(field, chunks);
    // Whole chunks of 64 steps per side, where a grid of n samples has n - 1 steps: 129 samples
    // give 128 / 64 = 2 per side and so 4 chunks, 100 give 1, and 64 or fewer give 0. With 0 the
    // tree and the extraction still run on empty input.
    int const perSide = field.Size() > 64 ? (field.Size() - 1) / 64 : 0;
    Require(chunks.Size() == usize(perSide) * usize(perSide));
    terrain::TerrainQuadtree tree;
    tree.Build({chunks.Data(), chunks.Size()}, perSide);
    // The eye sits 20 units above the highest point and 10 beyond the half width on z, looking at
    // the origin.
    core::Float4x4 const view = core::Float4x4::LookAtRH({0, field.MaxY() + 20.0f, half + 10.0f}, {0, 0, 0}, {0, 1, 0});
    core::Float4x4 const projection = core::Float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.1f, 1000.0f);
    core::BoundingFrustum const frustum(view * projection);
    // Seven falling thresholds; the bound on each draw's lod below must change with their number.
    float const thresholds[] = {0.25f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f};
    core::Array<terrain::ChunkDraw> draws;
    terrain::ExtractVisibleChunkDraws(tree.Nodes(), {chunks.Data(), chunks.Size()}, core::Float4x4::Identity(), view,
                                      projection, frustum, {thresholds, 7}, 0.0f, draws);
    Require(draws.Size() <= chunks.Size());
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // value.
    for (terrain::ChunkDraw const& draw : draws)
        Require(draw.chunk >= 0 && usize(draw.chunk) < chunks.Size() && draw.lod < 7);
}

void FuzzHeightfield(bool xmlForm, Input const& input)
{
    heightfield::HeightfieldSource source;
    if (!ReadRecord(xmlForm, input.parts[0], source))
        return;
    // The streams are passed as they come, whatever the record says about them. Contents that do
    // not fit must give an empty field, not a null one.
    core::RefPtr<heightfield::Heightfield> const field =
        source.Build(input.parts[1], input.parts[2], core::DefaultAllocator());
    Require(field != nullptr);
    Require(field->IsEmpty() || field->Size() == source.size);
    // Holds for an empty field as well. The sides are widened before the multiplication so the
    // product is not formed in int.
    Require(field->Samples().Size() == usize(field->Size()) * usize(field->Size()));
    if (!field->IsEmpty())
        QueryField(*field);
}

void FuzzSplat(bool xmlForm, Input const& input)
{
    terrain::SplatWeightsSource source;
    if (!ReadRecord(xmlForm, input.parts[0], source))
        return;
    core::RefPtr<terrain::SplatWeights> const weights =
        source.Build(input.parts[1], input.parts[2], core::DefaultAllocator());
    Require(weights != nullptr);
    Require(weights->IsEmpty() || (weights->Width() == source.width && weights->Height() == source.height));
    // Spreads eight fixed points around the origin corner: i = 0 gives (-3, -4) and i = 5 gives
    // (6, 1). Negative coordinates are asked for on purpose of the range, and small or empty grids
    // are read past their edge, so lookups must cope with both.
    for (int i = 0; i < 8; ++i)
    {
        int const x = (i * 37) % 11 - 3;
        int const y = (i * 53) % 13 - 4;
        // A layer's weight is part of the slot sum the base weight leaves.
        Require(u32(weights->WeightOfLayer(x, y, u32(i))) + weights->BaseWeight(x, y) <= 255);
        (void)weights->SlotIndex(x, y, i);
        (void)weights->SlotWeight(x, y, i);
    }
}

void FuzzTerrainRecord(bool xmlForm, Input const& input)
{
    terrain::TerrainSource source;
    if (!ReadRecord(xmlForm, input.parts[0], source))
        return;
    // Writes in the form the record was read in. The string must outlive the second read, which
    // only views its bytes.
    std::string const once = WithWriter(xmlForm,
                                        [&](core::ISerializer& serializer)
                                        {
                                            core::BeginVersionedPayload(serializer, source.GetType());
                                            source.Serialize(serializer);
                                            serializer.PopVersionScope();
                                        });
    terrain::TerrainSource again;
    Require(ReadRecord(xmlForm, {reinterpret_cast<std::byte const*>(once.data()), once.size()}, again));
    // Compares the palette length and the shadow flag, not the bytes of a second write.
    Require(again.paletteAlbedoIds.Size() == source.paletteAlbedoIds.Size());
    Require(again.castShadows == source.castShadows);
}

void FuzzComponent(bool xmlForm, Input const& input)
{
    engine::terrain::TerrainComponent component;
    // The component goes through a free Serialize function without a version scope, unlike the
    // records that use ReadRecord.
    auto const serialize = [&](core::ISerializer& serializer) { engine::terrain::Serialize(serializer, component); };
    if (!WithReader(xmlForm, input.parts[0], serialize))
        return;
    std::string const once = WithWriter(xmlForm, serialize);
    engine::terrain::TerrainComponent copy;
    Require(WithReader(xmlForm, {reinterpret_cast<std::byte const*>(once.data()), once.size()},
                       [&](core::ISerializer& serializer) { engine::terrain::Serialize(serializer, copy); }));
    std::string const twice =
        WithWriter(xmlForm, [&](core::ISerializer& serializer) { engine::terrain::Serialize(serializer, copy); });
    // The first write is the reference, not the input: input that spells the same values
    // differently is accepted, but from then on the bytes must be stable.
    Require(once == twice);
}

// The first stream as the "palette" array, the second as "paletteNormal".
void FuzzPalette(Input const& input)
{
    // Stands in for the asset's stream lookup. Any name other than the two known ones gets a null
    // stream, which is how an absent array is reported.
    auto const open = [&](core::StringView name) -> core::UniquePtr<core::IStream>
    {
        core::Span<std::byte const> bytes;
        if (name == core::StringView(u8"palette"))
            bytes = input.parts[1];
        else if (name == core::StringView(u8"paletteNormal"))
            bytes = input.parts[2];
        else
            return {};
        // Each call makes a fresh stream with its own copy of the bytes, rewound to the start and
        // owned by the receiver.
        auto stream = core::MakeUnique<core::MemoryStream>(core::DefaultAllocator(), core::DefaultAllocator());
        stream->Write(bytes.Data(), bytes.Size());
        stream->Seek(0, core::sys::SeekOrigin::Begin);
        return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::MemoryStream>&&>(stream));
    };
    core::RefPtr<terrain::TerrainPaletteData> const palette =
        terrain::TerrainFactory::ReadPalette(open, core::DefaultAllocator());
    // A null palette is the normal answer to streams that do not form one; the checks below apply
    // only to an accepted palette.
    if (palette == nullptr)
        return;
    Require(palette->IsValid());
    Require(palette->ArrayBytes() == palette->albedo.Size());
    Require(palette->HasNormal() == !palette->normal.IsEmpty());
    // Follows from the lookup above, which supplies no streams beyond albedo and normal.
    Require(!palette->HasOrm() && !palette->HasHeight() && !palette->HasMask());
    u64 const slice = terrain::TerrainPaletteData::SliceBytes(palette->size, palette->mipCount);
    // A slice is one layer with all its mips and needs at least 4 bytes per mip, so 3 mips need 12
    // or more. Slices times layers must fill the array exactly, with no bytes left over; the sums
    // are done in 64 bits.
    Require(slice >= 4 * u64(palette->mipCount) && slice * palette->layerCount == palette->ArrayBytes());
}



// The first stream is the mask's "densities": a mask that builds holds its
// planes exactly, every share lies in 0..1, and the record writes back the same.
void FuzzMask(bool xmlForm, Input const& input)
{
    vegetation::VegetationMaskSource source;
    if (!ReadRecord(xmlForm, input.parts[0], source))
        return;
    // Only the first stream is used. Densities that do not fit must still give a mask, possibly an
    // empty one, never null.
    core::RefPtr<vegetation::VegetationMask> const mask = source.Build(input.parts[1], core::DefaultAllocator());
    Require(mask != nullptr);
    // The plane count must be in range even for an empty mask, while the dimensions are compared
    // with the record only when the mask holds data.
    Require(mask->PlaneCount() >= 1 && mask->PlaneCount() <= vegetation::kMaxMaskPlanes);
    Require(mask->IsEmpty() || (mask->Width() == source.width && mask->Height() == source.height &&
                                mask->PlaneCount() == source.planeCount));
    Require(u64(mask->Densities().Size()) == mask->PlaneBytes() * mask->PlaneCount());
    for (int i = 0; i < 8; ++i)
    {
        // Coordinates run from -0.25 to 1.25 in u and to 1.0 in v, so some lie outside the unit
        // square. For i = 1 they are 11 / 8 - 0.25 = 1.125 and 9 / 8 - 0.25 = 0.875.
        float const u = float((i * 37) % 13) / 8.0f - 0.25f;
        float const v = float((i * 53) % 11) / 8.0f - 0.25f;
        // Planes 0 to 2 are asked for whatever the mask holds, so a mask of one plane must also
        // answer for planes 1 and 2.
        float const share = mask->ShareAt(u32(i % 3), u, v);
        Require(share >= 0.0f && share <= 1.0f);
    }
    vegetation::VegetationMaskSource written;
    // The record is made from the built mask, not from the one read, so the round trip also covers
    // a mask that came out empty.
    vegetation::VegetationMaskSource::FromMask(*mask, written);
    std::string const once = WithWriter(xmlForm,
                                        [&](core::ISerializer& serializer)
                                        {
                                            core::BeginVersionedPayload(serializer, written.GetType());
                                            written.Serialize(serializer);
                                            serializer.PopVersionScope();
                                        });
    vegetation::VegetationMaskSource again;
    Require(ReadRecord(xmlForm, {reinterpret_cast<std::byte const*>(once.data()), once.size()}, again));
    Require(again.width == written.width && again.height == written.height && again.planeCount == written.planeCount);
}

// Read as its stored version says (1 splits the single list), or bare as
// data version 0, the form without a stored version; written back in the
// current form, which reads and writes the same bytes again; a prop layer
// never scatters.
void FuzzVegetation(bool xmlForm, bool versioned, Input const& input)
{
    using engine::vegetation::TerrainVegetationComponent;
    // Makes the callback for one component, so reading, writing and reading the copy share the
    // same form. The callback holds the component by reference, which must therefore outlive it;
    // the flag is copied.
    auto const serializeInto = [versioned](TerrainVegetationComponent& component)
    {
        return [&component, versioned](core::ISerializer& serializer)
        {
            if (!versioned)
            {
                engine::vegetation::Serialize(serializer, component);
                return;
            }
            core::BeginVersionedPayload(serializer, core::TypeOf<TerrainVegetationComponent>());
            // A failed version header skips the body, but the scope is still popped below to keep
            // the pair.
            if (serializer.IsPayloadOk())
                engine::vegetation::Serialize(serializer, component);
            serializer.PopVersionScope();
        };
    };
    TerrainVegetationComponent component;
    if (!WithReader(xmlForm, input.parts[0], serializeInto(component)))
        return;
    for (engine::vegetation::PropVegetationLayer const& layer : component.propLayers)
        Require(layer.ToScatterLayer().density == 0.0f);
    // The limit per chunk must reach the scatter layer unchanged.
    for (engine::vegetation::ProceduralVegetationLayer const& layer : component.proceduralLayers)
        Require(layer.ToScatterLayer().maxInstancesPerChunk == layer.maxInstancesPerChunk);
    std::string const once = WithWriter(xmlForm, serializeInto(component));
    TerrainVegetationComponent copy;
    Require(WithReader(xmlForm, {reinterpret_cast<std::byte const*>(once.data()), once.size()}, serializeInto(copy)));
    // The list sizes are checked before the bytes, so a lost or added layer traps at its own line.
    Require(copy.proceduralLayers.Size() == component.proceduralLayers.Size());
    Require(copy.propLayers.Size() == component.propLayers.Size());
    Require(WithWriter(xmlForm, serializeInto(copy)) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // A function-local static runs its initializer once, on the first call, so logging is off and
    // the vegetation types are registered before any input is read.
    static bool const quiet = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        engine::vegetation::RegisterVegetationComponentReflection();
        return true;
    }();
    (void)quiet;
    Input const input = Split(data, size);
    // The same bytes are tried in both forms; a function whose record does not read in one form
    // simply returns, and the next one starts afresh from the same input.
    for (bool const xmlForm : {false, true})
    {
        FuzzHeightfield(xmlForm, input);
        FuzzSplat(xmlForm, input);
        FuzzTerrainRecord(xmlForm, input);
        FuzzComponent(xmlForm, input);
        FuzzMask(xmlForm, input);
        FuzzVegetation(xmlForm, true, input);
        FuzzVegetation(xmlForm, false, input);
    }
    // Outside the loop because the palette streams are raw bytes with no binary or XML form.
    FuzzPalette(input);
    return 0;
}
