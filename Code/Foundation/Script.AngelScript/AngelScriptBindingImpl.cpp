/*
 * Turns reflected types into registrations on the AngelScript engine, from type names and enums to
 * constructors, accessors, methods and operators. RegisterType collects types and FinalizeTypes
 * declares them all before their members are bound, because AppendDeclType turns down a signature
 * that names an undeclared type. Members are then bound at once or, after DeferBinding, when a
 * source names them, when a time budget reaches them or when CompleteBinding asks for the rest.
 * m_waiting and m_waitingMembers run parallel to m_types and record what is still due. Data that a
 * dispatch function needs travels in a Binding record that the manager keeps.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Script.AngelScript/AngelScriptDispatch.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/RegisterTypes.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <algorithm>
#include <angelscript.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::TypeInfo;

namespace
{

// Masked off before a lookup by type id, so that a type, its handle and its handle to const all
// find the same record.
constexpr int kHandleBits = asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST;

char const* CStr(core::String const& text)
{
    return reinterpret_cast<char const*>(text.Data());
}

core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// The underscore counts as a letter. Plain ASCII ranges keep the answer independent of the locale.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The language's reserved words are not identifiers: registering one as a
// name is refused, and one refusal stops the engine from building anything.
// In byte order, so that a name is looked up by halving.
constexpr std::string_view kReservedWords[] = {
    "and",    "auto",   "bool",   "break",     "case",    "cast",      "catch",  "class",   "const",   "continue",
    "default", "do",    "double", "else",      "enum",    "false",     "float",  "for",     "funcdef", "if",
    "import", "in",     "inout",  "int",       "int16",   "int32",     "int64",  "int8",    "interface", "is",
    "mixin",  "namespace", "not", "null",      "or",      "out",       "private", "protected", "return", "switch",
    "true",   "try",    "typedef", "uint",     "uint16",  "uint32",    "uint64", "uint8",   "void",    "while",
    "xor",
};
// The binary search needs this order. It is byte order, not number order: int16, int32 and int64
// come before int8 because '1', '3' and '6' sort before '8'.
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool IsReservedWord(std::string_view name)
{
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), name);
}

} // namespace

// Null and the empty string fail at the first test, since the terminator is no letter. "do2"
// passes, "2do" fails on its first character, and "do" gets through the loop but fails as a
// reserved word. At the end c stands on the terminator, so c - name is the length.
bool IsScriptIdentifier(char const* name)
{
    if (name == nullptr || !IsLetter(name[0]))
        return false;
    char const* c = name + 1;
    for (; *c != '\0'; ++c)
    {
        if (!IsLetter(*c) && !(*c >= '0' && *c <= '9'))
            return false;
    }
    return !IsReservedWord(std::string_view(name, static_cast<std::size_t>(c - name)));
}

namespace
{

bool IsIdentifier(char const* name)
{
    return IsScriptIdentifier(name);
}

// Told by the listed values alone; a type that lists none is treated as a class or a primitive.
bool IsEnum(TypeInfo const* type)
{
    return type != nullptr && type->enumValueCount != 0;
}

bool IsReadOnly(core::PropertyInfo const& property)
{
    return core::HasFlag(property.flags, core::PropertyFlags::ReadOnly);
}

// Null stands for void, which BindMethod writes out as such.
TypeInfo const* ReturnTypeOf(core::MethodInfo const& method)
{
    return method.returnType != nullptr ? method.returnType() : nullptr;
}

TypeInfo const* ParamTypeOf(core::ParamInfo const& param)
{
    return param.type != nullptr ? param.type() : nullptr;
}

// Script names for one reflected operator. A null method name means no operator at all; a null
// compound name means there is no assigning form.
struct OperatorNames
{
    char const* method;
    char const* compound;
};

OperatorNames NamesOf(core::MethodOperator op)
{
    switch (op)
    {
    case core::MethodOperator::Add:
        return {"opAdd", "opAddAssign"};
    case core::MethodOperator::Sub:
        return {"opSub", "opSubAssign"};
    case core::MethodOperator::Mul:
        return {"opMul", "opMulAssign"};
    case core::MethodOperator::Div:
        return {"opDiv", "opDivAssign"};
    case core::MethodOperator::Neg:
        return {"opNeg", nullptr};
    case core::MethodOperator::Equals:
        return {"opEquals", nullptr};
    case core::MethodOperator::None:
        break;
    }
    return {nullptr, nullptr};
}

} // namespace

// ---- classification and declaration forms ----

bool IsPlainValueType(TypeInfo const* type)
{
    // Types that the engine may hold by value and copy as bytes. DeclareType registers them as
    // plain data; other declared classes become reference types handled through counted boxes, so
    // this one test decides between constructors and factories, and between direct fields and
    // accessors.
    return type != nullptr && type->triviallyCopyable && !type->byReference && type->valueOps != nullptr &&
           type->container == nullptr && type->enumValueCount == 0;
}

// Types are matched by the address of their TypeInfo. long and unsigned long go out under 64-bit
// names, which rests on long having 64 bits. The string is in the list too, so callers that mean
// numbers only have to rule it out themselves, as BindValueField and ReserveFunctionIds do.
char const* PrimitiveDeclName(TypeInfo const* type)
{
    if (type == nullptr)
        return nullptr;
    if (type == &core::TypeOf<float>())
        return "float";
    if (type == &core::TypeOf<double>())
        return "double";
    if (type == &core::TypeOf<bool>())
        return "bool";
    if (type == &core::TypeOf<int>())
        return "int";
    if (type == &core::TypeOf<long>())
        return "int64";
    if (type == &core::TypeOf<unsigned int>())
        return "uint";
    if (type == &core::TypeOf<unsigned long>())
        return "uint64";
    if (type == &core::TypeOf<short>())
        return "int16";
    if (type == &core::TypeOf<unsigned short>())
        return "uint16";
    if (type == &core::TypeOf<signed char>())
        return "int8";
    if (type == &core::TypeOf<unsigned char>())
        return "uint8";
    if (type == &core::TypeOf<core::String>())
        return "string";
    return nullptr;
}

void AppendAscii(core::String& out, char const* text)
{
    if (text != nullptr)
        out.Append(View(text));
}

// Appends the script spelling of a type, which differs between parameters and results. False means
// that the type has no spelling in that place, and the caller then leaves out the accessor or
// method; nothing has been appended to out in that case. A declared box type reads "Foo@" both
// ways, a plain value type "const Foo &in" as a parameter and "Foo" as a result.
bool AngelScriptManager::AppendDeclType(core::String& out, TypeInfo const* type, bool asParameter) const
{
    if (type == nullptr)
        return false;
    if (type == &IScriptDelegate::StaticType())
    {
        // "?&in" takes an argument of any type, so a script can pass its callback as it is; a
        // result has to name a real type and comes back as a handle.
        AppendAscii(out, asParameter ? "?&in" : "ScriptDelegate@");
        return true;
    }
    if (type == &core::TypeOf<core::Variant>())
    {
        if (!asParameter)
            return false;
        AppendAscii(out, "?&in");
        return true;
    }
    if (type == &core::TypeOf<core::String>())
    {
        AppendAscii(out, asParameter ? "const string &in" : "string");
        return true;
    }
    // A text parameter taken as a view: the invoker accepts the owned string
    // that every script string arrives as. A view is never handed back.
    if (type == &core::TypeOf<core::StringView>())
    {
        if (!asParameter)
            return false;
        AppendAscii(out, "const string &in");
        return true;
    }
    if (char const* primitive = PrimitiveDeclName(type))
    {
        AppendAscii(out, primitive);
        return true;
    }
    if (type->container != nullptr)
    {
        // The element is spelled into a text of its own, so a failure leaves out untouched. It
        // takes the result form even inside a parameter: a list of lists of int as a parameter
        // becomes "const array<array<int>@> &in", as a result "array<array<int>@>@".
        core::String element;
        if (!AppendDeclType(element, type->container->elementType, false))
            return false;
        AppendAscii(out, asParameter ? "const array<" : "array<");
        out.Append(element.View());
        AppendAscii(out, asParameter ? "> &in" : ">@");
        return true;
    }
    // Enums and classes only once the engine knows them: a member naming an
    // unknown type is refused, and a refusal stops every later build.
    if (!IsDeclared(type))
        return false;
    char const* name = ScriptTypeName(*type);
    if (IsEnum(type))
    {
        AppendAscii(out, name);
        return true;
    }
    if (IsPlainValueType(type))
    {
        if (asParameter)
            AppendAscii(out, "const ");
        AppendAscii(out, name);
        if (asParameter)
            AppendAscii(out, " &in");
        return true;
    }
    // A handle in both directions, so that script and engine share one object instead of copying
    // it.
    AppendAscii(out, name);
    AppendAscii(out, "@");
    return true;
}

bool AngelScriptManager::IsDeclared(TypeInfo const* type) const
{
    return type != nullptr && m_declaredByType.Find(type) != nullptr;
}

// Null for ids that were not declared here. The result points into m_declaredTypes, so it must not
// be kept across AddDeclared, which appends to that array.
AngelScriptManager::RegisteredType const* AngelScriptManager::FindDeclared(int typeId) const
{
    u32 const* index = m_declaredById.Find(typeId & ~kHandleBits);
    return index != nullptr ? &m_declaredTypes[*index] : nullptr;
}

TypeInfo const* AngelScriptManager::TypeInfoForTypeId(int typeId) const
{
    RegisteredType const* entry = FindDeclared(typeId);
    return entry != nullptr ? entry->type : nullptr;
}

bool AngelScriptManager::HasObjectProperty(asITypeInfo const& type, char const* name)
{
    for (asUINT i = 0; i < type.GetPropertyCount(); ++i)
    {
        char const* propertyName = nullptr;
        if (type.GetProperty(i, &propertyName) >= 0 && propertyName != nullptr && std::strcmp(propertyName, name) == 0)
            return true;
    }
    return false;
}

// Compares whole declaration texts, return type included. That works because the texts in a list
// are built by the same helpers, so equal signatures are spelled alike.
bool AngelScriptManager::IsUsed(core::Array<core::String> const& used, core::String const& declaration)
{
    for (core::String const& text : used)
    {
        if (text.View() == declaration.View())
            return true;
    }
    return false;
}

// The engine stores the returned pointer as a function's auxiliary data, so the record must
// outlive the registration; m_bindings keeps it even when the engine refuses the function. Null
// when the allocation fails, and callers then skip the member.
Binding* AngelScriptManager::MakeBinding(Binding const& binding)
{
    Binding* record = MemoryAllocator().New<Binding>(binding);
    if (record != nullptr)
        m_bindings.PushBack(record);
    return record;
}

// ---- registration of types ----

void AngelScriptManager::RegisterType(TypeInfo const& type)
{
    // A type given twice is taken once. Before FinalizeTypes a type is only collected; after it,
    // the type goes through all the steps here.
    if (m_typeIndex.Find(&type) != nullptr)
        return;
    m_typeIndex.InsertNew(&type, static_cast<u32>(m_types.Size()));
    m_types.PushBack(&type);
    if (!m_typesFinalized)
        return;
    // Bound now, whatever waits.
    if (m_deferBinding)
    {
        // Both arrays are indexed like m_types and must grow with it. The 0 says that the type
        // itself no longer waits, since it is bound in full just below.
        m_waiting.PushBack(u8(0));
        m_waitingMembers.EmplaceBack();
    }
    // The order matters: a signature can use the type and its enums only after they are declared,
    // and the accessors go in before the methods, as in FinalizeTypes.
    DeclareType(type);
    DeclareReferencedEnums(type);
    BindFields(type);
    BindType(type);
}

void AngelScriptManager::FinalizeTypes()
{
    if (m_typesFinalized)
        return;
    // Set before the work starts, so a second call returns at once and a type registered from now
    // on binds itself.
    m_typesFinalized = true;
    core::Span<TypeInfo const* const> const types(m_types.Data(), m_types.Size());
    ValidateScriptMethodNames(types);
    ValidateScriptTypeNames(types);
    // All types are declared before any member is bound, so a member may name a type that stands
    // later in m_types.
    for (TypeInfo const* type : m_types)
        DeclareType(*type);
    for (TypeInfo const* type : m_types)
        DeclareReferencedEnums(*type);
    // The engine checks each property accessor against every function
    // registered before it: all types' accessors go in first, while that list
    // is short, which more than halves this loop. A type's methods keep their
    // order (opAssign, the accessors, the methods), and so do its behaviours.
    // That check looks for the accessor's other half from the first function
    // on and stops there: with ids freed up front, handed out from the top
    // down, a setter finds its getter right after the free ones instead of
    // after every accessor bound before it.
    if (m_deferBinding)
    {
        // The global functions keep their order, and every box type counts
        // its references before any build checks that it does.
        m_waiting.Resize(m_types.Size(), u8(1));
        m_waitingCount = m_types.Size();
        m_waitingMembers.Resize(m_types.Size());
        // Binds only reference counting and static functions. Constructors, accessors, members and
        // operators follow in the Members pass, through BindWaiting.
        for (TypeInfo const* type : m_types)
            BindType(*type, MethodPass::Statics);
        return;
    }
    ReserveFunctionIds(types, nullptr);
    for (TypeInfo const* type : m_types)
        BindFields(*type);
    for (TypeInfo const* type : m_types)
        BindType(*type);
}

// Takes effect only before FinalizeTypes, which chooses between binding at once and filling the
// waiting arrays. Later calls change nothing.
void AngelScriptManager::DeferBinding()
{
    if (!m_typesFinalized)
        m_deferBinding = true;
}

// Null words mean no filter. Types that still wait are bound with all their members, then the
// members that types bound earlier had left over.
void AngelScriptManager::CompleteBinding()
{
    if (m_waitingCount != 0)
        BindWaiting({m_types.Data(), m_types.Size()}, nullptr);
    BindAllWaitingMembers(nullptr);
}

void AngelScriptManager::BindAllWaitingMembers(NamedWords const* words)
{
    // The count of types with waiting members ends the loop early, as soon as the last list is
    // empty.
    for (u64 i = 0; m_waitingMemberTypes != 0 && i < m_waitingMembers.Size(); ++i)
        BindWaitingMembers(i, words);
}

// Returns whether anything is left. One unit is bound even with a budget of zero or less, because
// the clock is read only after the work, so repeated calls always finish. A unit is a whole type
// with all it reaches, or one type's waiting members, so a call can overrun its budget.
bool AngelScriptManager::CompleteBindingFor(f64 seconds)
{
    if (!HasWaitingTypes())
        return false;
    u64 const start = core::sys::GetTicks();
    // At a tick frequency of 10,000,000, a budget of 0.002 seconds gives a limit of 20,000 ticks.
    // A negative budget becomes 0 rather than being converted to an unsigned number.
    f64 const ticks = seconds * static_cast<f64>(core::sys::GetTickFrequency());
    u64 const limit = ticks > 0.0 ? static_cast<u64>(ticks) : 0;
    u64 next = 0;
    u64 nextMembers = 0;
    do
    {
        // Whole types first, then the members bound types still wait for.
        if (m_waitingCount != 0)
        {
            // The non-zero count promises a waiting type at or after next: entries turn from 1 to
            // 0 during this call and never back, so next need not start over.
            while (m_waiting[next] == 0)
                ++next;
            TypeInfo const* const type = m_types[next];
            BindWaiting({&type, 1}, nullptr);
            // Jumps to the loop condition, so the time is checked after each type as well.
            continue;
        }
        while (m_waitingMembers[nextMembers].IsEmpty())
            ++nextMembers;
        BindWaitingMembers(nextMembers, nullptr);
    } while (HasWaitingTypes() && core::sys::GetTicks() - start < limit);
    return HasWaitingTypes();
}

// Needs the list sorted; BindNamedBy sorts it before anyone asks. Repeated words do no harm to the
// search.
bool AngelScriptManager::NamedWords::Names(char const* name) const
{
    return std::binary_search(sorted.begin(), sorted.end(), std::string_view(name));
}

// Scans the raw text for words without parsing it, so words in comments and string literals count
// too. A word too many only binds something early; a word too few would leave the build without a
// member it uses. The words are views into the sections' text, which has to stay in place until
// the call ends.
void AngelScriptManager::BindNamedBy(core::Span<ScriptSection const> sources)
{
    if (!HasWaitingTypes())
        return;
    NamedWords named;
    core::Array<std::string_view>& words = named.sorted;
    for (ScriptSection const& section : sources)
    {
        char const* const text = reinterpret_cast<char const*>(section.text.Data());
        core::usize const size = section.text.Size();
        for (core::usize i = 0; i < size;)
        {
            // Digits cannot start a word, but the letters after them can: "3f" yields the word
            // "f", which is merely superfluous.
            if (!IsLetter(text[i]))
            {
                ++i;
                continue;
            }
            core::usize end = i + 1;
            while (end < size && (IsLetter(text[end]) || (text[end] >= '0' && text[end] <= '9')))
                ++end;
            std::string_view const word(text + i, end - i);
            words.PushBack(word);
            // The property that an accessor or a container method is of.
            for (std::string_view prefix : {"get_", "set_"})
            {
                if (word.size() > prefix.size() && word.starts_with(prefix))
                    words.PushBack(word.substr(prefix.size()));
            }
            for (std::string_view suffix : {"_count", "_at", "_add", "_removeAt", "_move"})
            {
                if (word.size() > suffix.size() && word.ends_with(suffix))
                    words.PushBack(word.substr(0, word.size() - suffix.size()));
            }
            i = end;
        }
    }
    std::sort(words.begin(), words.end());
    core::Array<TypeInfo const*> types;
    // Picks waiting types that the text names. A type the text never names can still come in
    // through the members of a named one, see BindWaiting.
    for (u64 i = 0; i < m_types.Size(); ++i)
    {
        if (m_waiting[i] == 0)
            continue;
        char const* const name = ScriptTypeName(*m_types[i]);
        if (name != nullptr && named.Names(name))
            types.PushBack(m_types[i]);
    }
    // Members that types bound before wait for, then the newly named types.
    BindAllWaitingMembers(&named);
    if (!types.IsEmpty())
        BindWaiting({types.Data(), types.Size()}, &named);
}

// Tells whether a function of this name that returns nothing could still be bound. It looks at
// names and return types, not at whether the engine would accept the signature, so true means
// "perhaps". Setters, _removeAt and _move are the generated functions without a result; _count,
// _at and _add return something and are left out.
bool AngelScriptManager::WaitingTypesMayBindVoid(core::StringView name) const
{
    std::string_view const wanted(reinterpret_cast<char const*>(name.Data()), name.Size());
    // Compares in three pieces without building a string. The lengths must add up first:
    // "set_health" has 10 characters, 4 for the prefix and 6 for the property, and only then are
    // the pieces compared.
    auto const named = [&](std::string_view prefix, char const* member, std::string_view suffix)
    {
        std::string_view const text(member);
        return wanted.size() == prefix.size() + text.size() + suffix.size() && wanted.starts_with(prefix) &&
               wanted.ends_with(suffix) && wanted.substr(prefix.size(), text.size()) == text;
    };
    for (u64 i = 0; i < m_types.Size(); ++i)
    {
        if (m_waiting[i] == 0)
            continue;
        // Base types are walked too, because a type also gets the members of its bases.
        for (TypeInfo const* level = m_types[i]; level != nullptr; level = level->base)
        {
            for (u32 p = 0; p < level->propertyCount; ++p)
            {
                char const* const property = level->properties[p].name;
                if (property != nullptr && (named("set_", property, "") || named("", property, "_removeAt") ||
                                            named("", property, "_move")))
                    return true;
            }
            for (u32 m = 0; m < level->methodCount; ++m)
            {
                core::MethodInfo const& method = level->methods[m];
                char const* const methodName = ScriptMethodName(method);
                if (!method.isStatic && ReturnTypeOf(method) == nullptr && methodName != nullptr &&
                    named("", methodName, ""))
                    return true;
            }
        }
    }
    // Members held back by types that are already bound. Names need no null test and methods no
    // static test here, since only non-static methods and members with valid names are put on
    // these lists.
    for (WaitingMembers const& waiting : m_waitingMembers)
    {
        for (core::PropertyInfo const* property : waiting.properties)
        {
            if (named("set_", property->name, "") || named("", property->name, "_removeAt") ||
                named("", property->name, "_move"))
                return true;
        }
        for (core::MethodInfo const* method : waiting.methods)
        {
            if (ReturnTypeOf(*method) == nullptr && named("", ScriptMethodName(*method), ""))
                return true;
        }
    }
    return false;
}

// Binds the named types together with every waiting type that their bases, properties, signatures
// and constructors lead to, directly or through further types. With a word list, members that no
// word names are put on the waiting lists; with null all members are bound.
void AngelScriptManager::BindWaiting(core::Span<TypeInfo const* const> named, NamedWords const* words)
{
    // What a bound type's members name can reach a script without the
    // script naming it.
    core::Array<u8> reached;
    reached.Resize(m_types.Size(), u8(0));
    core::Array<TypeInfo const*> work;
    // Follows containers down to their elements: an array type that was never registered is passed
    // over, but its element type is still found. A type already reached ends the walk, since its
    // elements were followed the first time.
    auto const reach = [&](TypeInfo const* type)
    {
        for (; type != nullptr; type = type->container != nullptr ? type->container->elementType : nullptr)
        {
            u32 const* index = m_typeIndex.Find(type);
            if (index == nullptr)
                continue;
            if (reached[*index] != 0)
                break;
            reached[*index] = 1;
            work.PushBack(type);
        }
    };
    for (TypeInfo const* type : named)
        reach(type);
    // A work list instead of recursion. A type enters it once, when its mark is set, so types that
    // refer to each other do not loop.
    while (!work.IsEmpty())
    {
        TypeInfo const* const type = work.Back();
        work.PopBack();
        for (TypeInfo const* level = type; level != nullptr; level = level->base)
        {
            reach(level);
            for (u32 i = 0; i < level->propertyCount; ++i)
                reach(level->properties[i].type);
            for (u32 i = 0; i < level->methodCount; ++i)
            {
                core::MethodInfo const& method = level->methods[i];
                reach(ReturnTypeOf(method));
                for (u32 p = 0; p < method.paramCount; ++p)
                    reach(ParamTypeOf(method.params[p]));
            }
            for (u32 i = 0; i < level->constructorCount; ++i)
            {
                core::ConstructorInfo const& constructor = level->constructors[i];
                for (u32 p = 0; p < constructor.paramCount; ++p)
                    reach(ParamTypeOf(constructor.params[p]));
            }
        }
    }
    core::Array<TypeInfo const*> bound;
    // Collected in the order of m_types, not in the order of discovery, so registration order does
    // not depend on which type was named. The waiting mark and the count change together;
    // CompleteBindingFor relies on their agreement.
    for (u64 i = 0; i < m_types.Size(); ++i)
    {
        if (m_waiting[i] == 0 || reached[i] == 0)
            continue;
        m_waiting[i] = 0;
        --m_waitingCount;
        bound.PushBack(m_types[i]);
    }
    // The engine's word on a registration is never a compile's message,
    // though a check may come here while it captures.
    bool const capturing = m_capturingMessages;
    m_capturingMessages = false;
    // The same sequence as in FinalizeTypes: room for ids, then the accessors of all these types,
    // and their methods last.
    ReserveFunctionIds({bound.Data(), bound.Size()}, words);
    for (TypeInfo const* type : bound)
        BindFields(*type, words);
    for (TypeInfo const* type : bound)
        BindType(*type, MethodPass::Members, words);
    m_capturingMessages = capturing;
}

// Binds the waiting members that the words name, or all of them when words is null, and moves the
// others to the front of their list. With five waiting and the second and fourth named, the first,
// third and fifth end up at 0, 1 and 2 and the list shrinks to 3. kept never passes the reading
// position, so nothing unread is overwritten.
void AngelScriptManager::BindWaitingMembers(u64 index, NamedWords const* words)
{
    WaitingMembers& waiting = m_waitingMembers[index];
    if (waiting.IsEmpty())
        return;
    TypeInfo const& type = *m_types[index];
    char const* const name = ScriptTypeName(type);
    bool const capturing = m_capturingMessages;
    m_capturingMessages = false;
    usize kept = 0;
    for (core::PropertyInfo const* property : waiting.properties)
    {
        if (words == nullptr || words->Names(property->name))
            BindPropertyAccessors(name, type, *property);
        else
            waiting.properties[kept++] = property;
    }
    waiting.properties.Resize(kept);
    kept = 0;
    // Stays empty, since only non-static methods wait; BindMethod asks for both lists.
    core::Array<core::String> usedStatic;
    for (core::MethodInfo const* method : waiting.methods)
    {
        // waiting.used holds the declarations the type had when BindType left it, so a late method
        // with a taken signature is dropped just as it would have been then.
        if (words == nullptr || words->Names(ScriptMethodName(*method)))
            BindMethod(name, type, *method, waiting.used, usedStatic, MethodPass::Members);
        else
            waiting.methods[kept++] = method;
    }
    waiting.methods.Resize(kept);
    // The list of declarations is needed only as long as methods can still be added.
    if (waiting.methods.IsEmpty())
        waiting.used.Clear();
    m_capturingMessages = capturing;
    // The early return above proves that the type was waiting, hence true.
    CountWaiting(waiting, true);
}

// Null tells the caller to bind everything now: there is no word list, the type is not registered,
// or binding was never deferred and the array has no entry for it.
AngelScriptManager::WaitingMembers* AngelScriptManager::WaitingFor(TypeInfo const& type, NamedWords const* words)
{
    if (words == nullptr)
        return nullptr;
    u32 const* index = m_typeIndex.Find(&type);
    return index != nullptr && *index < m_waitingMembers.Size() ? &m_waitingMembers[*index] : nullptr;
}

// Counts types, not members, and so moves only when a type's lists go from empty to filled or
// back. Callers note the state before they change the lists; a wrong note would leave the count
// off and the loops that trust it wrong.
void AngelScriptManager::CountWaiting(WaitingMembers const& members, bool waitedBefore)
{
    if (waitedBefore && members.IsEmpty())
        --m_waitingMemberTypes;
    else if (!waitedBefore && !members.IsEmpty())
        ++m_waitingMemberTypes;
}

namespace
{

// Never called: its functions are gone before any script is built.
void ReservedIdDispatch(asIScriptGeneric*) {}

} // namespace

void AngelScriptManager::ReserveFunctionIds(core::Span<TypeInfo const* const> types, NamedWords const* words)
{
    if (m_engine == nullptr)
        return;
    // About what binding the fields registers: a box type's opAssign, two
    // accessors per property that is not a direct field, five methods per
    // container.
    u64 count = 0;
    // An estimate that may run high, since a property hidden by a derived one is counted again. A
    // box type with three int properties and one container gives 1 + 3 * 2 + 5 = 12.
    for (TypeInfo const* type : types)
    {
        if (!IsDeclared(type) || IsEnum(type))
            continue;
        bool const isValueType = IsPlainValueType(type);
        count += isValueType ? 0u : 1u;
        for (TypeInfo const* level = type; level != nullptr; level = level->base)
        {
            for (u32 i = 0; i < level->propertyCount; ++i)
            {
                core::PropertyInfo const& property = level->properties[i];
                TypeInfo const* propertyType = property.type;
                // Mirrors the main conditions of BindValueField: such a property becomes a direct
                // field and takes no function id.
                bool const field = isValueType && propertyType != nullptr && !IsReadOnly(property) &&
                                   propertyType != &core::TypeOf<core::String>() &&
                                   (PrimitiveDeclName(propertyType) != nullptr || IsPlainValueType(propertyType));
                // With a word list only named properties count, since the others are going to
                // wait.
                if (!field && (words == nullptr || words->Names(property.name)))
                    count += propertyType != nullptr && propertyType->container != nullptr ? 5u : 2u;
            }
        }
    }
    // Each freed id costs about as much as a registration; what a setter
    // saves grows with the accessors going in at once, and outweighs that
    // cost only from about this many on (a start's first compile binds
    // fewer, a frame's share of the rest far fewer, all types at once more).
    constexpr u64 kFewestWorthFreeing = 1700;
    if (count < kFewestWorthFreeing)
        return;
    // Methods of throw-away types in a group of their own, spread so that the
    // engine's check of each against the other members of its type stays
    // short; removing the group frees their ids, lowest first.
    constexpr u64 kPerType = 16;
    constexpr char kGroup[] = "__reserved_ids";
    if (m_engine->BeginConfigGroup(kGroup) < 0)
        return;
    // Large enough for any 64-bit number: 15 characters of prefix, 20 digits and the terminator
    // make 36 of 48 bytes, and a method needs at most 29 of its 32.
    char typeName[48];
    char method[32];
    // Creates types of 16 methods until the count is met: 1,700 ids take 107 types, the last of
    // them with 4 methods.
    for (u64 made = 0, type = 0; made < count; ++type)
    {
        std::snprintf(typeName, sizeof typeName, "__reserved_ids_%llu", static_cast<unsigned long long>(type));
        // A refused registration would stop every later build.
        if (m_engine->GetTypeInfoByName(typeName) != nullptr ||
            m_engine->RegisterObjectType(typeName, 0, asOBJ_REF | asOBJ_NOCOUNT) < 0)
            break;
        for (u64 i = 0; i < kPerType && made < count; ++i, ++made)
        {
            std::snprintf(method, sizeof method, "void m%llu()", static_cast<unsigned long long>(i));
            m_engine->RegisterObjectMethod(typeName, method, asFUNCTION(ReservedIdDispatch), asCALL_GENERIC);
        }
    }
    // Reached after an early break as well. The group must be closed before it can be removed, and
    // real registrations must not fall into it.
    m_engine->EndConfigGroup();
    m_engine->RemoveConfigGroup(kGroup);
}

// Makes the name known and nothing more; members come later. Names that are no identifiers,
// primitives, containers and types declared before are passed over, so repeated calls do no harm.
void AngelScriptManager::DeclareType(TypeInfo const& type)
{
    char const* name = ScriptTypeName(type);
    if (!IsIdentifier(name) || PrimitiveDeclName(&type) != nullptr)
        return;
    if (IsEnum(&type))
    {
        DeclareEnum(type);
        return;
    }
    if (type.container != nullptr || IsDeclared(&type) || m_engine == nullptr)
        return;
    // Stands as the result when the engine already has the name. The type then stays undeclared,
    // and members that mention it are left out instead of being refused by the engine.
    int result = asALREADY_REGISTERED;
    // A name the engine knows is refused, and a refusal stops every later
    // build: it is not asked at all.
    if (m_engine->GetTypeInfoByName(name) == nullptr)
    {
        if (IsPlainValueType(&type))
        {
            // Plain data: the engine copies the bytes and asks for no copy or destructor function.
            // The extra flag tells it that the class may hold members aligned to 8 bytes, such as
            // a double.
            asDWORD flags = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS;
            if (type.alignment >= 8)
                flags |= asOBJ_APP_CLASS_ALIGN8;
            result = m_engine->RegisterObjectType(name, static_cast<int>(type.size), flags);
        }
        else
        {
            // A reference type is registered with size 0, since the engine does not allocate its
            // objects itself; the factories make them.
            result = m_engine->RegisterObjectType(name, 0, asOBJ_REF);
        }
    }
    if (result < 0)
    {
        core::Logf(core::LogLevel::Debug, u8"Script", u8"AngelScript: could not declare reflected type '{}' ({})",
                   View(name), result);
        return;
    }
    // On success the result is the type id that the engine gave out.
    AddDeclared(type, result);
}

// The one place where both lookups are filled, by TypeInfo and by type id. They store indices,
// which stay valid when the array grows. An id already known keeps its first entry.
void AngelScriptManager::AddDeclared(TypeInfo const& type, int typeId)
{
    u32 const index = static_cast<u32>(m_declaredTypes.Size());
    m_declaredTypes.PushBack({&type, typeId});
    m_declaredByType.InsertNew(&type, index);
    if (m_declaredById.Find(typeId) == nullptr)
        m_declaredById.InsertNew(typeId, index);
}

// Also reached from DeclareReferencedEnums, so the enum need not be among the registered types.
// The starting result is what the log reports when the name cannot be used.
void AngelScriptManager::DeclareEnum(TypeInfo const& type)
{
    if (IsDeclared(&type) || m_engine == nullptr)
        return;
    char const* name = ScriptTypeName(type);
    int result = asINVALID_NAME;
    if (IsIdentifier(name))
        result = m_engine->GetTypeInfoByName(name) == nullptr ? m_engine->RegisterEnum(name) : asALREADY_REGISTERED;
    if (result < 0)
    {
        core::Logf(core::LogLevel::Debug, u8"Script", u8"AngelScript: could not declare enum '{}' ({})",
                   View(name != nullptr ? name : ""), result);
        return;
    }
    // Values whose names are not identifiers are skipped, and the rest of the enum stays usable. A
    // value of 4294967295 arrives in scripts as -1, and 4294967301 as 5.
    for (u32 i = 0; i < type.enumValueCount; ++i)
    {
        core::EnumValue const& value = type.enumValues[i];
        // The library's enums hold 32 bits; a wider value keeps its low bits.
        if (IsIdentifier(value.name))
            m_engine->RegisterEnumValue(name, value.name, static_cast<int>(static_cast<core::u32>(value.value)));
    }
    AddDeclared(type, result);
}

// Declares enums that only the properties and parameters of a type mention. Without this,
// AppendDeclType would find them undeclared and those members would be left out.
void AngelScriptManager::DeclareReferencedEnums(TypeInfo const& type)
{
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        if (IsEnum(type.properties[i].type))
            DeclareEnum(*type.properties[i].type);
    }
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        for (u32 p = 0; p < method.paramCount; ++p)
        {
            TypeInfo const* param = ParamTypeOf(method.params[p]);
            if (IsEnum(param))
                DeclareEnum(*param);
        }
    }
    for (u32 i = 0; i < type.constructorCount; ++i)
    {
        core::ConstructorInfo const& constructor = type.constructors[i];
        for (u32 p = 0; p < constructor.paramCount; ++p)
        {
            TypeInfo const* param = ParamTypeOf(constructor.params[p]);
            if (IsEnum(param))
                DeclareEnum(*param);
        }
    }
}

// First half of binding a type: assignment for box types, then the properties. Plain value types
// need no opAssign, as the engine copies their bytes. Run for all types of a batch before
// BindType.
void AngelScriptManager::BindFields(TypeInfo const& type, NamedWords const* words)
{
    if (IsEnum(&type) || !IsDeclared(&type))
        return;
    char const* name = ScriptTypeName(type);
    if (!IsPlainValueType(&type))
    {
        core::String assign(View(name));
        AppendAscii(assign, "& opAssign(const ");
        AppendAscii(assign, name);
        AppendAscii(assign, "&in)");
        m_engine->RegisterObjectMethod(name, CStr(assign), asFUNCTION(AssignDispatch), asCALL_GENERIC);
    }
    BindProperties(name, type, words);
}

// Second half of binding a type. The Statics pass registers reference counting and static
// functions, the Members pass constructors, member methods and the operators due; any other pass
// does both. used is shared by the steps, so one declaration is not registered twice.
void AngelScriptManager::BindType(TypeInfo const& type, MethodPass pass, NamedWords const* words)
{
    if (IsEnum(&type) || !IsDeclared(&type))
        return;
    char const* name = ScriptTypeName(type);
    core::Array<core::String> used;
    bool const isValueType = IsPlainValueType(&type);
    if (pass != MethodPass::Members && !isValueType)
    {
        m_engine->RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()", asFUNCTION(AddRefDispatch),
                                          asCALL_GENERIC);
        m_engine->RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()", asFUNCTION(ReleaseDispatch),
                                          asCALL_GENERIC);
    }
    if (pass != MethodPass::Statics)
    {
        if (isValueType)
            BindValueConstructors(name, type, used);
        else
            BindBoxBehaviours(name, type, used);
    }
    // Members can wait only in the Members pass and only with a word list; otherwise waiting is
    // null and all are bound.
    WaitingMembers* const waiting = pass == MethodPass::Members ? WaitingFor(type, words) : nullptr;
    // BindFields may already have put properties of this type on the list and counted it, so the
    // state is noted to keep it from being counted twice.
    bool const waitedBefore = waiting != nullptr && !waiting->IsEmpty();
    BindMethods(name, type, used, isValueType, pass, waiting, words);
    if (waiting == nullptr)
        return;
    // A method bound later is checked against what the type has by then.
    if (!waiting->methods.IsEmpty())
        waiting->used = static_cast<core::Array<core::String>&&>(used);
    CountWaiting(*waiting, waitedBefore);
}

// Registers one constructor for each distinct signature. One whose parameters cannot be spelled is
// skipped, and the others still go in.
void AngelScriptManager::BindValueConstructors(char const* typeName, TypeInfo const& type,
                                               core::Array<core::String>& used)
{
    bool hasDefault = false;
    for (u32 i = 0; i < type.constructorCount; ++i)
    {
        core::ConstructorInfo const& constructor = type.constructors[i];
        if (!FitsCall(typeName, "constructor", constructor.paramCount))
            continue;
        core::String text(u8"void f(");
        if (!AppendParams(text, constructor.params, constructor.paramCount, false))
            continue;
        AppendAscii(text, ")");
        if (IsUsed(used, text))
            continue;
        Binding* binding = MakeBinding({BindingKind::ValueConstruct, this, &type, &constructor, nullptr, nullptr});
        if (binding == nullptr)
            continue;
        if (m_engine->RegisterObjectBehaviour(typeName, asBEHAVE_CONSTRUCT, CStr(text),
                                              asFUNCTION(ValueConstructDispatch), asCALL_GENERIC, binding) >= 0)
        {
            used.PushBack(static_cast<core::String&&>(text));
            // Set only once the engine has accepted the constructor, so a refused default still
            // gets the fallback below.
            hasDefault = hasDefault || constructor.paramCount == 0;
        }
    }
    if (hasDefault)
        return;
    // Without a reflected default, a value starts as zero bytes.
    Binding* binding = MakeBinding({BindingKind::ValueConstruct, this, &type, nullptr, nullptr, nullptr});
    if (binding != nullptr)
        m_engine->RegisterObjectBehaviour(typeName, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ValueConstructDispatch),
                                          asCALL_GENERIC, binding);
}

// The factories; BindType registered the counting before.
void AngelScriptManager::BindBoxBehaviours(char const* typeName, TypeInfo const& type, core::Array<core::String>& used)
{
    // Each constructor becomes a factory such as "Foo@ f(int)". A type without a usable
    // constructor gets none, so scripts cannot create it and only work with objects handed to
    // them.
    for (u32 i = 0; i < type.constructorCount; ++i)
    {
        core::ConstructorInfo const& constructor = type.constructors[i];
        if (!FitsCall(typeName, "constructor", constructor.paramCount))
            continue;
        core::String text(View(typeName));
        AppendAscii(text, "@ f(");
        if (!AppendParams(text, constructor.params, constructor.paramCount, false))
            continue;
        AppendAscii(text, ")");
        if (IsUsed(used, text))
            continue;
        Binding* binding = MakeBinding({BindingKind::Factory, this, &type, &constructor, nullptr, nullptr});
        if (binding != nullptr &&
            m_engine->RegisterObjectBehaviour(typeName, asBEHAVE_FACTORY, CStr(text), asFUNCTION(FactoryDispatch),
                                              asCALL_GENERIC, binding) >= 0)
            used.PushBack(static_cast<core::String&&>(text));
    }
}

// Lists a type's own properties first, then those of its bases. Since the nearer level comes
// first, a base property of the same name is the hidden one. The bases are flattened because
// script types are registered without any inheritance between them.
core::Array<core::PropertyInfo const*> AngelScriptManager::ChainProperties(TypeInfo const& type)
{
    core::Array<core::PropertyInfo const*> chain;
    for (TypeInfo const* level = &type; level != nullptr; level = level->base)
    {
        for (u32 i = 0; i < level->propertyCount; ++i)
        {
            core::PropertyInfo const& property = level->properties[i];
            bool hidden = false;
            for (core::PropertyInfo const* listed : chain)
            {
                if (core::NameEquals(listed->name, property.name))
                {
                    hidden = true;
                    break;
                }
            }
            if (!hidden)
                chain.PushBack(&property);
        }
    }
    return chain;
}

// Unlike properties, methods are not hidden by name, as overloads have to survive. An overridden
// method is therefore listed twice; its nearer version comes first, and BindMethod drops the later
// one with the same declaration. Static methods of bases are left out: they are bound in the
// namespace of the base.
core::Array<core::MethodInfo const*> AngelScriptManager::ChainMethods(TypeInfo const& type)
{
    core::Array<core::MethodInfo const*> chain;
    for (u32 i = 0; i < type.methodCount; ++i)
        chain.PushBack(&type.methods[i]);
    for (TypeInfo const* level = type.base; level != nullptr; level = level->base)
    {
        for (u32 i = 0; i < level->methodCount; ++i)
        {
            if (!level->methods[i].isStatic)
                chain.PushBack(&level->methods[i]);
        }
    }
    return chain;
}

// Each property ends up in one of three places: a direct field of a plain value type, the waiting
// list, or accessor functions. Fields are tried first because they need no function at all.
void AngelScriptManager::BindProperties(char const* typeName, TypeInfo const& type, NamedWords const* words)
{
    WaitingMembers* const waiting = WaitingFor(type, words);
    bool const waitedBefore = waiting != nullptr && !waiting->IsEmpty();
    for (core::PropertyInfo const* property : ChainProperties(type))
    {
        if (!IsIdentifier(property->name))
            continue;
        if (BindValueField(typeName, type, *property))
            continue;
        // Each accessor costs the engine a look through every function it
        // holds; one that no build names can wait.
        if (waiting != nullptr && !words->Names(property->name))
            waiting->properties.PushBack(property);
        else
            BindPropertyAccessors(typeName, type, *property);
    }
    // Counted once after the loop, however many properties were added.
    if (waiting != nullptr)
        CountWaiting(*waiting, waitedBefore);
}

// A float named speed gets "float get_speed() property" and "void set_speed(float) property",
// which scripts use like a field. A property whose type has no result form gets neither.
void AngelScriptManager::BindPropertyAccessors(char const* typeName, TypeInfo const& type,
                                               core::PropertyInfo const& property)
{
    if (core::HasFlag(property.flags, core::PropertyFlags::Nested))
    {
        if (property.type == nullptr)
            return;
        // Nested containers and objects are reached in place and get no setter. A nested plain
        // value goes on below and is read and written as a whole.
        if (!IsPlainValueType(property.type))
        {
            if (property.type->container != nullptr)
                RegisterContainerMethods(typeName, type, property);
            else
                RegisterNestedGetter(typeName, type, property);
            return;
        }
    }
    core::String getter;
    if (!AppendDeclType(getter, property.type, false))
        return;
    AppendAscii(getter, " get_");
    AppendAscii(getter, property.name);
    AppendAscii(getter, "() property");
    if (Binding* binding = MakeBinding({BindingKind::PropertyGet, this, &type, nullptr, &property, nullptr}))
        m_engine->RegisterObjectMethod(typeName, CStr(getter), asFUNCTION(PropertyGetDispatch), asCALL_GENERIC,
                                       binding);
    if (IsReadOnly(property))
        return;
    core::String setter(u8"void set_");
    AppendAscii(setter, property.name);
    AppendAscii(setter, "(");
    // Spelled anew, because the forms can differ: a string is returned as "string" but taken as
    // "const string &in". A failure here leaves the property with its getter only.
    if (!AppendDeclType(setter, property.type, true))
        return;
    AppendAscii(setter, ") property");
    if (Binding* binding = MakeBinding({BindingKind::PropertySet, this, &type, nullptr, &property, nullptr}))
        m_engine->RegisterObjectMethod(typeName, CStr(setter), asFUNCTION(PropertySetDispatch), asCALL_GENERIC,
                                       binding);
}

// Lets scripts read and write a property straight in the object's bytes, without a call. False is
// no error: the caller goes on to accessors.
bool AngelScriptManager::BindValueField(char const* typeName, TypeInfo const& owner, core::PropertyInfo const& property)
{
    constexpr u32 kProbeBytes = 512;
    if (!IsPlainValueType(&owner) || property.address == nullptr)
        return false;
    TypeInfo const* type = property.type;
    if (type == nullptr)
        return false;
    // A string has a declaration name like the numbers, but is no plain block of bytes that a
    // script could overwrite.
    bool const primitive = PrimitiveDeclName(type) != nullptr && type != &core::TypeOf<core::String>();
    if (!primitive && !(IsPlainValueType(type) && IsDeclared(type)))
        return false;
    // A direct field would be writable, so read-only properties need a getter; an owner larger
    // than the probe cannot be measured and uses accessors too.
    if (IsReadOnly(property) || owner.size > kProbeBytes)
        return false;
    // The offset is where the accessor lands inside a zeroed block of the
    // owner's type.
    alignas(16) unsigned char probe[kProbeBytes] = {};
    auto const* address = static_cast<unsigned char const*>(property.address(core::Instance(probe, &owner)));
    // An address outside the probe means that the accessor does not lead to a member inside the
    // object, so there is no offset to give.
    if (address == nullptr || address < probe || address >= probe + kProbeBytes)
        return false;
    u64 const offset = static_cast<u64>(address - probe);
    // The whole value must lie inside the owner: 4 bytes at offset 8 of a 12-byte type just fit,
    // at offset 10 they would not.
    if (offset + type->size > owner.size)
        return false;
    core::String text;
    if (!AppendDeclType(text, type, false))
        return false;
    AppendAscii(text, " ");
    AppendAscii(text, property.name);
    return m_engine->RegisterObjectProperty(typeName, CStr(text), static_cast<int>(offset)) >= 0;
}

// Gives out a handle such as "Foo@ get_part() property", so scripts change the nested object
// through the handle instead of assigning a new one.
void AngelScriptManager::RegisterNestedGetter(char const* typeName, TypeInfo const& owner,
                                              core::PropertyInfo const& property)
{
    core::String text;
    if (!AppendDeclType(text, property.type, false))
        return;
    AppendAscii(text, " get_");
    AppendAscii(text, property.name);
    AppendAscii(text, "() property");
    if (Binding* binding = MakeBinding({BindingKind::NestedGet, this, &owner, nullptr, &property, nullptr}))
        m_engine->RegisterObjectMethod(typeName, CStr(text), asFUNCTION(NestedGetDispatch), asCALL_GENERIC, binding);
}

// The caller has checked that the type is a container. For a property items of a plain value type
// Vec this makes "uint items_count()", "Vec& items_at(uint)", "Vec& items_add()", "void
// items_removeAt(uint)" and "void items_move(uint, uint)". Polymorphic containers take a string in
// _add.
void AngelScriptManager::RegisterContainerMethods(char const* typeName, TypeInfo const& owner,
                                                  core::PropertyInfo const& property)
{
    core::ContainerInfo const* info = property.type->container;
    core::String element;
    bool const hasElement = AppendDeclType(element, info->elementType, false);
    // A reference, so that a script changes the element in the container and not a copy of it.
    // Primitives come back by value and box types as handles.
    if (hasElement && IsPlainValueType(info->elementType))
        AppendAscii(element, "&");
    auto const registerMethod = [&](BindingKind kind, core::String const& text)
    {
        if (Binding* binding = MakeBinding({kind, this, &owner, nullptr, &property, nullptr}))
            m_engine->RegisterObjectMethod(typeName, CStr(text), asFUNCTION(ContainerDispatch), asCALL_GENERIC,
                                           binding);
    };
    auto const declaration = [&](char const* result, char const* suffix)
    {
        core::String text(View(result));
        AppendAscii(text, " ");
        AppendAscii(text, property.name);
        AppendAscii(text, suffix);
        return text;
    };
    registerMethod(BindingKind::ContainerCount, declaration("uint", "_count()"));
    // An element type without a script spelling costs only _at and _add; counting, removing and
    // moving do not name it.
    if (hasElement)
    {
        registerMethod(BindingKind::ContainerAt, declaration(CStr(element), "_at(uint)"));
        registerMethod(BindingKind::ContainerAdd,
                       declaration(CStr(element), info->polymorphic ? "_add(const string &in)" : "_add()"));
    }
    registerMethod(BindingKind::ContainerRemoveAt, declaration("void", "_removeAt(uint)"));
    registerMethod(BindingKind::ContainerMove, declaration("void", "_move(uint, uint)"));
}

// Goes through the flattened methods and sorts them by pass: the Statics pass takes static ones,
// the Members pass the others, and any further pass takes them all. waiting may be null, and then
// no method is held back.
void AngelScriptManager::BindMethods(char const* typeName, TypeInfo const& type, core::Array<core::String>& used,
                                     bool isValueType, MethodPass pass, WaitingMembers* waiting,
                                     NamedWords const* words)
{
    core::Array<core::String> usedStatic;
    for (core::MethodInfo const* method : ChainMethods(type))
    {
        if (pass == MethodPass::Statics && !method->isStatic)
            continue;
        if (pass == MethodPass::Members && method->isStatic)
        {
            // Where the Statics pass came to its operator.
            if (m_operatorsDue.Find(method) != nullptr)
                RegisterOperator(typeName, type, *method, used);
            continue;
        }
        // A method no build names can wait, unless the language calls it
        // without its name (an operator) or the built-in check stands for
        // it.
        char const* const scriptName = ScriptMethodName(*method);
        // words is read only when waiting is set, and WaitingFor sets it only with a word list.
        if (waiting != nullptr && IsIdentifier(method->name) && IsIdentifier(scriptName) &&
            !std::string_view(scriptName).starts_with("op") && std::strcmp(scriptName, "isValid") != 0 &&
            !words->Names(scriptName))
        {
            waiting->methods.PushBack(method);
            continue;
        }
        BindMethod(typeName, type, *method, used, usedStatic, pass);
    }
    if (isValueType || pass == MethodPass::Statics)
        return;
    core::String const isValid(u8"bool isValid()");
    // A type's own isValid() with the same declaration wins; it was bound in the loop above and is
    // in used.
    if (!IsUsed(used, isValid) &&
        m_engine->RegisterObjectMethod(typeName, CStr(isValid), asFUNCTION(IsValidDispatch), asCALL_GENERIC) >= 0)
        used.PushBack(isValid);
}

// Builds the declaration piece by piece and gives up without a trace when any type in it has no
// spelling. The two used lists belong to the caller, as signatures must be compared across all
// methods of the type.
void AngelScriptManager::BindMethod(char const* typeName, TypeInfo const& type, core::MethodInfo const& method,
                                    core::Array<core::String>& used, core::Array<core::String>& usedStatic,
                                    MethodPass pass)
{
    if (!IsIdentifier(method.name) || !IsIdentifier(ScriptMethodName(method)))
        return;
    if (!FitsCall(typeName, method.name, method.paramCount))
        return;
    core::String text;
    TypeInfo const* result = ReturnTypeOf(method);
    if (result == nullptr)
        AppendAscii(text, "void");
    else if (!AppendDeclType(text, result, false))
        return;
    AppendAscii(text, " ");
    AppendAscii(text, ScriptMethodName(method));
    AppendAscii(text, "(");
    if (!AppendParams(text, method.params, method.paramCount, false))
        return;
    AppendAscii(text, ")");
    // Static functions live in a namespace and members on the object, so the same signature may
    // occur once in each.
    core::Array<core::String>& list = method.isStatic ? usedStatic : used;
    if (IsUsed(list, text))
        return;
    Binding* binding = MakeBinding({BindingKind::Method, this, &type, nullptr, nullptr, &method});
    if (binding == nullptr)
        return;
    int registered = asERROR;
    if (method.isStatic)
    {
        // The namespace holds for this one registration, which scripts reach as Foo::name. It has
        // to be reset at once, or whatever is registered next would land in it.
        m_engine->SetDefaultNamespace(typeName);
        registered = m_engine->RegisterGlobalFunction(CStr(text), asFUNCTION(MethodDispatch), asCALL_GENERIC, binding);
        m_engine->SetDefaultNamespace("");
    }
    else
    {
        registered =
            m_engine->RegisterObjectMethod(typeName, CStr(text), asFUNCTION(MethodDispatch), asCALL_GENERIC, binding);
    }
    if (registered >= 0)
        list.PushBack(static_cast<core::String&&>(text));
    if (pass == MethodPass::Statics)
    {
        // Left for BindMethods in the Members pass, which finds the method in this map.
        if (NamesOf(method.operatorKind).method != nullptr && m_operatorsDue.Find(&method) == nullptr)
            m_operatorsDue.InsertNew(&method, 1u);
        return;
    }
    RegisterOperator(typeName, type, method, used);
}

// Turns a static operator function into an object method whose left operand is the object. An Add
// over two Vec values gives "Vec opAdd(const Vec &in)" and "Vec& opAddAssign(const Vec &in)"; a
// Mul of Vec and float gives "Vec opMul(float)".
void AngelScriptManager::RegisterOperator(char const* typeName, TypeInfo const& type, core::MethodInfo const& method,
                                          core::Array<core::String>& used)
{
    OperatorNames const names = NamesOf(method.operatorKind);
    if (names.method == nullptr)
        return;
    bool const negation = method.operatorKind == core::MethodOperator::Neg;
    // The first parameter becomes the object itself and so must be exactly this type; a float
    // times a Vec, declared on Vec, is passed over. Negation has no other operand and its list
    // stays empty.
    if (!method.isStatic || method.paramCount != (negation ? 1u : 2u) || ParamTypeOf(method.params[0]) != &type)
        return;
    core::String operand;
    if (!negation && !AppendDeclType(operand, ParamTypeOf(method.params[1]), true))
        return;
    TypeInfo const* result = ReturnTypeOf(method);
    if (result == nullptr)
        return;
    core::String text;
    if (!AppendDeclType(text, result, false))
        return;
    AppendAscii(text, " ");
    AppendAscii(text, names.method);
    AppendAscii(text, "(");
    text.Append(operand.View());
    AppendAscii(text, ")");
    if (!IsUsed(used, text))
    {
        Binding* binding = MakeBinding({BindingKind::Operator, this, &type, nullptr, nullptr, &method});
        if (binding != nullptr && m_engine->RegisterObjectMethod(typeName, CStr(text), asFUNCTION(OperatorDispatch),
                                                                 asCALL_GENERIC, binding) >= 0)
            used.PushBack(static_cast<core::String&&>(text));
    }
    // The assigning form leaves its result in the left operand, which is possible only when the
    // result has that same type. Products of another type, negation and equality stop here.
    if (names.compound == nullptr || result != &type)
        return;
    core::String compound(View(typeName));
    AppendAscii(compound, "& ");
    AppendAscii(compound, names.compound);
    AppendAscii(compound, "(");
    compound.Append(operand.View());
    AppendAscii(compound, ")");
    if (IsUsed(used, compound))
        return;
    Binding* binding = MakeBinding({BindingKind::CompoundOperator, this, &type, nullptr, nullptr, &method});
    if (binding != nullptr && m_engine->RegisterObjectMethod(typeName, CStr(compound), asFUNCTION(OperatorDispatch),
                                                             asCALL_GENERIC, binding) >= 0)
        used.PushBack(static_cast<core::String&&>(compound));
}

} // namespace foundation::script::angelscript
