#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Input/Resource/InputMapResource.h"

namespace foundation::input
{

core::TypeInfo const& InputMapResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<InputMapResource>("InputMapResource", "rtti::input", &core::ISerializable::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> InputMapFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return core::RefPtr<core::Object>(instance.ReadObject());
}

void RegisterInputMapResource()
{
    // Both registries keep the first record of an id, so a second call
    // changes nothing.
    core::GlobalTypeRegistry().Register(InputMapResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<InputMapResource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kInputResourceFactories[1] = {
    resource::FactoryWithAllocator<InputMapResource, InputMapResource, InputMapFactory>(),
};

resource::ResourceModule const kInputResourceModule{
    core::StringView(u8"input", 5), &RegisterInputMapResource, {kInputResourceFactories, 1}};

} // namespace foundation::input
