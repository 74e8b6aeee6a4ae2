/*
 * Defines the stored layout of a cooked script class. One routine serves both reading and writing,
 * with the serializer deciding the direction, so the two cannot drift apart in field order. Each
 * field is a key followed by its value.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"

namespace foundation::script
{

namespace
{

void TextField(core::ISerializer& serializer, char const* key, core::String& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

template <class T>
void ArrayField(core::ISerializer& serializer, char const* key, core::Array<T>& values)
{
    serializer.Key(key);
    core::Serialize(serializer, values);
}

} // namespace

// Lies in the namespace of its argument, so argument-dependent lookup can find it for the elements
// of the includes array.
void Serialize(core::ISerializer& serializer, ScriptIncludedSource& included)
{
    TextField(serializer, "path", included.path);
    TextField(serializer, "source", included.source);
}

core::TypeInfo const& ScriptClassSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<ScriptClassSource>(
        "ScriptClassSource", "rtti::script", &core::ISerializable::StaticType(), kDataVersion);
    return info;
}

// Renaming, reordering or retyping a field here changes the layout that stored records must match.
void ScriptClassSource::Serialize(core::ISerializer& serializer)
{
    TextField(serializer, "language", language);
    TextField(serializer, "className", className);
    TextField(serializer, "sourceName", sourceName);
    TextField(serializer, "source", source);
    ArrayField(serializer, "includes", includes);
    ArrayField(serializer, "bytecode", bytecode);
    ArrayField(serializer, "properties", properties);
    ArrayField(serializer, "handlers", handlers);
    serializer.Key("usesCoroutines");
    serializer.Scalar(&usesCoroutines, core::ScalarKind::Bool);
}

} // namespace foundation::script
