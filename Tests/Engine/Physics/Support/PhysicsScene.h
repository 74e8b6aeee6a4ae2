#pragma once
// What the physics component tests share: scenes with the four physics
// managers, records of one component written and read in either serializer
// form, and a releaser that counts what it is handed.
#include "Engine/Physics/BodyDescription.h"
#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/JointComponent.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordBytes.h"
#include "Support/StdText.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::physics::testing
{

namespace fscene = foundation::scene;
using fscene::EntityHandle;
using fscene::Scene;

enum class Form
{
    Xml,
    Binary
};

inline char const* FormName(Form form)
{
    return form == Form::Xml ? "Xml" : "Binary";
}

inline std::unique_ptr<Scene> MakePhysicsScene()
{
    RegisterPhysicsComponentReflection();
    auto scene = std::make_unique<Scene>(core::DefaultAllocator(), u8"physics");
    scene->AddSystem<RigidBodyComponentManager>();
    scene->AddSystem<ColliderComponentManager>();
    scene->AddSystem<CharacterComponentManager>();
    scene->AddSystem<JointComponentManager>();
    return scene;
}

template <class M>
M& ManagerOf(Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

using RecordBody = std::function<void(core::ISerializer&)>;

// What `write` puts at the root of a fresh serializer of that form.
inline std::string WriteBytes(Form form, RecordBody const& write)
{
    return foundation::testing::WriteRecordBytes(form == Form::Xml, write);
}

inline core::ErrorCode ReadBytes(Form form, std::string const& bytes, RecordBody const& read)
{
    return foundation::testing::ReadRecordBytes(form == Form::Xml, bytes, read);
}

// The entity's record as its manager writes it.
inline std::string WriteComponentBytes(Form form, fscene::ComponentManagerBase& manager, EntityHandle entity)
{
    return WriteBytes(form, [&](core::ISerializer& serializer) { manager.WriteComponent(serializer, entity); });
}

inline core::ErrorCode ReadComponentBytes(Form form, std::string const& bytes, fscene::ComponentManagerBase& manager,
                                          EntityHandle entity)
{
    return ReadBytes(form, bytes, [&](core::ISerializer& serializer) { manager.ReadComponent(serializer, entity); });
}

// A copy of `type` that claims another data version; copies live as long
// as the test process.
inline core::TypeInfo const& TypeAtVersion(core::TypeInfo const& type, core::u32 version)
{
    static std::deque<core::TypeInfo> copies;
    core::TypeInfo& copy = copies.emplace_back(type);
    copy.dataVersion = version;
    return copy;
}

// Every id handed over, by kind, in order.
class CountingReleaser final : public IPhysicsReleaser
{
public:
    void ReleaseBody(foundation::physics::BodyId body) override { bodies.push_back(body.value); }
    void ReleaseCharacter(foundation::physics::CharacterId character) override
    {
        characters.push_back(character.value);
    }
    void ReleaseJoint(foundation::physics::JointId joint) override { joints.push_back(joint.value); }

    std::vector<core::u32> bodies;
    std::vector<core::u32> characters;
    std::vector<core::u32> joints;
};

} // namespace engine::physics::testing
