/*
 * Turns a cooked shader record into programs registered with the ShaderSystem and a handle that
 * names them. ShaderFactory::Create reads the record, hands both stages of each program to the
 * system, then fills a ShaderResource with names only; the handle keeps no shader text and asks
 * the system again on each call. Record and handle meet in the program name, which
 * ShaderSource::Programs and ShaderResource::SetDepthPrograms must build in the same way. Inside
 * the record, SetProperties and AddProgram write parallel arrays row by row, and Properties and
 * Programs read them back.
 */
#include "Foundation/Shaders/Resource/ShaderResource.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"

namespace foundation::shaders
{

namespace
{

// These must equal the suffixes stored in the record, dot included: Create looks them up with
// HasProgram, and SetDepthPrograms appends them to the shader name.
constexpr StringView kDepthSuffix = u8".depth";
constexpr StringView kPickSuffix = u8".pick";

// Starts from the largest usize, so an empty list would return that value; callers pass at least
// one size. For sizes 3, 3 and 2 the result is 2.
usize Smallest(std::initializer_list<usize> sizes) noexcept
{
    usize smallest = ~usize(0);
    for (usize size : sizes)
        smallest = size < smallest ? size : smallest;
    return smallest;
}

// "lit" and ".depth" give "lit.depth"; no separator is added, so the suffix has to bring its own
// dot.
String Suffixed(StringView name, StringView suffix)
{
    String joined(name);
    joined.Append(suffix);
    return joined;
}

} // namespace

core::TypeInfo const& ShaderSource::StaticType()
{
    // Built on the first call, which the language makes thread-safe, and shared from then on, so
    // the returned reference stays valid.
    static core::TypeInfo const info =
        core::MakeTypeInfo<ShaderSource>("ShaderSource", "rtti::shaders", &core::ISerializable::StaticType(), 0);
    return info;
}

// The key strings are separate from the member names: renaming a member alone leaves the stored
// form as it is, while changing a key or its place alters it.
void ShaderSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "name", name);
    core::SerializeKeyed(serializer, "vertexSource", vertexSource);
    core::SerializeKeyed(serializer, "fragmentSource", fragmentSource);
    core::SerializeKeyed(serializer, "vertexEntryPoint", vertexEntryPoint);
    core::SerializeKeyed(serializer, "fragmentEntryPoint", fragmentEntryPoint);
    core::SerializeKeyed(serializer, "vertexVariantMask", vertexVariantMask);
    core::SerializeKeyed(serializer, "fragmentVariantMask", fragmentVariantMask);
    core::SerializeKeyed(serializer, "propertyNames", propertyNames);
    core::SerializeKeyed(serializer, "propertyTypes", propertyTypes);
    core::SerializeKeyed(serializer, "propertyDefaults", propertyDefaults);
    core::SerializeKeyed(serializer, "propertyHasRange", propertyHasRange);
    core::SerializeKeyed(serializer, "propertyRanges", propertyRanges);
    core::SerializeKeyed(serializer, "propertyOffsets", propertyOffsets);
    core::SerializeKeyed(serializer, "propertySizes", propertySizes);
    core::SerializeKeyed(serializer, "propertyBindings", propertyBindings);
    core::SerializeKeyed(serializer, "uniformSize", uniformSize);
    core::SerializeKeyed(serializer, "programSuffixes", programSuffixes);
    core::SerializeKeyed(serializer, "programVertexSources", programVertexSources);
    core::SerializeKeyed(serializer, "programFragmentSources", programFragmentSources);
    core::SerializeKeyed(serializer, "programVertexEntryPoints", programVertexEntryPoints);
    core::SerializeKeyed(serializer, "programFragmentEntryPoints", programFragmentEntryPoints);
    core::SerializeKeyed(serializer, "programVertexMasks", programVertexMasks);
    core::SerializeKeyed(serializer, "programFragmentMasks", programFragmentMasks);
    // The key has to come right before the scalar it labels; the kind is spelled out because the
    // value is passed by address.
    serializer.Key("depthProgramsAlways");
    serializer.Scalar(&depthProgramsAlways, core::ScalarKind::Bool);
}

