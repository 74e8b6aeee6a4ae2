// The audio domain record and the scenes the engine composes with it.
#include "Engine/Audio/AudioDomain.h"
#include "Engine/Composition/Composition.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Scene/SceneManager.h"
#include "Support/AudioScene.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

// Checks the record by address and by its one audio module, then builds scenes in two ways:
// through a SceneManager installer and by a direct call to AddAudioSceneManagers.
TEST(AudioDomain, OneRecordWithTheAudioModuleAndComposedScenesGetTheFourSystemsInOrder)
{
    DomainModule const& domain = AudioDomain();
    EXPECT_EQ(&AudioDomain(), &domain);
    EXPECT_EQ(foundation::testing::Text(domain.name), "audio");
    EXPECT_EQ(domain.registerComponentReflection, &RegisterAudioComponentReflection);
    ASSERT_EQ(domain.resources.Size(), 1u);
    EXPECT_EQ(foundation::testing::Text(domain.resources[0]->name), "audio");
    EXPECT_EQ(domain.resources[0]->Factories().Size(), 3u);

    foundation::scene::SceneManager scenes(core::DefaultAllocator());
    // The installer is set before CreateScene, so the new scene already holds its systems when
    // OrderedSystems is read.
    scenes.SetSceneInstaller([](Scene& scene) { engine::AddAllSceneManagers(scene); });
    Scene* scene = scenes.CreateScene(u8"World", true);
    ASSERT_NE(scene, nullptr);
    std::vector<std::string> audioSystems;
    // Systems of other kinds become an empty string and are erased below, so the check fixes the
    // order of the four among themselves, not their places among the other systems.
    for (fscene::SceneSystem* system : scene->OrderedSystems())
        audioSystems.push_back(dynamic_cast<AudioSourceComponentManager*>(system)       ? "source"
                               : dynamic_cast<AudioListenerComponentManager*>(system)   ? "listener"
                               : dynamic_cast<AudioReverbZoneComponentManager*>(system) ? "zone"
                               : dynamic_cast<AudioSceneSystem*>(system)                ? "system"
                                                                                        : "");
    std::erase(audioSystems, std::string());
    EXPECT_EQ(audioSystems, (std::vector<std::string>{"source", "listener", "zone", "system"}));

    auto bare = MakeAudioScene();
    auto own = std::make_unique<Scene>(core::DefaultAllocator(), u8"own");
    // The returned pointer must be the system the scene itself finds by type. The equal count then
    // shows that this call adds as many systems as MakeAudioScene does.
    AudioSceneSystem* added = AddAudioSceneManagers(*own);
    EXPECT_EQ(own->GetSystem<AudioSceneSystem>(), added);
    EXPECT_EQ(own->OrderedSystems().Size(), bare->OrderedSystems().Size());
}

} // namespace
} // namespace engine::audio::testing
