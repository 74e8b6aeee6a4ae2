// What the binding offers scripts, described for tools from the reflection:
// the declaration text "engine.d.luau" and the API description.
#include "Foundation/Script.Luau/LuauDeclarations.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"
#include "Foundation/Script.Luau/LuauVm.h"
#include "Foundation/Script/RegisterTypes.h"

#include <cstring>

namespace foundation::script
{

namespace
{

using core::MethodInfo;
using core::PropertyInfo;
using core::String;
using core::StringView;
using core::TypeInfo;
using Emitted = core::Span<TypeInfo const* const>;

using luauvm::ViewOf;

bool Contains(Emitted emitted, TypeInfo const* type)
{
    for (TypeInfo const* each : emitted)
    {
        if (each == type)
            return true;
    }
    return false;
}

TypeInfo const* TypeOfParam(core::ParamInfo const& param)
{
    return param.type != nullptr ? param.type() : nullptr;
}

TypeInfo const* ReturnTypeOf(MethodInfo const& method)
{
    return method.returnType != nullptr ? method.returnType() : nullptr;
}

// The script names written so far for one block.
bool Seen(core::Array<char const*> const& names, char const* name)
{
    for (char const* each : names)
    {
        if (std::strcmp(each, name) == 0)
            return true;
    }
    return false;
}

String LuauTypeName(TypeInfo const* type, Emitted emitted)
{
    if (type == nullptr)
        return String(u8"()");
    if (char const* plain = luauvm::PlainTypeName(type))
        return String(ViewOf(plain));
    if (type == &core::TypeOf<core::Variant>())
        return String(u8"any");
    if (type->enumValueCount > 0)
        return String(u8"number");
    if (Contains(emitted, type))
        return String(ViewOf(ScriptTypeName(*type)));
    return String(u8"any");
}

void AppendParam(String& out, core::ParamInfo const& param, u32 index, Emitted emitted)
{
    if (param.name != nullptr && param.name[0] != '\0')
        out.Append(ViewOf(param.name));
    else
        out.Append(core::Format(u8"arg{}", index).View());
    out.Append(u8": ");
    out.Append(LuauTypeName(TypeOfParam(param), emitted).View());
}

void AppendLuauParamList(String& out, core::ParamInfo const* params, u32 count, Emitted emitted)
{
    out.Append(u8"(");
    for (u32 i = 0; i < count; ++i)
    {
        if (i != 0)
            out.Append(u8", ");
        AppendParam(out, params[i], i, emitted);
    }
    out.Append(u8")");
}

// The properties described for a type: the most derived of each name, no
// containers (reached through their operations) and no types a script
// cannot name but Variant.
core::Array<PropertyInfo const*> ScriptProperties(TypeInfo const& type, Emitted emitted)
{
    core::Array<PropertyInfo const*> result;
    core::Array<char const*> names;
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->propertyCount; ++i)
        {
            PropertyInfo const& property = each->properties[i];
            if (property.name == nullptr || Seen(names, property.name))
                continue;
            names.PushBack(property.name);
            if (property.type == nullptr || property.type->container != nullptr)
                continue;
            if (property.type != &core::TypeOf<core::Variant>() && LuauTypeName(property.type, emitted).View() == u8"any")
                continue;
            result.PushBack(&property);
        }
    }
    return result;
}

bool IsReadOnly(PropertyInfo const& property)
{
    return core::HasFlag(property.flags, core::PropertyFlags::ReadOnly);
}

