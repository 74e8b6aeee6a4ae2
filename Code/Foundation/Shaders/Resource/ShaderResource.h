#pragma once
// Shaders as content assets: the cooked record with the HLSL of a vertex and
// a fragment stage and of any extra programs (".depth", ".pick"), the handle
// materials use to name the shader and get its variants, the factory that
// registers every program with the shader system when the asset is built,
// and the shaders' resource module ("shaders").
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::shaders
{

// One program as handed out by ShaderSource::Programs; the views point into
// the source and live as long as it does.
struct ShaderProgram
{
    // The shader name, followed by the suffix for an extra program.
    String name;
    StringView vertexSource;
    StringView fragmentSource;
    StringView vertexEntryPoint;
    StringView fragmentEntryPoint;
    ShaderFlags vertexMask = 0;
    ShaderFlags fragmentMask = 0;
};

// The property and program lists are parallel arrays that may disagree in
// length; readers use the shortest.
class ShaderSource final : public core::ISerializable
{
public:
    // "ShaderSource" in "rtti::shaders", based on ISerializable, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Every key in one fixed order.
    void Serialize(core::ISerializer& serializer) override;

    // The base program first, then one per complete row of the program arrays.
    core::Array<ShaderProgram> Programs() const;
    bool HasProgram(StringView suffix) const noexcept;
    void AddProgram(StringView suffix, StringView vertexSource, StringView vertexEntryPoint, ShaderFlags vertexMask,
                    StringView fragmentSource, StringView fragmentEntryPoint, ShaderFlags fragmentMask);
    core::Array<ShaderProperty> Properties() const;
    void SetProperties(ShaderPropertiesBlock const& block);
    // Empties every HLSL text but keeps the arrays' lengths: the variants
    // then come from the cooked pack.
    void StripSources();

    String name;
    String vertexSource;
    String fragmentSource;
    String vertexEntryPoint;
    String fragmentEntryPoint;
    ShaderFlags vertexVariantMask = 0;
    ShaderFlags fragmentVariantMask = 0;
    core::Array<String> propertyNames;
    core::Array<u8> propertyTypes;
    core::Array<f32> propertyDefaults;
    core::Array<u8> propertyHasRange;
    core::Array<f32> propertyRanges;
    core::Array<u32> propertyOffsets;
    core::Array<u32> propertySizes;
    core::Array<u32> propertyBindings;
    u32 uniformSize = 0;
    core::Array<String> programSuffixes;
    core::Array<String> programVertexSources;
    core::Array<String> programFragmentSources;
    core::Array<String> programVertexEntryPoints;
    core::Array<String> programFragmentEntryPoints;
    core::Array<u32> programVertexMasks;
    core::Array<u32> programFragmentMasks;
    bool depthProgramsAlways = false;
};

// What a built shader asset is: its name in the shader system and the names
// of its depth-only and picking programs.
class ShaderResource final : public core::Object
{
public:
    // "ShaderResource" in "rtti::shaders", based on Object, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Init(ShaderSystem* system, StringView name);
    void SetDepthPrograms(bool hasDepth, bool hasPick, bool always);
    // Empty unless wanted or always handed out (and then possibly empty too).
    StringView DepthProgram(bool wanted) const noexcept;
    StringView PickProgram(bool wanted) const noexcept;
    void SetVertexVariants(ShaderFlags flags) noexcept { m_vertexVariants = flags; }
    ShaderFlags VertexVariants() const noexcept { return m_vertexVariants; }
    ShaderSystem* System() const noexcept { return m_system; }
    StringView Name() const noexcept { return m_name.View(); }
    // 0 without a system.
    u64 Version() const noexcept;
    // Null without a system.
    rhi::ShaderModule* GetVariant(ShaderStage stage, ShaderFlags flags);

private:
    ShaderSystem* m_system = nullptr;
    String m_name;
    String m_depthProgram;
    String m_pickProgram;
    bool m_depthProgramsAlways = false;
    ShaderFlags m_vertexVariants = 0;
};

// Built synchronously on the main thread: each build registers the programs
// again and raises their versions, so pipelines that use them rebuild.
class ShaderFactory final : public resource::IResourceFactory
{
public:
    ShaderFactory(core::IAllocator& allocator, ShaderSystem& system) : m_allocator(allocator), m_system(&system) {}

    core::TypeInfo const& ProductType() const override { return ShaderResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return ShaderSource::StaticType(); }
    // Empty, with nothing registered, when the record is missing or of another type.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
    ShaderSystem* m_system;
};

// Registers both stages of every program (each with its mask as the declared
// set) and invalidates the program's name.
void RegisterShaderPrograms(ShaderSystem& system, ShaderSource const& source);

// Both types in the global type registry (runtime domain), and ShaderSource
// in the global serializable registry, made empty on the default allocator.
void RegisterShaderResourceTypes();

// ShaderFactory for ShaderResource from ShaderSource; made only when the
// resource services offer the ShaderSystem.
extern resource::ResourceFactoryDesc const kShadersResourceFactories[1];
// "shaders", registering with RegisterShaderResourceTypes.
extern resource::ResourceModule const kShadersResourceModule;

} // namespace foundation::shaders
