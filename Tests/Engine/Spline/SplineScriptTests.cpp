// The spline feature's reflected records and the scripts' spline queries:
// the records as lines, the calling rules through the reflected invokers,
// and one table of queries run through AngelScript and Luau alike.
#include "Engine/Spline/SplineScriptFacade.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/ReflectionLines.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/SplineScene.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::spline::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Float3;
using core::Variant;

// Each type is flattened to a list of lines and compared as a whole vector, so adding, renaming or
// reordering a property, method or attribute fails here. A deliberate change to a reflected record
// needs the matching line changed too.
TEST(SplineReflection, RecordsAsLines)
{
    RegisterSplineScriptFacade();
    using Lines = std::vector<std::string>;
    EXPECT_EQ(foundation::testing::Describe(core::TypeOf<SplineComponent>()),
              (Lines{"SplineComponent v1 min1", "displayName=Spline", "category=Utility",
                     "description=Holds a curve of points, open or closed, for paths and followers; shape it with "
                     "the spline tool.",
                     ".closed", ".pointCount flagged"}));
    EXPECT_EQ(foundation::testing::Describe(core::TypeOf<PathFollowComponent>()),
              (Lines{"PathFollowComponent v1 min1 byref value", "displayName=Path Follow", "category=Utility",
                     "description=Moves the entity along another entity's spline at a set speed, optionally facing "
                     "its direction.",
                     "static of(Entity) -> PathFollowComponent", "static addTo(Entity) -> PathFollowComponent",
                     "static removeFrom(Entity) -> bool", ".spline", ".speed", ".distance", ".playing", ".loop",
                     ".alignToTangent"}));
    EXPECT_EQ(foundation::testing::Describe(core::TypeOf<SplineHit>()),
              (Lines{"SplineHit v0 min0 value", ".valid", ".t", ".distance", ".position", ".tangent"}));
    // The return type of pointCount is taken from the reflected name of core::i32 instead of being
    // spelled out, so the expectation follows whatever that type is registered as. The two
    // closestPoint lines are overloads told apart by their parameter lists.
    EXPECT_EQ(foundation::testing::Describe(core::TypeOf<SceneSplines>()),
              (Lines{"SceneSplines v0 min0 value", "const length(Entity) -> float", std::string("const pointCount(Entity) -> ") + core::TypeOf<core::i32>().name,
                     "const isClosed(Entity) -> bool", "const sampleAt(Entity, float) -> SplineHit",
                     "const sampleAtDistance(Entity, float) -> SplineHit",
                     "const closestPoint(Entity, float, float, float) -> SplineHit",
                     "const closestPoint(Entity, Float3) -> SplineHit"}));
    EXPECT_EQ(core::TypeOf<SplineComponent>().typeNamespace, std::string("rtti::engine::spline"));

    // Scripts reach the queries as scene.splines. That property is added to the Scene type by the
    // spline registration, and it has to be read-only so that a script can't replace the facade.
    core::PropertyInfo const& splines = foundation::testing::PropertyOf(core::TypeOf<fscript::Scene>(), "splines");
    EXPECT_EQ(splines.type, &core::TypeOf<SceneSplines>());
    EXPECT_EQ(splines.flags, core::PropertyFlags::ReadOnly);

    // Both counts are taken after the first registration, so the second call must leave them as
    // they are. A repeat that added a type again, or gave Scene a second splines property, would
    // raise one of them.
    core::usize const types = core::GlobalTypeRegistry().All().Size();
    core::u32 const sceneProperties = core::TypeOf<fscript::Scene>().propertyCount;
    RegisterSplineScriptFacade();
    EXPECT_EQ(core::GlobalTypeRegistry().All().Size(), types);
    EXPECT_EQ(core::TypeOf<fscript::Scene>().propertyCount, sceneProperties);
    for (char const* name : {"SplineHit", "PathFollowComponent", "SceneSplines"})
        EXPECT_NE(core::GlobalTypeRegistry().FindByName("rtti::engine::spline", name), nullptr) << name;
}

