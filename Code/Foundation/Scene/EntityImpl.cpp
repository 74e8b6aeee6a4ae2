// The stored form and the reflection of EntityRef.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{

void Serialize(core::ISerializer& serializer, EntityRef& reference)
{
    // Works on a copy because Id() gives only const access; SetId then stores whatever GuidValue
    // left in it, which covers reading as well as writing.
    core::Guid id = reference.Id();
    serializer.GuidValue(id);
    reference.SetId(id);
}

void RttiRegisterValue_EntityRef()
{
    // The initializer of a function-local static runs once, so later calls register nothing again.
    static bool const once = []
    {
        // Naming the private m_id here works because EntityRef declares this function a friend.
        static core::TypeData data =
            core::TypeBuilder<EntityRef>("EntityRef", "rtti::scene").Property<&EntityRef::m_id>("id").Build();
        core::FillInternedRecord<EntityRef>(data.info);
        core::GlobalTypeRegistry().Register(core::TypeOf<EntityRef>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

void RegisterEntityRefReflection()
{
    static bool const once = []
    {
        // Registers the element type ahead of the array type that uses it.
        RttiRegisterValue_EntityRef();
        // Components keep lists of references too.
        core::RegisterArrayType<EntityRef>();
        return true;
    }();
    (void)once;
}

} // namespace foundation::scene
