// The render feature's reflected script surface as a back end sees it: the
// SceneRender and DebugDraw records and their reflected calls, the four
// Scene properties, the text arrays RenderQuality answers with, and the
// order and repeat-safety of RegisterRenderScriptFacade.
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/SceneRender.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/RenderWorld.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Float3;
using core::Guid;
using core::TypeInfo;
using core::Variant;
using ScriptText = core::BasicString<char8_t>;

// The shared script types must be reflected first, because the render step adds properties to the
// already reflected fscript::Scene. The tests call this freely, and some call it twice in a row,
// so both steps must leave the tables unchanged when repeated.
void RegisterAll()
{
    fscript::RegisterScriptFacadeReflection();
    RegisterRenderScriptFacade();
}

// Parameter and result types by identity, in the words of the script tables.
std::string TypeWord(TypeInfo const* type)
{
    // Types are matched by the address of their TypeInfo, not by name, so two types that happen to
    // share a name still print differently. A type outside the table comes back as "?" plus its
    // reflected name, which makes a new parameter type show up as a readable mismatch in the
    // signature lists.
    struct Known
    {
        TypeInfo const* type;
        char const* word;
    };
    Known const known[] = {
        {&core::TypeOf<bool>(), "bool"},         {&core::TypeOf<core::i32>(), "int32"},
        {&core::TypeOf<core::u32>(), "uint32"},  {&core::TypeOf<float>(), "float"},
        {&core::TypeOf<Guid>(), "Guid"},         {&core::TypeOf<fscript::Entity>(), "Entity"},
        {&core::TypeOf<ScriptText>(), "string"},       {&core::TypeOf<Float3>(), "Float3"},
        {&core::TypeOf<core::Float4>(), "Float4"}, {&core::TypeOf<core::Color>(), "Color"},
        {&core::TypeOf<core::Array<ScriptText>>(), "array<string>"},
    };
    if (type == nullptr)
        return "none";
    for (Known const& entry : known)
        if (entry.type == type)
            return entry.word;
    return std::string("?") + type->name;
}

// Builds one text per method in table order, so a position in the returned list is also the index
// that Invoke takes. A const method with one Float3 parameter that returns Float3 reads "const
// lightAt(position: Float3) -> Float3".
std::vector<std::string> Signatures(TypeInfo const& type)
{
    std::vector<std::string> lines;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        std::string line = std::string(method.isStatic ? "static " : "") + (method.isConst ? "const " : "") +
                           method.name + "(";
        for (core::u32 p = 0; p < method.paramCount; ++p)
            line += std::string(p == 0 ? "" : ", ") + method.params[p].name + ": " +
                    TypeWord(method.params[p].type());
        // returnType is a function pointer that can itself be null. An absent function and a null
        // TypeInfo both end up as "none" through TypeWord.
        TypeInfo const* result = method.returnType != nullptr ? method.returnType() : nullptr;
        lines.push_back(line + ") -> " + TypeWord(result));
    }
    return lines;
}

// A bad index aborts the whole test program instead of recording a failure, since a reference has
// to be returned and there is no method to refer to.
core::MethodInfo const& MethodAt(TypeInfo const& type, core::u32 index)
{
    if (index >= type.methodCount)
        std::abort();
    return type.methods[index];
}

// Calls a method by its table index, the way a back end does. The arguments are taken by value
// because the reflected call wants a span of mutable Variants; this copy owns them until the call
// returns. Static functions are called with a null self.
core::Result<Variant, ErrorCode> Invoke(TypeInfo const& type, void* self, core::u32 method,
                                        std::vector<Variant> arguments)
{
    return MethodAt(type, method).invoke(core::Instance(self, &type),
                                         core::Span<Variant>(arguments.data(), arguments.size()));
}

// Unpacks a reflected answer and records a test failure if the call was refused or answered
// another type. The fallback T{} is false for bool, so EXPECT_FALSE(Answer<bool>(...)) would
// accept it, but the failure recorded here still fails the test. That expression therefore checks
// both that the call succeeded and that it said false.
template <class T>
T Answer(core::Result<Variant, ErrorCode> const& result)
{
    EXPECT_TRUE(result.HasValue());
    if (!result.HasValue() || !result.Value().Is<T>())
    {
        ADD_FAILURE() << "not the expected result type";
        return T{};
    }
    return *static_cast<T const*>(result.Value().Data());
}

// Views the literal's bytes as UTF-8 text without the terminating zero. An empty literal gives a
// text of length 0.
ScriptText Label(char const* text)
{
    return ScriptText(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text), std::strlen(text)));
}

