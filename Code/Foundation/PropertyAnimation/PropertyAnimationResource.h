#pragma once
// The cooked property-animation clip: tracks, their curves' keys and the
// quaternion keys as flat parallel arrays; the shared product holding the
// playable clip, its factory and the "propertyanimation" resource module.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/PropertyAnimation/PropertyTrack.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::propertyanimation
{

class PropertyAnimationClipSource final : public core::ISerializable
{
public:
    // "PropertyAnimationClipSource" in "rtti::propertyanimation", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "keyTangentMode" comes last and is read only when present.
    void Serialize(core::ISerializer& serializer) override;

    static void FromClip(PropertyAnimationClip const& clip, PropertyAnimationClipSource& out);
    // Short or inconsistent arrays load as fewer keys; unknown codes read as
    // Float, Linear and Broken.
    void FillClip(PropertyAnimationClip& clip) const;

    float duration = 0.0f;
    Array<String> trackComponent;
    Array<String> trackPath;
    // Its length is the track count.
    Array<u8> trackKind;
    // Per channel, numbered across the tracks.
    Array<u32> channelKeyStart;
    Array<u32> channelKeyCount;
    Array<float> keyTime;
    Array<float> keyValue;
    Array<float> keyTangentIn;
    Array<float> keyTangentOut;
    Array<u8> keyInterp;
    Array<u8> keyTangentMode;
    Array<u32> trackQuatStart;
    Array<u32> trackQuatCount;
    Array<float> quatTime;
    Array<core::Float4> quatValue;
};

class PropertyAnimationClipResource final : public core::Object
{
public:
    // "PropertyAnimationClipResource" in "rtti::propertyanimation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    PropertyAnimationClip clip;
};

class PropertyAnimationClipFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return PropertyAnimationClipResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return PropertyAnimationClipSource::StaticType(); }
    // Null without a property-animation record.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& asset) override;
};

// PropertyAnimationClipResource, then PropertyAnimationClipSource
// (serializable), in the global registries.
void RegisterPropertyAnimationResource();

extern resource::ResourceFactoryDesc const kPropertyAnimationResourceFactories[1];
// "propertyanimation", registering with RegisterPropertyAnimationResource.
extern resource::ResourceModule const kPropertyAnimationResourceModule;

} // namespace foundation::propertyanimation
