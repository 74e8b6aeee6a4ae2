/*
 * Builds MaterialSource records and checks them field by field, so that tests can state a whole
 * record in a few lines. A record describes its properties in parallel arrays, where index i in
 * each array belongs to the same property; AddProperty extends them together, and the example
 * builders rely on it. The comparison helpers turn engine strings and arrays into standard ones
 * first, which lets the test framework compare them whole. Writing the older layout goes through a
 * keyed serializer, where each key must precede its value.
 */
#pragma once
// What the material record and factory tests share: records filled field by
// field, the version 3 layout written key by key (it has no "effects"), the
// wind example of the migration, and whole-record comparison.
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Materials/Resource/MaterialResource.h"
#include "Support/StdText.h"
#include "Support/StoredRecords.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::materials::testing
{

using foundation::testing::Text;
using foundation::testing::View;

// Pushes one entry to each of the five property arrays, which keeps them equally long. Offset and
// size are stored unchecked, so tests can pass values that fit no block.
inline void AddProperty(MaterialSource& record, char const* name, MaterialPropertyType type, u32 offset, u32 size)
{
    // The binding is the count before the name is added, which makes it the new property's index:
    // 0 for the first, 1 for the second. Pushing the name first would shift every binding by one.
    record.propertyBindings.PushBack(u32(record.propertyNames.Size()));
    record.propertyNames.PushBack(String(View(name)));
    record.propertyTypes.PushBack(u8(type));
    record.propertyOffsets.PushBack(offset);
    record.propertySizes.PushBack(size);
}

// Copies the raw four bytes, so the offset needs no alignment. The block must already reach offset
// + 4, because nothing here grows it or checks its size.
inline void PutFloat(core::Array<u8>& block, usize offset, float value)
{
    std::memcpy(block.Data() + offset, &value, 4);
}

// Keeps order and duplicates, so comparing the result checks the sequence of names and not just
// which ones occur.
inline std::vector<std::string> Names(core::Array<String> const& names)
{
    std::vector<std::string> texts;
    for (String const& name : names)
        texts.push_back(Text(name));
    return texts;
}

template <class T>
std::vector<T> Values(core::Array<T> const& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// A built-in "forward" record without a shader asset: a 48-byte block with
// 2.5 at byte 32, where "WindStrength" points; the other two wind
// properties have no offset.
inline MaterialSource WindExample()
{
    MaterialSource record;
    record.name = String(u8"grass");
    record.shaderName = String(u8"forward");
    // The wind properties stand at positions 1, 3 and 4 among the others, so taking them out has
    // to close gaps in the middle of the arrays, not just cut off the end.
    AddProperty(record, "BaseColor", MaterialPropertyType::Float4, 0, 16);
    AddProperty(record, "WindStrength", MaterialPropertyType::Float, 32, 4);
    AddProperty(record, "Metallic", MaterialPropertyType::Float, 16, 4);
    // The largest u32 marks the missing offset; offset 0 would not do, since it is where BaseColor
    // begins.
    AddProperty(record, "WindSpeed", MaterialPropertyType::Float, 0xFFFFFFFFu, 4);
    AddProperty(record, "WindHeight", MaterialPropertyType::Float, 0xFFFFFFFFu, 4);
    AddProperty(record, "Roughness", MaterialPropertyType::Float, 20, 4);
    AddProperty(record, "NormalScale", MaterialPropertyType::Float, 24, 4);
    AddProperty(record, "AlphaCutoff", MaterialPropertyType::Float, 28, 4);
    // The block must have its full size before PutFloat writes into it. Bytes 32 to 35 then hold
    // the only non-zero value, so a 2.5 found elsewhere later can only have come from
    // WindStrength.
    record.uniformDefaults.Resize(48, u8(0));
    PutFloat(record.uniformDefaults, 32, 2.5f);
    return record;
}

// The names left once the three wind properties are taken out, in their original order.
inline std::vector<std::string> WindExampleKept()
{
    return {"BaseColor", "Metallic", "Roughness", "NormalScale", "AlphaCutoff"};
}

// Must list the names in the order in which WindExample adds them, because the helpers compare
// sequences.
inline std::vector<std::string> WindExampleAll()
{
    return {"BaseColor",  "WindStrength", "Metallic",    "WindSpeed",
            "WindHeight", "Roughness",    "NormalScale", "AlphaCutoff"};
}

// The lanes must hold four floats although the group has three properties: the block is 16 bytes,
// and the fourth float, at byte 12, belongs to none of them but is compared too. The text in
// "what" is added to each failure, to tell apart calls made for several cases.
inline void ExpectWindGroup(MaterialEffectGroupSource const& group, std::vector<float> const& lanes,
                            char const* what = "")
{
    EXPECT_EQ(Text(group.name), "Wind") << what;
    EXPECT_EQ(group.flag, 0x100u) << what;
    EXPECT_EQ(group.gateIndex, 0u) << what;
    EXPECT_EQ(group.uniformSize, 16u) << what;
    EXPECT_EQ(Names(group.propertyNames), (std::vector<std::string>{"Strength", "Speed", "Height"})) << what;
    EXPECT_EQ(Values(group.propertyTypes), (std::vector<u8>{0, 0, 0})) << what;
    EXPECT_EQ(Values(group.propertyOffsets), (std::vector<u32>{0, 4, 8})) << what;
    EXPECT_EQ(Values(group.propertySizes), (std::vector<u32>{4, 4, 4})) << what;
    // Guards the copy below, which reads 16 bytes without looking at the size. A failure here
    // leaves only this helper; the calling test carries on.
    ASSERT_EQ(group.values.Size(), 16u) << what;
    std::vector<float> read(4);
    std::memcpy(read.data(), group.values.Data(), 16);
    EXPECT_EQ(read, lanes) << what;
}

// Every field away from its default, two effect groups, a shader name that
// no migration touches.
inline MaterialSource CustomRecord()
{
    MaterialSource record;
    record.name = String(u8"custom rock");
    record.shaderId = core::Guid(0x1111, 0x2222);
    record.shaderName = String(u8"custom");
    record.shaderFlags = 0x105;
    record.blendMode = BlendMode::Alpha;
    record.depthMode = DepthMode::ReadOnly;
    record.cullMode = CullModeConfig::Front;
    record.vertexLayout = VertexLayoutType::SkinnedMesh;
    // The two axes get different modes, ClampToEdge for U and ClampToBorder for V, so that mixing
    // them up is noticed.
    record.samplerU = 2;
    record.samplerV = 3;
    AddProperty(record, "Tint", MaterialPropertyType::Color, 0, 16);
    AddProperty(record, "Gloss", MaterialPropertyType::Float, 16, 4);
    AddProperty(record, "AlbedoMap", MaterialPropertyType::Texture, 0, 0);
    // Breaks the rule that a binding equals its index, so code that recomputes bindings instead of
    // reading them gives 2 here and fails.
    record.propertyBindings[2] = 7;
    // The 32 bytes run 1, 4, 7 up to 31 * 3 + 1 = 94: no overflow, no zero and no repeats, so lost
    // or shifted bytes are visible. 32 is also the block size for properties that end at byte 20.
    for (u8 i = 0; i < 32; ++i)
        record.uniformDefaults.PushBack(u8(i * 3 + 1));
    record.textureSlots.PushBack(String(u8"AlbedoMap"));
    record.textureSlots.PushBack(String(u8"NormalMap"));
    record.textureIds.PushBack(core::Guid(0xAB, 0xCD));
    // The second slot has an empty id, which keeps both arrays at two entries and covers a slot
    // without a texture.
    record.textureIds.PushBack(core::Guid());
    MaterialEffectGroupSource& wind = record.effects.EmplaceBack();
    wind.name = String(u8"Wind");
    wind.flag = 0x100;
    wind.gateIndex = 1;
    wind.uniformSize = 16;
    for (char const* name : {"enabled", "strength"})
        wind.propertyNames.PushBack(String(View(name)));
    wind.propertyTypes.PushBack(0);
    wind.propertyTypes.PushBack(0);
    wind.propertyOffsets.PushBack(0);
    wind.propertyOffsets.PushBack(4);
    wind.propertySizes.PushBack(4);
    wind.propertySizes.PushBack(4);
    wind.values.Resize(16, u8(9));
    // The wind group must be complete by now, as adding an element may move it. This second group
    // has a name and nothing else, so its empty arrays have to survive as well.
    MaterialEffectGroupSource& empty = record.effects.EmplaceBack();
    empty.name = String(u8"Dissolve");
    return record;
}

inline void ExpectSameGroup(MaterialEffectGroupSource const& read, MaterialEffectGroupSource const& written)
{
    EXPECT_EQ(Text(read.name), Text(written.name));
    EXPECT_EQ(read.flag, written.flag);
    EXPECT_EQ(read.gateIndex, written.gateIndex);
    EXPECT_EQ(read.uniformSize, written.uniformSize);
    EXPECT_EQ(Names(read.propertyNames), Names(written.propertyNames));
    EXPECT_EQ(Values(read.propertyTypes), Values(written.propertyTypes));
    EXPECT_EQ(Values(read.propertyOffsets), Values(written.propertyOffsets));
    EXPECT_EQ(Values(read.propertySizes), Values(written.propertySizes));
    EXPECT_EQ(Values(read.values), Values(written.values));
}

// Most checks let the function continue after a mismatch, so one run reports every differing field
// before the groups are reached.
inline void ExpectSameRecord(MaterialSource const& read, MaterialSource const& written)
{
    EXPECT_EQ(Text(read.name), Text(written.name));
    EXPECT_EQ(read.shaderId, written.shaderId);
    EXPECT_EQ(Text(read.shaderName), Text(written.shaderName));
    EXPECT_EQ(read.shaderFlags, written.shaderFlags);
    EXPECT_EQ(read.blendMode, written.blendMode);
    EXPECT_EQ(read.depthMode, written.depthMode);
    EXPECT_EQ(read.cullMode, written.cullMode);
    EXPECT_EQ(read.vertexLayout, written.vertexLayout);
    EXPECT_EQ(read.samplerU, written.samplerU);
    EXPECT_EQ(read.samplerV, written.samplerV);
    EXPECT_EQ(Names(read.propertyNames), Names(written.propertyNames));
    EXPECT_EQ(Values(read.propertyTypes), Values(written.propertyTypes));
    EXPECT_EQ(Values(read.propertyBindings), Values(written.propertyBindings));
    EXPECT_EQ(Values(read.propertyOffsets), Values(written.propertyOffsets));
    EXPECT_EQ(Values(read.propertySizes), Values(written.propertySizes));
    EXPECT_EQ(Values(read.uniformDefaults), Values(written.uniformDefaults));
    EXPECT_EQ(Names(read.textureSlots), Names(written.textureSlots));
    EXPECT_EQ(Values(read.textureIds), Values(written.textureIds));
    // Stops before the loop if the counts differ, since the loop goes by the size of "read" and
    // could index past the end of "written".
    ASSERT_EQ(read.effects.Size(), written.effects.Size());
    for (usize i = 0; i < read.effects.Size(); ++i)
        ExpectSameGroup(read.effects[i], written.effects[i]);
}

// The keys of data version 3 in their order: everything but "effects".
inline void SerializeVersionThree(core::ISerializer& s, MaterialSource& record)
{
    // Passes the field's address as a U8 scalar, so it suits only fields one byte wide; the four
    // enums below go through it. The key has to be announced before the value.
    auto byte = [&](char const* key, auto& value)
    {
        s.Key(key);
        s.Scalar(&value, core::ScalarKind::U8);
    };
    core::SerializeKeyed(s, "name", record.name);
    core::SerializeKeyed(s, "shaderId", record.shaderId);
    core::SerializeKeyed(s, "shaderName", record.shaderName);
    core::SerializeKeyed(s, "shaderFlags", record.shaderFlags);
    byte("blendMode", record.blendMode);
    byte("depthMode", record.depthMode);
    byte("cullMode", record.cullMode);
    byte("vertexLayout", record.vertexLayout);
    core::SerializeKeyed(s, "propertyNames", record.propertyNames);
    core::SerializeKeyed(s, "propertyTypes", record.propertyTypes);
    core::SerializeKeyed(s, "propertyBindings", record.propertyBindings);
    core::SerializeKeyed(s, "propertyOffsets", record.propertyOffsets);
    core::SerializeKeyed(s, "propertySizes", record.propertySizes);
    core::SerializeKeyed(s, "uniformDefaults", record.uniformDefaults);
    core::SerializeKeyed(s, "textureSlots", record.textureSlots);
    core::SerializeKeyed(s, "textureIds", record.textureIds);
    core::SerializeKeyed(s, "samplerU", record.samplerU);
    core::SerializeKeyed(s, "samplerV", record.samplerV);
}

// The record is taken by value because the serializing function needs a mutable reference, and the
// caller's record stays as it was. Effect groups in it are not written: a CustomRecord loses both
// of its groups on the way.
inline std::vector<u8> WriteVersionThree(foundation::testing::Form form, MaterialSource record)
{
    return foundation::testing::WriteVersioned(form, MaterialSource::StaticType(), 3,
                                               [&](core::ISerializer& s) { SerializeVersionThree(s, record); });
}

} // namespace foundation::materials::testing
