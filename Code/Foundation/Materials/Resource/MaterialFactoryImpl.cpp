/*
 * Turns a MaterialSource record read from content into a ready Material. Creation runs in a fixed
 * order: the record is checked, its shader is resolved from an asset or by name, the material is
 * laid out, declared effects are adopted, and textures are bound last because they are looked up
 * among the laid-out properties. A bad record or an incomplete forward one yields an empty
 * reference, while odd enumeration values and texture problems are only logged. The tables at the
 * end expose the factory and the type registration to the resource system.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::materials
{

namespace
{

constexpr StringView kCategory = u8"Materials";
constexpr StringView kForwardShader = u8"forward";
// The order decides what gets reported: a record lacking both NormalScale and AlphaCutoff is said
// to lack NormalScale.
constexpr StringView kForwardProperties[4] = {u8"EmissiveColor", u8"OcclusionStrength", u8"NormalScale",
                                              u8"AlphaCutoff"};

// The property arrays of a record run in parallel, with the names setting the count. With three
// names but two offsets, the third property gets offset 0 instead of a read past the end.
template <typename T>
T EntryOr0(core::Array<T> const& values, usize index) noexcept
{
    return index < values.Size() ? values[index] : T(0);
}

// Only the four modes exist; a larger byte would alias another sampler key.
rhi::AddressMode AddressModeOf(u8 stored) noexcept
{
    // Relies on ClampToBorder being the last mode. The replacement is silent here;
    // WarnOfEnumerations is what logs it.
    return stored <= u8(rhi::AddressMode::ClampToBorder) ? rhi::AddressMode(stored) : rhi::AddressMode::Repeat;
}

bool Contains(core::Array<String> const& names, StringView name) noexcept
{
    for (String const& present : names)
        if (present.View() == name)
            return true;
    return false;
}

// What the shader asset or the record's shader name yields.
struct ResolvedShader
{
    // Still empty after the asset has been tried means the asset gave nothing usable, and Create
    // then falls back to the record's own shader name.
    String name;
    // This and pickProgram are filled from a shader asset only. A shader found by name leaves both
    // empty.
    String depthProgram;
    String pickProgram;
    // Null when neither the asset nor the factory supplies a system; declared effects are then
    // skipped.
    shaders::ShaderSystem* system = nullptr;
    ShaderFlags vertexVariants = 0;
};

// Needs a material whose properties are already added, since each slot name is checked against
// them. A problem with one slot does not stop the others.
void BindTextures(resource::ResourceManager& manager, MaterialSource const& record, Material& material)
{
    // Slots and ids are paired by index, so a surplus entry in the longer array has no partner and
    // is ignored.
    usize const count =
        record.textureSlots.Size() < record.textureIds.Size() ? record.textureSlots.Size() : record.textureIds.Size();
    for (usize i = 0; i < count; ++i)
    {
        core::Guid const& id = record.textureIds[i];
        // A nil id means no texture was chosen for the slot, which is not worth a warning.
        if (id.IsNil())
            continue;
        StringView const slot = record.textureSlots[i].View();
        core::TypeInfo const& type = texture::Texture::StaticType();
        // An asynchronous bind may return a handle that has no product yet; that case is told
        // apart from a failure further down.
        core::RefPtr<resource::ResourceHandle> const handle =
            manager.AsyncBindsEnabled() ? manager.BindAsync(type, id) : manager.Bind(type, id);
        core::Object* const product = handle ? handle->Get() : nullptr;
        // The type is tested before the static_cast because the id comes from stored data and
        // could name another kind of resource.
        if (product != nullptr && core::IsSameOrDerivedFrom(&product->GetType(), type))
        {
            rhi::TextureView* const view = static_cast<texture::Texture*>(product)->View();
            MaterialPropertyDef const* const property = material.FindProperty(slot);
            if (view == nullptr)
            {
                core::Logf(core::LogLevel::Warning, kCategory, u8"material '{}': texture for slot '{}' has no GPU view",
                           record.name, slot);
            }
            else if (property == nullptr || !property->IsTexture())
            {
                core::Logf(core::LogLevel::Warning, kCategory,
                           u8"material '{}': no texture property named '{}' in its layout", record.name, slot);
            }
            else
            {
                material.SetDefaultTexture(slot, view);
                core::Logf(core::LogLevel::Debug, kCategory, u8"material '{}': slot '{}' bound", record.name, slot);
            }
        }
        else if (!handle || handle->State() != resource::ResourceState::Pending)
        {
            // A pending handle is still loading and is passed over quietly, with no default set in
            // this pass. A null handle, or one in another state without a usable product, is
            // reported.
            core::Logf(core::LogLevel::Warning, kCategory,
                       u8"material '{}': texture for slot '{}' failed to bind (no product / no texture factory?)",
                       record.name, slot);
        }
    }
}

// A stored byte past an enumeration's values: said once per field, with what
// the material does with it.
void WarnOfEnumeration(MaterialSource const& record, StringView field, u32 value, u32 last, StringView effect)
{
    // The test assumes the enumeration runs from 0 to last without gaps.
    if (value <= last)
        return;
    core::Logf(core::LogLevel::Warning, kCategory, u8"material '{}': its {} {} is not one of 0 to {}; {}", record.name,
               field, value, last, effect);
}

// Reports only; the record is not changed. The effects named in the messages come from elsewhere,
// such as the default cases of BlendStateFor and VertexLayoutHelper, or AddressModeOf. Each call
// names the last enumerator, so appending a mode means updating the call, or valid records will
// draw warnings.
void WarnOfEnumerations(MaterialSource const& record)
{
    WarnOfEnumeration(record, u8"blend mode", u32(record.blendMode), u32(BlendMode::Premultiplied),
                      u8"blending is off");
    WarnOfEnumeration(record, u8"depth mode", u32(record.depthMode), u32(DepthMode::WriteOnly),
                      u8"depth is neither tested nor written");
    WarnOfEnumeration(record, u8"cull mode", u32(record.cullMode), u32(CullModeConfig::Front), u8"nothing is culled");
    WarnOfEnumeration(record, u8"vertex layout", u32(record.vertexLayout), u32(VertexLayoutType::SkinnedMesh),
                      u8"it reads no vertex input");
    WarnOfEnumeration(record, u8"sampler address mode U", record.samplerU, u32(rhi::AddressMode::ClampToBorder),
                      u8"it repeats");
    WarnOfEnumeration(record, u8"sampler address mode V", record.samplerV, u32(rhi::AddressMode::ClampToBorder),
                      u8"it repeats");
    // Stops at the shorter array, as the message needs both a name and a type. A property without
    // a stored type becomes type 0 in MaterialFromSource and is not reported.
    for (usize i = 0; i < record.propertyTypes.Size() && i < record.propertyNames.Size(); ++i)
    {
        u32 const type = u32(record.propertyTypes[i]);
        if (type <= u32(MaterialPropertyType::ColorHdr))
            continue;
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"material '{}': its property '{}' has type {}, not one of 0 to {}", record.name,
                   record.propertyNames[i], type, u32(MaterialPropertyType::ColorHdr));
    }
}

} // namespace

bool ForwardMaterialSourceIsComplete(MaterialSource const& source, StringView* missing)
{
    // Other shader names have no required list here, so their records count as complete.
    if (source.shaderName.View() != kForwardShader)
        return true;
    for (StringView const name : kForwardProperties)
    {
        if (!Contains(source.propertyNames, name))
        {
            // The view refers to a constant string, so it outlives the record. When the function
            // returns true, the caller's view is left as it was.
            if (missing != nullptr)
                *missing = name;
            return false;
        }
    }
    return true;
}

// The shader name is a parameter because a shader asset may supply a different one than the record
// holds.
core::RefPtr<Material> MaterialFromSource(core::IAllocator& allocator, MaterialSource const& source,
                                          StringView shaderName)
{
    core::RefPtr<Material> material = core::MakeRef<Material>(allocator);
    material->SetName(source.name.View());
    material->SetShaderName(shaderName);
    material->SetShaderFlags(source.shaderFlags);
    for (usize i = 0; i < source.propertyNames.Size(); ++i)
    {
        MaterialPropertyDef property;
        property.name = source.propertyNames[i].View();
        property.type = MaterialPropertyType(EntryOr0(source.propertyTypes, i));
        property.binding = EntryOr0(source.propertyBindings, i);
        property.offset = EntryOr0(source.propertyOffsets, i);
        property.size = EntryOr0(source.propertySizes, i);
        material->AddProperty(property);
    }
    // The default block is allocated once the last property is in, and the record's stored bytes
    // are set after that. Moving either step up would run it on an unfinished layout.
    material->AllocateDefaultUniformData();
    material->SetRawDefaultUniformData(core::Span<u8 const>(source.uniformDefaults));
    RestoreEffectGroups(source, *material);

    // Of the preset, the shader, the flags, the Greater comparison and the untouched defaults
    // remain; the record replaces the other four fields. Alpha blending, ReadOnly depth, Back
    // culling and the Mesh layout, for instance, give the same state as ForTransparentMesh.
    PipelineConfig pipeline = PipelineConfig::ForOpaqueMesh(material->ShaderName(), source.shaderFlags);
    pipeline.blend = source.blendMode;
    pipeline.depth = source.depthMode;
    pipeline.cull = source.cullMode;
    pipeline.vertexLayout = source.vertexLayout;
    material->SetPipeline(pipeline);
    material->SetSamplerAddressModes(AddressModeOf(source.samplerU), AddressModeOf(source.samplerV));
    return material;
}

void RestoreEffectGroups(MaterialSource const& source, Material& material)
{
    // One array serves all groups, so it is cleared for each; otherwise a group would also carry
    // the properties of those before it. The span passed to SetEffectGroup covers this array and
    // holds only until the next clear.
    core::Array<MaterialPropertyDef> properties;
    for (MaterialEffectGroupSource const& group : source.effects)
    {
        properties.Clear();
        for (usize k = 0; k < group.propertyNames.Size(); ++k)
        {
            MaterialPropertyDef property;
            property.name = group.propertyNames[k].View();
            property.type = MaterialPropertyType(EntryOr0(group.propertyTypes, k));
            // Bindings restart at 0 in every group, while MaterialFromSource reads them from the
            // record.
            property.binding = u32(k);
            property.offset = EntryOr0(group.propertyOffsets, k);
            property.size = EntryOr0(group.propertySizes, k);
            properties.PushBack(property);
        }
        material.SetEffectGroup(group.name.View(), group.flag, group.gateIndex, group.uniformSize,
                                core::Span<MaterialPropertyDef const>(properties), core::Span<u8 const>(group.values));
    }
}

core::RefPtr<core::Object> MaterialFactory::Create(resource::ResourceManager& manager, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    // Covers both a failed read and an object of another type, before the cast below relies on the
    // type.
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), MaterialSource::StaticType()))
        return core::RefPtr<core::Object>();
    // Refers into object, which has to stay alive until the end of the function.
    MaterialSource const& record = static_cast<MaterialSource const&>(*object);

    StringView missing;
    // Judged by the shader name in the record, before any shader asset is looked up. Returning
    // here also means a rejected record logs this one error and no enumeration warnings.
    if (!ForwardMaterialSourceIsComplete(record, &missing))
    {
        core::Logf(core::LogLevel::Error, kCategory,
                   u8"material '{}' is missing the forward shader property '{}' (a stale source) - re-create the "
                   u8"material",
                   record.name, missing);
        return core::RefPtr<core::Object>();
    }

    WarnOfEnumerations(record);

    ResolvedShader shader;
    if (!record.shaderId.IsNil())
    {
        // Always at once: the layout depends on it.
        core::RefPtr<resource::ResourceHandle> const handle =
            manager.Bind(shaders::ShaderResource::StaticType(), record.shaderId);
        core::Object* const product = handle ? handle->Get() : nullptr;
        if (product != nullptr && core::IsSameOrDerivedFrom(&product->GetType(), shaders::ShaderResource::StaticType()))
        {
            auto const& resource = static_cast<shaders::ShaderResource const&>(*product);
            // Picks which depth and pick programs the asset hands out, as an alpha-tested material
            // may need other ones than a solid material.
            bool const alphaTest = record.blendMode == BlendMode::AlphaTest;
            // An asset without a name is treated like no asset: nothing is taken from it, and the
            // lookup by name below applies.
            if (!resource.Name().IsEmpty())
            {
                // Copied into Strings because the handle is released at the end of this block,
                // while the names are used after it.
                shader.name = String(resource.Name());
                shader.depthProgram = String(resource.DepthProgram(alphaTest));
                shader.pickProgram = String(resource.PickProgram(alphaTest));
                shader.system = resource.System();
                shader.vertexVariants = resource.VertexVariants();
            }
        }
    }
    // Reached for a nil id, a failed bind, a product of the wrong type or a nameless asset. If the
    // record's name is empty too, the material is still built, with an empty shader name and no
    // declared effects.
    if (shader.name.IsEmpty())
    {
        shader.name = record.shaderName;
        if (m_shaderSystem != nullptr && !shader.name.IsEmpty())
        {
            shader.vertexVariants = m_shaderSystem->DeclaredVariants(shader.name.View(), shaders::ShaderStage::Vertex);
            shader.system = m_shaderSystem;
        }
    }

    core::RefPtr<Material> material = MaterialFromSource(m_allocator, record, shader.name.View());
    material->SetDepthProgram(shader.depthProgram.View());
    material->SetPickProgram(shader.pickProgram.View());
    // Comes after MaterialFromSource, so the effect groups stored in the record are already on the
    // material when the declared ones are adopted.
    if (shader.system != nullptr)
    {
        shaders::ShaderEffectLibrary const& library = shader.system->Effects();
        if (!library.IsEmpty())
            material->AdoptDeclaredEffects(library.All(), shader.vertexVariants);
    }
    BindTextures(manager, record, *material);
    // The cast to an rvalue offers the local reference to the conversion, as material is not used
    // again.
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<Material>&&>(material));
}

void RegisterMaterialResourceTypes()
{
    // Both registries keep the first record of an id, so a second call
    // changes nothing.
    core::GlobalTypeRegistry().Register(MaterialSource::StaticType(), core::kRuntimeTypeDomain);
    // Only MaterialSource needs to be serializable: it is what ReadObject has to produce, while a
    // Material is built by the factory.
    core::RegisterSerializable<MaterialSource>(core::GlobalSerializableRegistry());
    core::GlobalTypeRegistry().Register(Material::StaticType(), core::kRuntimeTypeDomain);
}

resource::ResourceFactoryDesc const kMaterialsResourceFactories[1] = {
    resource::FactoryWithOptionalService<Material, MaterialSource, MaterialFactory, shaders::ShaderSystem>(),
};

// The 9 is the length of the name and the 1 is the number of factories; both are written by hand
// and must follow any change to the literal or the array.
resource::ResourceModule const kMaterialsResourceModule{
    core::StringView(u8"materials", 9), &RegisterMaterialResourceTypes, {kMaterialsResourceFactories, 1}};

} // namespace foundation::materials