// Writes go through the reflected properties and the result is then read from the C++ object,
// which shows that a refused write leaves the component as it was and that an accepted one has its
// side effects.
TEST(SplineReflection, PropertiesWriteThroughTheComponent)
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    SplineComponent& spline = *ManagerOf<SplineComponentManager>(*scene).Get(DefaultSplineEntity(*scene));
    // The value has the type the property reads back as, a u32, so the refusal comes from the
    // property not being writable and not from a type mismatch. The default spline keeps its 2
    // points.
    EXPECT_EQ(foundation::testing::Write(spline, "pointCount", Variant::From<core::u32>(5)),
              core::detail::ToStatus(ErrorCode::NotSupported));
    EXPECT_EQ(spline.PointCount(), 2u);
    // A float is not converted to bool: 1.0f is refused as an invalid argument and the curve stays
    // open.
    EXPECT_EQ(foundation::testing::Write(spline, "closed", Variant::From<float>(1.0f)),
              core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_FALSE(spline.IsClosed());
    EXPECT_EQ(foundation::testing::Write(spline, "closed", Variant::From(true)), core::Status{});
    EXPECT_TRUE(spline.IsClosed());
    // The open default curve is 2 units long and closing it adds the way back, 2 + 2 = 4. A write
    // that only flipped the flag would still give 2.
    EXPECT_NEAR(spline.curve.Length(), 4.0f, 1e-4f) << "the table is rebuilt";
    Variant const count = foundation::testing::Read(spline, "pointCount");
    // The type is asserted before the cast because Data() is cast to the expected type with no
    // check of its own.
    ASSERT_TRUE(count.Is<core::u32>());
    EXPECT_EQ(*static_cast<core::u32 const*>(count.Data()), 2u);

    PathFollowComponent follower;
    EXPECT_EQ(foundation::testing::Write(follower, "speed", Variant::From(true)),
              core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(foundation::testing::Write(follower, "speed", Variant::From(3.0f)), core::Status{});
    EXPECT_EQ(follower.speed, 3.0f);
}

// Finds a SceneSplines method by name and parameter count, since the name alone is ambiguous:
// closestPoint exists with 2 and with 4 parameters. The count leaves out the object itself, so
// sampleAt(Entity, float) is looked up with 2. Returns null when nothing matches, and callers must
// check that before invoking.
core::MethodInfo const* SplineMethod(char const* name, core::u32 params)
{
    core::TypeInfo const& type = core::TypeOf<SceneSplines>();
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == name && type.methods[i].paramCount == params)
            return &type.methods[i];
    return nullptr;
}

// The first half calls sampleAt through its reflected invoker, as a script binding would, and the
// second half calls the facade directly with an entity from another scene and then with a scene
// that is gone.
TEST(SplineFacade, CallingRulesAndOtherScenes)
{
    RegisterSplineScriptFacade();
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const path = DefaultSplineEntity(*scene);
    std::unique_ptr<Scene> other = MakeSplineScene(u8"other");
    EntityHandle const foreign = DefaultSplineEntity(*other);
    SceneSplines facade(fscene::WeakSceneRef(scene.get()));
    // The instance holds the address of the local facade, so the facade has to outlive the
    // invocations below.
    core::Instance const self(&facade, &core::TypeOf<SceneSplines>());
    Variant const entity = Variant::From(fscript::Entity(scene.get(), path));

    core::MethodInfo const* sampleAt = SplineMethod("sampleAt", 2);
    ASSERT_NE(sampleAt, nullptr);
    // One argument where two are needed is an error result, with no default filled in for the
    // missing t.
    std::vector<Variant> one = {entity};
    EXPECT_EQ(sampleAt->invoke(self, core::Span<Variant>(one.data(), one.size())).Error(), ErrorCode::InvalidArgument);
    // The count is right but the second argument is a bool where a float is expected. The invoker
    // reports the same error code as for a wrong count and does not convert.
    std::vector<Variant> wrong = {entity, Variant::From(true)};
    EXPECT_EQ(sampleAt->invoke(self, core::Span<Variant>(wrong.data(), wrong.size())).Error(),
              ErrorCode::InvalidArgument);
    std::vector<Variant> right = {entity, Variant::From(0.5f)};
    auto const hit = sampleAt->invoke(self, core::Span<Variant>(right.data(), right.size()));
    ASSERT_TRUE(hit.HasValue());
    ASSERT_TRUE(hit.Value().Is<SplineHit>());
    EXPECT_TRUE(static_cast<SplineHit const*>(hit.Value().Data())->valid);

    // Both scenes are built by the same steps, so the handle alone may not tell their entities
    // apart; the facade has to notice that the entity belongs to another scene.
    fscript::Entity const stranger(other.get(), foreign);
    SplineHit const none = facade.sampleAt(stranger, 0.5f);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.distance, 0.0f);
    // On its own spline, from (-1, 0, 0) to (1, 0, 0), this point would be closest at t = 0.5 and
    // the length would be 2. Zeros therefore show the fallback and not an answer taken from either
    // scene's curve.
    EXPECT_EQ(facade.closestPoint(stranger, Float3{0, 0, 0}).t, 0.0f);
    EXPECT_EQ(facade.length(stranger), 0.0f);

    // A facade kept past its scene answers with the fallbacks.
    SceneSplines const orphan(fscene::WeakSceneRef(other.get()));
    // The orphan facade was built while its scene was alive, and the reset destroys that scene.
    // The entity passed in below was made from the same scene, so the weak reference has to be
    // found empty before anything is looked up through either of them.
    other.reset();
    EXPECT_FALSE(orphan.sampleAt(stranger, 0.5f).valid);
    EXPECT_EQ(orphan.pointCount(stranger), 0);
}