TEST(RenderScriptSurface, SceneRenderAndDebugDrawAreByValueWithoutAttributesAndTheirMethodsInTableOrder)
{
    RegisterAll();
    // Positions matter here, because overloads share a name and other tests call by number. Index
    // 1 is setMaterial without a slot, 2 is the form with a slot, 3 is setMaterialFloat, and 7 and
    // 8 are the two lightAt forms. Inserting or reordering a method means updating those numbers
    // too.
    std::vector<std::string> const render = {
        "const setMesh(entity: Entity, resourceId: Guid) -> bool",
        "const setMaterial(entity: Entity, resourceId: Guid) -> bool",
        "const setMaterial(entity: Entity, resourceId: Guid, slot: int32) -> bool",
        "const setMaterialFloat(entity: Entity, slot: int32, name: string, value: float) -> bool",
        "const setMaterialFloat4(entity: Entity, slot: int32, name: string, value: Float4) -> bool",
        "const clearMaterialProperty(entity: Entity, slot: int32, name: string) -> bool",
        "const setCameraTarget(entity: Entity, textureId: Guid) -> bool",
        "const lightAt(position: Float3) -> Float3",
        "const lightAt(position: Float3, groupMask: uint32) -> Float3",
    };
    // The six forms that take plain floats come first, at 0 to 5, followed by the Float3 and Color
    // forms. The drawing test calls 0 (line), 3 (sphere) and 17 (text with a Float3 position) by
    // number.
    std::vector<std::string> const draw = {
        "const line(x0: float, y0: float, z0: float, x1: float, y1: float, z1: float, r: float, g: float, b: float) "
        "-> none",
        "const ray(x: float, y: float, z: float, dx: float, dy: float, dz: float, r: float, g: float, b: float) -> "
        "none",
        "const arrow(x0: float, y0: float, z0: float, x1: float, y1: float, z1: float, r: float, g: float, b: "
        "float) -> none",
        "const sphere(x: float, y: float, z: float, radius: float, r: float, g: float, b: float) -> none",
        "const cross(x: float, y: float, z: float, size: float, r: float, g: float, b: float) -> none",
        "const text(x: float, y: float, z: float, label: string, r: float, g: float, b: float) -> none",
        "const line(from: Float3, to: Float3, color: Color) -> none",
        "const line(from: Float3, to: Float3, color: Color, overlay: bool) -> none",
        "const ray(origin: Float3, direction: Float3, color: Color) -> none",
        "const ray(origin: Float3, direction: Float3, color: Color, overlay: bool) -> none",
        "const wireBox(min: Float3, max: Float3, color: Color) -> none",
        "const wireBox(min: Float3, max: Float3, color: Color, overlay: bool) -> none",
        "const wireSphere(center: Float3, radius: float, color: Color) -> none",
        "const cross(center: Float3, size: float, color: Color) -> none",
        "const cross(center: Float3, size: float, color: Color, overlay: bool) -> none",
        "const arrow(start: Float3, end: Float3, color: Color) -> none",
        "const arrow(start: Float3, end: Float3, color: Color, headSize: float) -> none",
        "const text(worldPosition: Float3, label: string, color: Color) -> none",
        "const screenText(x: float, y: float, label: string, color: Color) -> none",
        "const screenText(x: float, y: float, label: string, color: Color, scale: float) -> none",
    };
    // Holds references, not copies, so the two signature lists above have to outlive the loop that
    // uses these cases.
    struct Case
    {
        TypeInfo const& type;
        char const* name;
        std::vector<std::string> const& methods;
    };
    for (Case const& item : {Case{core::TypeOf<SceneRender>(), "SceneRender", render},
                             Case{core::TypeOf<DebugDraw>(), "DebugDraw", draw}})
    {
        SCOPED_TRACE(item.name);
        TypeInfo const& type = item.type;
        EXPECT_STREQ(type.name, item.name);
        EXPECT_STREQ(type.typeNamespace, "rtti::engine::render");
        EXPECT_EQ(type.base, nullptr);
        EXPECT_EQ(type.attributeCount, 0u);
        EXPECT_EQ(type.dataVersion, 0u);
        EXPECT_FALSE(type.byReference);
        EXPECT_NE(type.valueOps, nullptr) << "copied, moved and destroyed through a Variant";
        EXPECT_EQ(type.propertyCount, 0u);
        EXPECT_EQ(Signatures(type), item.methods);

        ASSERT_EQ(type.constructorCount, 1u);
        core::ConstructorInfo const& make = type.constructors[0];
        EXPECT_EQ(make.paramCount, 0u);
        // The one constructor takes no parameters, and an extra argument has to be refused with
        // InvalidArgument, not silently ignored. The empty span further down is the accepted form.
        Variant argument = Variant::From(core::i32{1});
        core::Result<Variant, ErrorCode> const refused = make.invoke(core::Span<Variant>(&argument, 1));
        ASSERT_FALSE(refused.HasValue());
        EXPECT_EQ(refused.Error(), ErrorCode::InvalidArgument);
        core::Result<Variant, ErrorCode> const made = make.invoke({});
        ASSERT_TRUE(made.HasValue());
        EXPECT_EQ(made.Value().Type(), &type);
    }
    // The script constructor's value refers to no scene.
    SceneRender const unbound;
    // An unbound value must be usable as it stands: its scene reference yields null instead of
    // pointing at something stale.
    EXPECT_EQ(unbound.SceneRef().Get(), nullptr);
}

