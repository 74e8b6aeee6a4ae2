#pragma once
// The scene component that plays a property animation clip on its entity,
// writing each track into the named reflected property of a component of
// that entity or into its local transform, stored under
// "property_animator", and its manager.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"
#include "Foundation/PropertyAnimation/PropertyBinding.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::animation
{

enum class PropertyLoopMode : foundation::core::u8
{
    Once = 0,
    Loop = 1,
    PingPong = 2,
};

struct PropertyTrackBinding
{
    foundation::scene::ComponentManagerBase* manager = nullptr;
    foundation::propertyanimation::PropertyBinding binding;
    bool disabled = false;
    bool isTransform = false;
    // A transform member the track writes directly, without the reflected
    // path: 0 none, 1 position, 2 rotation, 3 scale.
    foundation::core::u8 transformField = 0;
};

struct PropertyAnimatorComponent
{
    foundation::resource::Ref<foundation::propertyanimation::PropertyAnimationClipResource> clip;
    bool autoplay = true;
    float speed = 1.0f;
    PropertyLoopMode loopMode = PropertyLoopMode::Loop;
    bool playing = false;
    float time = 0.0f;
    foundation::core::i8 direction = 1;
    // Counted: a new product at a freed one's address must still rebuild.
    foundation::core::RefPtr<foundation::propertyanimation::PropertyAnimationClipResource> boundClip;
    foundation::core::Array<PropertyTrackBinding> bindings;
    // Set with the bindings when every track writes a transform member
    // directly: 2 bits per track (its transformField), so that a frame's
    // loop reads none of the bindings, which lie in a block of their own.
    foundation::core::u32 directFields = 0;
    foundation::core::u8 directTracks = 0;
    // The last curve segment of each channel of the first direct tracks, so
    // that a frame's sample starts where the last one was.
    static constexpr foundation::core::usize kHintedTracks = 4;
    foundation::core::u16 segmentHints[kHintedTracks * 3] = {};
    // False when a channel of those tracks had keys out of time order when
    // bound: a kept segment is only the scan's for keys in order.
    bool hintsInOrder = true;

    void play() noexcept
    {
        playing = true;
        time = 0.0f;
        direction = 1;
    }
    void stop() noexcept
    {
        playing = false;
        time = 0.0f;
    }
    void pause() noexcept { playing = false; }
    void resume() noexcept { playing = true; }
    bool isPlaying() const noexcept { return playing; }
    float currentTime() const noexcept { return time; }
    void setTime(float seconds) noexcept { time = seconds; }
};

// "clip", "autoplay", "speed", "loopMode".
void Serialize(foundation::core::ISerializer& serializer, PropertyAnimatorComponent& component);
void BindComponentResources(PropertyAnimatorComponent& component, foundation::resource::ResourceManager& manager);

class PropertyAnimatorComponentManager final
    : public foundation::scene::SerializableComponentManager<PropertyAnimatorComponent>
{
public:
    PropertyAnimatorComponentManager();
    ~PropertyAnimatorComponentManager() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    bool IsSimulationOnly() const override { return true; }

    void BuildBindings(PropertyAnimatorComponent& component,
                       foundation::propertyanimation::PropertyAnimationClip const& clip);
    void CheckKind(PropertyTrackBinding& binding, foundation::propertyanimation::PropertyTrack const& track);
    foundation::scene::ComponentManagerBase* FindManagerByComponentTypeName(
        foundation::core::BasicStringView<char8_t> name);
    static foundation::core::TypeInfo const* ExpectedLeafType(foundation::propertyanimation::TrackValueKind kind);
    // The time to sample at; `time`, `direction` and `playing` move on.
    static float Advance(PropertyAnimatorComponent& component, float duration, float dt);

private:
    foundation::scene::Scene* m_scene = nullptr;
};

void RttiRegisterEnum_PropertyLoopMode();
// "PropertyAnimatorComponent" in "rtti::engine::animation"; once per process.
void RttiRegisterValue_PropertyAnimatorComponent();

} // namespace engine::animation
