// The physics script surface as scripts see it: the reflected ScenePhysics
// and RayCastHit records, and one suite of calls through every script back
// end (AngelScript and Luau), each case written once per language.
#include "Engine/Physics/PhysicsScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/PhysicsRun.h"
#include "Support/Script/TestScriptBackend.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::physics::testing
{
namespace
{

namespace fphysics = foundation::physics;
namespace fscript = foundation::script;
using core::ErrorCode;
using core::Float3;
using core::Variant;

// Types are matched by the address of their TypeInfo, not by name. A type missing from the table
// comes back as "?" plus its own name, so an unexpected type in a signature shows up in the failed
// comparison instead of passing unnoticed.
std::string TypeWord(core::TypeInfo const* type)
{
    struct Known
    {
        core::TypeInfo const* type;
        char const* word;
    };
    // The words here are the ones the expected signatures use, so a new parameter or result type
    // needs a row before it can be spelled without the question mark.
    Known const known[] = {
        {&core::TypeOf<bool>(), "bool"},     {&core::TypeOf<core::i32>(), "i32"},
        {&core::TypeOf<core::u32>(), "u32"}, {&core::TypeOf<float>(), "float"},
        {&core::TypeOf<Float3>(), "Float3"}, {&core::TypeOf<fscript::Entity>(), "Entity"},
        {&core::TypeOf<RayCastHit>(), "RayCastHit"}, {&core::TypeOf<core::Array<fscript::Entity>>(), "Array<Entity>"},
        {&core::TypeOf<core::Guid>(), "Guid"},
    };
    // Signatures passes null for a method that has no result type, which is how "-> none" arises.
    if (type == nullptr)
        return "none";
    for (Known const& entry : known)
        if (entry.type == type)
            return entry.word;
    return std::string("?") + type->name;
}

// Builds one line per method in table order, for instance "const gravityY() -> float". Overloads
// stay apart because parameter names and types are part of the line.
std::vector<std::string> Signatures(core::TypeInfo const& type)
{
    std::vector<std::string> lines;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        std::string line = std::string(method.isConst ? "const " : "") + method.name + "(";
        // A parameter's type is stored as a function and has to be called to reach the TypeInfo;
        // only the first parameter goes without the leading comma.
        for (core::u32 p = 0; p < method.paramCount; ++p)
            line += std::string(p == 0 ? "" : ", ") + method.params[p].name + ": " + TypeWord(method.params[p].type());
        // The result type is a function too, but it may be null, so it is tested before the call.
        lines.push_back(line + ") -> " + TypeWord(method.returnType != nullptr ? method.returnType() : nullptr));
    }
    return lines;
}

// The whole list is compared as an ordered vector: moving an overload, renaming a parameter or
// changing constness fails the test just as a removed method does.
TEST(PhysicsScriptSurface, ScenePhysicsHasItsTwentyNineMethodsInOrder)
{
    // Registration comes first because the method and property tables are read straight
    // afterwards.
    RegisterPhysicsScriptFacade();
    core::TypeInfo const& type = core::TypeOf<ScenePhysics>();
    EXPECT_STREQ(type.name, "ScenePhysics");
    EXPECT_EQ(type.propertyCount, 0u);
    // Overloads that take a Float3 have a u32 groupMask, while the overlap overloads with separate
    // coordinates take an i32, which lets a script pass -1 as in the overlapMinusOne case. The
    // character methods are const although they act on an entity.
    std::vector<std::string> const expected = {
        "const rayCast(from: Float3, direction: Float3, maxDistance: float) -> RayCastHit",
        "const rayCast(from: Float3, direction: Float3, maxDistance: float, groupMask: u32) -> RayCastHit",
        "const rayCast(fromX: float, fromY: float, fromZ: float, dirX: float, dirY: float, dirZ: float, maxDistance: "
        "float) -> RayCastHit",
        "const sphereCast(from: Float3, direction: Float3, maxDistance: float, radius: float) -> RayCastHit",
        "const sphereCast(from: Float3, direction: Float3, maxDistance: float, radius: float, groupMask: u32) -> "
        "RayCastHit",
        "const sphereCast(fromX: float, fromY: float, fromZ: float, dirX: float, dirY: float, dirZ: float, "
        "maxDistance: float, radius: float) -> RayCastHit",
        "const nearestOverlap(center: Float3, radius: float) -> RayCastHit",
        "const nearestOverlap(center: Float3, radius: float, groupMask: u32) -> RayCastHit",
        "const nearestOverlap(x: float, y: float, z: float, radius: float, groupMask: i32) -> RayCastHit",
        "const overlapSphere(center: Float3, radius: float) -> Array<Entity>",
        "const overlapSphere(center: Float3, radius: float, groupMask: u32) -> Array<Entity>",
        "const overlapSphere(x: float, y: float, z: float, radius: float, groupMask: i32) -> Array<Entity>",
        "setGravity(gravity: Float3) -> none",
        "setGravity(x: float, y: float, z: float) -> none",
        "const gravity() -> Float3",
        "const gravityY() -> float",
        "const bodyCount() -> float",
        "applyImpulse(entity: Entity, impulse: Float3) -> none",
        "applyImpulse(entity: Entity, x: float, y: float, z: float) -> none",
        "setVelocity(entity: Entity, velocity: Float3) -> none",
        "setVelocity(entity: Entity, x: float, y: float, z: float) -> none",
        "const velocity(entity: Entity) -> Float3",
        "setForce(entity: Entity, force: Float3) -> none",
        "setForce(entity: Entity, x: float, y: float, z: float) -> none",
        "const moveCharacter(entity: Entity, velocityX: float, velocityZ: float) -> none",
        "const jumpCharacter(entity: Entity, speed: float) -> none",
        "const launchCharacter(entity: Entity, speed: float) -> none",
        "const setCharacterPosition(entity: Entity, position: Float3) -> none",
        "const isCharacterGrounded(entity: Entity) -> bool",
    };
    EXPECT_EQ(Signatures(type), expected);

    // The hit record is checked in the same way: its plain data are properties, while the entity
    // and the material are reached through methods.
    core::TypeInfo const& hit = core::TypeOf<RayCastHit>();
    std::vector<std::string> properties;
    for (core::u32 i = 0; i < hit.propertyCount; ++i)
        properties.push_back(std::string(hit.properties[i].name) + ": " + TypeWord(hit.properties[i].type));
    EXPECT_EQ(properties, (std::vector<std::string>{"hit: bool", "distance: float", "position: Float3",
                                                    "normal: Float3", "surface: i32"}));
    EXPECT_EQ(Signatures(hit), (std::vector<std::string>{"const entity() -> Entity", "const material() -> Guid",
                                                         "const impulse(x: float, y: float, z: float) -> none"}));
}

// Finds the property by name, reads it through reflection and then tries to write it.
TEST(PhysicsScriptSurface, ScenePhysicsIsAReadOnlySceneProperty)
{
    // Registering more than once in a process has to work, since SetUp also does it for every test
    // of both back ends.
    RegisterPhysicsScriptFacade();
    RegisterPhysicsScriptFacade();
    core::TypeInfo const& sceneType = core::TypeOf<fscript::Scene>();
    // Stays null when no property has the name, and the assertion below then ends the test before
    // the pointer is used.
    core::PropertyInfo const* physics = nullptr;
    for (core::u32 i = 0; i < sceneType.propertyCount; ++i)
        if (std::string(sceneType.properties[i].name) == "physics")
            physics = &sceneType.properties[i];
    ASSERT_NE(physics, nullptr);
    PhysicsRun run;
    // The Instance objects below only point at this local, so it has to outlive both the get and
    // the set.
    fscript::Scene facade{foundation::scene::WeakSceneRef(run.scene.get())};
    Variant const read = physics->get(core::Instance(&facade, &sceneType));
    ASSERT_TRUE(read.Is<ScenePhysics>());
    // The value read must refer to the same scene as the facade it was read from, not merely have
    // the right type.
    EXPECT_EQ(static_cast<ScenePhysics const*>(read.Data())->SceneRef().Value(),
              foundation::scene::WeakSceneRef(run.scene.get()).Value());
    // The value written is the one just read, so its type fits the property and a type mismatch
    // cannot explain the status checked next.
    core::Status const written = physics->set(core::Instance(&facade, &sceneType), read);
    EXPECT_EQ(written, 6);
}

// One back end: how to make its manager, and each case's function in its language.
struct PhysicsBackend
{
    // Used in three places: Evaluate picks the script text by it, failure messages print it, and
    // it becomes the test name's suffix. Evaluate compares it with "AngelScript" exactly; any
    // other name runs the Luau text.
    std::string name;
    // Called once per test from SetUp, so no script state passes from one test to the next.
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // Wraps a body that computes `value` (a number) into `name(s, a, b)`.
    std::function<std::string(std::string const& name, std::string const& body, std::string const& result)> define;
};

// The same computation written twice. Both texts are function bodies only; the back end's define
// adds the header with the parameters s, a and b.
struct ScriptCase
{
    // Becomes the function's name in the script, so it must be a valid identifier in both
    // languages. Call looks the function up by it.
    char const* name;
    char const* angelScript;
    char const* luau;
    // The AngelScript function's result type.
    char const* result = "float";
};

// A fresh scene per test: a wall 10 m along x, a trigger before a wall
// along z, a group-3 box above a group-0 one, two boxes equally far from
// (20, 0, 0), a raw body of an entity without a rigid body at (-10, 0, 0),
// one of a destroyed entity at (-10, 0, 3), and an inactive box (no body
// yet). `a` is the inactive box, `b` the bare entity.
class PhysicsScripts : public ::testing::TestWithParam<PhysicsBackend>
{
protected:
    // The order matters: reflection is registered, the scene is filled and started, the raw bodies
    // are added, and only then does the script manager take over the registered types.
    void SetUp() override
    {
        fscript::RegisterScriptFacadeReflection();
        RegisterPhysicsScriptFacade();
        run.system->Settings().gravity = {};
        // Returns the component so that a caller can change one more field in the same statement,
        // as the sensor and the group-3 box do.
        auto statics = [&](char8_t const* name, Float3 position) -> RigidBodyComponent&
        {
            RigidBodyComponent& body = run.Box(name, position);
            body.motion = MotionKind::Static;
            body.layer = PhysicsLayer::Static;
            return body;
        };
        // The box reaches half a metre to each side, so its near face is at x = 10. A ray of
        // direction (2, 0, 0) reports 10 / 2 = 5, a distance counted in lengths of the direction,
        // and a sphere of radius 0.5 stops at 9.5.
        statics(u8"Wall", {10.5f, 0.0f, 0.0f});
        statics(u8"Sensor", {0.0f, 0.0f, 5.0f}).isTrigger = true;
        statics(u8"Back", {0.0f, 0.0f, 10.0f});
        statics(u8"Near", {0.0f, 3.0f, 0.0f});
        // Group 3 answers to mask bit 3, so the scripts pass 1 << 3 = 8 to find this box and pass
        // over the nearer one in group 0.
        statics(u8"Far", {0.0f, 6.0f, 0.0f}).collisionGroup = 3;
        // Both centres are 1 m from (20, 0, 0) while the faces are only 0.5 m away. The expected
        // nearestOverlap distance of 1 therefore shows that it is measured to the body's position
        // and not to its surface.
        statics(u8"Left", {20.0f, 0.0f, -1.0f});
        statics(u8"Right", {20.0f, 0.0f, 1.0f});
        run.Box(u8"Sleeper", {-30.0f, 0.0f, 0.0f}, &sleeper);
        // Must happen before Start, or the box would get a body and the requests in the later test
        // would not stay pending.
        run.scene->SetActive(sleeper, false);
        // The physics world is used directly from here on, and it is there only once the run has
        // started.
        run.Start();
        bare = run.scene->CreateEntity(u8"Bare");
        fphysics::BodyDesc desc = DefaultBodyDesc();
        desc.motion = MotionKind::Static;
        desc.layer = PhysicsLayer::Static;
        desc.shapes.PushBack(fphysics::ShapeDesc{});
        desc.position = {-10.0f, 0.0f, 0.0f};
        // The packed handle is the body's only link to its entity, as there is no
        // RigidBodyComponent. A hit on this body gets its entity from here.
        desc.userData = PackEntity(bare);
        run.system->World()->CreateBody(desc);
        // The entity is destroyed only after its body exists, which leaves a body whose user data
        // names an entity that is gone. The body still counts: seven static boxes plus these two
        // raw bodies make the 9 that bodyCount expects.
        EntityHandle const ghost = run.scene->CreateEntity(u8"Ghost");
        desc.position = {-10.0f, 0.0f, 3.0f};
        desc.userData = PackEntity(ghost);
        run.system->World()->CreateBody(desc);
        run.scene->DestroyEntityImmediate(ghost);

        manager = GetParam().make();
        // The manager has to know every type before FinalizeTypes, and the context is created
        // after that. The facade types are in the registry because they were registered at the top
        // of SetUp.
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        // The context reports into a member of the fixture, so LastError can add the script's own
        // message to a failure.
        context->SetErrorHandler(&errors);
    }
    // The context goes before the manager that made it. Dropping it here also matters because
    // errors is declared after context and would otherwise be destroyed while the context could
    // still point to it.
    void TearDown() override
    {
        context = nullptr;
        manager = nullptr;
    }

    // Gives an empty string when nothing was recorded, so it can be used in any failure message.
    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    // Each case's number for the scene `scene` (the started one by default).
    Variant Evaluate(ScriptCase const& c, foundation::scene::Scene* scene = nullptr)
    {
        // Only the body differs per language; define turns it into a complete function named after
        // the case.
        std::string const source =
            GetParam().define(c.name, GetParam().name == "AngelScript" ? c.angelScript : c.luau, c.result);
        core::String const text(core::StringView(reinterpret_cast<char8_t const*>(source.data()), source.size()));
        // A failed load does not stop the function. The call below then fails as well, and both
        // messages carry the case's name.
        EXPECT_EQ(context->Load(text.View(), u8"physics", {}), ErrorCode::Ok) << c.name << ": " << LastError();
        // Only the scene argument follows this choice. The two entities passed below always come
        // from the started run, even when a case is evaluated against another scene.
        foundation::scene::Scene* target = scene != nullptr ? scene : run.scene.get();
        // The order must match the parameters (s, a, b) that both define functions write.
        std::vector<Variant> args = {Variant::From(fscript::Scene{foundation::scene::WeakSceneRef(target)}),
                                     Variant::From(fscript::Entity(run.scene.get(), sleeper)),
                                     Variant::From(fscript::Entity(run.scene.get(), bare))};
        std::string const name(c.name);
        core::String const function(core::StringView(reinterpret_cast<char8_t const*>(name.data()), name.size()));
        core::Result<Variant, ErrorCode> result =
            context->Call(function.View(), core::Span<Variant>(args.data(), args.size()));
        EXPECT_TRUE(result.HasValue()) << c.name << ": " << LastError();
        // A failed call has already been reported, so an empty Variant is enough for the caller to
        // go on.
        return result.HasValue() ? result.Value() : Variant();
    }

    // Accepts either width, because the AngelScript functions are declared float by default while
    // Luau's numbers are doubles.
    double Number(ScriptCase const& c, foundation::scene::Scene* scene = nullptr)
    {
        Variant const value = Evaluate(c, scene);
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        ADD_FAILURE() << c.name << ": not a number";
        // No case expects this value, so a comparison after the failure cannot pass by chance.
        return -999.0;
    }

    // Declared first and so destroyed last: the scene outlives the script objects that refer to
    // it.
    PhysicsRun run;
    EntityHandle sleeper;
    EntityHandle bare;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

TEST_P(PhysicsScripts, QueriesAnswerAsTheirTablesSay)
{
    // Every answer is boiled down to one number so that both languages share an expected value;
    // yes-or-no questions become 1 or 0.
    struct Expected
    {
        ScriptCase script;
        double value;
    };
    // A miss has distance -1, and its remaining fields add up to 0. In the overlap cases the boxes
    // span y 2.5 to 3.5 and 5.5 to 6.5, so a sphere at 4.5 with radius 2 touches both, and mask 8
    // leaves one. At 4.4 the lower box is nearer, its centre 1.4 away against 1.6. The sphere at
    // (-10, 0, 1.5) lies midway between the two raw bodies, yet only the one with a living entity
    // is listed.
    std::vector<Expected> const cases = {
        {{"missHit", "return s.physics.rayCast(Float3(0, 50, 0), Float3(0, 1, 0), 10).hit ? 1 : 0;",
          "return s.physics:rayCast(Float3.new(0, 50, 0), Float3.new(0, 1, 0), 10).hit and 1 or 0"},
         0.0},
        {{"missDistance", "return s.physics.rayCast(Float3(0, 50, 0), Float3(0, 1, 0), 10).distance;",
          "return s.physics:rayCast(Float3.new(0, 50, 0), Float3.new(0, 1, 0), 10).distance"},
         -1.0},
        {{"missRest",
          "RayCastHit h = s.physics.rayCast(0, 50, 0, 0, 1, 0, 10); return (h.entity().isValid() ? 1 : 0) + "
          "h.surface + h.position.x + h.position.y + h.normal.y;",
          "local h = s.physics:rayCast(0, 50, 0, 0, 1, 0, 10); return (h:entity():isValid() and 1 or 0) + h.surface "
          "+ h.position.x + h.position.y + h.normal.y"},
         0.0},
        {{"doubleLength", "return s.physics.rayCast(Float3(0, 0, 0), Float3(2, 0, 0), 10).distance;",
          "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(2, 0, 0), 10).distance"},
         5.0},
        {{"triggerFirst", "return s.physics.rayCast(Float3(0, 0, 0), Float3(0, 0, 1), 20).entity().name() == \"Sensor\" ? 1 : 0;",
          "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(0, 0, 1), 20):entity():name() == 'Sensor' and 1 or 0"},
         1.0},
        {{"maskBitThree", "return s.physics.rayCast(Float3(0, 0, 0), Float3(0, 1, 0), 20, 8).entity().name() == \"Far\" ? 1 : 0;",
          "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(0, 1, 0), 20, 8):entity():name() == 'Far' and 1 or 0"},
         1.0},
        {{"maskAllGroups", "return s.physics.rayCast(Float3(0, 0, 0), Float3(0, 1, 0), 20).entity().name() == \"Near\" ? 1 : 0;",
          "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(0, 1, 0), 20):entity():name() == 'Near' and 1 or 0"},
         1.0},
        {{"overlapMinusOne", "array<Entity>@ found = s.physics.overlapSphere(0, 4.5, 0, 2, -1); return found.length();",
          "return #s.physics:overlapSphere(0, 4.5, 0, 2, -1)"},
         2.0},
        {{"overlapMaskThree", "array<Entity>@ found = s.physics.overlapSphere(0, 4.5, 0, 2, 8); return found.length();",
          "return #s.physics:overlapSphere(0, 4.5, 0, 2, 8)"},
         1.0},
        {{"nearestMinusOne", "return s.physics.nearestOverlap(0, 4.4, 0, 2, -1).entity().name() == \"Near\" ? 1 : 0;",
          "return s.physics:nearestOverlap(0, 4.4, 0, 2, -1):entity():name() == 'Near' and 1 or 0"},
         1.0},
        {{"nearestEqualIsFirstListed",
          "array<Entity>@ all = s.physics.overlapSphere(Float3(20, 0, 0), 1.2); RayCastHit h = "
          "s.physics.nearestOverlap(Float3(20, 0, 0), 1.2); return (all.length() == 2 && h.entity().name() == "
          "all[0].name() ? 1 : 0) + h.normal.x + h.normal.y + h.normal.z;",
          "local all = s.physics:overlapSphere(Float3.new(20, 0, 0), 1.2); local h = "
          "s.physics:nearestOverlap(Float3.new(20, 0, 0), 1.2); return ((#all == 2 and h:entity():name() == "
          "all[1]:name()) and 1 or 0) + h.normal.x + h.normal.y + h.normal.z"},
         1.0},
        {{"nearestDistanceToOrigin", "return s.physics.nearestOverlap(Float3(20, 0, 0), 1.2).distance;",
          "return s.physics:nearestOverlap(Float3.new(20, 0, 0), 1.2).distance"},
         1.0},
        {{"sphereCastDistance", "return s.physics.sphereCast(Float3(0, 0, 0), Float3(1, 0, 0), 20, 0.5).distance;",
          "return s.physics:sphereCast(Float3.new(0, 0, 0), Float3.new(1, 0, 0), 20, 0.5).distance"},
         9.5},
        {{"sphereCastNoRadius", "return s.physics.sphereCast(0, 0, 0, 1, 0, 0, 20, 0).hit ? 1 : 0;",
          "return s.physics:sphereCast(0, 0, 0, 1, 0, 0, 20, 0).hit and 1 or 0"},
         0.0},
        {{"goneEntityIsSkipped", "return s.physics.overlapSphere(Float3(-10, 0, 1.5), 1.2).length();",
          "return #s.physics:overlapSphere(Float3.new(-10, 0, 1.5), 1.2)"},
         1.0},
        {{"bodyCount", "return s.physics.bodyCount();", "return s.physics:bodyCount()"}, 9.0},
        {{"gravityY", "s.physics.setGravity(0, -2, 0); return s.physics.gravityY();",
          "s.physics:setGravity(0, -2, 0); return s.physics:gravityY()"},
         -2.0},
    };
    // All cases run in the same scene and context, one after the other, so a change made by one is
    // seen by those after it. The gravity case alters the world and stands last for that reason to
    // hold no others back.
    for (Expected const& c : cases)
        EXPECT_NEAR(Number(c.script), c.value, 1e-3) << GetParam().name << " " << c.script.name;
}

TEST_P(PhysicsScripts, WithoutAWorldEverythingIsEmpty)
{
    // This run is never started, so its scene has no physics world.
    PhysicsRun idle;
    std::vector<ScriptCase> const cases = {
        {"idleCount", "return s.physics.bodyCount();", "return s.physics:bodyCount()"},
        {"idleGravity", "return s.physics.gravity().y;", "return s.physics:gravity().y"},
        {"idleRay", "return s.physics.rayCast(Float3(0, 0, 0), Float3(1, 0, 0), 20).distance + 1;",
         "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(1, 0, 0), 20).distance + 1"},
        {"idleOverlap", "return s.physics.overlapSphere(Float3(0, 0, 0), 100).length();",
         "return #s.physics:overlapSphere(Float3.new(0, 0, 0), 100)"},
    };
    // Each script is arranged to give 0 here; the ray case adds 1 to the -1 that a miss reports.
    for (ScriptCase const& c : cases)
        EXPECT_EQ(Number(c, idle.scene.get()), 0.0) << GetParam().name << " " << c.name;
}

TEST_P(PhysicsScripts, RequestsBeforeTheBodyExistsWaitInTheComponent)
{
    std::vector<ScriptCase> const cases = {
        {"impulses",
         "s.physics.applyImpulse(a, Float3(1, 0, 0)); s.physics.applyImpulse(a, 2, 0, 0); "
         "s.physics.setVelocity(a, Float3(0, 5, 0)); s.physics.setVelocity(a, 0, 7, 0); return s.physics.velocity(a).y;",
         "s.physics:applyImpulse(a, Float3.new(1, 0, 0)); s.physics:applyImpulse(a, 2, 0, 0); "
         "s.physics:setVelocity(a, Float3.new(0, 5, 0)); s.physics:setVelocity(a, 0, 7, 0); return s.physics:velocity(a).y"},
    };
    // The script has just asked for a velocity of 7, yet it reads back 0: velocity reports what
    // the body has, not what is waiting in the component.
    EXPECT_EQ(Number(cases[0]), 0.0) << "no velocity before the body";
    RigidBodyComponent const& body = *run.Bodies().Get(sleeper);
    // The two overloads feed the same sum, 1 + 2 = 3.
    EXPECT_EQ(body.pendingImpulse.x, 3.0f) << "impulses add up";
    EXPECT_TRUE(body.hasPendingVelocity);
    EXPECT_EQ(body.pendingVelocity.y, 7.0f) << "the last velocity stays";
    // The second request replaces the whole vector rather than merging with the first.
    EXPECT_EQ(body.pendingVelocity.x, 0.0f);

    // Another scene's entity is not this facade's.
    PhysicsRun other;
    EntityHandle foreign;
    other.Box(u8"Foreign", {}, &foreign);
    // Kept inactive like the sleeper, so that an impulse wrongly let through would show up in
    // pendingImpulse, where the check below looks.
    other.scene->SetActive(foreign, false);
    other.Start();
    fscript::Entity const stranger(other.scene.get(), foreign);
    // The facade is called directly from C++ here, bound to the fixture's scene while the entity
    // belongs to the other one. Both requests must leave the foreign component untouched.
    ScenePhysics facade(foundation::scene::WeakSceneRef(run.scene.get()));
    facade.applyImpulse(stranger, Float3{1.0f, 0.0f, 0.0f});
    facade.setForce(stranger, Float3{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(other.Bodies().Get(foreign)->pendingImpulse.x, 0.0f);
    EXPECT_EQ(other.Bodies().Get(foreign)->force.x, 0.0f);
}

TEST_P(PhysicsScripts, TheHitsMethodsActOnWhatWasFound)
{
    // The result type is spelled out because the default float would not fit the AngelScript
    // function. The ray runs along -x and meets the raw body at x = -10.
    ScriptCase const material{"bareMaterial", "return s.physics.rayCast(Float3(0, 0, 0), Float3(-1, 0, 0), 20).material();",
                              "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(-1, 0, 0), 20):material()", "Guid"};
    Variant const guid = Evaluate(material);
    // Has to be an assertion, since the next line casts the data to a Guid.
    ASSERT_TRUE(guid.Is<core::Guid>()) << GetParam().name;
    EXPECT_TRUE(static_cast<core::Guid const*>(guid.Data())->IsNil()) << "no rigid body on the bare entity";

    ScriptCase const bareEntity{"bareEntity",
                                "return s.physics.rayCast(Float3(0, 0, 0), Float3(-1, 0, 0), 20).entity().name() == "
                                "\"Bare\" ? 1 : 0;",
                                "return s.physics:rayCast(Float3.new(0, 0, 0), Float3.new(-1, 0, 0), "
                                "20):entity():name() == 'Bare' and 1 or 0"};
    // The entity is still found without a rigid body component, because it comes from the body's
    // user data.
    EXPECT_EQ(Number(bareEntity), 1.0);
}

// For bodyCount this gives "float bodyCount(Scene s, Entity a, Entity b) { return
// s.physics.bodyCount(); }".
std::string AngelScriptDefine(std::string const& name, std::string const& body, std::string const& result)
{
    return result + " " + name + "(Scene s, Entity a, Entity b) { " + body + " }\n";
}

// Luau functions declare no result type, so the third parameter is unused and exists only to match
// the signature of define. In Luau a return must be the last statement of its block, so each body
// ends with it.
std::string LuauDefine(std::string const& name, std::string const& body, std::string const&)
{
    return "function " + name + "(s, a, b) " + body + " end\n";
}

// Runs every TEST_P above once per back end. The last lambda puts the back end's name into the
// test name, which therefore has to consist of characters that GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(
    Backends, PhysicsScripts,
    ::testing::Values(PhysicsBackend{"AngelScript",
                                     [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                                     &AngelScriptDefine},
                      PhysicsBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                                     &LuauDefine}),
    [](::testing::TestParamInfo<PhysicsBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::physics::testing