// Unlike SceneRender and DebugDraw, this type derives from core::Object and its functions are
// static, which is why the calls below pass a null self.
TEST(RenderScriptSurface, RenderQualityIsAnObjectWithThreeStaticFunctionsThatRefuseExtraArguments)
{
    RegisterAll();
    TypeInfo const& type = RenderQuality::StaticType();
    EXPECT_STREQ(type.name, "RenderQuality");
    EXPECT_STREQ(type.typeNamespace, "rtti::engine::render");
    EXPECT_EQ(type.base, &core::Object::StaticType());
    EXPECT_EQ(type.attributeCount, 0u);
    EXPECT_EQ(type.dataVersion, 0u);
    EXPECT_FALSE(type.byReference);
    EXPECT_EQ(type.propertyCount, 0u);
    TypeInfo const& labels = core::TypeOf<core::Array<ScriptText>>();
    EXPECT_NE(labels.container, nullptr) << "levels() answers the reflected array of texts";
    std::vector<std::string> const methods = {"static levels() -> array<string>",
                                              "static current() -> string", "static set(label: string) -> bool"};
    EXPECT_EQ(Signatures(type), methods);
    EXPECT_EQ(MethodAt(type, 0).returnType(), &labels);

    // The argument count is checked in both directions and the argument type exactly. The number
    // 1.0 is not turned into a text for set(), and a second label is not dropped.
    struct Refused
    {
        char const* what;
        core::u32 method;
        std::vector<Variant> arguments;
    };
    Refused const refused[] = {
        {"levels with an argument", 0, {Variant::From(core::i32{1})}},
        {"current with an argument", 1, {Variant::From(Label("High"))}},
        {"set without its label", 2, {}},
        {"set with a number", 2, {Variant::From(1.0)}},
        {"set with two labels", 2, {Variant::From(Label("Low")), Variant::From(Label("High"))}},
    };
    for (Refused const& item : refused)
    {
        // The row is const and Invoke takes its arguments by value, so the call works on a copy
        // and the table stays intact.
        core::Result<Variant, ErrorCode> const result = Invoke(type, nullptr, item.method, item.arguments);
        ASSERT_FALSE(result.HasValue()) << item.what;
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument) << item.what;
    }
    // The same function with one proper text does run. Refusing a call and answering false are
    // different outcomes: this call succeeds, and false is its answer.
    EXPECT_FALSE(Answer<bool>(Invoke(type, nullptr, 2, {Variant::From(Label("High"))}))) << "no run offers levels";

    ASSERT_EQ(type.constructorCount, 1u);
    Variant argument = Variant::From(core::i32{1});
    EXPECT_FALSE(type.constructors[0].invoke(core::Span<Variant>(&argument, 1)).HasValue());
    core::Result<Variant, ErrorCode> made = type.constructors[0].invoke({});
    ASSERT_TRUE(made.HasValue());
    core::Instance const object = core::ToInstance(made.Value());
    EXPECT_EQ(object.Type(), &type);
    EXPECT_NE(object.Pointer(), nullptr);
}

// Gives each test a scene with one entity whose mesh has a single empty material slot, plus a
// SceneRender bound to that scene. Just the unique_ptr owns the scene, so a test can destroy it
// while entity and render live on.
class RenderScriptCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAll();
        scene = MakeRenderScene();
        handle = scene->CreateEntity(u8"hero");
        entity = fscript::Entity(scene.get(), handle);
        // Exactly one slot is the baseline for the size checks: a size of 1 afterwards means
        // nothing grew, and a larger size means a slot was added.
        ManagerOf<MeshComponentManager>(*scene).Add(handle).materials.Resize(1);
        // The reference is weak, so render does not keep the scene alive and can notice that it
        // has gone.
        render = SceneRender(fscene::WeakSceneRef(scene.get()));
    }

    // Looks the component up again on each use and dereferences the result unchecked. It must not
    // be called once the scene has been reset.
    MeshComponent& Mesh() { return *ManagerOf<MeshComponentManager>(*scene).Get(handle); }
    // Calls SceneRender's reflected method at this table index on the fixture's render value.
    core::Result<Variant, ErrorCode> Call(core::u32 method, std::vector<Variant> arguments)
    {
        return Invoke(core::TypeOf<SceneRender>(), &render, method, std::move(arguments));
    }

    std::unique_ptr<fscene::Scene> scene;
    fscene::EntityHandle handle;
    fscript::Entity entity;
    SceneRender render;
};

