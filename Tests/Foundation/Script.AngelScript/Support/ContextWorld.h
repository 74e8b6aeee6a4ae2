/*
 * Sets up a script manager with one context for a test and gives scripts a type whose static
 * methods pass function handles to C++ code. The types are registered first, then the context is
 * created and its errors are directed to a list; tests load source, call functions by name and
 * read the answers as numbers or text. The kept delegates and the fire handler are static and
 * shared by the worlds of a process, so the destructor empties both before it drops the context
 * and the manager.
 */
#pragma once
// A manager with the core value types and "Keeper" bound, and one script
// context of it whose errors are collected. Keeper is the engine code that
// scripts hand function handles to:
//   Keeper::keep(delegate)               keeps it in Kept()
//   double Keeper::callNow(delegate, double x)  invokes it at once with x
//   Keeper::fire()                       runs FireHandler(), so tests can act
//                                        from inside script code
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "ScriptRun.h"

#include <functional>
#include <string>
#include <vector>

namespace foundation::script::angelscript::testing
{

// A static inside an inline function, so the source files that include this share one list. The
// entries are counted references and keep their delegates alive until the list is cleared.
inline std::vector<core::RefPtr<IScriptDelegate>>& Kept()
{
    static std::vector<core::RefPtr<IScriptDelegate>> kept;
    return kept;
}

// Has no state: its methods are static and ignore the instance they are passed.
struct Keeper
{
};

// Empty until a test assigns it. Whatever the handler captures by reference has to live until it
// is reset.
inline std::function<void()>& FireHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The parameter tables in KeeperType hold the address of a function that returns a type, hence
// this wrapper and DoubleType.
inline core::TypeInfo const* DelegateType()
{
    return &IScriptDelegate::StaticType();
}

inline core::TypeInfo const* DoubleType()
{
    return &core::TypeOf<double>();
}

inline core::Result<core::Variant, core::ErrorCode> Keep(core::Instance const&, core::Span<core::Variant> args)
{
    // Wrapping the raw pointer in a counted reference lets the delegate outlive the call that
    // passed it.
    Kept().push_back(core::RefPtr<IScriptDelegate>(args[0].AsObject<IScriptDelegate>()));
    return core::Variant();
}

// A first argument that holds no delegate is refused with InvalidArgument. Otherwise the result of
// the delegate is passed on as it is, so an error inside the script function reaches the caller.
inline core::Result<core::Variant, core::ErrorCode> CallNow(core::Instance const&, core::Span<core::Variant> args)
{
    auto* delegate = args[0].AsObject<IScriptDelegate>();
    if (delegate == nullptr)
        return core::ErrorCode::InvalidArgument;
    // The delegate sees only x: callNow(fn, 2.5) invokes fn with the single argument 2.5, held in
    // a local copy.
    core::Variant number = args[1];
    return delegate->Invoke(core::Span<core::Variant>(&number, 1));
}

inline core::Result<core::Variant, core::ErrorCode> Fire(core::Instance const&, core::Span<core::Variant>)
{
    // Calling an empty std::function throws, so an unset handler is skipped.
    if (FireHandler())
        FireHandler()();
    return core::Variant();
}

// Builds the description on the first call and returns the same object afterwards. The parameter
// tables are static because the methods only point at them.
inline core::TypeInfo const& KeeperType()
{
    static core::ParamInfo const keepParams[] = {{&DelegateType, "fn"}};
    static core::ParamInfo const callParams[] = {{&DelegateType, "fn"}, {&DoubleType, "x"}};
    static core::TypeData data = []
    {
        core::TypeData made = core::TypeBuilder<Keeper>("Keeper", "rtti::ascontext").Build();
        core::MethodInfo keep{};
        keep.name = "keep";
        keep.params = keepParams;
        keep.paramCount = 1;
        keep.isStatic = true;
        keep.invoke = &Keep;
        made.methods.PushBack(keep);
        core::MethodInfo call{};
        call.name = "callNow";
        // The one method of the three with a declared result; keep and fire leave returnType unset
        // and answer an empty Variant.
        call.returnType = &DoubleType;
        call.params = callParams;
        call.paramCount = 2;
        call.isStatic = true;
        call.invoke = &CallNow;
        made.methods.PushBack(call);
        core::MethodInfo fire{};
        fire.name = "fire";
        fire.isStatic = true;
        fire.invoke = &Fire;
        made.methods.PushBack(fire);
        // Taken after the last PushBack, because a growing array may move its elements and leave
        // an earlier pointer dangling.
        made.info.methods = made.methods.Data();
        made.info.methodCount = static_cast<core::u32>(made.methods.Size());
        return made;
    }();
    return data.info;
}

// The number a value holds; NaN when it holds none.
inline double NumberOf(core::Variant const& value)
{
    bool isNumber = false;
    double const number = ScriptNumbers::Of(value, isNumber);
    return isNumber ? number : __builtin_nan("");
}

class ContextWorld
{
public:
    ContextWorld()
    {
        // The core types have to be in the global registry before the loop walks it, or the loop
        // would not bind them.
        core::RegisterCoreTypes();
        manager = CreateScriptManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->RegisterType(KeeperType());
        script = manager->CreateContext();
        script->SetErrorHandler(&errors);
    }
    ~ContextWorld()
    {
        // Both statics outlive this object: a handler left set would reach the next test, and kept
        // delegates would outlive the context they came from. The context then goes before the
        // manager that created it.
        FireHandler() = nullptr;
        Kept().clear();
        script = nullptr;
        manager = nullptr;
    }

    // static_cast checks nothing here; both downcasts rely on the manager and its context coming
    // from the AngelScript back end.
    AngelScriptManager& Manager() { return static_cast<AngelScriptManager&>(*manager); }
    AngelScriptContext& Context() { return static_cast<AngelScriptContext&>(*script); }

    core::ErrorCode Load(std::string const& source, char const* name = "test.as")
    {
        // The temporary string behind the name lives until the end of this statement, long enough
        // for Load to read the view.
        return script->Load(View(source), View(std::string(name)), {});
    }
    // args is taken by value, so the callee gets writable Variants without touching those of the
    // caller.
    core::Result<core::Variant, core::ErrorCode> Call(char const* name, std::vector<core::Variant> args = {})
    {
        return script->Call(View(std::string(name)), core::Span<core::Variant>(args.data(), args.size()));
    }
    // The number a call answered; NaN when it answered none.
    double Number(char const* name, std::vector<core::Variant> args = {})
    {
        core::Result<core::Variant, core::ErrorCode> result = Call(name, std::move(args));
        return result.HasValue() ? NumberOf(result.Value()) : __builtin_nan("");
    }
    std::string Text(core::Variant const& value)
    {
        // A value of another type gives a marker text, so the comparison in the test fails and
        // shows why. The qualified name is needed because this member hides the free function
        // Text.
        return value.Is<core::String>() ? foundation::testing::Text(static_cast<core::String const*>(value.Data())->View())
                                        : std::string("<not text>");
    }

    core::RefPtr<IScriptManager> manager;
    core::RefPtr<IScriptContext> script;
    ErrorList errors;
};

} // namespace foundation::script::angelscript::testing
