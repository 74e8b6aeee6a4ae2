/*
 * Serializes property declarations and their tagged values, the same code reading and writing. A
 * declaration nests its default value in an object of its own, and that value stores its kind
 * followed by at most one field.
 */
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Script/Resource/ScriptProperty.h"

namespace foundation::script
{

namespace
{

void PropertyTextField(core::ISerializer& serializer, char const* key, core::String& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

template <class V>
void ObjectField(core::ISerializer& serializer, char const* key, V& value)
{
    // The braces are opened here because the value's own serialization is expected to supply only
    // its content.
    serializer.Key(key);
    serializer.BeginObject();
    core::Serialize(serializer, value);
    serializer.EndObject();
}

} // namespace

void Serialize(core::ISerializer& serializer, ScriptPropertyValue& value)
{
    serializer.Key("kind");
    // The kind must come first: when reading, the switch below acts on the byte just read. U8
    // matches the enum's underlying type.
    serializer.Scalar(&value.kind, core::ScalarKind::U8);
    switch (value.kind)
    {
    case ScriptPropertyType::Number:
    // Integers travel as F64 too, so an Integer 3 is stored as kind 2 and number 3.0, and whole
    // numbers are exact only up to 2^53.
    case ScriptPropertyType::Integer:
        serializer.Key("number");
        serializer.Scalar(&value.number, core::ScalarKind::F64);
        break;
    case ScriptPropertyType::Boolean:
        serializer.Key("boolean");
        serializer.Scalar(&value.boolean, core::ScalarKind::Bool);
        break;
    case ScriptPropertyType::Text:
        PropertyTextField(serializer, "text", value.text);
        break;
    case ScriptPropertyType::Color:
        ObjectField(serializer, "color", value.color);
        break;
    case ScriptPropertyType::Vector:
        ObjectField(serializer, "vector", value.vector);
        break;
    case ScriptPropertyType::Entity:
    case ScriptPropertyType::Asset:
        serializer.Key("guid");
        serializer.GuidValue(value.guid);
        break;
    // None and unknown codes, such as 9, have no field after the kind.
    default:
        break;
    }
}

void Serialize(core::ISerializer& serializer, ScriptPropertyDesc& property)
{
    PropertyTextField(serializer, "name", property.name);
    serializer.Key("hash");
    serializer.Scalar(&property.hash, core::ScalarKind::U64);
    serializer.Key("type");
    serializer.Scalar(&property.type, core::ScalarKind::U8);
    PropertyTextField(serializer, "assetType", property.assetType);
    serializer.Key("default");
    // Keeps the value's keys, such as "kind", apart from those of the declaration.
    serializer.BeginObject();
    Serialize(serializer, property.defaultValue);
    serializer.EndObject();
    PropertyTextField(serializer, "description", property.description);
    serializer.Key("replicated");
    serializer.Scalar(&property.replicated, core::ScalarKind::Bool);
}

} // namespace foundation::script