TEST_F(RenderScriptCalls, ArgumentsMustBeOfTheRegisteredTypesAndHugeSlotsAllocateNothing)
{
    Guid const material(0x77, 1);
    // Numbers are not converted between types, even when the value would fit. An i64 of 2 is
    // refused where an i32 of 2 is accepted, a double 0.5 is refused for a float, and an i32 is
    // refused for the unsigned group mask.
    struct Refused
    {
        char const* what;
        core::u32 method;
        std::vector<Variant> arguments;
    };
    Refused const refused[] = {
        {"a double slot", 2, {Variant::From(entity), Variant::From(material), Variant::From(2.0)}},
        {"an i64 slot", 2, {Variant::From(entity), Variant::From(material), Variant::From(core::i64{2})}},
        {"a missing slot", 2, {Variant::From(entity), Variant::From(material)}},
        {"a double value", 3, {Variant::From(entity), Variant::From(core::i32{0}), Variant::From(Label("Gloss")),
                               Variant::From(0.5)}},
        {"an i32 group mask", 8, {Variant::From(Float3{0, 0, 0}), Variant::From(core::i32{1})}},
        {"no entity", 0, {Variant::From(material)}},
    };
    for (Refused const& item : refused)
    {
        core::Result<Variant, ErrorCode> const result = Call(item.method, item.arguments);
        ASSERT_FALSE(result.HasValue()) << item.what;
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument) << item.what;
    }
    // Checks that the arguments are tested before the method body starts: after six refused calls
    // the mesh still has its one empty slot and no property overrides.
    EXPECT_EQ(Mesh().materials.Size(), 1u);
    EXPECT_TRUE(Mesh().materials[0].GetGuid().IsNil()) << "nothing ran";
    EXPECT_TRUE(Mesh().propertyOverrides.IsEmpty());

    // INT_MAX has the registered type, so this call gets past the argument check and the method
    // itself has to turn the slot down. It answers false instead of growing the list to fit.
    EXPECT_FALSE(Answer<bool>(Call(2, {Variant::From(entity), Variant::From(material), Variant::From(core::i32{INT_MAX})})));
    EXPECT_EQ(Mesh().materials.Size(), 1u) << "slot 2,147,483,647 allocates nothing";
    EXPECT_TRUE(Answer<bool>(Call(1, {Variant::From(entity), Variant::From(material)})));
    EXPECT_EQ(Mesh().materials[0].GetGuid(), material) << "the two-argument form is slot 0";
    // A slot moderately past the end is accepted and the list grows to reach it: from 1 element,
    // slot 3 needs indices 0 to 3, which makes 4.
    EXPECT_TRUE(Answer<bool>(Call(2, {Variant::From(entity), Variant::From(material), Variant::From(core::i32{3})})));
    EXPECT_EQ(Mesh().materials.Size(), 4u);
}

TEST_F(RenderScriptCalls, OnADestroyedSceneEveryMethodAnswersFalseOrNoLightAndSucceeds)
{
    // Reset before the first call, so entity and render both refer to a scene that no longer
    // exists.
    scene.reset();
    Guid const id(0x55, 2);
    // Row n holds well-typed arguments for method n, following the signature order. The types have
    // to be right, otherwise the calls would be refused for their arguments and would not show
    // what a missing scene does.
    std::vector<Variant> const flags[] = {
        {Variant::From(entity), Variant::From(id)},
        {Variant::From(entity), Variant::From(id)},
        {Variant::From(entity), Variant::From(id), Variant::From(core::i32{0})},
        {Variant::From(entity), Variant::From(core::i32{0}), Variant::From(Label("A")), Variant::From(1.0f)},
        {Variant::From(entity), Variant::From(core::i32{0}), Variant::From(Label("A")),
         Variant::From(core::Float4{1, 2, 3, 4})},
        {Variant::From(entity), Variant::From(core::i32{0}), Variant::From(Label("A"))},
        {Variant::From(entity), Variant::From(id)},
    };
    // Covers the seven methods that answer bool. Answer also fails the test if the call itself
    // reports an error, so each must succeed and say false.
    for (core::u32 method = 0; method < 7; ++method)
        EXPECT_FALSE(Answer<bool>(Call(method, flags[method]))) << MethodAt(core::TypeOf<SceneRender>(), method).name;
    // The last two methods answer a light value instead of a flag, and without a scene that value
    // is exactly zero in all three channels, with or without a group mask.
    for (Float3 const light : {Answer<Float3>(Call(7, {Variant::From(Float3{1, 2, 3})})),
                               Answer<Float3>(Call(8, {Variant::From(Float3{1, 2, 3}), Variant::From(core::u32{5})}))})
    {
        EXPECT_EQ(light.x, 0.0f);
        EXPECT_EQ(light.y, 0.0f);
        EXPECT_EQ(light.z, 0.0f);
    }
}