void EmitClass(String& out, TypeInfo const& type, Emitted emitted)
{
    StringView const name = ViewOf(ScriptTypeName(type));
    out.Append(u8"declare class ");
    out.Append(name);
    out.Append(u8"\n");
    for (PropertyInfo const* property : ScriptProperties(type, emitted))
    {
        out.Append(u8"    ");
        if (IsReadOnly(*property))
            out.Append(u8"read ");
        out.Append(ViewOf(property->name));
        out.Append(u8": ");
        out.Append(LuauTypeName(property->type, emitted).View());
        out.Append(u8"\n");
    }
    core::Array<char const*> written;
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name == nullptr || method.isStatic || Seen(written, ScriptMethodName(method)))
                continue;
            written.PushBack(ScriptMethodName(method));
            out.Append(u8"    function ");
            out.Append(ViewOf(ScriptMethodName(method)));
            out.Append(u8"(self");
            for (u32 p = 0; p < method.paramCount; ++p)
            {
                out.Append(u8", ");
                AppendParam(out, method.params[p], p, emitted);
            }
            out.Append(u8"): ");
            out.Append(LuauTypeName(ReturnTypeOf(method), emitted).View());
            out.Append(u8"\n");
        }
    }
    out.Append(u8"end\n");

    out.Append(u8"declare ");
    out.Append(name);
    out.Append(u8": {\n");
    if (type.constructorCount > 0)
    {
        out.Append(u8"    new: ");
        for (u32 i = 0; i < type.constructorCount; ++i)
        {
            core::ConstructorInfo const& constructor = type.constructors[i];
            bool const several = type.constructorCount > 1;
            if (i != 0)
                out.Append(u8" & ");
            if (several)
                out.Append(u8"(");
            AppendLuauParamList(out, constructor.params, constructor.paramCount, emitted);
            out.Append(u8" -> ");
            out.Append(name);
            if (several)
                out.Append(u8")");
        }
        out.Append(u8",\n");
    }
    core::Array<char const*> statics;
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        MethodInfo const& method = type.methods[i];
        if (method.name == nullptr || !method.isStatic || Seen(statics, ScriptMethodName(method)))
            continue;
        statics.PushBack(ScriptMethodName(method));
        out.Append(u8"    ");
        out.Append(ViewOf(ScriptMethodName(method)));
        out.Append(u8": ");
        AppendLuauParamList(out, method.params, method.paramCount, emitted);
        out.Append(u8" -> ");
        out.Append(LuauTypeName(ReturnTypeOf(method), emitted).View());
        out.Append(u8",\n");
    }
    out.Append(u8"}\n\n");
}

char const* OperatorSymbol(core::MethodOperator kind)
{
    switch (kind)
    {
    case core::MethodOperator::Add: return "+";
    case core::MethodOperator::Sub: return "-";
    case core::MethodOperator::Mul: return "*";
    case core::MethodOperator::Div: return "/";
    case core::MethodOperator::Neg: return "-x";
    case core::MethodOperator::Equals: return "==";
    default: return nullptr;
    }
}

StringView DisplayName(TypeInfo const* type)
{
    char const* name = luauvm::DisplayTypeName(type);
    return name != nullptr ? ViewOf(name) : StringView(u8"?");
}

bool IsOperatorOf(MethodInfo const& method, TypeInfo const& type)
{
    if (OperatorSymbol(method.operatorKind) == nullptr || !method.isStatic)
        return false;
    u32 const arity = method.operatorKind == core::MethodOperator::Neg ? 1u : 2u;
    return method.paramCount == arity && TypeOfParam(method.params[0]) == &type;
}

// "Float3 + Float3 -> Float3 (and +=)", "-Float3 -> Float3".
String OperatorText(MethodInfo const& method, TypeInfo const& type)
{
    StringView const name = ViewOf(ScriptTypeName(type));
    StringView const symbol = ViewOf(OperatorSymbol(method.operatorKind));
    TypeInfo const* result = ReturnTypeOf(method);
    String text;
    if (method.operatorKind == core::MethodOperator::Neg)
    {
        text = core::Format(u8"-{}", name);
    }
    else
    {
        TypeInfo const* right = TypeOfParam(method.params[1]);
        bool const number = right == &core::TypeOf<float>() || right == &core::TypeOf<f64>();
        text = core::Format(u8"{} {} {}", name, symbol, number ? StringView(u8"number") : DisplayName(right));
    }
    text.Append(u8" -> ");
    text.Append(DisplayName(result));
    bool const compound = method.operatorKind == core::MethodOperator::Add ||
                          method.operatorKind == core::MethodOperator::Sub ||
                          method.operatorKind == core::MethodOperator::Mul ||
                          method.operatorKind == core::MethodOperator::Div;
    if (compound && result == &type)
        text.Append(core::Format(u8" (and {}=)", symbol).View());
    return text;
}

