#pragma once
// What the material tests share: effects parsed from effect text, typed reads
// of uniform blocks, and a sink that records what instances tell it.
#include "Foundation/Materials/Instance.h"
#include "Foundation/Shaders/Properties.h"
#include "Support/StdText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::materials::testing
{

using foundation::testing::Text;
using foundation::testing::View;

// The one effect of `text`, parsed as shader sources declare it.
inline shaders::ShaderEffect ParseEffect(std::string const& text)
{
    shaders::ShaderEffectBlock block = shaders::ParseShaderEffect(View(text), 0);
    EXPECT_TRUE(block.found) << text;
    for (shaders::ShaderPropertyError const& error : block.errors)
        ADD_FAILURE() << "line " << error.line << ": " << Text(error.message) << "\n" << text;
    return std::move(block.effect);
}

// Sways vertices; gate "enabled" at byte 16, a 32-byte block.
inline std::string const kWindEffect = "effect Wind : WIND\n"
                                       "{\n"
                                       "    float strength = 0.5 [0, 1];\n"
                                       "    float3 direction = (1, 0, 0);\n"
                                       "    float enabled = 1 (gate);\n"
                                       "}\n";

template <class T = float>
T Read(core::Span<u8 const> block, usize offset)
{
    T value{};
    EXPECT_LE(offset + sizeof(T), block.Size());
    if (offset + sizeof(T) <= block.Size())
        std::memcpy(&value, block.Data() + offset, sizeof(T));
    return value;
}

inline std::vector<float> ReadFloats(core::Span<u8 const> block, usize offset, usize count)
{
    std::vector<float> values;
    for (usize i = 0; i < count; ++i)
        values.push_back(Read(block, offset + 4 * i));
    return values;
}

struct ExpectedProperty
{
    char const* name;
    MaterialPropertyType type;
    u32 binding;
    u32 offset;
    u32 size;
};

inline void ExpectProperties(Material const& material, std::vector<ExpectedProperty> const& expected)
{
    ASSERT_EQ(material.PropertyCount(), expected.size());
    for (usize i = 0; i < expected.size(); ++i)
    {
        MaterialPropertyDef const& property = material.GetProperty(i);
        EXPECT_EQ(Text(property.name), expected[i].name) << i;
        EXPECT_EQ(property.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(property.binding, expected[i].binding) << expected[i].name;
        EXPECT_EQ(property.offset, expected[i].offset) << expected[i].name;
        EXPECT_EQ(property.size, expected[i].size) << expected[i].name;
    }
}

class RecordingSink final : public IMaterialInstanceSink
{
public:
    void MarkInstanceDirty(MaterialInstance* instance) override { marked.push_back(instance); }
    void ReleaseInstance(MaterialInstance* instance) override
    {
        released.push_back(instance);
        // What the instance still holds when the sink hears of its end.
        materialAlive.push_back(instance->GetMaterial() != nullptr);
    }

    std::vector<MaterialInstance*> marked;
    std::vector<MaterialInstance*> released;
    std::vector<bool> materialAlive;
};

} // namespace foundation::materials::testing