// A spline kept in centimetres (its entity scaled by 0.01 or less) is far
// from singular: the closest point to one just above its curve is the foot
// of that point on the scaled curve, (-1, 0, 0) to (1, 0, 0) times s.
TEST(SplineFacade, ASplineKeptInCentimetresIsClosestWhereItsScaledCurveIs)
{
    // The determinant of a uniform scale is its cube, 1e-6 for 0.01 and 1.25e-7 for 0.005. An
    // inverse that rejects matrices below a fixed small determinant would fail on such entities,
    // which is why both sizes are tried.
    for (float const s : {0.01f, 0.005f})
    {
        std::unique_ptr<Scene> scene = MakeSplineScene();
        EntityHandle const path = DefaultSplineEntity(*scene);
        scene->SetLocalTransform(path, core::Transform({10, 0, 0}, core::Quaternion::Identity, {s, s, s}));
        SceneSplines facade(fscene::WeakSceneRef(scene.get()));
        // In the spline's own space the query is (0.5, 3, 0), whose foot is (0.5, 0, 0). For s =
        // 0.01 that is x = 10.005 in the world.
        SplineHit const hit = facade.closestPoint(fscript::Entity(scene.get(), path), Float3{10 + 0.5f * s, 3 * s, 0});
        ASSERT_TRUE(hit.valid) << s;
        // The whole curve is only 0.02 or 0.01 units long, so the tolerance has to be far below
        // that to tell the foot from an end point. It can't be much tighter on x, because
        // neighbouring floats near 10 are already about 1e-6 apart.
        EXPECT_NEAR(hit.position.x, 10 + 0.5f * s, 1e-5f) << s;
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-6f) << s;
        EXPECT_NEAR(hit.position.z, 0.0f, 1e-6f) << s;
    }
}

// One script language to run the suite with. The name also picks which source text of a case is
// used, and make is a factory so that each test gets a manager of its own.
struct SplineBackend
{
    std::string name;
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
};

// One query written in both languages with the single number both must return. The name becomes
// the script function's name, so it has to be a valid identifier in both. The bodies leave out the
// function header and the closing brace or end, which Number adds.
struct ScriptCase
{
    char const* name;
    char const* angelScript;
    char const* luau;
    double value;
};

