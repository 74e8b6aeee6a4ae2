/*
 * Builds the type record of script delegates and keeps one process-wide list of signatures, which
 * registration extends and DelegateShapes lends out as a view.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::script
{

namespace
{

core::Array<core::String>& ShapeList()
{
    // Made on first use, so a registration during static initialisation finds it constructed.
    static core::Array<core::String> shapes(core::DefaultAllocator());
    return shapes;
}

} // namespace

core::TypeInfo const& IScriptDelegate::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<IScriptDelegate>("IScriptDelegate", "rtti::script", &core::Object::StaticType(), 0);
    return info;
}

void RegisterDelegateShape(core::StringView text)
{
    core::Array<core::String>& shapes = ShapeList();
    for (core::String const& shape : shapes)
    {
        if (shape.View() == text)
            return;
    }
    shapes.PushBack(core::String(text));
}

core::Span<core::String const> DelegateShapes()
{
    core::Array<core::String> const& shapes = ShapeList();
    // The span views the list's own storage, so a later registration that makes it grow can
    // invalidate it.
    return {shapes.Data(), shapes.Size()};
}

} // namespace foundation::script