core::Array<ShaderProgram> ShaderSource::Programs() const
{
    // With two suffixes but only one fragment mask, extra is 1 and the result holds two programs:
    // the base and the first row. This bound keeps the indexing below in range for all seven
    // arrays.
    usize const extra = Smallest({programSuffixes.Size(), programVertexSources.Size(), programFragmentSources.Size(),
                                  programVertexEntryPoints.Size(), programFragmentEntryPoints.Size(),
                                  programVertexMasks.Size(), programFragmentMasks.Size()});
    core::Array<ShaderProgram> programs;
    programs.Reserve(extra + 1);
    // The name is copied, but texts and entry points are views, so the record must not be modified
    // while the result is in use.
    programs.PushBack(ShaderProgram{name, vertexSource.View(), fragmentSource.View(), vertexEntryPoint.View(),
                                    fragmentEntryPoint.View(), vertexVariantMask, fragmentVariantMask});
    for (usize i = 0; i < extra; ++i)
        programs.PushBack(ShaderProgram{Suffixed(name.View(), programSuffixes[i].View()),
                                        programVertexSources[i].View(), programFragmentSources[i].View(),
                                        programVertexEntryPoints[i].View(), programFragmentEntryPoints[i].View(),
                                        programVertexMasks[i], programFragmentMasks[i]});
    return programs;
}

// Exact comparison against the stored suffixes: "depth" does not find ".depth". An empty list
// gives false.
bool ShaderSource::HasProgram(StringView suffix) const noexcept
{
    for (String const& present : programSuffixes)
        if (present.View() == suffix)
            return true;
    return false;
}

// Each call pushes exactly one element to all seven arrays. Leaving one out would misalign later
// rows and make Programs drop the last one. Duplicate suffixes are not rejected; they yield two
// programs of the same name.
void ShaderSource::AddProgram(StringView suffix, StringView vertexText, StringView vertexEntry, ShaderFlags vertexMask,
                              StringView fragmentText, StringView fragmentEntry, ShaderFlags fragmentMask)
{
    programSuffixes.PushBack(String(suffix));
    programVertexSources.PushBack(String(vertexText));
    programFragmentSources.PushBack(String(fragmentText));
    programVertexEntryPoints.PushBack(String(vertexEntry));
    programFragmentEntryPoints.PushBack(String(fragmentEntry));
    programVertexMasks.PushBack(vertexMask);
    programFragmentMasks.PushBack(fragmentMask);
}

core::Array<ShaderProperty> ShaderSource::Properties() const
{
    // Defaults take four floats per property and ranges two, and the divisions round down: 10
    // default floats count as two complete properties, and the remaining two are ignored.
    usize const count =
        Smallest({propertyNames.Size(), propertyTypes.Size(), propertyHasRange.Size(), propertyOffsets.Size(),
                  propertySizes.Size(), propertyBindings.Size(), propertyDefaults.Size() / 4,
                  propertyRanges.Size() / 2});
    core::Array<ShaderProperty> properties;
    properties.Reserve(count);
    for (usize i = 0; i < count; ++i)
    {
        ShaderProperty property;
        property.name = propertyNames[i];
        property.type = propertyTypes[i];
        // Property 2 reads defaults 8 to 11 and ranges 4 and 5, the same layout SetProperties
        // writes.
        for (usize component = 0; component < 4; ++component)
            property.defaultValue[component] = propertyDefaults[4 * i + component];
        property.hasRange = propertyHasRange[i] != 0 ? 1 : 0;
        property.rangeMin = propertyRanges[2 * i];
        property.rangeMax = propertyRanges[2 * i + 1];
        // The record does not store the source line, so it does not survive a round trip through
        // SetProperties.
        property.line = 0;
        property.offset = propertyOffsets[i];
        property.size = propertySizes[i];
        property.binding = propertyBindings[i];
        // The cast moves the property into the array, sparing a copy of its name; it is not used
        // afterwards.
        properties.PushBack(static_cast<ShaderProperty&&>(property));
    }
    return properties;
}

// Replaces the whole list: without the clears, a second call would append to the old properties
// while uniformSize described only the new block.
void ShaderSource::SetProperties(ShaderPropertiesBlock const& block)
{
    propertyNames.Clear();
    propertyTypes.Clear();
    propertyDefaults.Clear();
    propertyHasRange.Clear();
    propertyRanges.Clear();
    propertyOffsets.Clear();
    propertySizes.Clear();
    propertyBindings.Clear();
    for (ShaderProperty const& property : block.properties)
    {
        propertyNames.PushBack(property.name);
        propertyTypes.PushBack(property.type);
        // Properties divides by four, so this loop has to push four values per property.
        for (f32 component : property.defaultValue)
            propertyDefaults.PushBack(component);
        propertyHasRange.PushBack(property.hasRange != 0 ? 1 : 0);
        propertyRanges.PushBack(property.rangeMin);
        propertyRanges.PushBack(property.rangeMax);
        propertyOffsets.PushBack(property.offset);
        propertySizes.PushBack(property.size);
        propertyBindings.PushBack(property.binding);
    }
    uniformSize = block.uniformSize;
}

