/*
 * Works out the names that scripts see and searches types and methods for duplicates by comparing
 * pairs. Both validators compare resolved names rather than reflected ones, so an alias can cause
 * a clash as well as cure one. On a clash they log the names first and then fail a check, because
 * the check's fixed text cannot say which name is at fault.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/RegisterTypes.h"

#include <cstring>

namespace foundation::script
{

namespace
{

// The result points into the attribute's own value and lives no longer than that; a value of any
// other type gives null.
char const* AttributeText(core::Attribute const& attribute)
{
    if (attribute.value.Is<char const*>())
        return *static_cast<char const* const*>(attribute.value.Data());
    if (attribute.value.Is<core::String>())
        return reinterpret_cast<char const*>(static_cast<core::String const*>(attribute.value.Data())->Data());
    return nullptr;
}

// Null matches nothing, not even another null, so entries without a name never count as
// duplicates.
bool SameText(char const* a, char const* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Turns a null name into an empty view, since strlen must not be given null.
core::StringView View(char const* text)
{
    return text != nullptr ? core::StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text))
                           : core::StringView();
}

} // namespace

char const* ScriptTypeName(core::TypeInfo const& type)
{
    core::Attribute const* attribute = core::FindAttribute(type.attributes, type.attributeCount, "scriptName");
    if (attribute != nullptr)
    {
        char const* text = AttributeText(*attribute);
        // An empty alias counts as none and falls through to the reflected name.
        if (text != nullptr && text[0] != '\0')
            return text;
    }
    return type.name;
}

char const* ScriptMethodName(core::MethodInfo const& method)
{
    if (method.overloadedName != nullptr && method.overloadedName[0] != '\0')
        return method.overloadedName;
    return method.name;
}

void ValidateScriptMethodNames(core::Span<core::TypeInfo const* const> types)
{
    for (core::TypeInfo const* type : types)
    {
        if (type == nullptr)
            continue;
        char const* collision = nullptr;
        // The condition also tests collision because the break below leaves only the inner loop.
        for (core::u32 i = 0; i < type->methodCount && collision == nullptr; ++i)
        {
            core::MethodInfo const& first = type->methods[i];
            if (first.name == nullptr)
                continue;
            for (core::u32 j = i + 1; j < type->methodCount; ++j)
            {
                core::MethodInfo const& second = type->methods[j];
                // Two instance methods "Add" with two parameters each clash, even if the parameter
                // types differ; "Add" with one and "Add" with two do not, nor do a static and an
                // instance method.
                if (second.name != nullptr && second.isStatic == first.isStatic &&
                    second.paramCount == first.paramCount &&
                    SameText(ScriptMethodName(first), ScriptMethodName(second)))
                {
                    collision = ScriptMethodName(first);
                    break;
                }
            }
        }
        if (collision == nullptr)
            continue;
        core::Logf(core::LogLevel::Error, u8"Script",
                   u8"reflected type '{}' binds two methods to the script name '{}' - give each overload a distinct "
                   u8".OverloadedName(...)",
                   View(type->name), View(collision));
        FOUNDATION_ASSERT(collision == nullptr && "overloaded methods need distinct overloadedName for scripting");
    }
}

void ValidateScriptTypeNames(core::Span<core::TypeInfo const* const> types)
{
    char const* collision = FindScriptTypeNameCollision(types);
    if (collision == nullptr)
        return;
    core::Logf(core::LogLevel::Error, u8"Script",
               u8"two reflected types bind to the same script name '{}' (a class name or a scriptName alias) - names "
               u8"must be unique across the bound surface",
               View(collision));
    FOUNDATION_ASSERT(collision == nullptr && "duplicate script-facing type name (class name or scriptName)");
}

namespace
{

// The records of native types that no registration filled all carry the
// placeholder name; they are never bound, so they collide with nothing.
char const* ComparedName(core::TypeInfo const* type)
{
    // The placeholder test runs on the resolved name. A null entry yields null too, and the search
    // skips both.
    char const* name = type != nullptr ? ScriptTypeName(*type) : nullptr;
    return SameText(name, core::detail::kPlaceholderName) ? nullptr : name;
}

} // namespace

char const* FindScriptTypeNameCollision(core::Span<core::TypeInfo const* const> types)
{
    for (core::usize i = 0; i < types.Size(); ++i)
    {
        char const* name = ComparedName(types[i]);
        if (name == nullptr)
            continue;
        // Starting after i compares each pair once and no entry with itself, but a type listed
        // twice does clash with its second entry. For the names A, B, B, A the result is A, as the
        // outer loop reaches it first.
        for (core::usize j = i + 1; j < types.Size(); ++j)
        {
            if (SameText(name, ComparedName(types[j])))
                return name;
        }
    }
    return nullptr;
}

} // namespace foundation::script
