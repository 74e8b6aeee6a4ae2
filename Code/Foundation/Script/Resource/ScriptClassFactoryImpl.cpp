/*
 * Connects cooked script records to the resource system. Registration makes both types known and
 * supplies the creator of empty records; afterwards the factory reads a record from a content
 * instance, checks its type and copies it into a runtime class.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Script/Resource/ScriptClass.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"

namespace foundation::script
{

namespace
{

core::RefPtr<core::ISerializable> MakeEmptyRecord()
{
    // The record uses the default allocator, since this creator receives none; the ScriptClass
    // built from it uses the factory's.
    return core::MakeRef<ScriptClassSource>(core::DefaultAllocator());
}

constexpr resource::ResourceFactoryDesc kFactories[] = {
    resource::FactoryWithAllocator<ScriptClass, ScriptClassSource, ScriptClassFactory>(),
};

} // namespace

core::TypeInfo const& ScriptClassFactory::ProductType() const
{
    return ScriptClass::StaticType();
}

core::TypeInfo const& ScriptClassFactory::CookedType() const
{
    return ScriptClassSource::StaticType();
}

core::RefPtr<core::Object> ScriptClassFactory::Create(resource::ResourceManager& manager, content::Instance& instance)
{
    (void)manager;
    core::RefPtr<core::ISerializable> stored = instance.ReadObject();
    // The static_cast below relies on this test; records of derived types pass as well.
    if (!stored || !core::IsSameOrDerivedFrom(&stored->GetType(), ScriptClassSource::StaticType()))
        return {};
    auto const& record = static_cast<ScriptClassSource const&>(*stored);
    // The constructor copies the fields, so the class does not depend on the record after stored
    // releases it.
    return core::MakeRef<ScriptClass>(m_allocator, record);
}

void RegisterScriptResource()
{
    // The version is set before the type is handed to either registry.
    core::detail::MutableRecord(ScriptClassSource::StaticType()).dataVersion = ScriptClassSource::kDataVersion;
    core::GlobalTypeRegistry().Register(ScriptClassSource::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalSerializableRegistry().Register(ScriptClassSource::StaticType(), &MakeEmptyRecord);
    core::GlobalTypeRegistry().Register(ScriptClass::StaticType(), core::kRuntimeTypeDomain);
}

// The span borrows kFactories, whose static storage outlives every use, and takes its length from
// the array.
resource::ResourceModule const kScriptResourceModule = {
    core::StringView(u8"script"),
    &RegisterScriptResource,
    core::Span<resource::ResourceFactoryDesc const>(kFactories, sizeof(kFactories) / sizeof(kFactories[0])),
};

} // namespace foundation::script
