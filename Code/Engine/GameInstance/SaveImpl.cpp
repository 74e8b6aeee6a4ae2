#include "Engine/GameInstance/RunSave.h"
#include "Engine/GameInstance/Save.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/DirectCall.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Settings/SaveValues.h"

namespace engine::runtime
{

namespace core = foundation::core;
using foundation::settings::SaveValues;

core::TypeInfo const& Save::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Save> builder("Save", "rtti::engine::runtime", &core::Object::StaticType());
        builder.Method<&Save::has>("has", "key")
            .Method<&Save::remove>("remove", "key")
            .Method<&Save::clear>("clear")
            .Method<&Save::getInt>("getInt", "key", "fallback")
            .Method<&Save::setInt>("setInt", "key", "value")
            .Method<&Save::getFloat>("getFloat", "key", "fallback")
            .Method<&Save::setFloat>("setFloat", "key", "value")
            .Method<&Save::getBool>("getBool", "key", "fallback")
            .Method<&Save::setBool>("setBool", "key", "value")
            .Method<&Save::getString>("getString", "key", "fallback")
            .Method<&Save::setString>("setString", "key", "value")
            .Method<&Save::getFloats>("getFloats", "key")
            .Method<&Save::setFloats>("setFloats", "key", "values")
            .Method<&Save::flush>("flush");
        builder.Constructor<>();
        core::TypeData built = builder.Build();
        // The reads and writes games make every frame.
        foundation::script::CallDirectly<&Save::has, void>(built);
        foundation::script::CallDirectly<&Save::getInt, void>(built);
        foundation::script::CallDirectly<&Save::setInt, void>(built);
        foundation::script::CallDirectly<&Save::getFloat, void>(built);
        foundation::script::CallDirectly<&Save::setFloat, void>(built);
        foundation::script::CallDirectly<&Save::getBool, void>(built);
        foundation::script::CallDirectly<&Save::setBool, void>(built);
        return built;
    }();
    return data.info;
}

RunSave* Save::Resolve()
{
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<RunSave>() : nullptr;
}

namespace
{

// Marks the store changed when the modification reported a change.
template <class Change>
void Modify(Change const& change)
{
    if (RunSave* store = Save::Resolve())
        if (change(store->Values()))
            store->MarkChanged();
}

} // namespace

bool Save::has(String key)
{
    RunSave* store = Resolve();
    return store != nullptr && store->Values().Has(key.View());
}

void Save::remove(String key)
{
    Modify([&](SaveValues& values) { return values.Remove(key.View()); });
}

void Save::clear()
{
    Modify([](SaveValues& values) { return values.Clear(); });
}

int Save::getInt(String key, int fallback)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetInt(key.View(), fallback) : fallback;
}

void Save::setInt(String key, int value)
{
    Modify([&](SaveValues& values) { return values.SetInt(key.View(), value); });
}

float Save::getFloat(String key, float fallback)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetFloat(key.View(), fallback) : fallback;
}

void Save::setFloat(String key, float value)
{
    Modify([&](SaveValues& values) { return values.SetFloat(key.View(), value); });
}

bool Save::getBool(String key, bool fallback)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetBool(key.View(), fallback) : fallback;
}

void Save::setBool(String key, bool value)
{
    Modify([&](SaveValues& values) { return values.SetBool(key.View(), value); });
}

Save::String Save::getString(String key, String fallback)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetText(key.View(), fallback.View()) : fallback;
}

void Save::setString(String key, String value)
{
    Modify([&](SaveValues& values) { return values.SetText(key.View(), value.View()); });
}

core::Array<float> Save::getFloats(String key)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetFloats(key.View()) : core::Array<float>();
}

void Save::setFloats(String key, core::Array<float> values)
{
    Modify([&](SaveValues& saved) { return saved.SetFloats(key.View(), core::Span<float const>(values)); });
}

bool Save::flush()
{
    RunSave* store = Resolve();
    return store != nullptr && store->Flush();
}

void RegisterSaveScriptFacade()
{
    static bool const once = []
    {
        foundation::settings::RegisterSaveValuesType();
        core::RegisterArrayType<float>();
        core::GlobalTypeRegistry().Register(Save::StaticType(), core::kRuntimeTypeDomain);
        foundation::script::RegisterExtraFacadeName(u8"Save");
        return true;
    }();
    (void)once;
}

} // namespace engine::runtime
