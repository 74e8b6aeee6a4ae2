/*
 * Registers a list of types on a new script manager and turns what the engine then holds into sets
 * of strings that a test can compare. BindTypes comes first, since it also finalizes the types;
 * the other functions only read the engine behind the manager they are given. The sets are sorted
 * and drop repeats, so the order of registration does not show in a comparison.
 */
#pragma once
// Binding a set of reflected types on a fresh manager, and reading back what
// the engine registered for one of them.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"

#include <angelscript.h>
#include <initializer_list>
#include <set>
#include <string>

namespace foundation::script::angelscript::testing
{

inline core::RefPtr<IScriptManager> BindTypes(std::initializer_list<core::TypeInfo const*> types)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    for (core::TypeInfo const* type : types)
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    return manager;
}

// Null when the engine has no type of that name; Surface relies on this.
inline AngelScript::asITypeInfo* EngineType(IScriptManager& manager, char const* name)
{
    auto* engine = static_cast<AngelScript::asIScriptEngine*>(AngelScriptEngineHandle(manager));
    return engine->GetTypeInfoByName(name);
}

// "method <declaration>", "behaviour <number> <declaration>", "property <declaration> @<offset>".
inline std::set<std::string> Surface(IScriptManager& manager, char const* name)
{
    std::set<std::string> surface;
    AngelScript::asITypeInfo* type = EngineType(manager, name);
    // An unknown type gives the empty set, the same answer as a type with nothing registered on
    // it.
    if (type == nullptr)
        return surface;
    // The three false flags leave the object name, the namespace and the parameter names out of
    // the declaration, so expected strings are written without them.
    for (AngelScript::asUINT i = 0; i < type->GetMethodCount(); ++i)
        surface.insert(std::string("method ") + type->GetMethodByIndex(i)->GetDeclaration(false, false, false));
    for (AngelScript::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        AngelScript::asEBehaviours behaviour;
        AngelScript::asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        surface.insert("behaviour " + std::to_string(static_cast<int>(behaviour)) + " " +
                       function->GetDeclaration(false, false, false));
    }
    // The engine keeps factories apart from the behaviours, so they need a loop of their own;
    // their entries start with "factory ".
    for (AngelScript::asUINT i = 0; i < type->GetFactoryCount(); ++i)
        surface.insert(std::string("factory ") + type->GetFactoryByIndex(i)->GetDeclaration(false, false, false));
    for (AngelScript::asUINT i = 0; i < type->GetPropertyCount(); ++i)
    {
        int offset = 0;
        // Only the offset is asked for, and null skips the other outputs. A float hp at offset 8
        // gives "property float hp @8".
        type->GetProperty(i, nullptr, nullptr, nullptr, nullptr, &offset);
        surface.insert(std::string("property ") + type->GetPropertyDeclaration(i) + " @" + std::to_string(offset));
    }
    return surface;
}

// Global functions of a namespace, by declaration.
inline std::set<std::string> NamespaceFunctions(IScriptManager& manager, char const* space)
{
    std::set<std::string> functions;
    auto* engine = static_cast<AngelScript::asIScriptEngine*>(AngelScriptEngineHandle(manager));
    for (AngelScript::asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        AngelScript::asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
        // An exact match: functions in "a::b" are not reported for "a", and an empty name selects
        // the global namespace.
        if (std::string(function->GetNamespace()) == space)
            functions.insert(function->GetDeclaration(false, false, false));
    }
    return functions;
}

} // namespace foundation::script::angelscript::testing
