// The GUI components of scenes: their defaults and stored records through
// both scene-stream encodings, what reading does to bound references, their
// reflected records and enums, and how scripts reach them.
#include "Engine/Gui/GuiComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/RecordedKeys.h"
#include "Support/ReflectionLines.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::gui::testing
{
namespace
{

namespace fscene = foundation::scene;
using core::ErrorCode;
using core::Guid;
using core::TypeInfo;
using core::Variant;
using fscene::EntityHandle;
using fscene::Scene;

// Each call gives a separate scene with its own GUI component managers, so a test can write one
// scene and read into another without the two sharing components. GuiManagerOf relies on
// AddGuiSceneManagers having run here.
std::unique_ptr<Scene> MakeGuiComponentScene()
{
    auto scene = std::make_unique<Scene>(core::DefaultAllocator(), u8"gui");
    AddGuiSceneManagers(*scene);
    return scene;
}

// The scene must already hold a system of type M, as one from MakeGuiComponentScene does. The
// check is an EXPECT because gtest's ASSERT macros return without a value and so don't compile in
// a function that returns a reference.
template <class M>
M& GuiManagerOf(Scene& scene)
{
    M* const manager = scene.GetSystem<M>();
    EXPECT_NE(manager, nullptr);
    return *manager;
}

// One entity carries all three components. The first half reads the fields of freshly added
// components, and the second half records what each manager writes for them.
TEST(GuiComponents, DefaultsAndTheStoredKeysInOrder)
{
    std::unique_ptr<Scene> scene = MakeGuiComponentScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    GuiCanvasComponent const& canvas = GuiManagerOf<GuiCanvasComponentManager>(*scene).Add(entity);
    EXPECT_TRUE(canvas.document.GetGuid().IsNil());
    EXPECT_TRUE(canvas.sheet.GetGuid().IsNil());
    EXPECT_EQ(canvas.order, 0);
    EXPECT_TRUE(canvas.visible);
    EXPECT_TRUE(canvas.interactive);
    EXPECT_EQ(canvas.scalerMode, GuiScalerMode::ConstantPixel);
    EXPECT_EQ(canvas.referenceResolution, (core::Float2{1920.0f, 1080.0f}));
    EXPECT_EQ(canvas.renderMode, GuiCanvasRenderMode::ScreenOverlay);
    EXPECT_EQ(canvas.renderTextureWidth, 512u);
    EXPECT_EQ(canvas.renderTextureHeight, 512u);
    GuiBillboardComponent const& billboard = GuiManagerOf<GuiBillboardComponentManager>(*scene).Add(entity);
    EXPECT_EQ(billboard.offset, (core::Float3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(billboard.orientation, GuiBillboardOrientation::Cylindrical);
    EXPECT_EQ(billboard.scaleMode, GuiBillboardScale::Fixed);
    EXPECT_EQ(billboard.referenceDistance, 10.0f);
    // The f suffix matters: 0.3 as a double is not equal to 0.3f, so a float field compared with
    // plain 0.3 would fail.
    EXPECT_EQ(billboard.minScale, 0.3f);
    EXPECT_EQ(billboard.maxScale, 2.0f);
    EXPECT_TRUE(billboard.visible);
    GuiWorldPanelComponent const& panel = GuiManagerOf<GuiWorldPanelComponentManager>(*scene).Add(entity);
    EXPECT_EQ(panel.sizeMeters, (core::Float2{1.6f, 0.9f}));
    EXPECT_EQ(panel.pixelsPerMeter, 200.0f);
    EXPECT_TRUE(panel.interactive);
    EXPECT_TRUE(panel.visible);

    using foundation::testing::RecordedKeys;
    // Expected entries read as key:kind. A name ending in "{" opens a nested object that the next
    // "}" closes, so sizeMeters takes four entries: "sizeMeters{", "x:f32", "y:f32", "}". The
    // lists are compared as vectors, so swapping two fields fails even when the set of keys stays
    // the same. Run-time fields such as root or textureView must not show up here.
    struct Case
    {
        fscene::ComponentManagerBase& manager;
        char const* id;
        std::vector<std::string> keys;
    } const cases[] = {
        {GuiManagerOf<GuiCanvasComponentManager>(*scene), "gui.Canvas",
         {"document:guid", "sheet:guid", "order:i32", "visible:bool", "interactive:bool", "scalerMode:u8",
          "referenceResolution{", "x:f32", "y:f32", "}", "renderMode:u8", "renderTextureWidth:u32",
          "renderTextureHeight:u32"}},
        {GuiManagerOf<GuiBillboardComponentManager>(*scene), "gui.Billboard",
         {"document:guid", "sheet:guid", "offset{", "x:f32", "y:f32", "z:f32", "}", "orientation:u8",
          "scaleMode:u8", "referenceDistance:f32", "minScale:f32", "maxScale:f32", "visible:bool"}},
        {GuiManagerOf<GuiWorldPanelComponentManager>(*scene), "gui.WorldPanel",
         {"document:guid", "sheet:guid", "sizeMeters{", "x:f32", "y:f32", "}", "pixelsPerMeter:f32",
          "interactive:bool", "visible:bool"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.id);
        EXPECT_EQ(foundation::testing::Text(item.manager.SerializationTypeId()), item.id);
        EXPECT_EQ(RecordedKeys(item.manager, entity), item.keys);
        // The raw recorder is used beside RecordedKeys because the expected key lists hold no
        // version entry, while the full recording starts with one.
        foundation::testing::KeyRecorder recorder;
        item.manager.WriteComponent(recorder, entity);
        // Stops the test here when nothing was written, as the next line reads the first entry.
        ASSERT_FALSE(recorder.entries.empty());
        EXPECT_EQ(recorder.entries[0], "dataVersions[1") << "one versioned type";
        EXPECT_EQ(item.manager.ComponentType()->dataVersion, 1u);
    }
}

// The parameter is the stream encoding. The fixture needs no state of its own, since each test
// builds its scenes itself.
class GuiComponentStreams : public ::testing::TestWithParam<fscene::SceneStreamEncoding>
{
};

// Nearly every stored field gets a value other than its default, so a field lost on the way comes
// back as the default and is noticed: order would be 0 instead of -4. The billboard's sheet, the
// panel's document and the panel's visible flag stay at their defaults to cover unset values.
TEST_P(GuiComponentStreams, EveryStoredFieldRoundTripsAndTheRunTimeFieldsStayNull)
{
    std::unique_ptr<Scene> scene = MakeGuiComponentScene();
    // The entity gets a fixed GUID because its handle belongs to this scene. The GUID is what
    // finds the same entity again in the scene that is read.
    EntityHandle const entity = scene->CreateEntity(Guid(9, 1), u8"panel");
    GuiCanvasComponent& canvas = GuiManagerOf<GuiCanvasComponentManager>(*scene).Add(entity);
    canvas.document.SetGuid(Guid(9, 2));
    canvas.sheet.SetGuid(Guid(9, 3));
    canvas.order = -4;
    canvas.visible = false;
    canvas.interactive = false;
    canvas.scalerMode = GuiScalerMode::ReferenceResolution;
    canvas.referenceResolution = {1280.0f, 720.0f};
    canvas.renderMode = GuiCanvasRenderMode::RenderTexture;
    canvas.renderTextureWidth = 256;
    canvas.renderTextureHeight = 128;
    // A live widget on the written side gives the null check after reading something to prove:
    // root must not come back through the stream. The other run-time fields are left unset in the
    // source.
    canvas.root = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    GuiBillboardComponent& billboard = GuiManagerOf<GuiBillboardComponentManager>(*scene).Add(entity);
    billboard.document.SetGuid(Guid(9, 4));
    billboard.offset = {0.5f, 1.5f, -2.0f};
    billboard.orientation = GuiBillboardOrientation::Screen;
    billboard.scaleMode = GuiBillboardScale::Distance;
    billboard.referenceDistance = 12.0f;
    billboard.minScale = 0.5f;
    billboard.maxScale = 3.0f;
    billboard.visible = false;
    GuiWorldPanelComponent& panel = GuiManagerOf<GuiWorldPanelComponentManager>(*scene).Add(entity);
    panel.sheet.SetGuid(Guid(9, 5));
    panel.sizeMeters = {2.0f, 1.0f};
    panel.pixelsPerMeter = 150.0f;
    panel.interactive = false;

    // The target has its managers before the read but no entity and no component, so whatever is
    // found in it afterwards came from the bytes.
    std::unique_ptr<Scene> read = MakeGuiComponentScene();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(*scene, GetParam()), *read),
              ErrorCode::Ok);
    EntityHandle const again = read->FindEntity(Guid(9, 1));
    GuiCanvasComponent const* const c = GuiManagerOf<GuiCanvasComponentManager>(*read).Get(again);
    // An ASSERT, since the lines below go through the pointer. The same holds for the billboard
    // and the panel.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->document.GetGuid(), Guid(9, 2));
    EXPECT_EQ(c->sheet.GetGuid(), Guid(9, 3));
    EXPECT_EQ(c->order, -4);
    EXPECT_FALSE(c->visible);
    EXPECT_FALSE(c->interactive);
    EXPECT_EQ(c->scalerMode, GuiScalerMode::ReferenceResolution);
    EXPECT_EQ(c->referenceResolution, (core::Float2{1280.0f, 720.0f}));
    EXPECT_EQ(c->renderMode, GuiCanvasRenderMode::RenderTexture);
    EXPECT_EQ(c->renderTextureWidth, 256u);
    EXPECT_EQ(c->renderTextureHeight, 128u);
    // One check covers five run-time references, so a failure says that one of them is set but not
    // which.
    EXPECT_FALSE(c->root || c->host || c->builtFrom || c->appliedSheet || c->textureRoot);
    EXPECT_EQ(c->texture, nullptr);
    EXPECT_EQ(c->textureView, nullptr);
    GuiBillboardComponent const* const b = GuiManagerOf<GuiBillboardComponentManager>(*read).Get(again);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->document.GetGuid(), Guid(9, 4));
    // The sheet was never set on the billboard, so a nil GUID has to survive the round trip as
    // nil.
    EXPECT_TRUE(b->sheet.GetGuid().IsNil());
    EXPECT_EQ(b->offset, (core::Float3{0.5f, 1.5f, -2.0f}));
    EXPECT_EQ(b->orientation, GuiBillboardOrientation::Screen);
    EXPECT_EQ(b->scaleMode, GuiBillboardScale::Distance);
    EXPECT_EQ(b->referenceDistance, 12.0f);
    EXPECT_EQ(b->minScale, 0.5f);
    EXPECT_EQ(b->maxScale, 3.0f);
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(b->root || b->builtFrom || b->appliedSheet);
    GuiWorldPanelComponent const* const p = GuiManagerOf<GuiWorldPanelComponentManager>(*read).Get(again);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->document.GetGuid().IsNil());
    EXPECT_EQ(p->sheet.GetGuid(), Guid(9, 5));
    EXPECT_EQ(p->sizeMeters, (core::Float2{2.0f, 1.0f}));
    EXPECT_EQ(p->pixelsPerMeter, 150.0f);
    EXPECT_FALSE(p->interactive);
    EXPECT_TRUE(p->visible);
    EXPECT_FALSE(p->root || p->textureRoot || p->builtFrom || p->appliedSheet);
    EXPECT_EQ(p->textureView, nullptr);
}

// The last argument names each run after its encoding. gtest accepts only letters, digits and
// underscores in such names, and they must differ from each other.
INSTANTIATE_TEST_SUITE_P(BothEncodings, GuiComponentStreams,
                         ::testing::Values(fscene::SceneStreamEncoding::Xml, fscene::SceneStreamEncoding::Binary),
                         [](auto const& info) { return std::string(fscene::testing::EncodingName(info.param)); });

// A reader that hands out chosen GUIDs by key and leaves every other field as
// it is.
class GuiGuidFeeder final : public core::Serializer
{
public:
    // Read mode makes the serialized type take values from this object rather than hand its own
    // over.
    GuiGuidFeeder(Guid document, Guid sheet)
        : core::Serializer(core::SerializeMode::Read), m_document(document), m_sheet(sheet)
    {
    }
    // Remembers which field comes next, since the value calls themselves carry no name. The text
    // is copied, so the caller's pointer need not outlive the call.
    void Key(char const* name) override { m_key = name; }
    void BeginObject() override {}
    void EndObject() override {}
    // When reading, the count is an output. Zero reports an empty array instead of leaving the
    // caller's number standing.
    void BeginArray(core::u32& count) override { count = 0; }
    void EndArray() override {}
    // Leaves the target untouched, so numbers, flags and enums keep what the component already
    // had. Text and Blob do the same.
    void Scalar(void*, core::ScalarKind) override {}
    void Text(core::String&) override {}
    void Blob(void*, core::usize) override {}
    // Picks the GUID by the key seen last, so Key has to be called first. Under any other key the
    // value stays as it was.
    void GuidValue(Guid& value) override
    {
        if (m_key == "document")
            value = m_document;
        else if (m_key == "sheet")
            value = m_sheet;
    }

private:
    Guid m_document;
    Guid m_sheet;
    std::string m_key;
};

// The canvas read covers two outcomes at once. The document is fed the GUID it already has, (5,
// 1), and keeps its handle; the sheet goes from (5, 2) to (5, 3) and loses its handle, because
// that handle belonged to the old GUID.
TEST(GuiComponents, ReadingTheSameGuidKeepsTheBindingAndAnotherDropsIt)
{
    auto const handle = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
    auto const sheetHandle = core::MakeRef<fgui::GuiStyleSheet>(core::DefaultAllocator());
    GuiCanvasComponent canvas;
    canvas.document.SetGuid(Guid(5, 1));
    canvas.document.SetHandle(handle);
    canvas.sheet.SetGuid(Guid(5, 2));
    canvas.sheet.SetHandle(sheetHandle);
    GuiGuidFeeder same(Guid(5, 1), Guid(5, 3));
    Serialize(same, canvas);
    // Compares addresses, so an equal but newly made document would not pass.
    EXPECT_EQ(canvas.document.BoundHandle<core::RefCounted>(), handle.Get()) << "the same document";
    EXPECT_FALSE(canvas.sheet.IsBound()) << "another sheet";
    EXPECT_EQ(canvas.sheet.GetGuid(), Guid(5, 3));

    GuiWorldPanelComponent panel;
    panel.document.SetGuid(Guid(5, 1));
    panel.document.SetHandle(handle);
    // The braces are needed: with parentheses, this line would declare a function taking two
    // function parameters instead of creating a reader.
    GuiGuidFeeder cleared{Guid(), Guid()};
    Serialize(cleared, panel);
    EXPECT_FALSE(panel.document.IsBound()) << "a nil GUID binds nothing";
    EXPECT_EQ(panel.document.Get(), nullptr);
}

// The value 4 tells the two possible results apart. A new component would have the default
// distance of 10, while the one that was leaving still has 4.
TEST(GuiComponents, ReAddingALeavingComponentReturnsItWithItsFields)
{
    std::unique_ptr<Scene> scene = MakeGuiComponentScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    auto& billboards = GuiManagerOf<GuiBillboardComponentManager>(*scene);
    billboards.Add(entity).referenceDistance = 4.0f;
    ASSERT_TRUE(billboards.MarkLeaving(entity));
    // A leaving component is already hidden from Get, although its fields are still there for a
    // later Add.
    EXPECT_EQ(billboards.Get(entity), nullptr);
    EXPECT_EQ(billboards.Add(entity).referenceDistance, 4.0f);
    // A count of one shows that Add brought the old component back and did not put a second one
    // beside it.
    EXPECT_EQ(billboards.ComponentCount(), 1u);
}

// The 64-bit FNV-1a hash the type ids follow.
core::u64 GuiComponentFnv(char const* text)
{
    // Starts from the FNV offset basis, which is also the result for an empty text. Each byte is
    // mixed in by XOR before the multiplication, the order that sets FNV-1a apart from FNV-1, and
    // the product wraps modulo 2^64.
    core::u64 hash = 14695981039346656037ull;
    for (char const* c = text; *c != '\0'; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return hash;
}

// Registers again by several routes, then compares the records with expectations written out by
// hand. Type ids are recomputed from the names, so renaming a type or its namespace fails here.
TEST(GuiComponentReflection, RecordsEnumsAndOneRegistration)
{
    // The address is taken before the repeated registrations. Finding the same address afterwards
    // shows that they did not replace the record, so pointers to it held elsewhere stay good.
    TypeInfo const* const before = &core::TypeOf<GuiCanvasComponent>();
    RttiRegisterValue_GuiWorldPanelComponent();
    RegisterGuiComponentReflection();
    RegisterGuiComponentReflection();
    RttiRegisterEnum_GuiScalerMode();
    EXPECT_EQ(&core::TypeOf<GuiCanvasComponent>(), before);
    // Builds the lines Describe should give: eight that the three components share in form, then
    // one ".name" line per property. For the canvas that makes 8 + 10 = 18 lines. Order counts, as
    // the vectors are compared whole.
    auto const component = [](char const* name, char const* display, char const* description,
                              std::vector<char const*> properties)
    {
        std::vector<std::string> lines = {std::string(name) + " v1 min0 byref",
                                          std::string("displayName=") + display,
                                          "category=GUI",
                                          std::string("description=") + description,
                                          std::string("static of(Entity) -> ") + name,
                                          std::string("static addTo(Entity) -> ") + name,
                                          "static removeFrom(Entity) -> bool",
                                          "const root() -> Node"};
        for (char const* property : properties)
            lines.push_back(std::string(".") + property);
        return lines;
    };
    // The properties are listed in the same order as the stored keys in
    // DefaultsAndTheStoredKeysInOrder, so a new stored field that is also reflected needs an entry
    // in both tests.
    struct Case
    {
        TypeInfo const& type;
        std::vector<std::string> lines;
    } const records[] = {
        {*before, component("GuiCanvasComponent", "GUI Canvas",
                            "Shows a GUI document in its scene, as a menu or a HUD, or draws it into a texture.",
                            {"document", "sheet", "order", "visible", "interactive", "scalerMode",
                             "referenceResolution", "renderMode", "renderTextureWidth", "renderTextureHeight"})},
        {core::TypeOf<GuiBillboardComponent>(),
         component("GuiBillboardComponent", "GUI Billboard",
                   "Shows a GUI document over the entity, such as a nameplate or a health bar.",
                   {"document", "sheet", "offset", "orientation", "scaleMode", "referenceDistance", "minScale",
                    "maxScale", "visible"})},
        {core::TypeOf<GuiWorldPanelComponent>(),
         component("GuiWorldPanelComponent", "GUI World Panel",
                   "Shows a GUI document on a panel in the world, in the entity's plane, optionally taking the "
                   "pointer.",
                   {"document", "sheet", "sizeMeters", "pixelsPerMeter", "interactive", "visible"})},
    };
    for (Case const& item : records)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::engine::gui");
        EXPECT_EQ(item.type.base, nullptr);
        EXPECT_EQ(item.type.valueOps, nullptr) << "never a plain value";
        EXPECT_EQ(foundation::testing::Describe(item.type), item.lines) << "no property has an attribute";
        EXPECT_EQ(item.type.id, GuiComponentFnv((std::string("rtti::engine::gui::") + item.type.name).c_str()));
    }
    // Repeats the id check with the full name spelled out, independent of the name field that the
    // loop builds its text from.
    EXPECT_EQ(before->id, GuiComponentFnv("rtti::engine::gui::GuiCanvasComponent"));
    TypeInfo const* const document = foundation::testing::PropertyOf(*before, "document").type;
    TypeInfo const* const sheet = foundation::testing::PropertyOf(*before, "sheet").type;
    // Both must be reference types before the target type can be asked for below.
    ASSERT_NE(document->reference, nullptr);
    ASSERT_NE(sheet->reference, nullptr);
    EXPECT_EQ(document->reference->targetType(), &fgui::GuiDocument::StaticType());
    EXPECT_EQ(sheet->reference->targetType(), &fgui::GuiStyleSheet::StaticType());

    // Holds the expected names for the values 0 and 1. The component streams record these enums as
    // u8, so swapping two enumerators would change what stored data means: a scalerMode of 1
    // stands for ReferenceResolution.
    struct Enum
    {
        TypeInfo const& type;
        char const* name;
        char const* zero;
        char const* one;
    } const enums[] = {
        {core::TypeOf<GuiScalerMode>(), "GuiScalerMode", "ConstantPixel", "ReferenceResolution"},
        {core::TypeOf<GuiBillboardOrientation>(), "GuiBillboardOrientation", "Screen", "Cylindrical"},
        {core::TypeOf<GuiBillboardScale>(), "GuiBillboardScale", "Fixed", "Distance"},
        {core::TypeOf<GuiCanvasRenderMode>(), "GuiCanvasRenderMode", "ScreenOverlay", "RenderTexture"},
    };
    for (Enum const& item : enums)
    {
        SCOPED_TRACE(item.name);
        EXPECT_STREQ(item.type.name, item.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::engine::gui");
        EXPECT_EQ(item.type.attributeCount, 0u);
        EXPECT_EQ(item.type.size, 1u);
        // Guards the two indexed reads that follow, and fails when an enumerator is added, so that
        // this table is extended with it.
        ASSERT_EQ(item.type.enumValueCount, 2u);
        EXPECT_STREQ(item.type.enumValues[0].name, item.zero);
        EXPECT_EQ(item.type.enumValues[0].value, 0);
        EXPECT_STREQ(item.type.enumValues[1].name, item.one);
        EXPECT_EQ(item.type.enumValues[1].value, 1);
    }
}

// Calls the first reflected method with that name. A null self passes an empty instance, as the
// static methods take; otherwise self must point to an object of exactly this type. The arguments
// are taken by value so that the span refers to storage that lives through the call.
core::Result<Variant, ErrorCode> CallGuiComponent(TypeInfo const& type, char const* name, void* self,
                                                  std::vector<Variant> args)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return type.methods[i].invoke(self != nullptr ? core::Instance(self, &type) : core::Instance(),
                                          core::Span<Variant>(args.data(), args.size()));
    // An unknown name fails the test by itself and returns NotFound, so a misspelled method can't
    // pass for the InvalidArgument that the refusal checks expect.
    ADD_FAILURE() << "no method " << name;
    return ErrorCode::NotFound;
}

TEST(GuiComponentReflection, CallsAndPropertyWritesCheckWhatTheyAreGiven)
{
    RegisterGuiComponentReflection();
    TypeInfo const& canvasType = core::TypeOf<GuiCanvasComponent>();
    std::unique_ptr<Scene> scene = MakeGuiComponentScene();
    Variant const entity = Variant::From(foundation::script::Entity(scene.get(), scene->CreateEntity(u8"e")));
    // The cases are one argument too many, a number in place of an entity, no argument at all, and
    // an integer in place of an entity.
    struct Refusal
    {
        char const* method;
        std::vector<Variant> args;
    } const refusals[] = {
        {"of", {entity, entity}},
        {"of", {Variant::From(1.0)}},
        {"addTo", {}},
        {"removeFrom", {Variant::From(core::i64{3})}},
    };
    for (Refusal const& item : refusals)
    {
        core::Result<Variant, ErrorCode> const result = CallGuiComponent(canvasType, item.method, nullptr, item.args);
        ASSERT_FALSE(result.HasValue()) << item.method;
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument) << item.method;
    }
    GuiCanvasComponent canvas;
    // The instance is valid here, so the one surplus argument is what gets the call refused.
    core::Result<Variant, ErrorCode> const withArgument =
        CallGuiComponent(canvasType, "root", &canvas, {Variant::From(core::i64{1})});
    ASSERT_FALSE(withArgument.HasValue());
    EXPECT_EQ(withArgument.Error(), ErrorCode::InvalidArgument);

    using foundation::testing::Write;
    GuiBillboardComponent billboard;
    // A floating value written to an enum is cut off, not rounded: 1.9 becomes 1, which is
    // ReferenceResolution, while rounding would give 2.
    EXPECT_EQ(Write(canvas, "scalerMode", Variant::From(1.9)), core::Status());
    EXPECT_EQ(canvas.scalerMode, GuiScalerMode::ReferenceResolution);
    // 257 is 0x101, and its low byte is 1, so the one-byte enum ends up as RenderTexture.
    EXPECT_EQ(Write(canvas, "renderMode", Variant::From(core::i64{257})), core::Status()) << "the low byte";
    EXPECT_EQ(canvas.renderMode, GuiCanvasRenderMode::RenderTexture);
    // Plain numeric properties are stricter than enums: an integer is refused for a float even
    // when it would fit exactly, and the old value stays. The write to order below shows the same
    // for a float given to an integer.
    EXPECT_EQ(Write(billboard, "minScale", Variant::From(core::i64{1})), core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(billboard.minScale, 0.3f);
    EXPECT_EQ(Write(billboard, "minScale", Variant::From(0.5f)), core::Status());
    EXPECT_EQ(billboard.minScale, 0.5f);
    EXPECT_EQ(Write(canvas, "order", Variant::From(1.0f)), core::detail::ToStatus(ErrorCode::InvalidArgument));

    // One document shared: the GUID and the bound handle.
    auto const handle = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
    canvas.document.SetGuid(Guid(6, 1));
    canvas.document.SetHandle(handle);
    // The value read from one component carries both the GUID and the bound handle, so the
    // billboard shares the loaded document without binding it again.
    EXPECT_EQ(Write(billboard, "document", foundation::testing::Read(canvas, "document")), core::Status());
    EXPECT_EQ(billboard.document.GetGuid(), Guid(6, 1));
    EXPECT_EQ(billboard.document.BoundHandle<core::RefCounted>(), handle.Get());
    EXPECT_EQ(Write(billboard, "sheet", foundation::testing::Read(canvas, "document")),
              core::detail::ToStatus(ErrorCode::InvalidArgument))
        << "a document is no sheet";
}

// One script language. The maker is a function rather than a finished manager, so each test run
// creates its own. The source must define addTwice, remove, gone and rootChildren, which the test
// calls by name.
struct GuiComponentScriptCase
{
    char const* language;
    std::function<core::RefPtr<foundation::script::IScriptManager>()> make;
    char8_t const* source;
};

class GuiComponentScripts : public ::testing::TestWithParam<GuiComponentScriptCase>
{
};

// Runs one sequence of calls in each language against a real scene, checking both what the script
// returns and what the C++ manager holds afterwards.
TEST_P(GuiComponentScripts, OfAddToRemoveFromAndRoot)
{
    // Both registrations come before the loop over the registry, because the loop passes on just
    // the types that are registered by then.
    foundation::script::RegisterScriptFacadeReflection();
    RegisterGuiScriptFacades();
    core::RefPtr<foundation::script::IScriptManager> manager = GetParam().make();
    for (TypeInfo const* type : core::GlobalTypeRegistry().All())
        manager->RegisterType(*type);
    // Comes after the whole loop because the types name each other: of takes an Entity and root
    // returns a Node, whichever order the registry lists them in.
    manager->FinalizeTypes();
    core::RefPtr<foundation::script::IScriptContext> context = manager->CreateContext();
    foundation::script::testing::RecordingErrorHandler errors;
    context->SetErrorHandler(&errors);
    ASSERT_EQ(context->Load(core::StringView(GetParam().source), u8"components", {}), ErrorCode::Ok)
        << (errors.errors.empty() ? "" : errors.errors.back().text);

    std::unique_ptr<Scene> scene = MakeGuiComponentScene();
    EntityHandle const handle = scene->CreateEntity(u8"e");
    // The script value keeps the scene and the handle together and is reused for each call,
    // including those made after the scene is gone.
    Variant entity = Variant::From(foundation::script::Entity(scene.get(), handle));
    // A failed call is reported here with the last script error and gives back an empty value, so
    // the helpers below can go on without checking for errors.
    auto const call = [&](char8_t const* name) -> Variant
    {
        core::Result<Variant, ErrorCode> result = context->Call(name, core::Span<Variant>(&entity, 1));
        EXPECT_TRUE(result.HasValue()) << foundation::testing::Text(core::StringView(name))
                                       << (errors.errors.empty() ? "" : errors.errors.back().text);
        return result.HasValue() ? result.Value() : Variant();
    };
    // Anything but a bool counts as false. An EXPECT_FALSE is still not met silently by a failed
    // call, since call has reported it already.
    auto const truth = [&](char8_t const* name)
    {
        Variant const value = call(name);
        return value.Is<bool>() && *static_cast<bool const*>(value.Data());
    };
    // The two languages return different number types, an int from AngelScript and a double from
    // Luau, so both are brought to double. Any other type gives -99, which matches neither
    // expected result, -1 or 2.
    auto const number = [&](char8_t const* name)
    {
        Variant const value = call(name);
        if (value.Is<core::i32>())
            return double(*static_cast<core::i32 const*>(value.Data()));
        return value.Is<double>() ? *static_cast<double const*>(value.Data()) : -99.0;
    };
    auto& canvases = GuiManagerOf<GuiCanvasComponentManager>(*scene);

    EXPECT_TRUE(truth(u8"gone"));
    EXPECT_FALSE(truth(u8"remove")) << "nothing to remove";
    EXPECT_TRUE(truth(u8"addTwice")) << "the second addTo keeps the first's values";
    EXPECT_EQ(canvases.ComponentCount(), 1u);
    ASSERT_NE(canvases.Get(handle), nullptr);
    // Read through the manager rather than the script, which shows that the script changed the
    // scene's own component and not a copy.
    EXPECT_EQ(canvases.Get(handle)->order, 7);

    EXPECT_EQ(number(u8"rootChildren"), -1.0) << "no root before it is built";
    // Builds by hand what a shown canvas would have: a widget with two children, placed under a
    // scene root.
    auto const tree = core::MakeRef<fgui::SceneRoot>(core::DefaultAllocator(), core::MakeRef<fgui::GUIContext>(core::DefaultAllocator()));
    auto const built = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    built->AddChild(core::MakeRef<fgui::UIWidget>(core::DefaultAllocator()).Get());
    built->AddChild(core::MakeRef<fgui::UIWidget>(core::DefaultAllocator()).Get());
    tree->AddChild(built.Get());
    canvases.Get(handle)->root = built;
    // The 2 counts the children of the canvas's own root widget. The scene root above it has just
    // one child, so returning the wrong node would give 1.
    EXPECT_EQ(number(u8"rootChildren"), 2.0) << "the built root as a node";

    EXPECT_TRUE(truth(u8"remove"));
    EXPECT_TRUE(truth(u8"gone"));
    EXPECT_EQ(canvases.ComponentCount(), 0u);

    // Adds the component once more so that the scene is destroyed while it still has one. Without
    // this, the checks below would pass just because the component had been removed.
    EXPECT_TRUE(truth(u8"addTwice"));
    // The entity value now refers to a scene that no longer exists. Both calls must still
    // complete, with of giving null and removeFrom giving false, instead of ending in a script
    // error.
    scene.reset();
    EXPECT_TRUE(truth(u8"gone")) << "the scene is destroyed";
    EXPECT_FALSE(truth(u8"remove"));
    tree->RemoveChild(built.Get());
}

// The sources match function by function, so one test body serves both. In addTwice, the order of
// 7 differs from the default 0, so a second addTo that made a fresh component would return false.
// In rootChildren, -1 stands for a missing root, which a real child count can't be.
GuiComponentScriptCase const kGuiComponentScriptCases[] = {
    {"AngelScript", [] { return foundation::script::angelscript::CreateScriptManager(core::DefaultAllocator()); },
     u8R"(
bool addTwice(Entity e) { GuiCanvasComponent@ c = GuiCanvasComponent::addTo(e); c.order = 7; return GuiCanvasComponent::addTo(e).order == 7; }
bool remove(Entity e) { return GuiCanvasComponent::removeFrom(e); }
bool gone(Entity e) { return GuiCanvasComponent::of(e) is null; }
int rootChildren(Entity e) { Node@ n = GuiCanvasComponent::of(e).root(); return n is null ? -1 : n.childCount(); }
)"},
    {"Luau", [] { return foundation::script::CreateLuauScriptManager(core::DefaultAllocator()); },
     u8R"(
function addTwice(e) local c = GuiCanvasComponent.addTo(e); c.order = 7; return GuiCanvasComponent.addTo(e).order == 7 end
function remove(e) return GuiCanvasComponent.removeFrom(e) end
function gone(e) return GuiCanvasComponent.of(e) == nil end
function rootChildren(e) local n = GuiCanvasComponent.of(e):root(); if n == nil then return -1 end return n:childCount() end
)"},
};

// The language text becomes part of the test name, so a new case needs one that is unique and has
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(BothLanguages, GuiComponentScripts, ::testing::ValuesIn(kGuiComponentScriptCases),
                         [](auto const& info) { return std::string(info.param.language); });

} // namespace
} // namespace engine::gui::testing