// Suffixes, entry points and masks stay. Clearing the arrays themselves would bring the row count
// in Programs down to 0 and lose every extra program.
void ShaderSource::StripSources()
{
    vertexSource.Clear();
    fragmentSource.Clear();
    for (String& text : programVertexSources)
        text.Clear();
    for (String& text : programFragmentSources)
        text.Clear();
}

core::TypeInfo const& ShaderResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<ShaderResource>("ShaderResource", "rtti::shaders", &core::Object::StaticType(), 0);
    return info;
}

// Has to run before SetDepthPrograms, which builds its names from m_name. The system is only
// borrowed and must outlive the resource; the name is copied.
void ShaderResource::Init(ShaderSystem* system, StringView name)
{
    m_system = system;
    m_name = String(name);
}

// For "lit" with a depth but no pick program, the names become "lit.depth" and empty. Both are
// rebuilt on each call.
void ShaderResource::SetDepthPrograms(bool hasDepth, bool hasPick, bool always)
{
    m_depthProgram = hasDepth ? Suffixed(m_name.View(), kDepthSuffix) : String();
    m_pickProgram = hasPick ? Suffixed(m_name.View(), kPickSuffix) : String();
    m_depthProgramsAlways = always;
}

// The view points into the member, so a later SetDepthPrograms call ends its validity.
StringView ShaderResource::DepthProgram(bool wanted) const noexcept
{
    return wanted || m_depthProgramsAlways ? m_depthProgram.View() : StringView();
}

StringView ShaderResource::PickProgram(bool wanted) const noexcept
{
    return wanted || m_depthProgramsAlways ? m_pickProgram.View() : StringView();
}

// Asked afresh on each call, so a rebuild of the asset shows through existing handles. It covers
// the base program only.
u64 ShaderResource::Version() const noexcept
{
    return m_system != nullptr ? m_system->Version(m_name.View()) : 0;
}

rhi::ShaderModule* ShaderResource::GetVariant(ShaderStage stage, ShaderFlags flags)
{
    return m_system != nullptr ? m_system->GetVariant(m_name.View(), stage, flags) : nullptr;
}

void RegisterShaderPrograms(ShaderSystem& system, ShaderSource const& source)
{
    // The temporary array lives for the whole loop, and its views stay valid because source
    // outlives the call.
    for (ShaderProgram const& program : source.Programs())
    {
        // The mask is always wrapped, so a mask of 0 is passed as a declared set and not as an
        // absent one.
        system.RegisterSource(program.name.View(), ShaderStage::Vertex, program.vertexSource, program.vertexEntryPoint,
                              core::Optional<ShaderFlags>(program.vertexMask));
        system.RegisterSource(program.name.View(), ShaderStage::Fragment, program.fragmentSource,
                              program.fragmentEntryPoint, core::Optional<ShaderFlags>(program.fragmentMask));
        // Comes after both stages are registered, so the name is not invalidated while one stage
        // still has its old text.
        system.InvalidateShader(program.name.View());
    }
}

core::RefPtr<core::Object> ShaderFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    // The null test must come first, and the type test is what makes the static_cast below valid.
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), ShaderSource::StaticType()))
        return core::RefPtr<core::Object>();
    ShaderSource const& source = static_cast<ShaderSource const&>(*object);
    RegisterShaderPrograms(*m_system, source);

    core::RefPtr<ShaderResource> resource = core::MakeRef<ShaderResource>(m_allocator);
    // Init goes before SetDepthPrograms, which needs the name. The record is released on return,
    // so the resource may keep only copies.
    resource->Init(m_system, source.name.View());
    resource->SetDepthPrograms(source.HasProgram(kDepthSuffix), source.HasProgram(kPickSuffix),
                               source.depthProgramsAlways);
    resource->SetVertexVariants(source.vertexVariantMask);
    return core::RefPtr<core::Object>(resource);
}

void RegisterShaderResourceTypes()
{
    // Both registries keep the first record of an id, so a second call
    // changes nothing.
    core::GlobalTypeRegistry().Register(ShaderSource::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(ShaderResource::StaticType(), core::kRuntimeTypeDomain);
    // ShaderResource has no such entry: it is not an ISerializable and is made by the factory.
    core::RegisterSerializable<ShaderSource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kShadersResourceFactories[1] = {
    resource::FactoryWithService<ShaderResource, ShaderSource, ShaderFactory, ShaderSystem>(),
};

// The 7 is the length of "shaders" and the 1 the number of factories; both are written by hand and
// have to change along with the name or the array.
resource::ResourceModule const kShadersResourceModule{
    core::StringView(u8"shaders", 7), &RegisterShaderResourceTypes, {kShadersResourceFactories, 1}};

} // namespace foundation::shaders