// Walks one reflected line call through its states in order: outside a script call, inside a call
// whose run has no render subsystem, with the subsystem, and after the scene is gone. Calls with
// proper arguments succeed in all four, and what changes is whether vertices reach the scene's
// draw list.
TEST(RenderScriptDebugDraw, ReflectedCallsDrawOnlyWithARunsRenderSubsystemAndAlwaysSucceed)
{
    RegisterAll();
    NullDeviceRender render;
    RenderSubsystem& subsystem = render.Subsystem();
    {
        // Locals are destroyed in reverse order, so the binding and the services outlive the
        // script manager and context that resolve through them. The enclosing block ends all of
        // these before the render subsystem goes away.
        RenderScriptBinding binding;
        fscript::ScriptServices services;
        // The binding is added while its subsystem pointer is still unset. Setting that pointer
        // later must take effect through the resolver, so the services have to refer to this
        // object and not to a copy of it.
        services.Add(binding);
        std::unique_ptr<fscript::testing::IFacadeCallDriver> driver = fscript::testing::TestFacadeBackend().make();
        core::RefPtr<fscript::IScriptManager> manager = driver->CreateManager(core::DefaultAllocator());
        manager->FinalizeTypes();
        core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
        ASSERT_TRUE(context);
        // Connects the context to the services. A draw call made inside a ScriptCallScope for this
        // context can then find the binding, and with it the subsystem.
        context->SetServiceResolver(services.Resolver());
        std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
        DebugDraw draw(fscene::WeakSceneRef(scene.get()));
        // This is the subsystem's list for this one scene. It is read while the scene is alive and
        // not touched after OnDestroying.
        foundation::render::debug::DebugDraw& list = subsystem.DebugScene(*scene);
        auto const line = [&](std::vector<Variant> arguments)
        { return Invoke(core::TypeOf<DebugDraw>(), &draw, 0, std::move(arguments)); };
        std::vector<Variant> red;
        // Two end points and a colour, three floats each: from (0, 0, 0) to (1, 0, 0) in (1, 0,
        // 0).
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
            red.push_back(Variant::From(value));

        EXPECT_TRUE(line(red).HasValue()) << "outside a script call: nothing drawn, no error";
        {
            // The scope closes with its block, so the context is current just for this one call.
            fscript::ScriptCallScope scope(context.Get());
            EXPECT_TRUE(line(red).HasValue()) << "a run without the render subsystem";
        }
        // Covers both calls so far: each reported success and left the list empty.
        EXPECT_FALSE(list.HasAnyDraws());

        binding.subsystem = &subsystem;
        // This scope stays open to the end of the block. The last call therefore runs with a
        // context and a subsystem, and the destroyed scene is the one thing it lacks.
        fscript::ScriptCallScope scope(context.Get());
        std::vector<Variant> wrong = red;
        // Puts a double 0.0 in place of the float 0.0 for y1. The number is the same and just the
        // type differs, which is enough to refuse the call.
        wrong[4] = Variant::From(0.0);
        core::Result<Variant, ErrorCode> const refused = line(wrong);
        ASSERT_FALSE(refused.HasValue());
        EXPECT_EQ(refused.Error(), ErrorCode::InvalidArgument);
        EXPECT_FALSE(list.HasAnyDraws()) << "a refused call draws nothing";

        core::Result<Variant, ErrorCode> const drawn = line(red);
        ASSERT_TRUE(drawn.HasValue());
        EXPECT_TRUE(drawn.Value().IsEmpty()) << "no result value";
        // One line adds two vertices, one per end. The refused call before it added none, so the
        // total is exactly 2.
        ASSERT_EQ(list.LineVertices().Size(), 2u);
        // The nine-float form has no alpha argument, yet the stored colour has to be opaque.
        EXPECT_EQ(list.LineVertices()[0].color, 0xFF0000FFu) << "opaque red";
        EXPECT_EQ(list.LineVertices()[1].position.x, 1.0f);
        EXPECT_TRUE(list.OverlayLineVertices().IsEmpty()) << "depth-tested";

        // sphere: three circles of 24 segments; an empty label adds nothing.
        std::vector<Variant> sphere;
        // Centre (0, 0, 0), radius 1 and white, matching the seven parameters of sphere.
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
            sphere.push_back(Variant::From(value));
        ASSERT_TRUE(Invoke(core::TypeOf<DebugDraw>(), &draw, 3, sphere).HasValue());
        // The list accumulates: 2 vertices from the red line plus 3 * 24 * 2 = 144 from the sphere
        // gives 146.
        EXPECT_EQ(list.LineVertices().Size(), 2u + 3u * 24u * 2u);
        // Index 17 is the text form with a Float3 position. With an empty label the call still
        // succeeds, but no text command is stored.
        ASSERT_TRUE(Invoke(core::TypeOf<DebugDraw>(), &draw, 17,
                           {Variant::From(Float3{0, 0, 0}), Variant::From(ScriptText()), Variant::From(core::Color{1, 1, 1, 1})})
                        .HasValue());
        EXPECT_TRUE(list.TextCommands3D().IsEmpty());

        // The subsystem is told while the scene still exists, because it is handed the scene by
        // reference. Resetting first would leave nothing to pass.
        subsystem.OnDestroying(*scene);
        scene.reset();
        EXPECT_TRUE(line(red).HasValue()) << "the scene is gone: nothing drawn, no error";
    }
}

