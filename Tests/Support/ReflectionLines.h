/*
 * Turns a type's reflection record into plain strings that a test can compare with a table, and
 * calls property getters and setters by name. Describe walks the record in stored order and builds
 * its lines from the smaller text helpers, so an expected table depends on the order of
 * registration. Write and Read both find their property through PropertyOf and go through the
 * accessors in the record, not through the C++ member. No state is kept between calls.
 */
#pragma once
// Reflected records as lines of text for table-driven tests: a record's
// settings, attributes, methods and properties, and the property accessors
// reached by name.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Support/StdText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::testing
{

using core::TypeInfo;
using core::Variant;

// Six significant digits without trailing zeros, so 1.0f gives "1", 0.25f gives "0.25" and 1234567
// gives "1.23457e+06".
inline std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The value's held type picks the form: a Float4 named "range" holding 0, 1, 0, 0 gives "range=(0,
// 1, 0, 0)". A type not tested for here gives "?", so such an attribute shows up in the table by
// name without its value.
inline std::string AttributeLine(core::Attribute const& attribute)
{
    std::string line = std::string(attribute.name) + "=";
    Variant const& value = attribute.value;
    if (value.Is<core::String>())
        return line + Text(*static_cast<core::String const*>(value.Data()));
    if (value.Is<core::Float4>())
    {
        core::Float4 const& range = *static_cast<core::Float4 const*>(value.Data());
        return line + "(" + Number(range.x) + ", " + Number(range.y) + ", " + Number(range.z) + ", " +
               Number(range.w) + ")";
    }
    if (value.Is<bool>())
        return line + (*static_cast<bool const*>(value.Data()) ? "true" : "false");
    return line + "?";
}

// Records by identity: `bool`, `float` and `Entity` may still be unnamed here.
inline std::string TypeName(TypeInfo const* type)
{
    if (type == &core::TypeOf<bool>())
        return "bool";
    if (type == &core::TypeOf<float>())
        return "float";
    if (type == &core::TypeOf<foundation::script::Entity>())
        return "Entity";
    return type->name;
}

// The record as lines: its settings, its type attributes, its methods and
// its properties, each property followed by its attributes.
inline std::vector<std::string> Describe(TypeInfo const& type)
{
    std::vector<std::string> lines;
    // A type "Lamp" at version 2 that reads from version 1 upwards gives "Lamp v2 min1 older"; "
    // byref" and " value" follow in that order when they apply.
    lines.push_back(std::string(type.name) + " v" + std::to_string(type.dataVersion) + " min" +
                    std::to_string(type.minDataVersion) + (type.readsOlderVersions ? " older" : "") +
                    (type.byReference ? " byref" : "") + (type.valueOps != nullptr ? " value" : ""));
    for (core::u32 i = 0; i < type.attributeCount; ++i)
        lines.push_back(AttributeLine(type.attributes[i]));
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        std::string line = std::string(method.isStatic ? "static " : "") + (method.isConst ? "const " : "") +
                           method.name + "(";
        for (core::u32 p = 0; p < method.paramCount; ++p)
            line += std::string(p == 0 ? "" : ", ") + TypeName(method.params[p].type());
        // A missing returnType function and one that answers null both print as "none".
        TypeInfo const* result = method.returnType != nullptr ? method.returnType() : nullptr;
        lines.push_back(line + ") -> " + (result != nullptr ? TypeName(result) : "none"));
    }
    for (core::u32 i = 0; i < type.propertyCount; ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        // The flags are compared as a whole: Nested combined with another flag prints as "
        // flagged", not " nested".
        lines.push_back(std::string(".") + property.name + (property.flags == core::PropertyFlags::Nested ? " nested"
                                                            : property.flags == core::PropertyFlags::None ? ""
                                                                                                           : " flagged"));
        // The two leading spaces tell a property's attributes from the type's own, which are
        // listed without indent.
        for (core::u32 a = 0; a < property.attributeCount; ++a)
            lines.push_back("  " + AttributeLine(property.attributes[a]));
    }
    return lines;
}

// Searches the type's own properties only, not those of a base. The reference points into the
// type's record. An unknown name has nothing to refer to, so the failure is recorded and the
// process stops.
inline core::PropertyInfo const& PropertyOf(TypeInfo const& type, char const* name)
{
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        if (std::strcmp(type.properties[i].name, name) == 0)
            return type.properties[i];
    ADD_FAILURE() << "no property " << name;
    std::abort();
}

// The type comes from T, so a component passed as its base finds the base's properties. The
// setter's status is handed back for the test to check.
template <class T>
core::Status Write(T& component, char const* property, Variant const& value)
{
    return PropertyOf(core::TypeOf<T>(), property).set(core::Instance(&component, &core::TypeOf<T>()), value);
}

template <class T>
Variant Read(T& component, char const* property)
{
    return PropertyOf(core::TypeOf<T>(), property).get(core::Instance(&component, &core::TypeOf<T>()));
}

} // namespace foundation::testing
