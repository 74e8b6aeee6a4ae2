/*
 * Checks the cooked shader pack as a file format and as a container. Packs filled through the Add
 * methods are written to a memory stream and read back, while damaged or unusual files are put
 * together field by field with a small byte builder and then read. The builder follows the file's
 * order: magic and version, the name, mask and entry-point tables, the variants with their code,
 * then the effects. A change of that order or of a field's width therefore has to be made in the
 * builder and in the hand-made files too.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Shaders/Pack.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace foundation::shaders
{
namespace
{

using foundation::testing::Text;

std::vector<u8> Code(std::initializer_list<u8> bytes)
{
    return std::vector<u8>(bytes);
}

// The span borrows the vector's memory, so the vector has to outlive each use of it. An empty
// vector gives a span of size 0.
core::Span<u8 const> AsSpan(std::vector<u8> const& bytes)
{
    return core::Span<u8 const>(bytes.data(), bytes.size());
}

// An effect whose values differ from a new one's where it matters: two floats at offsets 0 and 4
// in one 16-byte row, and gate 1, the index of "enabled". A field lost in writing or reading then
// shows up as a wrong value.
ShaderEffect WindEffect()
{
    ShaderEffect effect;
    effect.name = String(u8"Wind");
    effect.flag = kFlagWind;
    effect.gate = 1;
    effect.dataSize = 16;
    ShaderProperty strength;
    strength.name = String(u8"strength");
    strength.type = kPropertyFloat;
    strength.defaultValue[0] = 0.5f;
    strength.hasRange = 1;
    strength.rangeMin = 0.0f;
    strength.rangeMax = 1.0f;
    strength.line = 4;
    strength.size = 4;
    ShaderProperty enabled;
    enabled.name = String(u8"enabled");
    enabled.type = kPropertyFloat;
    enabled.defaultValue[0] = 1.0f;
    enabled.line = 5;
    enabled.offset = 4;
    enabled.size = 4;
    effect.properties.PushBack(strength);
    effect.properties.PushBack(enabled);
    return effect;
}

// Bytes of a pack built by hand, little-endian.
class Bytes
{
public:
    Bytes& U32(u32 value) { return Raw(&value, 4); }
    Bytes& U64(u64 value) { return Raw(&value, 8); }
    Bytes& F32(f32 value) { return Raw(&value, 4); }
    // A string is its byte count as 32 bits and then the bytes, without a terminating zero: "Fx"
    // takes 4 + 2 = 6 bytes.
    Bytes& Str(std::string const& text) { return U32(static_cast<u32>(text.size())).Raw(text.data(), text.size()); }
    // Eight bytes, the magic and the version; the parameter lets a test claim a version other than
    // 4.
    Bytes& Header(u32 version = 4) { return Raw("DSPK", 4).U32(version); }
    // Appends memory as it lies, so the numbers come out little-endian only on a little-endian
    // machine. Returns the object itself, which makes the chains in the tests possible.
    Bytes& Raw(void const* data, usize size)
    {
        auto const* bytes = static_cast<u8 const*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }
    // Empty name, mask and entry-point sections.
    Bytes& NoTables() { return U32(0).U32(0).U32(0); }

    // Writing leaves the stream at its end; without the Seek the pack would find nothing to read.
    core::ErrorCode Read(CookedShaderPack& pack) const
    {
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(m_bytes.data(), m_bytes.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        return pack.Read(stream);
    }

private:
    std::vector<u8> m_bytes;
};

// Copies the bytes out because they belong to the stream, which ends with this function. The
// result of Write goes to status, so the caller can check it before using the bytes.
std::vector<u8> Written(CookedShaderPack const& pack, core::ErrorCode& status)
{
    core::MemoryStream stream(core::DefaultAllocator());
    status = pack.Write(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    auto const* data = reinterpret_cast<u8 const*>(bytes.Data());
    return std::vector<u8>(data, data + bytes.Size());
}

TEST(CookedShaderPackTest, WriteThenReadReproducesEverything)
{
    CookedShaderPack pack;
    std::vector<u8> const vertexCode = Code({3, 2, 35, 7, 1, 2, 3, 4});
    std::vector<u8> const fragmentCode = Code({9, 9});
    pack.Add(u8"mesh", ShaderStage::Vertex, 0x001, CookedShaderFormat::SpirV, AsSpan(vertexCode));
    pack.Add(u8"mesh", ShaderStage::Fragment, 0x000, CookedShaderFormat::Wgsl, AsSpan(fragmentCode));
    // A variant with no code at all; it must come back as an entry of size 0, not as a missing
    // one.
    pack.Add(u8"sky", ShaderStage::Vertex, 0x000, CookedShaderFormat::SpirV, {});
    pack.AddDeclaredMask(u8"mesh", ShaderStage::Vertex, 0x103);
    pack.AddEntryPoint(u8"mesh", ShaderStage::Vertex, u8"vsMain");
    String error;
    ASSERT_TRUE(pack.AddEffect(WindEffect(), error));

    core::ErrorCode status = core::ErrorCode::Unknown;
    std::vector<u8> const bytes = Written(pack, status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    ASSERT_GE(bytes.size(), 8u);
    // The magic "DSPK" in ASCII, then version 4 with its lowest byte first.
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 8), Code({0x44, 0x53, 0x50, 0x4B, 0x04, 0, 0, 0}));

    CookedShaderPack read;
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    // Read into a second pack, so nothing checked below can be left over from the one that was
    // written.
    ASSERT_EQ(read.Read(stream), core::ErrorCode::Ok);
    ASSERT_EQ(read.Count(), 3u);
    core::Span<CookedShaderPack::Entry const> const entries = read.Entries();
    EXPECT_EQ(entries[0].stage, ShaderStage::Vertex);
    EXPECT_EQ(entries[1].format, CookedShaderFormat::Wgsl);
    // Entries carry the hash of the name, so the test compares hashes here; the names themselves
    // come from CollectNames.
    EXPECT_EQ(entries[2].nameHash, ShaderNameHash(u8"sky"));
    core::Array<u8> const* found = read.Find(u8"mesh", ShaderStage::Vertex, 0x001, CookedShaderFormat::SpirV);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::vector<u8>(found->Data(), found->Data() + found->Size()), vertexCode);
    // The format is part of the key: the same name, stage and flags under Wgsl were not added and
    // give null.
    EXPECT_EQ(read.Find(u8"mesh", ShaderStage::Vertex, 0x001, CookedShaderFormat::Wgsl), nullptr);
    EXPECT_EQ(read.Find(u8"sky", ShaderStage::Vertex, 0, CookedShaderFormat::SpirV)->Size(), 0u);
    EXPECT_EQ(read.DeclaredMask(ShaderNameHash(u8"mesh"), ShaderStage::Vertex), 0x103u);
    EXPECT_EQ(Text(read.EntryPoint(ShaderNameHash(u8"mesh"), ShaderStage::Vertex)), "vsMain");
    core::Array<String> names;
    read.CollectNames(names);
    // Three variants, but two names: "mesh" is listed once although it has two variants, a mask
    // and an entry point.
    EXPECT_EQ(names.Size(), 2u);

    ASSERT_EQ(read.Effects().Size(), 1u);
    ShaderEffect const& effect = read.Effects().All()[0];
    EXPECT_EQ(Text(effect.name), "Wind");
    EXPECT_EQ(effect.flag, kFlagWind);
    EXPECT_EQ(effect.gate, 1u);
    EXPECT_EQ(effect.dataSize, 16u);
    ASSERT_EQ(effect.properties.Size(), 2u);
    ShaderProperty const& strength = effect.properties[0];
    EXPECT_EQ(Text(strength.name), "strength");
    EXPECT_EQ(strength.defaultValue[0], 0.5f);
    EXPECT_EQ(strength.hasRange, 1);
    EXPECT_EQ(strength.rangeMax, 1.0f);
    EXPECT_EQ(strength.line, 4u);
    EXPECT_EQ(effect.properties[1].offset, 4u);
    // Gate 1 is an index into the properties, so this also shows that their order survived.
    EXPECT_EQ(Text(effect.Gate()->name), "enabled");

    // What a pack never heard of reduces to nothing.
    EXPECT_EQ(read.DeclaredMask(ShaderNameHash(u8"mesh"), ShaderStage::Compute), 0u);
    EXPECT_TRUE(read.EntryPoint(ShaderNameHash(u8"nothing"), ShaderStage::Vertex).IsEmpty());

    // Reading again replaces the content.
    CookedShaderPack empty;
    std::vector<u8> const emptyBytes = Written(empty, status);
    core::MemoryStream again(core::DefaultAllocator());
    again.Write(emptyBytes.data(), emptyBytes.size());
    again.Seek(0, core::sys::SeekOrigin::Begin);
    // This pack has been filled by the first Read; an empty file has to clear its variants and its
    // effects.
    EXPECT_EQ(read.Read(again), core::ErrorCode::Ok);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_TRUE(read.Effects().IsEmpty());
    EXPECT_EQ(read.Find(u8"mesh", ShaderStage::Vertex, 0x001, CookedShaderFormat::SpirV), nullptr);
}

TEST(CookedShaderPackTest, AddingTheSameKeyReplacesTheCodeInPlace)
{
    CookedShaderPack pack;
    std::vector<u8> const first = Code({1});
    std::vector<u8> const second = Code({2, 2});
    pack.Add(u8"a", ShaderStage::Vertex, 1, CookedShaderFormat::SpirV, AsSpan(first));
    pack.Add(u8"a", ShaderStage::Vertex, 1, CookedShaderFormat::SpirV, AsSpan(second));
    EXPECT_EQ(pack.Count(), 1u);
    EXPECT_EQ(pack.Find(u8"a", ShaderStage::Vertex, 1, CookedShaderFormat::SpirV)->Size(), 2u);
    String error;
    EXPECT_TRUE(pack.AddEffect(WindEffect(), error));
    // The same effect again is refused and the message names it, unlike a variant, where the later
    // code replaces the earlier one.
    EXPECT_FALSE(pack.AddEffect(WindEffect(), error));
    EXPECT_EQ(Text(error), "effect 'Wind' is declared twice");
}

TEST(CookedShaderPackTest, DuplicateKeysInAFileKeepBothAndFindTheSecond)
{
    u64 const hash = ShaderNameHash(u8"dup");
    Bytes bytes;
    // Two variants follow the empty tables. Each is a 64-bit name hash, four 32-bit fields (stage
    // 1 is Fragment, the last one is the code size) and the code, here a single byte that tells
    // the two apart.
    bytes.Header().NoTables().U32(2);
    bytes.U64(hash).U32(1).U32(0).U32(0).U32(1).Raw("\x01", 1);
    bytes.U64(hash).U32(1).U32(0).U32(0).U32(1).Raw("\x02", 1);
    bytes.U32(0);
    CookedShaderPack pack;
    ASSERT_EQ(bytes.Read(pack), core::ErrorCode::Ok);
    EXPECT_EQ(pack.Count(), 2u);
    // Reading does not merge as Add does: both entries stay, and the lookup gives the later one,
    // whose byte is 2.
    EXPECT_EQ((*pack.Find(hash, ShaderStage::Fragment, 0, CookedShaderFormat::SpirV))[0], 2);
}

TEST(CookedShaderPackTest, DamagedFilesAreRefusedWithTheirCode)
{
    struct Case
    {
        char const* name;
        Bytes bytes;
        core::ErrorCode expected;
    };
    // Writes everything up to the first property: no variants, one effect "Fx" with gate 0. The
    // bytes come in by value, so each case gets a file of its own.
    auto const effectHeader = [](Bytes bytes, u32 flag, u32 dataSize, u32 propertyCount) {
        bytes.Header().NoTables().U32(0).U32(1).Str("Fx").U32(flag).U32(0).U32(dataSize).U32(propertyCount);
        return bytes;
    };
    auto const property = [](Bytes bytes, u32 type, u32 offset, u32 size) {
        bytes.Str("p").U32(type).F32(0).F32(0).F32(0).F32(0).U32(0).F32(0).F32(0).U32(1).U32(offset).U32(size).U32(0);
        return bytes;
    };
    // Each file is meant to break one rule. 1000 names are claimed in 8 + 4 + 88 = 100 bytes. The
    // cut variant header has 52 bytes left for two headers of 24, so the count alone looks
    // possible. 65552 is a multiple of 16 but above 65536. A Color at 8 would end at 24 of 16
    // bytes; a float4 at 4 ends at 20 whatever size the file states. 65520 + 16 = 65536 just fits.
    Case const cases[] = {
        {"wrong magic", Bytes().Raw("DSPX", 4).U32(4).NoTables().U32(0).U32(0), core::ErrorCode::InvalidArgument},
        {"version 3", Bytes().Header(3).NoTables().U32(0).U32(0), core::ErrorCode::InvalidArgument},
        {"version 5", Bytes().Header(5).NoTables().U32(0).U32(0), core::ErrorCode::InvalidArgument},
        {"too short for a header", Bytes().Raw("DSP", 3), core::ErrorCode::InvalidArgument},
        {"1000 names in 100 bytes", Bytes().Header().U32(1000).Raw(std::string(88, 'x').data(), 88),
         core::ErrorCode::InvalidArgument},
        {"ends inside a name", Bytes().Header().U32(1).U64(7).U32(40).Raw("short", 5), core::ErrorCode::Internal},
        {"code past the end", Bytes().Header().NoTables().U32(1).U64(1).U32(0).U32(0).U32(0).U32(100).Raw("ab", 2),
         core::ErrorCode::InvalidArgument},
        {"truncated variant header",
         Bytes().Header().NoTables().U32(2).U64(1).U32(0).U32(0).U32(0).U32(20).Raw(std::string(20, 'c').data(), 20)
             .U64(2),
         core::ErrorCode::InvalidArgument},
        {"more effects than bytes", Bytes().Header().NoTables().U32(0).U32(5), core::ErrorCode::InvalidArgument},
        {"more properties than bytes", effectHeader(Bytes(), kFlagWind, 16, 3), core::ErrorCode::InvalidArgument},
        {"effect data above 64 KiB", property(effectHeader(Bytes(), kFlagWind, 65552, 1), 0, 0, 4),
         core::ErrorCode::InvalidArgument},
        {"effect data not a multiple of 16", property(effectHeader(Bytes(), kFlagWind, 20, 1), 0, 0, 4),
         core::ErrorCode::InvalidArgument},
        {"uniform outside the data", property(effectHeader(Bytes(), kFlagWind, 16, 1), 5, 8, 16),
         core::ErrorCode::InvalidArgument},
        {"uniform size understated", property(effectHeader(Bytes(), kFlagWind, 16, 1), 3, 4, 0),
         core::ErrorCode::InvalidArgument},
        {"type code above 9", property(effectHeader(Bytes(), kFlagWind, 16, 1), 10, 0, 0),
         core::ErrorCode::InvalidArgument},
        {"largest usable effect", property(effectHeader(Bytes(), kFlagWind, 65536, 1), 3, 65520, 16),
         core::ErrorCode::Ok},
        {"resources need no room", property(effectHeader(Bytes(), kFlagWind, 0, 1), 7, 999, 0), core::ErrorCode::Ok},
        {"every count 0", Bytes().Header().NoTables().U32(0).U32(0), core::ErrorCode::Ok},
    };
    for (Case const& test : cases)
    {
        CookedShaderPack pack;
        EXPECT_EQ(test.bytes.Read(pack), test.expected) << test.name;
    }
}

// A written pack cut short anywhere: every section, the variant code and the
// effect records included, is needed, so no prefix of the file reads as a
// whole pack; a cut inside the magic or the version is refused as no pack.
TEST(CookedShaderPackTest, EveryCutOfAWrittenPackIsRefused)
{
    CookedShaderPack pack;
    std::vector<u8> const code = Code({3, 2, 35, 7, 1, 0, 1, 0});
    pack.Add(u8"mesh", ShaderStage::Vertex, kFlagSkinned, CookedShaderFormat::SpirV, AsSpan(code));
    pack.Add(u8"mesh", ShaderStage::Fragment, 0, CookedShaderFormat::SpirV, AsSpan(code));
    pack.AddDeclaredMask(u8"mesh", ShaderStage::Vertex, kFlagSkinned | kFlagWind);
    pack.AddEntryPoint(u8"mesh", ShaderStage::Vertex, u8"main");
    String error;
    ASSERT_TRUE(pack.AddEffect(WindEffect(), error)) << Text(error);
    core::ErrorCode status = core::ErrorCode::Unknown;
    std::vector<u8> const bytes = Written(pack, status);
    ASSERT_EQ(status, core::ErrorCode::Ok);

    // The last round uses the full length: it shows that the bytes read well when nothing is cut,
    // so the refusals before it come from the cut.
    for (usize length = 0; length <= bytes.size(); ++length)
    {
        Bytes cut;
        cut.Raw(bytes.data(), length);
        CookedShaderPack read;
        core::ErrorCode const result = cut.Read(read);
        // Below 8 bytes the magic or version is incomplete, which has one fixed code. Later cuts
        // may fail a check of counts or sizes, or run out in the middle of a field, so either code
        // is accepted.
        if (length == bytes.size())
            EXPECT_EQ(result, core::ErrorCode::Ok);
        else if (length < 8)
            EXPECT_EQ(result, core::ErrorCode::InvalidArgument) << "cut at " << length;
        else
            EXPECT_TRUE(result == core::ErrorCode::InvalidArgument || result == core::ErrorCode::Internal)
                << "cut at " << length << " of " << bytes.size() << " read as " << static_cast<int>(result);
    }
}

TEST(CookedShaderPackTest, SecondEffectWithATakenFlagIsRefused)
{
    Bytes bytes;
    // No variants, two effects. They have different names, no gate, no data and no properties, so
    // the shared flag is the one thing that can be refused.
    bytes.Header().NoTables().U32(0).U32(2);
    bytes.Str("A").U32(kFlagWind).U32(kNoGate).U32(0).U32(0);
    bytes.Str("B").U32(kFlagWind).U32(kNoGate).U32(0).U32(0);
    CookedShaderPack pack;
    EXPECT_EQ(bytes.Read(pack), core::ErrorCode::InvalidArgument);
    // What was read before the refusal stays.
    EXPECT_EQ(pack.Effects().Size(), 1u);
}

} // namespace
} // namespace foundation::shaders
