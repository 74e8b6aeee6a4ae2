/*
 * Implements the script class Save on top of the calling run's RunSave. Frequent reads and writes
 * live in helpers that take the key as a view; the public methods forward to them, and StaticType
 * also installs them as direct invokers. Reads first try the values remembered by the script
 * context and fall back to a full lookup. Changes go through Modify, which resolves the store each
 * time and marks it changed, and only flush leads to a write.
 */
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

// Null outside a script call and in a context without a RunSave service.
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
    // Without a store the change is dropped silently. If the callable returns false the store
    // stays unmarked, and a flush with no other changes writes nothing.
    if (RunSave* store = Save::Resolve())
        if (change(store->Values()))
            store->MarkChanged();
}

// The store's record, set with the direct invokers; read without the guard
// of a function-local static.
core::TypeInfo const* g_runSaveType = nullptr;

// The values of the store the calling script's context found last, when that
// answer still holds: reads only, no call, so that a read below keeps to the
// registers a call may overwrite. Null sends the caller the resolving way.
SaveValues* RememberedValues() noexcept
{
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    // The type pointer is null until StaticType has run; reads still work before that, by the
    // slower way.
    if (context == nullptr || g_runSaveType == nullptr)
        return nullptr;
    // The cast is valid because the service is asked for by the id of RunSave itself.
    auto* const store = static_cast<RunSave*>(context->RememberedService(g_runSaveType->id));
    // Uses FoundValues, not Values, because Values may have to search the document. It is null
    // after RunSave::Open replaces the document, until some call finds the values again.
    return store != nullptr ? store->FoundValues() : nullptr;
}

// The reads and writes games make every frame, on the key's text: the
// methods take them, and so do their direct invokers, which read the key
// in place instead of copying it. A read asks the context out of line.
template <class R, class Read>
[[gnu::noinline]] R Resolving(Key key, R fallback, Read read)
{
    // Also refills the shortcut: the first read after Open finds no cached values and comes here,
    // Values stores the pointer, and the next read can take the short way if the context remembers
    // the store.
    RunSave* store = Save::Resolve();
    return store != nullptr ? read(store->Values(), key, fallback) : fallback;
}

// Without a store the answer is false. The lambda ignores its last parameter, which is there only
// to fit the call Resolving makes.
bool Has(Key key)
{
    if (SaveValues* values = RememberedValues()) [[likely]]
        return values->Has(key);
    return Resolving(key, false, [](SaveValues& values, Key name, bool) { return values.Has(name); });
}

// Both ways ask the same GetInt, so they differ in cost and not in result. With no store, a
// fallback of 3 comes back as 3.
int GetInt(Key key, int fallback)
{
    if (SaveValues* values = RememberedValues()) [[likely]]
        return values->GetInt(key, fallback);
    return Resolving(key, fallback,
                     [](SaveValues& values, Key name, int otherwise) { return values.GetInt(name, otherwise); });
}

// Takes no shortcut through the remembered values, because marking the change needs the store
// itself and not just its values.
void SetInt(Key key, int value)
{
    Modify([&](SaveValues& values) { return values.SetInt(key, value); });
}

float GetFloat(Key key, float fallback)
{
    if (SaveValues* values = RememberedValues()) [[likely]]
        return values->GetFloat(key, fallback);
    return Resolving(key, fallback,
                     [](SaveValues& values, Key name, float otherwise) { return values.GetFloat(name, otherwise); });
}

void SetFloat(Key key, float value)
{
    Modify([&](SaveValues& values) { return values.SetFloat(key, value); });
}

bool GetBool(Key key, bool fallback)
{
    if (SaveValues* values = RememberedValues()) [[likely]]
        return values->GetBool(key, fallback);
    return Resolving(key, fallback,
                     [](SaveValues& values, Key name, bool otherwise) { return values.GetBool(name, otherwise); });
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
        // Kept in a modifiable local, since the CallDirectly lines below still alter the record
        // before it becomes the constant static.
        core::TypeData built = builder.Build();
        // The reads and writes games make every frame.
        g_runSaveType = &core::TypeOf<RunSave>();
        // Each line pairs a method with the helper that replaces it in direct calls, so both must
        // keep the same behaviour and argument order. Methods not listed here, such as getString
        // and setFloats, keep their ordinary invoker.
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

// The view borrows the text of the key parameter, which lives until the call returns; the helper
// must not keep it.
bool Save::has(String key)
{
    return Has(key.View());
}

// Whether the store is marked depends on what Remove returns, so removing a key that is not there
// causes no write.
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

// Resolves the store on each call. The result is a String of its own, so it does not depend on the
// store staying unchanged.
Save::String Save::getString(String key, String fallback)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetText(key.View(), fallback.View()) : fallback;
}

void Save::setString(String key, String value)
{
    Modify([&](SaveValues& values) { return values.SetText(key.View(), value.View()); });
}

// An empty array is the answer without a store, so a script cannot tell that case from a saved
// empty array.
core::Array<float> Save::getFloats(String key)
{
    RunSave* store = Resolve();
    return store != nullptr ? store->Values().GetFloats(key.View()) : core::Array<float>();
}

// The span only views the array parameter, which stays alive for the whole call because Modify
// runs the lambda before returning.
void Save::setFloats(String key, core::Array<float> values)
{
    Modify([&](SaveValues& saved) { return saved.SetFloats(key.View(), core::Span<float const>(values)); });
}

// False covers a run without a store, a closed store and a failed write. An open store without
// changes gives true and writes nothing.
bool Save::flush()
{
    RunSave* store = Resolve();
    return store != nullptr && store->Flush();
}

void RegisterSaveScriptFacade()
{
    static bool const once = []
    {
        // The values type and the float array type are registered before Save, whose getFloats and
        // setFloats use such arrays. StaticType also sets up the direct invokers and the type
        // pointer the quick reads need.
        foundation::settings::RegisterSaveValuesType();
        core::RegisterArrayType<float>();
        core::GlobalTypeRegistry().Register(Save::StaticType(), core::kRuntimeTypeDomain);
        foundation::script::RegisterExtraFacadeName(u8"Save");
        return true;
    }();
    (void)once;
}

} // namespace engine::runtime