// A fresh scene per test: `a` with the default spline at the origin, `b`
// the same at (10, 0, 0), `c` without a spline.
class SplineScripts : public ::testing::TestWithParam<SplineBackend>
{
protected:
    // The order matters: the facades are registered first so that the loop over the global
    // registry hands their types to the manager, the types are finalised next, and only then is a
    // context created.
    void SetUp() override
    {
        fscript::RegisterScriptFacadeReflection();
        RegisterSplineScriptFacade();
        a = DefaultSplineEntity(*scene, u8"A");
        b = DefaultSplineEntity(*scene, u8"B");
        // The whole transform is read back and only its position replaced, so rotation and scale
        // stay as the entity was created.
        core::Transform moved = scene->GetLocalTransform(b);
        moved.position = {10, 0, 0};
        scene->SetLocalTransform(b, moved);
        c = scene->CreateEntity(u8"C");
        manager = GetParam().make();
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
    }
    // Releases the context before the manager that created it, and both while the error handler
    // and the scene still exist. Left to the destructor, members would go in reverse order of
    // declaration, with the handler first, although the context was given its address.
    void TearDown() override
    {
        context = nullptr;
        manager = nullptr;
    }

    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    // Wraps the case in a function, loads it, calls it and returns the result as a double.
    // Failures are recorded with EXPECT and answered with -999, because the fatal ASSERT macros
    // need a function returning void.
    double Number(ScriptCase const& c)
    {
        // For the case "count" this gives "float count(Scene s, Entity a, Entity b, Entity c) {
        // return s.splines.pointCount(a); }" or "function count(s, a, b, c) return
        // s.splines:pointCount(a) end". The float return type turns integer results into floats on
        // the AngelScript side.
        bool const angel = GetParam().name == "AngelScript";
        std::string const source = angel ? std::string("float ") + c.name + "(Scene s, Entity a, Entity b, Entity c) { " +
                                               c.angelScript + " }\n"
                                         : std::string("function ") + c.name + "(s, a, b, c) " + c.luau + " end\n";
        core::String const text(core::StringView(reinterpret_cast<char8_t const*>(source.data()), source.size()));
        EXPECT_EQ(context->Load(text.View(), u8"splines", {}), ErrorCode::Ok) << c.name << ": " << LastError();
        // The arguments follow the order of the generated parameter list. The parameter c hides
        // the fixture's entity of that name, hence this->c for the last one.
        std::vector<Variant> args = {Variant::From(fscript::Scene{fscene::WeakSceneRef(scene.get())}),
                                     Variant::From(fscript::Entity(scene.get(), a)),
                                     Variant::From(fscript::Entity(scene.get(), b)),
                                     Variant::From(fscript::Entity(scene.get(), this->c))};
        std::string const name(c.name);
        core::String const function(core::StringView(reinterpret_cast<char8_t const*>(name.data()), name.size()));
        core::Result<Variant, ErrorCode> result =
            context->Call(function.View(), core::Span<Variant>(args.data(), args.size()));
        EXPECT_TRUE(result.HasValue()) << c.name << ": " << LastError();
        if (!result.HasValue())
            return -999.0;
        Variant const& value = result.Value();
        // Either width is accepted, so that the same table serves both languages; anything else,
        // such as a bool, fails the case.
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        ADD_FAILURE() << c.name << ": not a number";
        return -999.0;
    }

    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle a, b, c;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

// The expected values follow from the default curve, 2 units along x from -1 to 1, so halfway is
// distance 1 at the origin with tangent (1, 0, 0). For `b`, the world point (10, 1, 0) is (0, 1,
// 0) in local space, hence t = 0.5 at world x = 10.
TEST_P(SplineScripts, QueriesAnswerInWorldSpace)
{
    // Positions near zero are squared so that errors of opposite sign can't cancel. Past the end,
    // sampleAt returns t as given, 5, while distance and position stop at 2 and x = 1;
    // sampleAtDistance clamps t itself, to 1 for distance 3 and 0 for -1. Infinity minus infinity,
    // or 0 / 0, makes a NaN, which samples the start. The follower's defaults are weighted by
    // powers of ten, 1 + 10 + 100 + 1000 = 1111, so a wrong one can be read off the sum.
    std::vector<ScriptCase> const cases = {
        {"midValid", "return s.splines.sampleAt(a, 0.5f).valid ? 1 : 0;",
         "return s.splines:sampleAt(a, 0.5).valid and 1 or 0", 1},
        {"midDistance", "return s.splines.sampleAt(a, 0.5f).distance;", "return s.splines:sampleAt(a, 0.5).distance",
         1},
        {"midPosition", "SplineHit h = s.splines.sampleAt(a, 0.5f); return h.position.x * h.position.x + h.position.y * h.position.y + h.position.z * h.position.z;",
         "local h = s.splines:sampleAt(a, 0.5) return h.position.x * h.position.x + h.position.y * h.position.y + h.position.z * h.position.z",
         0},
        {"midTangent", "SplineHit h = s.splines.sampleAt(a, 0.5f); return h.tangent.x * 100 + h.tangent.y + h.tangent.z;",
         "local h = s.splines:sampleAt(a, 0.5) return h.tangent.x * 100 + h.tangent.y + h.tangent.z", 100},
        {"pastT", "return s.splines.sampleAt(a, 5).t;", "return s.splines:sampleAt(a, 5).t", 5},
        {"pastDistance", "return s.splines.sampleAt(a, 5).distance;", "return s.splines:sampleAt(a, 5).distance", 2},
        {"pastEnd", "return s.splines.sampleAt(a, 5).position.x;", "return s.splines:sampleAt(a, 5).position.x", 1},
        {"farDistance", "return s.splines.sampleAtDistance(a, 3).t;", "return s.splines:sampleAtDistance(a, 3).t", 1},
        {"farDistanceEnd", "return s.splines.sampleAtDistance(a, 3).position.x;",
         "return s.splines:sampleAtDistance(a, 3).position.x", 1},
        {"negativeDistance", "return s.splines.sampleAtDistance(a, -1).t;", "return s.splines:sampleAtDistance(a, -1).t",
         0},
        {"negativeDistanceStart", "return s.splines.sampleAtDistance(a, -1).position.x;",
         "return s.splines:sampleAtDistance(a, -1).position.x", -1},
        {"closestAbove", "return s.splines.closestPoint(a, 0, 5, 0).t;", "return s.splines:closestPoint(a, 0, 5, 0).t",
         0.5},
        {"closestAboveVector", "return s.splines.closestPoint(a, Float3(0, 5, 0)).t;",
         "return s.splines:closestPoint(a, Float3.new(0, 5, 0)).t", 0.5},
        {"closestAboveAt", "float x = s.splines.closestPoint(a, Float3(0, 5, 0)).position.x; return x * x;",
         "local x = s.splines:closestPoint(a, Float3.new(0, 5, 0)).position.x return x * x", 0},
        {"movedSample", "return s.splines.sampleAt(b, 0.5f).position.x;", "return s.splines:sampleAt(b, 0.5).position.x",
         10},
        {"movedClosest", "return s.splines.closestPoint(b, 10, 1, 0).t;", "return s.splines:closestPoint(b, 10, 1, 0).t",
         0.5},
        {"movedClosestAt", "return s.splines.closestPoint(b, 10, 1, 0).position.x;",
         "return s.splines:closestPoint(b, 10, 1, 0).position.x", 10},
        {"nanStart", "float n = 1e30f * 1e30f; n = n - n; return s.splines.sampleAt(a, n).position.x;",
         "return s.splines:sampleAt(a, 0 / 0).position.x", -1},
        {"length", "return s.splines.length(a);", "return s.splines:length(a)", 2},
        {"count", "return s.splines.pointCount(a);", "return s.splines:pointCount(a)", 2},
        {"noSplineLength", "return s.splines.length(c);", "return s.splines:length(c)", 0},
        {"noSplineClosed", "return s.splines.isClosed(c) ? 1 : 0;", "return s.splines:isClosed(c) and 1 or 0", 0},
        {"noSplineHit", "return s.splines.sampleAt(c, 0.5f).valid ? 1 : 0;",
         "return s.splines:sampleAt(c, 0.5).valid and 1 or 0", 0},
        {"follower",
         "PathFollowComponent@ f = PathFollowComponent::addTo(c); return f.speed + (f.playing ? 10 : 0) + (f.loop ? 100 : 0) + "
         "(f.alignToTangent ? 1000 : 0);",
         "local f = PathFollowComponent.addTo(c) return f.speed + (f.playing and 10 or 0) + (f.loop and 100 or 0) + "
         "(f.alignToTangent and 1000 or 0)",
         1111},
        {"noFollower", "return PathFollowComponent::of(a) is null ? 1 : 0;",
         "return PathFollowComponent.of(a) == nil and 1 or 0", 1},
    };
    // The cases share one scene and context and run in table order, so what a case changes stays:
    // "follower" leaves a component on `c`, which is why "noFollower" asks about `a`.
    for (ScriptCase const& c : cases)
        EXPECT_NEAR(Number(c), c.value, 1e-3) << GetParam().name << " " << c.name;
}

// Shows that a script's handle edits the stored component and not a copy: the distance it sets
// decides where the entity is placed by the scene update.
TEST_P(SplineScripts, AFollowerSetThroughAScriptMovesAtTheNextUpdate)
{
    ScriptCase const follow{"follow",
                            "PathFollowComponent@ f = PathFollowComponent::addTo(c); f.distance = 1.5f; f.speed = 0; "
                            "return f.distance;",
                            "local f = PathFollowComponent.addTo(c) f.distance = 1.5 f.speed = 0 return f.distance",
                            1.5};
    EXPECT_NEAR(Number(follow), 1.5, 1e-6);
    // The component exists only because the script has just added it, so this line has to come
    // after the call to Number.
    ManagerOf<PathFollowComponentManager>(*scene).Get(c)->spline = fscene::EntityRef(scene->GetEntityId(a));
    // With speed 0 the quarter second adds nothing to the distance, which stays 1.5. From the
    // start at x = -1 that leads to x = 0.5.
    scene->Update(0.25f);
    EXPECT_NEAR(scene->GetLocalTransform(c).position.x, 0.5f, 5e-3f);
}

// The managers are made by lambdas, so none is built until a test's SetUp asks for it. The backend
// name ends up in the test name, so it has to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Backends, SplineScripts,
    ::testing::Values(SplineBackend{"AngelScript",
                                    [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); }},
                      SplineBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); }}),
    [](::testing::TestParamInfo<SplineBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::spline::testing
