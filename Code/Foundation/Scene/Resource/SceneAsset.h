#pragma once
// Scene assets: the record of a scene asset (its "scene" data stream holds
// the scene stream), loading one into a scene, turning an XML scene stream
// into binary bytes, binding the resources the scene's components name, the
// scene reference value, and the composer that gives a bare scene the
// engine's systems.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"

#include <cstddef>

namespace foundation::content
{
class Instance;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

class Scene;

// "SceneDocument" of "rtti::scene", displayed as "Scene": the envelope
// payload of a scene asset, its name only.
class SceneDocument final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> name;
};

// A scene asset by Guid; it binds nothing.
struct SceneRef
{
    core::Guid id;

    bool IsSet() const noexcept { return !id.IsNil(); }
};

class SceneComposer
{
public:
    explicit SceneComposer(core::Function<void(Scene&)> function) : m_function(std::move(function)) {}

    // Asserts on a composer made from an empty function.
    void Install(Scene& scene) const { m_function(scene); }

private:
    core::Function<void(Scene&)> m_function;
};

// Reads the instance's "scene" data stream into the scene: NotFound without
// one, Internal when it cannot be opened, else the serializer's status.
// What was added stays in the scene on failure.
core::ErrorCode LoadScene(content::Instance& instance, Scene& scene);
// The binary form of the stream from its position on: XML input is read into
// the scene (composed for it by the caller) and written again; any other
// input is returned as it is.
core::Result<core::Array<std::byte>, core::ErrorCode> TranscodeSceneStreamToBinary(core::IStream& stream, Scene& scene,
                                                                                   bool writeSettings);
void ResolveSceneResources(Scene& scene, resource::ResourceManager& manager);
// The entity, then each child's subtree in sibling order; every ordered
// system is asked at every entity.
void ResolveEntityResources(Scene& scene, EntityHandle entity, resource::ResourceManager& manager);

} // namespace foundation::scene

namespace foundation::core
{

template <>
struct ReferenceTraits<scene::SceneRef>
{
    static ReferenceOps const& Ops();
};

} // namespace foundation::core
