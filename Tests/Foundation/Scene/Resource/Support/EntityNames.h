#pragma once
// Entity names of a scene as std::string, for comparing trees.
#include "Foundation/Scene/Scene.h"
#include "Support/StdText.h"

#include <string>
#include <vector>

namespace foundation::scene::testing
{

inline std::string Name(Scene& scene, EntityHandle entity)
{
    return foundation::testing::Text(scene.GetEntityName(entity));
}

// The names of `parent`'s children in order; of the roots for a null parent.
inline std::vector<std::string> Children(Scene& scene, EntityHandle parent)
{
    std::vector<std::string> names;
    EntityHandle child = parent.IsNull() ? scene.GetFirstRoot() : scene.GetFirstChild(parent);
    for (; scene.IsValid(child); child = scene.GetNextSibling(child))
        names.push_back(Name(scene, child));
    return names;
}

} // namespace foundation::scene::testing