// Finds a property of the script Scene by name, or null. The result points into the type's own
// property table, so subtracting the start of that table gives its index.
core::PropertyInfo const* SceneProperty(char const* name)
{
    TypeInfo const& type = core::TypeOf<fscript::Scene>();
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        if (std::strcmp(type.properties[i].name, name) == 0)
            return &type.properties[i];
    return nullptr;
}

TEST(RenderSceneExtensions, FourReadOnlyPropertiesAfterTheEarlierOnesOnceHoweverOftenRegistered)
{
    RegisterAll();
    TypeInfo const& type = core::TypeOf<fscript::Scene>();
    // An earlier test may already have registered everything, so the count is taken after one
    // registration and compared after another. It does not rely on this being the first.
    core::u32 const count = type.propertyCount;
    RegisterAll();
    EXPECT_EQ(type.propertyCount, count);

    core::PropertyInfo const* first = SceneProperty("render");
    ASSERT_NE(first, nullptr);
    // The four properties are checked relative to where "render" sits, not at fixed positions. At
    // least one property has to come before it, and further ones may follow after the four.
    core::u32 const at = core::u32(first - type.properties);
    ASSERT_GE(at, 1u) << "the facade's own properties come first";
    ASSERT_LE(at + 4, count);
    // The four must be adjacent and in this order, since entry i is compared with the property at
    // index at + i.
    struct Expected
    {
        char const* name;
        TypeInfo const* declared;
    };
    Expected const expected[] = {{"render", &core::TypeOf<SceneRender>()},
                                 {"debugDraw", &core::TypeOf<DebugDraw>()},
                                 {"environment", &core::TypeOf<EnvironmentSettings>()},
                                 {"postProcess", &core::TypeOf<PostProcessSettings>()}};
    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    fscript::Scene value{fscene::WeakSceneRef(scene.get())};
    // Refers to the local script Scene value, which holds the scene weakly. It stays usable after
    // the scene is reset, and the later reads depend on that.
    core::Instance const self(&value, &type);
    for (core::u32 i = 0; i < 4; ++i)
    {
        core::PropertyInfo const& property = type.properties[at + i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(property.name, expected[i].name);
        EXPECT_EQ(property.type, expected[i].declared);
        EXPECT_EQ(property.flags, core::PropertyFlags::ReadOnly);
        EXPECT_EQ(property.attributeCount, 0u);
        EXPECT_EQ(property.address, nullptr);
        Variant const read = property.get(self);
        // Writing is refused even when the value is the one just read, so the status comes from
        // the property being read-only and not from a bad value.
        EXPECT_EQ(property.set(self, read), core::detail::ToStatus(ErrorCode::NotSupported));
    }
    Variant const renderValue = type.properties[at].get(self);
    ASSERT_TRUE(renderValue.Is<SceneRender>());
    // The value read from the property is bound to this very scene, unlike a default-constructed
    // SceneRender, which refers to none.
    EXPECT_EQ(static_cast<SceneRender const*>(renderValue.Data())->SceneRef().Get(), scene.get());
    Variant const drawValue = type.properties[at + 1].get(self);
    ASSERT_TRUE(drawValue.Is<DebugDraw>());

    // Settings are references to the live record, resolved at each use.
    Variant const environment = type.properties[at + 2].get(self);
    EXPECT_EQ(environment.Resolve(), &ManagerOf<EnvironmentSystem>(*scene).Effective());
    // From here two cases are told apart. A reference read earlier still exists but resolves to
    // null, while reading the property again gives an empty Variant.
    scene.reset();
    EXPECT_EQ(environment.Resolve(), nullptr) << "an earlier reference resolves to nothing";
    EXPECT_TRUE(type.properties[at + 2].get(self).IsEmpty()) << "a destroyed scene has no environment";
    EXPECT_TRUE(type.properties[at + 3].get(self).IsEmpty());
    // A third case: this scene is alive but was not set up by MakeRenderScene. The read gives a
    // reference that is not empty, and it is the resolving that yields null.
    fscene::Scene bare(core::DefaultAllocator(), u8"bare");
    fscript::Scene bareValue{fscene::WeakSceneRef(&bare)};
    Variant const post = type.properties[at + 3].get(core::Instance(&bareValue, &type));
    EXPECT_FALSE(post.IsEmpty()) << "a live scene without a post system still answers a reference";
    EXPECT_EQ(post.Resolve(), nullptr);
}

// Both scenes use the same profile object, so a write through one scene's postProcess property
// must show up in the other.
TEST(RenderSceneExtensions, ExposureWrittenThroughPostProcessWhileAProfileIsInUseReachesEveryScene)
{
    RegisterAll();
    std::unique_ptr<fscene::Scene> first = MakeRenderScene();
    std::unique_ptr<fscene::Scene> second = MakeRenderScene();
    core::RefPtr<PostProcessProfile> profile = core::MakeRef<PostProcessProfile>(core::DefaultAllocator());
    for (fscene::Scene* scene : {first.get(), second.get()})
    {
        PostProcessSystem& system = ManagerOf<PostProcessSystem>(*scene);
        // The profile is selected by Guid first, and then the reference is pointed straight at the
        // object in memory, so the test needs no stored resource behind that Guid.
        system.UseSettingsProfile(Guid(5, 5));
        system.Post().profile.SetDirect(profile);
    }
    fscript::Scene value{fscene::WeakSceneRef(first.get())};
    Variant post = SceneProperty("postProcess")->get(core::Instance(&value, &core::TypeOf<fscript::Scene>()));
    core::Instance const settings = core::ToInstance(post);
    // While a profile is in use, the property leads to the profile's settings and not to the
    // scene's own record. Being the same address, and not merely equal values, is what makes the
    // write below shared.
    ASSERT_EQ(settings.Pointer(), &profile->settings);
    TypeInfo const& record = core::TypeOf<PostProcessSettings>();
    core::PropertyInfo const* exposure = nullptr;
    for (core::u32 i = 0; i < record.propertyCount; ++i)
        if (std::strcmp(record.properties[i].name, "exposureEV") == 0)
            exposure = &record.properties[i];
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->set(settings, Variant::From(1.5f)), core::detail::ToStatus(ErrorCode::Ok));
    // The second scene was not written to. It sees 1.5 because its effective settings come from
    // the shared profile.
    EXPECT_EQ(ManagerOf<PostProcessSystem>(*second).Effective().exposureEV, 1.5f);
    EXPECT_EQ(ManagerOf<PostProcessSystem>(*first).Post().exposureEV, PostProcessSettings().exposureEV)
        << "the scene's own record is untouched";
}

