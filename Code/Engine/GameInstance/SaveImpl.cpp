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

RunSave* Save::Resolve()
{
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<RunSave>() : nullptr;
}

namespace
{

using Key = core::BasicStringView<char8_t>;

// Marks the store changed when the modification reported a change.
template <class Change>
void Modify(Change const& change)
{
    if (RunSave* store = Save::Resolve())
        if (change(store->Values()))
            store->MarkChanged();
}

// The reads and writes games make every frame, on the key's text: the
// methods take them, and so do their direct invokers, which read the key
// in place instead of copying it.
bool Has(Key key)
{
    RunSave* store = Save::Resolve();
    return store != nullptr && store->Values().Has(key);
}

int GetInt(Key key, int fallback)
{
    RunSave* store = Save::Resolve();
    return store != nullptr ? store->Values().GetInt(key, fallback) : fallback;
}

void SetInt(Key key, int value)
{
    Modify([&](SaveValues& values) { return values.SetInt(key, value); });
}

float GetFloat(Key key, float fallback)
{
    RunSave* store = Save::Resolve();
    return store != nullptr ? store->Values().GetFloat(key, fallback) : fallback;
}

void SetFloat(Key key, float value)
{
    Modify([&](SaveValues& values) { return values.SetFloat(key, value); });
}

bool GetBool(Key key, bool fallback)
{
    RunSave* store = Save::Resolve();
    return store != nullptr ? store->Values().GetBool(key, fallback) : fallback;
}

void SetBool(Key key, bool value)
{
    Modify([&](SaveValues& values) { return values.SetBool(key, value); });
}

} // namespace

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
        foundation::script::CallDirectly<&Save::has, void, &Has>(built);
        foundation::script::CallDirectly<&Save::getInt, void, &GetInt>(built);
        foundation::script::CallDirectly<&Save::setInt, void, &SetInt>(built);
        foundation::script::CallDirectly<&Save::getFloat, void, &GetFloat>(built);
        foundation::script::CallDirectly<&Save::setFloat, void, &SetFloat>(built);
        foundation::script::CallDirectly<&Save::getBool, void, &GetBool>(built);
        foundation::script::CallDirectly<&Save::setBool, void, &SetBool>(built);
        return built;
    }();
    return data.info;
}

bool Save::has(String key)
{
    return Has(key.View());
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
    return GetInt(key.View(), fallback);
}

void Save::setInt(String key, int value)
{
    SetInt(key.View(), value);
}

float Save::getFloat(String key, float fallback)
{
    return GetFloat(key.View(), fallback);
}

void Save::setFloat(String key, float value)
{
    SetFloat(key.View(), value);
}

bool Save::getBool(String key, bool fallback)
{
    return GetBool(key.View(), fallback);
}

void Save::setBool(String key, bool value)
{
    SetBool(key.View(), value);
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
