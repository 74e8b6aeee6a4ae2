/*
 * Supplies the type record, loading and registration of input map assets. InputMapFactory::Create
 * has the content instance read its stored object, passes the result through WarnOfDeadBindings
 * and returns it; that check only logs and does not reject a map. The module at the end ties the
 * factory and RegisterInputMapResource together under one name.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Input/Resource/InputMapResource.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Shell/KeyCode.h"

namespace foundation::input
{

core::TypeInfo const& InputMapResource::StaticType()
{
    // Built on the first call and then shared, so callers get the same address. The base type's
    // record is made first, as it is an argument here.
    static core::TypeInfo const info =
        core::MakeTypeInfo<InputMapResource>("InputMapResource", "rtti::input", &core::ISerializable::StaticType(), 0);
    return info;
}

namespace
{

bool NamesAnInput(Binding const& binding)
{
    auto const key = [](u32 code) { return code < shell::kKeyCodeCount; };
    switch (binding.source)
    {
    case BindingSource::Key:
        return key(binding.code);
    case BindingSource::MouseButton:
        return binding.code < shell::kMouseButtonCount;
    case BindingSource::MouseAxis:
        return binding.code <= 2;
    case BindingSource::GamepadButton:
        return binding.code < shell::kGamepadButtonCount;
    case BindingSource::GamepadAxis:
        return binding.code < shell::kGamepadAxisCount;
    case BindingSource::Keys4:
        return key(binding.negX) && key(binding.posX) && key(binding.negY) && key(binding.posY);
    case BindingSource::MouseDelta:
    case BindingSource::GamepadStick:
    case BindingSource::TouchRegion:
    case BindingSource::TouchStick:
        return true;
    }
    // With no default case above, a source number outside the enum ends here and its binding
    // counts as dead.
    return false;
}

// Bindings to no key, button or axis are kept and never fire; said once for
// the map, with the first of them.
void WarnOfDeadBindings(core::ISerializable const& record, core::StringView asset)
{
    // The record arrives as a plain ISerializable, so the static_cast below relies on this test.
    if (!core::IsSameOrDerivedFrom(&record.GetType(), InputMapResource::StaticType()))
        return;
    InputMap const& map = static_cast<InputMapResource const&>(record).Map();
    usize dead = 0;
    Binding const* first = nullptr;
    ActionSet const* firstSet = nullptr;
    Action const* firstAction = nullptr;
    for (ActionSet const& set : map.sets)
        for (Action const& action : set.actions)
            for (Binding const& binding : action.bindings)
            {
                // The counter rises only for dead bindings, as the first test cuts it off for the
                // others. With three dead ones it reads 0, 1, 2: the first gets through and is
                // remembered, the other two are skipped, and dead ends at 3.
                if (NamesAnInput(binding) || dead++ != 0)
                    continue;
                first = &binding;
                firstSet = &set;
                firstAction = &action;
            }
    if (first == nullptr)
        return;
    core::Logf(core::LogLevel::Warning, u8"Input",
               u8"input map '{}': {} of its bindings name no key, button or axis and never act (the first, of action "
               u8"'{}' in set '{}', has source {} and code {})",
               asset, dead, firstAction->name, firstSet->name, u32(first->source), first->code);
}

} // namespace

core::RefPtr<core::Object> InputMapFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> record = instance.ReadObject();
    if (record)
        WarnOfDeadBindings(*record, instance.Path().View());
    // Hands the reference on, so record must not be used after this; the warning has to come
    // first.
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<core::ISerializable>&&>(record));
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

// The 5 is the length of the name and the 1 the size of the factory array, so they must change
// together with them.
resource::ResourceModule const kInputResourceModule{
    core::StringView(u8"input", 5), &RegisterInputMapResource, {kInputResourceFactories, 1}};

} // namespace foundation::input