// Turns script texts into std::string so that whole arrays can be compared and printed in one
// assertion.
std::vector<std::string> Words(core::Array<ScriptText> const& texts)
{
    std::vector<std::string> words;
    for (ScriptText const& text : texts)
        words.push_back(foundation::testing::Text(text.View()));
    return words;
}

// Builds a fresh list on each call, so one case's changes do not leak into the next.
core::Array<ScriptText> OneToFour()
{
    core::Array<ScriptText> texts;
    for (char const* word : {"one", "two", "three", "four"})
        texts.PushBack(Label(word));
    return texts;
}

TEST(RenderScriptArrays, TextArraysMoveInsertAndRefuseIndicesPastTheEnd)
{
    RegisterAll();
    core::ContainerInfo const* table = core::TypeOf<core::Array<ScriptText>>().container;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->elementType, &core::TypeOf<ScriptText>());
    // The target index is the element's position in the finished list. Moving 0 to 2 takes out
    // "one", leaving two, three, four, and puts it back at index 2: two, three, one, four. Moving
    // an element onto itself succeeds and changes nothing.
    struct Move
    {
        core::u64 from;
        core::u64 to;
        ErrorCode status;
        std::vector<std::string> after;
    };
    Move const moves[] = {
        {0, 2, ErrorCode::Ok, {"two", "three", "one", "four"}},
        {3, 1, ErrorCode::Ok, {"one", "four", "two", "three"}},
        {1, 1, ErrorCode::Ok, {"one", "two", "three", "four"}},
        {4, 0, ErrorCode::InvalidArgument, {"one", "two", "three", "four"}},
        {0, 4, ErrorCode::InvalidArgument, {"one", "two", "three", "four"}},
    };
    for (Move const& move : moves)
    {
        core::Array<ScriptText> texts = OneToFour();
        EXPECT_EQ(table->move(core::Instance::From(&texts), move.from, move.to), core::detail::ToStatus(move.status))
            << move.from << " -> " << move.to;
        // Checked for refused moves too: an index of 4 in a list of four, as source or as target,
        // has to leave the order alone.
        EXPECT_EQ(Words(texts), move.after) << move.from << " -> " << move.to;
    }

    core::Array<ScriptText> texts = OneToFour();
    core::Instance const array = core::Instance::From(&texts);
    // Inserting allows one index more than moving does. With four elements, index 4 appends and
    // index 5 is refused, shown by an empty Instance and an unchanged size.
    EXPECT_TRUE(table->insertDefault(array, 5).IsEmpty()) << "count + 1";
    EXPECT_EQ(texts.Size(), 4u);
    core::Instance const appended = table->insertDefault(array, 4);
    ASSERT_FALSE(appended.IsEmpty());
    // The returned Instance points at the new element inside the array, not at a copy of it.
    EXPECT_EQ(appended.Pointer(), &texts[4]);
    EXPECT_EQ(Words(texts), (std::vector<std::string>{"one", "two", "three", "four", ""}));
    // The list now has five elements, so 5 is again the first index past the end, both for
    // removing and for looking up an element.
    EXPECT_EQ(table->removeAt(array, 5), core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_TRUE(table->elementAt(array, 5).IsEmpty());
    // A value of the wrong type is refused although the index is valid; the text that follows is
    // accepted at the same index.
    EXPECT_EQ(table->set(array, 4, Variant::From(1.0f)), core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(table->set(array, 4, Variant::From(Label("five"))), core::detail::ToStatus(ErrorCode::Ok));
    // Gives an independent value. Changing it below must leave the array's element as "five".
    Variant copy = table->get(array, 4);
    ASSERT_TRUE(copy.Is<ScriptText>());
    *static_cast<ScriptText*>(copy.Data()) = Label("changed");
    EXPECT_EQ(foundation::testing::Text(texts[4].View()), "five") << "an element read is a copy";

    // Material slots: a new element is the null reference; a copy shares the
    // resolved material.
    using Slots = core::Array<foundation::resource::Ref<foundation::materials::Material>>;
    core::ContainerInfo const* slots = core::TypeOf<Slots>().container;
    ASSERT_NE(slots, nullptr);
    Slots materials;
    core::Instance const list = core::Instance::From(&materials);
    // On an empty list index 0 equals the count, so this is an append.
    ASSERT_FALSE(slots->insertDefault(list, 0).IsEmpty());
    EXPECT_TRUE(materials[0].GetGuid().IsNil());
    EXPECT_EQ(materials[0].Get(), nullptr);
    core::RefPtr<foundation::materials::Material> material =
        core::MakeRef<foundation::materials::Material>(core::DefaultAllocator());
    materials[0].SetGuid(Guid(8, 8));
    materials[0].SetDirect(material);
    // The copy is of the reference, not of the material, so both slots lead to the same object.
    Variant const shared = slots->get(list, 0);
    using Slot = foundation::resource::Ref<foundation::materials::Material>;
    ASSERT_TRUE(shared.Is<Slot>());
    EXPECT_EQ(static_cast<Slot const*>(shared.Data())->Get(), material.Get());
}

// Keeps the order of the first list and any repeats in it, and drops names that are not wanted.
// Comparing the result with the expected list therefore checks order and single registration at
// once: {A, X, B, A} filtered by {A, B} gives {A, B, A}, which differs from {A, B}.
std::vector<std::string> Names(std::vector<std::string> const& all, std::vector<std::string> const& wanted)
{
    std::vector<std::string> kept;
    for (std::string const& name : all)
        for (std::string const& want : wanted)
            if (name == want)
                kept.push_back(name);
    return kept;
}

TEST(RenderScriptFacadeOrder, RootTypesAndFacadeNamesInTheRenderOrderOnce)
{
    RegisterAll();
    // The second registration is what could add repeated names, and these would show up in the
    // filtered lists below.
    RegisterAll();
    std::vector<std::string> const order = {"MeshComponent",    "InstancedMeshComponent", "InstanceMemberComponent",
                                            "CameraComponent",  "LightComponent",         "SpriteComponent",
                                            "DecalComponent",   "ReflectionProbeComponent", "SceneRender",
                                            "DebugDraw",        "EnvironmentSettings",    "PostProcessSettings"};
    std::vector<std::string> roots;
    for (TypeInfo const* type : fscript::ExtraScriptRootTypes())
        roots.push_back(type->name);
    EXPECT_EQ(Names(roots, order), order);
    EXPECT_TRUE(Names(roots, {"RenderQuality", "RenderQualitySettings"}).empty()) << "not root types";

    std::vector<std::string> named = order;
    // RenderQuality belongs to the facade names but not to the root types, and it comes after the
    // other twelve.
    named.push_back("RenderQuality");
    std::vector<std::string> facades;
    for (core::StringView name : fscript::ExtraFacadeNames())
        facades.push_back(foundation::testing::Text(name));
    EXPECT_EQ(Names(facades, named), named);
    for (char const* name : {"SceneRender", "RenderQuality", "PostProcessSettings"})
        EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::engine::render", name)->name, std::string(name));
}

// A second getter with the same result type as the real "render" property. What sets it apart is
// that it is a different function.
SceneRender AnotherRender(fscript::Scene const&)
{
    return SceneRender();
}

TEST(RenderScriptFacadeOrder, AnExtensionThatCannotBeAddedIsAnAssertion)
{
    RegisterAll();
    // Catches the assertion so that the test can look at it, and has to be in place before the
    // clashing ExtendScene call. Registering the same getter again through RegisterAll is
    // accepted; a different getter under a taken name is not.
    core::testing::ScopedAssertCapture capture(false);
    // "render" is taken by another getter.
    fscript::ExtendScene<&AnotherRender>("render");
    EXPECT_EQ(capture.Count(), 1);
    // This is the source text of the asserted expression, so renaming anything inside that
    // expression means changing this string as well.
    EXPECT_EQ(capture.Last().expression, "(core::ExtendProperty<Getter, Declared>(name))");
    EXPECT_EQ(capture.Last().function, "ExtendScene");
    // The rejected getter must leave the property in place with its declared type.
    EXPECT_EQ(SceneProperty("render")->type, &core::TypeOf<SceneRender>());
}

} // namespace
} // namespace engine::render::testing
