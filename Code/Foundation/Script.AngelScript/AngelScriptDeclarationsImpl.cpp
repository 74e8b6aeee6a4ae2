/*
 * Describes the script API as the engine has it bound, once as declaration text and once as a list
 * of types with member signatures. Declarations walks the engine's enums, funcdefs, object types
 * and globals, and gathers the text per namespace in NamespaceGroups before writing it out.
 * DescribeBoundApi starts from the reflected types instead and asks the engine which properties
 * scripts can reach. Both call CompleteBinding first, since they can only describe what is
 * registered by then. The signature builders append as they go and return false when a part cannot
 * be written, so a caller must then throw the partial text away.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/RegisterTypes.h"

#include <angelscript.h>
#include <algorithm>
#include <cstring>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::TypeInfo;

namespace
{

constexpr char kHeader[] = "// Engine API declarations (as.predefined), written from what the engine bound. Do not "
                           "edit: write them again after the engine changes.\n\n";
// Counts the characters without the closing null. Whoever edits the header text must change the
// number with it, or the build stops here.
static_assert(sizeof(kHeader) - 1 == 137);

core::StringView DeclarationViewOf(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// Negation gives "-x", which keeps it apart from the binary minus in a member list;
// BuildOperatorSignature writes the sign for it itself. None gives an empty text.
char const* SymbolOf(core::MethodOperator op)
{
    switch (op)
    {
    case core::MethodOperator::Add:
        return "+";
    case core::MethodOperator::Sub:
        return "-";
    case core::MethodOperator::Mul:
        return "*";
    case core::MethodOperator::Div:
        return "/";
    case core::MethodOperator::Neg:
        return "-x";
    case core::MethodOperator::Equals:
        return "==";
    case core::MethodOperator::None:
        break;
    }
    return "";
}

// The type is reached through a function that may be absent; null then stands for a parameter
// without a known type.
TypeInfo const* DeclaredParamTypeOf(core::ParamInfo const& param)
{
    return param.type != nullptr ? param.type() : nullptr;
}

// The namespaces of the text in the order they are first met, each with what
// it holds.
class NamespaceGroups
{
public:
    // Finds or adds the group for a namespace; null and "" both mean the global one. Use the
    // returned text before calling Body again, because adding a group may move the ones already
    // stored.
    core::String& Body(char const* space)
    {
        core::StringView const name = DeclarationViewOf(space != nullptr ? space : "");
        for (Group& group : m_groups)
        {
            if (group.name.View() == name)
                return group.body;
        }
        Group& group = m_groups.EmplaceBack();
        group.name = core::String(name);
        return group.body;
    }

    // Opens one nested block for each part of the name and closes as many after the body. For
    // "game::ui" the first cut is 4, so "game" is opened and the rest starts at 4 + 2 = 6 with
    // "ui"; the second round finds no separator and ends the loop, and two braces are closed. The
    // global namespace has an empty name, so its body is written without a block.
    void WriteTo(core::String& out) const
    {
        for (Group const& group : m_groups)
        {
            u32 opened = 0;
            core::StringView rest = group.name.View();
            while (!rest.IsEmpty())
            {
                usize cut = 0;
                // Only a double colon separates; a single one stays part of the name. The bound on
                // cut + 1 keeps the look ahead inside the text.
                while (cut < rest.Size() && !(rest[cut] == u8':' && cut + 1 < rest.Size() && rest[cut + 1] == u8':'))
                    ++cut;
                out.Append(u8"namespace ");
                out.Append(rest.SubStr(0, cut));
                out.Append(u8"\n{\n");
                ++opened;
                rest = cut + 2 <= rest.Size() ? rest.SubStr(cut + 2, rest.Size() - cut - 2) : core::StringView();
            }
            out.Append(group.body.View());
            for (u32 i = 0; i < opened; ++i)
                out.Append(u8"}\n");
            out.Append(u8"\n");
        }
    }

private:
    struct Group
    {
        core::String name;
        core::String body;
    };
    core::Array<Group> m_groups;
};

// The flags leave out the class name and the namespace, which the surrounding text already gives,
// and keep the parameter names. Without the property mark, accessors would read as plain
// functions.
void AppendFunction(core::String& out, asIScriptFunction const& function)
{
    AppendAscii(out, function.GetDeclaration(false, false, true));
    if (function.IsProperty())
        AppendAscii(out, " property");
    AppendAscii(out, ";\n");
}

void AppendClass(core::String& out, asITypeInfo const& type, core::Array<u32> const& methodOrder)
{
    AppendAscii(out, "class ");
    AppendAscii(out, type.GetName());
    if (type.GetSubTypeCount() > 0)
        AppendAscii(out, "<T>");
    AppendAscii(out, "\n{\n");
    for (asUINT i = 0; i < type.GetBehaviourCount(); ++i)
    {
        asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
        asIScriptFunction const* function = type.GetBehaviourByIndex(i, &behaviour);
        // Value types are made by constructors and reference types by factories; both are written
        // as constructors. Other behaviours, such as destructors, are passed over.
        if (function == nullptr || (behaviour != asBEHAVE_CONSTRUCT && behaviour != asBEHAVE_FACTORY))
            continue;
        // The result part before the parameters becomes the class name.
        char const* declaration = function->GetDeclaration(false, false, true);
        // From "void f(float x)" this keeps "(float x)", so a class named Vec gets the line
        // "Vec(float x);".
        char const* parameters = std::strchr(declaration, '(');
        if (parameters == nullptr)
            continue;
        AppendAscii(out, "    ");
        AppendAscii(out, type.GetName());
        AppendAscii(out, parameters);
        AppendAscii(out, ";\n");
    }
    for (asUINT i = 0; i < type.GetPropertyCount(); ++i)
    {
        AppendAscii(out, "    ");
        AppendAscii(out, type.GetPropertyDeclaration(i, true));
        AppendAscii(out, ";\n");
    }
    for (u32 i : methodOrder)
    {
        // The indices in methodOrder must come from this same type. Passing false asks for the
        // real method instead of the stub used for virtual calls.
        if (asIScriptFunction const* method = type.GetMethodByIndex(i, false))
        {
            AppendAscii(out, "    ");
            AppendFunction(out, *method);
        }
    }
    AppendAscii(out, "}\n\n");
}

} // namespace

// Gives the indices of the type's methods, sorted by the reflected member each one was bound from
// rather than by when it reached the engine. A type that is not among the declared ones keeps the
// engine's order. The keys of bindings must be the addresses of live Binding objects, as a match
// is read as one.
core::Array<u32> AngelScriptManager::MethodOrder(asITypeInfo const& type,
                                                core::HashMap<void const*, u32> const& bindings) const
{
    core::Array<u32> order;
    for (asUINT i = 0; i < type.GetMethodCount(); ++i)
        order.PushBack(static_cast<u32>(i));
    RegisteredType const* declared = FindDeclared(type.GetTypeId());
    if (declared == nullptr)
        return order;
    // The eager order: opAssign, each property's accessors in chain order,
    // each method with its operators in chain order, then the rest.
    core::HashMap<void const*, u64> chain;
    core::Array<core::PropertyInfo const*> const properties = ChainProperties(*declared->type);
    // Place 0 is left for opAssign, and each property takes five places. With two properties these
    // start at 1 and 6, and the methods at 1 + 2 * 5 = 11 and 14. The setter of the second
    // property then ranks 6 + 1 = 7, and the compound operator of the second method 14 + 2 = 16.
    for (usize i = 0; i < properties.Size(); ++i)
        chain.InsertNew(properties[i], 1 + i * 5);
    u64 const methodsStart = 1 + properties.Size() * 5;
    core::Array<core::MethodInfo const*> const methods = ChainMethods(*declared->type);
    for (usize i = 0; i < methods.Size(); ++i)
        chain.InsertNew(methods[i], methodsStart + i * 3);
    // Places a binding within its member's range. A step must stay below the width reserved above,
    // five for a property and three for a method, or it would run into the next member.
    auto const step = [](BindingKind kind) -> u64
    {
        switch (kind)
        {
        case BindingKind::PropertySet:
        case BindingKind::ContainerAt:
        case BindingKind::Operator:
            return 1;
        case BindingKind::ContainerAdd:
        case BindingKind::CompoundOperator:
            return 2;
        case BindingKind::ContainerRemoveAt:
            return 3;
        case BindingKind::ContainerMove:
            return 4;
        default:
            return 0;
        }
    };
    constexpr u64 kLast = ~u64(0);
    core::Array<u64> rank;
    // Here order still counts up from 0, so rank[i] belongs to method i. The sort looks ranks up
    // by method index, so rank must be filled before order is rearranged.
    for (u32 i : order)
    {
        asIScriptFunction const* method = type.GetMethodByIndex(i, false);
        void const* auxiliary = method != nullptr ? method->GetAuxiliary() : nullptr;
        u64 place = kLast;
        // The auxiliary pointer has no type of its own, so it is read as a Binding only when its
        // address is one of the manager's bindings.
        if (auxiliary != nullptr && bindings.Find(auxiliary) != nullptr)
        {
            Binding const& binding = *static_cast<Binding const*>(auxiliary);
            void const* member = binding.property != nullptr ? static_cast<void const*>(binding.property)
                                                             : static_cast<void const*>(binding.method);
            // A binding whose member is not in the chain keeps kLast and goes to the end.
            if (u64 const* at = member != nullptr ? chain.Find(member) : nullptr)
                place = *at + step(binding.kind);
        }
        else if (method != nullptr && std::strcmp(method->GetName(), "opAssign") == 0)
        {
            place = 0;
        }
        rank.PushBack(place);
    }
    // Stable, so methods of equal rank, such as those left at kLast, keep the engine's order among
    // themselves.
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return rank[a] < rank[b]; });
    return order;
}

ScriptDeclarations AngelScriptManager::Declarations() const
{
    // The cast lets this const method finish the binding, so a call may change the manager
    // although it looks like a plain query.
    const_cast<AngelScriptManager*>(this)->CompleteBinding();
    ScriptDeclarations declarations;
    declarations.fileName = core::String(u8"as.predefined");
    // Without an engine the result has its file name but no text, not even the header.
    if (m_engine == nullptr)
        return declarations;
    NamespaceGroups groups;
    for (asUINT i = 0; i < m_engine->GetEnumCount(); ++i)
    {
        asITypeInfo const* type = m_engine->GetEnumByIndex(i);
        core::String& body = groups.Body(type->GetNamespace());
        AppendAscii(body, "enum ");
        AppendAscii(body, type->GetName());
        AppendAscii(body, "\n{\n");
        for (asUINT v = 0; v < type->GetEnumValueCount(); ++v)
        {
            int value = 0;
            char const* name = type->GetEnumValueByIndex(v, &value);
            // Each value is written out, so the numbers do not depend on the order of the names.
            core::FormatToV(body, u8"    {} = {},\n", DeclarationViewOf(name), static_cast<core::i64>(value));
        }
        AppendAscii(body, "}\n\n");
    }
    for (asUINT i = 0; i < m_engine->GetFuncdefCount(); ++i)
    {
        asITypeInfo const* type = m_engine->GetFuncdefByIndex(i);
        asIScriptFunction const* signature = type->GetFuncdefSignature();
        // A funcdef with a parent type belongs to that class and is not declared by itself in a
        // namespace.
        if (signature == nullptr || type->GetParentType() != nullptr)
            continue;
        core::String& body = groups.Body(type->GetNamespace());
        AppendAscii(body, "funcdef ");
        AppendAscii(body, signature->GetDeclaration(false, false, true));
        AppendAscii(body, ";\n\n");
    }
    // Serves as a set of addresses, where the 1 carries no meaning. It is built once here and
    // shared by the MethodOrder calls for all object types.
    core::HashMap<void const*, u32> bindings;
    for (Binding const* binding : m_bindings)
        bindings.InsertNew(binding, 1u);
    for (asUINT i = 0; i < m_engine->GetObjectTypeCount(); ++i)
    {
        asITypeInfo const* type = m_engine->GetObjectTypeByIndex(i);
        AppendClass(groups.Body(type->GetNamespace()), *type, MethodOrder(*type, bindings));
    }
    for (asUINT i = 0; i < m_engine->GetGlobalFunctionCount(); ++i)
    {
        asIScriptFunction const* function = m_engine->GetGlobalFunctionByIndex(i);
        AppendFunction(groups.Body(function->GetNamespace()), *function);
    }
    for (asUINT i = 0; i < m_engine->GetGlobalPropertyCount(); ++i)
    {
        char const* name = nullptr;
        char const* space = nullptr;
        int typeId = 0;
        bool isConst = false;
        // A negative result means the engine could not give this property, so the values above
        // were not filled in for use.
        if (m_engine->GetGlobalPropertyByIndex(i, &name, &space, &typeId, &isConst) < 0)
            continue;
        core::String& body = groups.Body(space);
        if (isConst)
            AppendAscii(body, "const ");
        // The type is written with its namespace, since it may live in another one than the
        // property.
        AppendAscii(body, m_engine->GetTypeDeclaration(typeId, true));
        AppendAscii(body, " ");
        AppendAscii(body, name);
        AppendAscii(body, ";\n");
    }
    // The header goes in front of all groups. Within a namespace the text runs from enums over
    // funcdefs, classes and functions to properties, because the loops above filled the bodies in
    // that order.
    AppendAscii(declarations.text, kHeader);
    groups.WriteTo(declarations.text);
    return declarations;
}

core::Array<ScriptApiType> AngelScriptManager::DescribeBoundApi() const
{
    const_cast<AngelScriptManager*>(this)->CompleteBinding();
    core::Array<ScriptApiType> api;
    for (RegisteredType const& entry : m_declaredTypes)
    {
        TypeInfo const& type = *entry.type;
        ScriptApiType& described = api.EmplaceBack();
        char const* typeName = ScriptTypeName(type);
        described.name = core::String(DeclarationViewOf(typeName));
        described.typeId = type.id;
        // With no engine type nothing can be checked, so the properties are left out, while the
        // methods below are still listed from reflection.
        asITypeInfo const* engineType = m_engine != nullptr ? m_engine->GetTypeInfoById(entry.typeId) : nullptr;
        if (engineType != nullptr)
        {
            // Properties are taken from the whole ChainProperties list, whereas the methods below
            // come from the type's own table.
            for (core::PropertyInfo const* property : ChainProperties(type))
            {
                if (!IsScriptIdentifier(property->name))
                    continue;
                bool readOnly = false;
                // A property the engine holds directly counts as writable. Otherwise its accessors
                // decide: with get_speed and set_speed it is writable, with get_speed alone it is
                // marked read only, and without get_speed it is left out.
                if (!HasObjectProperty(*engineType, property->name))
                {
                    core::String accessor(u8"get_");
                    AppendAscii(accessor, property->name);
                    if (engineType->GetMethodByName(reinterpret_cast<char const*>(accessor.Data())) == nullptr)
                        continue;
                    accessor = core::String(u8"set_");
                    AppendAscii(accessor, property->name);
                    readOnly = engineType->GetMethodByName(reinterpret_cast<char const*>(accessor.Data())) == nullptr;
                }
                ScriptApiMember& member = described.members.EmplaceBack();
                member.name = core::String(DeclarationViewOf(property->name));
                member.signature = core::String(DeclarationViewOf(typeName));
                AppendAscii(member.signature, ".");
                AppendAscii(member.signature, property->name);
                if (readOnly)
                    AppendAscii(member.signature, " (read only)");
                member.readOnly = readOnly;
                member.kind = ScriptApiMemberKind::Property;
            }
        }
        for (u32 i = 0; i < type.methodCount; ++i)
        {
            core::MethodInfo const& method = type.methods[i];
            if (!IsScriptIdentifier(method.name))
                continue;
            core::String signature;
            // The partial text of a failed build is in a local string and goes away with it, so
            // the method is left out of the list.
            if (!BuildMemberSignature(signature, type, method))
                continue;
            ScriptApiMember& member = described.members.EmplaceBack();
            member.name = core::String(DeclarationViewOf(ScriptMethodName(method)));
            member.signature = static_cast<core::String&&>(signature);
            member.isStatic = method.isStatic;
            member.kind = ScriptApiMemberKind::Method;
            core::String operatorText;
            // The operator is an extra entry beside the named method, so leaving here drops only
            // the operator.
            if (!BuildOperatorSignature(operatorText, type, method))
                continue;
            // This may move the members already stored, so the reference to the method's entry
            // must not be used from here on.
            ScriptApiMember& op = described.members.EmplaceBack();
            op.name = core::String(DeclarationViewOf(SymbolOf(method.operatorKind)));
            op.signature = static_cast<core::String&&>(operatorText);
            op.kind = ScriptApiMemberKind::Operator;
        }
    }
    return api;
}

// Stops at the first parameter whose type cannot be written; out then already holds the ones
// before it. A parameter without a name is shown by its type alone.
bool AngelScriptManager::AppendParams(core::String& out, core::ParamInfo const* params, u32 count, bool withNames) const
{
    for (u32 i = 0; i < count; ++i)
    {
        if (i != 0)
            AppendAscii(out, ", ");
        if (!AppendDeclType(out, DeclaredParamTypeOf(params[i]), true))
            return false;
        if (withNames && params[i].name != nullptr && params[i].name[0] != '\0')
        {
            AppendAscii(out, " ");
            AppendAscii(out, params[i].name);
        }
    }
    return true;
}

// A missing return type, or one that resolves to null, is written as void. Static methods carry
// their owner, as in "Vec::Dot(", because they are called without an object.
bool AngelScriptManager::BuildMemberSignature(core::String& out, TypeInfo const& type,
                                              core::MethodInfo const& method) const
{
    TypeInfo const* result = method.returnType != nullptr ? method.returnType() : nullptr;
    if (result == nullptr)
        AppendAscii(out, "void");
    else if (!AppendDeclType(out, result, false))
        return false;
    AppendAscii(out, " ");
    if (method.isStatic)
    {
        AppendAscii(out, ScriptTypeName(type));
        AppendAscii(out, "::");
    }
    AppendAscii(out, ScriptMethodName(method));
    AppendAscii(out, "(");
    if (!AppendParams(out, method.params, method.paramCount, true))
        return false;
    AppendAscii(out, ")");
    return true;
}

// Writes an operator by its use, in a shape such as "Vec * float -> Vec (and *=)" or "-Vec ->
// Vec". It returns false both for methods that are no operator and for types that cannot be
// written.
bool AngelScriptManager::BuildOperatorSignature(core::String& out, TypeInfo const& type,
                                                core::MethodInfo const& method) const
{
    core::MethodOperator const op = method.operatorKind;
    bool const negation = op == core::MethodOperator::Neg;
    // Operators are static methods that take their operands as parameters, one for negation and
    // two for the rest. The count is checked before params is indexed below.
    if (op == core::MethodOperator::None || !method.isStatic || method.paramCount != (negation ? 1u : 2u))
        return false;
    // The left operand must be the type itself, so a method for float * Vec is not listed as an
    // operator of Vec.
    if (DeclaredParamTypeOf(method.params[0]) != &type)
        return false;
    char const* owner = ScriptTypeName(type);
    TypeInfo const* result = method.returnType != nullptr ? method.returnType() : nullptr;
    if (negation)
    {
        AppendAscii(out, "-");
        AppendAscii(out, owner);
    }
    else
    {
        AppendAscii(out, owner);
        AppendAscii(out, " ");
        AppendAscii(out, SymbolOf(op));
        AppendAscii(out, " ");
        if (!AppendDeclType(out, DeclaredParamTypeOf(method.params[1]), false))
            return false;
    }
    AppendAscii(out, " -> ");
    if (!AppendDeclType(out, result, false))
        return false;
    // The compound form stores the result back into the left operand, so it is named only when the
    // result has that same type. Negation has no such form, and "==" with a further "=" would be
    // no operator.
    if (result == &type && !negation && op != core::MethodOperator::Equals)
    {
        AppendAscii(out, " (and ");
        AppendAscii(out, SymbolOf(op));
        AppendAscii(out, "=)");
    }
    return true;
}

} // namespace foundation::script::angelscript
