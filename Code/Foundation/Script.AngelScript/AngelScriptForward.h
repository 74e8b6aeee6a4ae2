#pragma once
// The library's types as the back end's headers name them, declared without
// its header so that users of the back end never compile it.
#ifndef AS_USE_NAMESPACE
#error "the AngelScript library here keeps its names in the namespace AngelScript: define AS_USE_NAMESPACE"
#endif

namespace AngelScript
{
class asIScriptEngine;
class asIScriptContext;
class asIScriptFunction;
class asIScriptGeneric;
class asIScriptModule;
class asIScriptObject;
class asITypeInfo;
struct asSMessageInfo;
class CScriptArray;
} // namespace AngelScript

namespace foundation::script::angelscript
{

using AngelScript::asIScriptContext;
using AngelScript::asIScriptEngine;
using AngelScript::asIScriptFunction;
using AngelScript::asIScriptGeneric;
using AngelScript::asIScriptModule;
using AngelScript::asIScriptObject;
using AngelScript::asITypeInfo;
using AngelScript::asSMessageInfo;
using AngelScript::CScriptArray;

} // namespace foundation::script::angelscript
