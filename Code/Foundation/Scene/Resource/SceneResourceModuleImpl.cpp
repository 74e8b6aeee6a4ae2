/*
 * Defines the "scene" module as a static table: its name, the function that registers its types,
 * and its one factory entry. The registration function can be called repeatedly but does its work
 * on the first call.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"

namespace foundation::scene
{

namespace
{

resource::ResourceFactoryDesc const kSceneFactories[] = {
    resource::FactoryWithOptionalService<PrefabResource, PrefabDocument, PrefabFactory, SceneComposer>(nullptr, true),
};

} // namespace

void RegisterSceneResourceTypes()
{
    // The initializer of a function-local static runs once, even when threads race to it; later
    // calls skip the lambda.
    static bool const once = []
    {
        core::TypeRegistry& types = core::GlobalTypeRegistry();
        types.Register(SceneDocument::StaticType(), core::kRuntimeTypeDomain);
        types.Register(PrefabDocument::StaticType(), core::kRuntimeTypeDomain);
        types.Register(PrefabResource::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<SceneDocument>(core::GlobalSerializableRegistry());
        core::RegisterSerializable<PrefabDocument>(core::GlobalSerializableRegistry());
        return true;
    }();
    (void)once;
}

// The factory count comes from the array's size, currently 1, so it follows when entries are
// added.
resource::ResourceModule const kSceneResourceModule = {
    u8"scene", &RegisterSceneResourceTypes, {kSceneFactories, sizeof(kSceneFactories) / sizeof(kSceneFactories[0])}};

} // namespace foundation::scene
