/*
 * Turns stored render settings into shared runtime resources. Registration enters the source and
 * resource types in the type registry and gives each source a creator; the module at the end ties
 * that function to the three factories. A factory then reads the instance's stored object, checks
 * that it is the expected source, copies its settings into a new resource on its own allocator and
 * binds the texture reference if the record has one. Type records are function-local statics, so
 * each is built on first use and keeps one address.
 */
#include "Engine/Render/RenderProfiles.h"

#include "Engine/Render/RenderReflection.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Resource/ResourceManager.h"

namespace engine::render
{

namespace
{

// The base is passed on by address, so give it a descriptor with static lifetime, such as a
// StaticType() result, not a temporary.
template <class T>
core::TypeInfo MakeRecordType(char const* name, core::TypeInfo const& base, core::u32 version)
{
    return core::MakeTypeInfo<T>(name, detail::kReflectionNamespace, &base, version);
}

// The instance's stored object when it is a Source (or derives from one).
template <class Source>
Source const* StoredSource(core::RefPtr<core::ISerializable> const& stored)
{
    // The null test has to come first, because the type test reads through the pointer. The type
    // test in turn is what makes the static_cast below valid.
    if (!stored || !core::IsSameOrDerivedFrom(&stored->GetType(), Source::StaticType()))
        return nullptr;
    // Borrowed from the handle: the caller has to keep its RefPtr until it has finished with the
    // settings.
    return static_cast<Source const*>(stored.Get());
}

// Plain function whose address serves as the registry's creator. It takes no arguments, so it uses
// the default allocator and not a factory's.
template <class Source>
core::RefPtr<core::ISerializable> MakeDefaultSource()
{
    return core::MakeRef<Source>(core::DefaultAllocator());
}

template <class Source>
void RegisterSource()
{
    core::GlobalTypeRegistry().Register(Source::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalSerializableRegistry().Register(Source::StaticType(), &MakeDefaultSource<Source>);
}

} // namespace

core::TypeInfo const& EnvironmentProfileSource::StaticType()
{
    static core::TypeInfo const info =
        MakeRecordType<EnvironmentProfileSource>("EnvironmentProfileSource", core::ISerializable::StaticType(), 0);
    return info;
}

void EnvironmentProfileSource::Serialize(core::ISerializer& serializer)
{
    SerializeEnvironmentValues(serializer, settings, true);
}

core::TypeInfo const& PostProcessProfileSource::StaticType()
{
    // MakeRecordType sets only the current version, so the lambda adds the older range before the
    // record becomes const. Without it the type would not declare that it accepts version 0, which
    // Serialize handles.
    static core::TypeInfo const info = []
    {
        core::TypeInfo type =
            MakeRecordType<PostProcessProfileSource>("PostProcessProfileSource", core::ISerializable::StaticType(), 1);
        type.minDataVersion = 0;
        type.readsOlderVersions = true;
        return type;
    }();
    return info;
}

void PostProcessProfileSource::Serialize(core::ISerializer& serializer)
{
    // True just for reading version 0. Writing gives false whatever the version, so the old field
    // does not get back into saved profiles.
    bool const legacy = serializer.Mode() == core::SerializeMode::Read && serializer.Version() == 0;
    SerializePostValues(serializer, settings, legacy);
}

core::TypeInfo const& RenderQualitySource::StaticType()
{
    static core::TypeInfo const info =
        MakeRecordType<RenderQualitySource>("RenderQualitySource", core::ISerializable::StaticType(), 0);
    return info;
}

void RenderQualitySource::Serialize(core::ISerializer& serializer)
{
    SerializeQualityValues(serializer, settings);
}

// The resource types derive from Object, not ISerializable: they have no Serialize of their own
// and are filled from a source when a factory builds them.
core::TypeInfo const& EnvironmentProfile::StaticType()
{
    static core::TypeInfo const info =
        MakeRecordType<EnvironmentProfile>("EnvironmentProfile", core::Object::StaticType(), 0);
    return info;
}

core::TypeInfo const& PostProcessProfile::StaticType()
{
    static core::TypeInfo const info =
        MakeRecordType<PostProcessProfile>("PostProcessProfile", core::Object::StaticType(), 0);
    return info;
}

core::TypeInfo const& RenderQualityLevel::StaticType()
{
    static core::TypeInfo const info =
        MakeRecordType<RenderQualityLevel>("RenderQualityLevel", core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> EnvironmentProfileFactory::Create(foundation::resource::ResourceManager& manager,
                                                             foundation::content::Instance& instance)
{
    // Holds the source alive until its settings have been copied below.
    core::RefPtr<core::ISerializable> const stored = instance.ReadObject();
    EnvironmentProfileSource const* source = StoredSource<EnvironmentProfileSource>(stored);
    if (source == nullptr)
        return {};
    core::RefPtr<EnvironmentProfile> profile = core::MakeRef<EnvironmentProfile>(m_allocator);
    profile->settings = source->settings;
    // Bound after the copy, so it is the resource's own reference that gets resolved and the
    // source's record stays as it was read. Binding earlier would be overwritten by the
    // assignment.
    profile->settings.skyTexture.Bind(manager);
    // The cast to an rvalue does what std::move does: the new handle takes over the reference, and
    // profile must not be used afterwards.
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<EnvironmentProfile>&&>(profile));
}

core::RefPtr<core::Object> PostProcessProfileFactory::Create(foundation::resource::ResourceManager& manager,
                                                             foundation::content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const stored = instance.ReadObject();
    PostProcessProfileSource const* source = StoredSource<PostProcessProfileSource>(stored);
    if (source == nullptr)
        return {};
    core::RefPtr<PostProcessProfile> profile = core::MakeRef<PostProcessProfile>(m_allocator);
    profile->settings = source->settings;
    // As with the sky texture, the reference is bound on the resource's copy, after the
    // assignment.
    profile->settings.gradingLut.Bind(manager);
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<PostProcessProfile>&&>(profile));
}

core::RefPtr<core::Object> RenderQualityFactory::Create(foundation::resource::ResourceManager& manager,
                                                        foundation::content::Instance& instance)
{
    (void)manager;
    core::RefPtr<core::ISerializable> const stored = instance.ReadObject();
    RenderQualitySource const* source = StoredSource<RenderQualitySource>(stored);
    if (source == nullptr)
        return {};
    core::RefPtr<RenderQualityLevel> level = core::MakeRef<RenderQualityLevel>(m_allocator);
    // A quality record has no resource reference to bind, so the copy completes the level and the
    // manager goes unused.
    level->settings = source->settings;
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<RenderQualityLevel>&&>(level));
}

void RegisterRenderProfileResources()
{
    // A source also needs a creator in the serializable registry. A resource gets just its type
    // entry, because its factory constructs it.
    RegisterSource<EnvironmentProfileSource>();
    core::GlobalTypeRegistry().Register(EnvironmentProfile::StaticType(), core::kRuntimeTypeDomain);
    RegisterSource<PostProcessProfileSource>();
    core::GlobalTypeRegistry().Register(PostProcessProfile::StaticType(), core::kRuntimeTypeDomain);
    RegisterSource<RenderQualitySource>();
    core::GlobalTypeRegistry().Register(RenderQualityLevel::StaticType(), core::kRuntimeTypeDomain);
}

// The product and source named in an entry have to agree with the ProductType and CookedType its
// factory returns.
foundation::resource::ResourceFactoryDesc const kRenderProfileFactories[3] = {
    foundation::resource::FactoryWithAllocator<EnvironmentProfile, EnvironmentProfileSource,
                                               EnvironmentProfileFactory>(),
    foundation::resource::FactoryWithAllocator<PostProcessProfile, PostProcessProfileSource,
                                               PostProcessProfileFactory>(),
    foundation::resource::FactoryWithAllocator<RenderQualityLevel, RenderQualitySource, RenderQualityFactory>(),
};

// The span refers to the array above without owning it, which works because both live for the
// whole program. A fourth factory needs the count raised here, in the array and in the header's
// declaration.
foundation::resource::ResourceModule const kRenderProfileResourceModule = {
    core::StringView(u8"render.profiles"),
    &RegisterRenderProfileResources,
    core::Span<foundation::resource::ResourceFactoryDesc const>(kRenderProfileFactories, 3),
};

} // namespace engine::render