ScriptApiType DescribeType(TypeInfo const& type, Emitted emitted)
{
    ScriptApiType described;
    StringView const name = ViewOf(ScriptTypeName(type));
    described.name = String(name);
    described.typeId = type.id;
    ScriptApiMember& constructor = described.members.EmplaceBack();
    constructor.name = String(u8"new");
    constructor.signature = core::Format(u8"{}.new(...)", name);
    constructor.isStatic = true;
    constructor.kind = ScriptApiMemberKind::Method;
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name == nullptr)
                continue;
            ScriptApiMember& member = described.members.EmplaceBack();
            StringView const methodName = ViewOf(ScriptMethodName(method));
            member.name = String(methodName);
            member.signature = String(methodName);
            member.signature.Append(u8"(");
            for (u32 p = 0; p < method.paramCount; ++p)
            {
                if (p != 0)
                    member.signature.Append(u8", ");
                char const* param = method.params[p].name;
                member.signature.Append(param != nullptr && param[0] != '\0' ? ViewOf(param) : StringView(u8"arg"));
            }
            member.signature.Append(u8")");
            member.isStatic = method.isStatic;
            member.kind = ScriptApiMemberKind::Method;
            if (each == &type && IsOperatorOf(method, type))
            {
                ScriptApiMember& op = described.members.EmplaceBack();
                op.name = String(ViewOf(OperatorSymbol(method.operatorKind)));
                op.signature = OperatorText(method, type);
                op.kind = ScriptApiMemberKind::Operator;
            }
        }
    }
    for (PropertyInfo const* property : ScriptProperties(type, emitted))
    {
        ScriptApiMember& member = described.members.EmplaceBack();
        member.name = String(ViewOf(property->name));
        member.signature = String(ViewOf(property->name));
        if (IsReadOnly(*property))
            member.signature.Append(u8" (read only)");
        member.readOnly = IsReadOnly(*property);
        member.kind = ScriptApiMemberKind::Property;
    }
    return described;
}

} // namespace

String EmitLuauDeclarations(core::Span<TypeInfo const* const> types)
{
    core::Array<TypeInfo const*> emitted;
    CollectEmittableTypes(types, emitted);
    Emitted const emittedSpan(emitted.Data(), emitted.Size());
    String out(u8"--!strict\n-- Engine API declarations (.d.luau), generated from reflection. Do not edit.\n\n");
    for (TypeInfo const* type : types)
    {
        if (type == nullptr || type->enumValueCount == 0 || ScriptTypeName(*type) == nullptr)
            continue;
        out.Append(u8"declare ");
        out.Append(ViewOf(ScriptTypeName(*type)));
        out.Append(u8": {\n");
        for (u32 i = 0; i < type->enumValueCount; ++i)
        {
            if (type->enumValues[i].name == nullptr)
                continue;
            out.Append(u8"    ");
            out.Append(ViewOf(type->enumValues[i].name));
            out.Append(u8": number,\n");
        }
        out.Append(u8"}\n\n");
    }
    for (TypeInfo const* type : emitted)
        EmitClass(out, *type, emittedSpan);
    return out;
}

ScriptDeclarations LuauScriptManager::Declarations() const
{
    ScriptDeclarations declarations;
    declarations.fileName = String(kLuauDeclarationsFileName);
    declarations.text = EmitLuauDeclarations(RegisteredTypes());
    return declarations;
}

core::Array<ScriptApiType> LuauScriptManager::DescribeBoundApi() const
{
    core::Array<TypeInfo const*> emitted;
    CollectEmittableTypes(RegisteredTypes(), emitted);
    Emitted const emittedSpan(emitted.Data(), emitted.Size());
    core::Array<ScriptApiType> api;
    for (TypeInfo const* type : emitted)
        api.PushBack(DescribeType(*type, emittedSpan));
    return api;
}

} // namespace foundation::script
