// The "gui" script namespace and the node API as scripts reach them: the
// registration, the reflected table, the answers without a GUI, and calls
// from AngelScript and Luau against a scene root of their own.
#include "Engine/Composition/Composition.h"
#include "Engine/Domain/DomainModule.h"
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiDomain.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Markup/GuiScript.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::gui::testing
{
namespace
{

namespace core = foundation::core;
namespace fgui = foundation::gui;
namespace fscript = foundation::script;
using core::Variant;
using foundation::testing::Text;
using foundation::testing::View;

// RegisteringTwiceRegistersEachTypeAndTheShapeOnce compares this with the registered shapes as
// plain text, so a changed space or parameter name in the registration counts as zero matches
// there, even if a script compiler would read both the same way.
constexpr char kKeyHandlerShape[] = "void KeyHandler(const string &in keys)";

// Builds the core::String form that ScriptTextOf looks for, so text goes in and comes back out of
// the reflected calls as the same type.
Variant ScriptArg(char const* text)
{
    return Variant::From(core::String(View(text)));
}

// Any other type turns into the marker "<not text>" and not into "". A check against "" therefore
// still fails when a function returned an empty Variant where it should have returned empty text.
std::string ScriptTextOf(Variant const& value)
{
    return value.Is<core::String>() ? Text(static_cast<core::String const*>(value.Data())->View()) : "<not text>";
}

// The reflected function of "gui" by name, called as a back end calls it.
Variant CallGui(char const* name, std::vector<Variant> args)
{
    // The lookup walks the same method table that TheNamespaceIsStaticFunctionsInTableOrder
    // checks, and takes the first entry whose name matches.
    core::TypeInfo const& type = fgui::Gui::StaticType();
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        if (std::strcmp(type.methods[i].name, name) != 0)
            continue;
        // The empty Instance stands in for the object, since the functions of this table are
        // static. The span points into args, which this function holds by value, so the arguments
        // stay alive for the whole call.
        core::Result<Variant, core::ErrorCode> result =
            type.methods[i].invoke(core::Instance(), core::Span<Variant>(args.data(), args.size()));
        EXPECT_TRUE(result.HasValue()) << name;
        return result.HasValue() ? result.Value() : Variant();
    }
    // Reached only when the loop ran out without a match. It fails the test but lets it go on,
    // with an empty Variant as the result.
    ADD_FAILURE() << "no gui function " << name;
    return Variant();
}

TEST(GuiScriptSurface, RegisteringTwiceRegistersEachTypeAndTheShapeOnce)
{
    fgui::RegisterGuiScriptSurface();
    fgui::RegisterGuiScriptSurface();
    // These are the reflected names, which is why the script namespace appears as "Gui" here;
    // scripts see it under the name in its scriptName attribute.
    char const* const names[] = {"GuiEvent", "Node", "SceneRoot", "UINode", "UIWidget", "Gui", "Tween",
                                 "TweenGroup", "TweenSequence", "TweenParallel", "ListModel", "ToastSeverity",
                                 "ToastRequest"};
    for (char const* name : names)
    {
        // Name and namespace must both match, so a type of the same name elsewhere in the global
        // registry does not spoil the count. The null checks come first because strcmp may not be
        // given a null pointer. A result of 0 means the type was not registered, and 2 that the
        // second call added it again.
        int found = 0;
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            found += type != nullptr && type->name != nullptr && std::strcmp(type->name, name) == 0 &&
                     type->typeNamespace != nullptr && std::strcmp(type->typeNamespace, "rtti::gui") == 0;
        EXPECT_EQ(found, 1) << name;
    }
    // Counts exact matches in the shared list of delegate shapes. Shapes put there by other code
    // are ignored, so the test does not depend on the length of the list.
    int shapes = 0;
    for (core::String const& shape : fscript::DelegateShapes())
        shapes += Text(shape.View()) == kKeyHandlerShape;
    EXPECT_EQ(shapes, 1);

    // The domain's facades include this registration; the domain is the last row.
    engine::DomainModule const& domain = GuiDomain();
    // Compares the function's address and does not call it: the domain row has to point at this
    // very registration.
    EXPECT_EQ(domain.registerScriptFacades, &RegisterGuiScriptFacades);
    // Has to stop the test on an empty list, because Size() - 1 below would then wrap around to a
    // huge index.
    ASSERT_FALSE(engine::AllDomains().IsEmpty());
    EXPECT_EQ(engine::AllDomains()[engine::AllDomains().Size() - 1], &domain);
}

TEST(GuiScriptSurface, TheAngelScriptBackEndDeclaresTheKeyHandlerShape)
{
    fgui::RegisterGuiScriptSurface();
    // Created before the manager, so that messages logged while types are declared in
    // FinalizeTypes are captured too.
    foundation::testing::LogCapture log;
    core::RefPtr<fscript::IScriptManager> manager = fscript::angelscript::CreateScriptManager(core::DefaultAllocator());
    manager->FinalizeTypes();
    core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    fscript::testing::RecordingErrorHandler errors;
    context->SetErrorHandler(&errors);
    // Loading is the whole check: the script compiles only if KeyHandler is known as a function
    // type that take() fits. f() is not called, so its handler does not run.
    EXPECT_EQ(context->Load(u8"void take(const string &in keys) {}\n"
                            u8"void f() { KeyHandler@ handler = @take; handler(\"ctrl-s\"); }\n",
                            u8"shape", {}),
              core::ErrorCode::Ok)
        << (errors.errors.empty() ? "" : errors.errors.back().text);
    // Only lines with this phrase fail the test. Other errors logged under "Script" are let
    // through, and the failing line is printed so that the rejected declaration can be read.
    for (std::string const& line : log.Messages(core::LogLevel::Error, "Script"))
        EXPECT_EQ(line.find("did not declare"), std::string::npos) << line;
}

TEST(GuiScriptSurface, TheNamespaceIsStaticFunctionsInTableOrder)
{
    core::TypeInfo const& type = fgui::Gui::StaticType();
    // The type is reflected as "Gui", while scripts write gui::root() or gui.root(). This
    // attribute carries the lower-case name, so losing it would break the scripts at the end of
    // this file.
    core::Attribute const* const scriptName = core::FindAttribute(type.attributes, type.attributeCount, "scriptName");
    ASSERT_NE(scriptName, nullptr);
    ASSERT_TRUE(scriptName->value.Is<core::String>());
    EXPECT_EQ(Text(static_cast<core::String const*>(scriptName->value.Data())->View()), "gui");
    EXPECT_EQ(type.base, &core::Object::StaticType());
    struct Row
    {
        char const* name;
        core::u32 arity;
    };
    // The order matters as well as the content: row i is compared with method i, and the checks
    // after the loop pick methods by index. A function inserted in the middle of the table needs
    // its row at the same place here, and the indices 7 and 18 below moved along.
    Row const rows[] = {{"root", 0},          {"getNumber", 1},
                        {"getText", 1},       {"tr", 1},
                        {"trCount", 2},       {"language", 0},
                        {"getBool", 1},       {"set", 2},
                        {"inputKind", 0},     {"tween", 4},
                        {"createTween", 4},   {"defineCommand", 2},
                        {"setCommandEnabled", 2}, {"setCommandChecked", 2},
                        {"setCommandDisabledReason", 2}, {"isCommandChecked", 1},
                        {"runCommand", 1},    {"bindKey", 3},
                        {"captureKey", 1},    {"keyText", 1}};
    // Must stop the test on a mismatch. The loop runs to methodCount and indexes rows with it, so
    // a longer method table would read past the end of the array.
    ASSERT_EQ(type.methodCount, std::size(rows));
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        EXPECT_STREQ(method.name, rows[i].name);
        EXPECT_EQ(method.paramCount, rows[i].arity) << rows[i].name;
        EXPECT_TRUE(method.isStatic) << rows[i].name;
        // The parameters carry no names. Null and an empty string both count as unnamed, and null
        // is tested first because the second test reads the first character.
        for (core::u32 p = 0; p < method.paramCount; ++p)
            EXPECT_TRUE(method.params[p].name == nullptr || method.params[p].name[0] == '\0') << rows[i].name;
    }
    // Index 0 is root, 7 is set and 18 is captureKey. They show the three less common types in the
    // table: a node as the result, a Variant as a parameter that takes a value of any kind, and a
    // script delegate as a parameter.
    EXPECT_EQ(type.methods[0].returnType(), &fgui::Node::StaticType());
    EXPECT_EQ(type.methods[7].params[1].type(), &core::TypeOf<Variant>());
    EXPECT_EQ(type.methods[18].params[0].type(), &fscript::IScriptDelegate::StaticType());
}

// A native listener that counts the events reaching it.
class CountingDelegate final : public fscript::IScriptDelegate
{
public:
    // Ignores its arguments and returns an empty Variant, which is a valid result but not a "true"
    // answer.
    core::Result<Variant, core::ErrorCode> Invoke(core::Span<Variant>) override
    {
        ++calls;
        return Variant();
    }
    // Stays 0 in both tests that use the class: there the listener stands where a call must not
    // arrive.
    int calls = 0;
};

TEST(GuiScriptSurface, WithoutAGuiEveryFunctionGivesItsFallback)
{
    fgui::RegisterGuiScriptSurface();
    // No context; then a context without the binding; then a binding without a root.
    auto manager = fscript::testing::MakeTestScriptManager(core::DefaultAllocator(), {});
    // This one context serves the three steps. Step 0 leaves it out of the call scope, and the
    // later steps add to it.
    core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
    fscript::ScriptServices services;
    fgui::GuiScriptBinding binding;
    // The steps build on each other. Step 1 installs the resolver and step 2 adds the binding to
    // the services behind it, so step 2 runs with both in place. Only the root is then missing, as
    // binding.root is left unset here.
    for (int step = 0; step < 3; ++step)
    {
        // The same expectations run three times from the same lines, so a failure message needs
        // the step number to tell which stage was missing.
        SCOPED_TRACE(step);
        if (step == 1)
            context->SetServiceResolver(services.Resolver());
        if (step == 2)
            services.Add(binding);
        // CallGui passes no context, so this scope is what tells the gui functions which script is
        // calling. It is built after the step's setup and lasts to the end of the iteration,
        // covering the calls below.
        fscript::ScriptCallScope const scope(step == 0 ? nullptr : context.Get());
        EXPECT_TRUE(CallGui("root", {}).IsEmpty());
        // Reads the result as f64 without a conversion, so the fallback has to keep the function's
        // normal result type and not come back as an empty Variant or an integer.
        EXPECT_EQ(*static_cast<core::f64 const*>(CallGui("getNumber", {ScriptArg("k")}).Data()), 0.0);
        EXPECT_EQ(ScriptTextOf(CallGui("getText", {ScriptArg("k")})), "");
        // A translation without a GUI gives back its key, so a script still has readable text to
        // show. trCount does the same and leaves out the number: "files" with 3 stays "files".
        EXPECT_EQ(ScriptTextOf(CallGui("tr", {ScriptArg("menu.title")})), "menu.title");
        EXPECT_EQ(ScriptTextOf(CallGui("trCount", {ScriptArg("files"), Variant::From<core::i32>(3)})), "files");
        EXPECT_EQ(ScriptTextOf(CallGui("language", {})), "");
        EXPECT_FALSE(*static_cast<bool const*>(CallGui("getBool", {ScriptArg("k")}).Data()));
        CallGui("set", {ScriptArg("k"), Variant::From<core::i32>(1)});
        EXPECT_EQ(ScriptTextOf(CallGui("inputKind", {})), "pointer");
        // In order: the data key, the value to reach, the duration and the easing name. The
        // duration is a float and the target an f64, and the call must accept this mix.
        std::vector<Variant> const tweenArgs = {ScriptArg("hp"), Variant::From<core::f64>(1.0), Variant::From(0.5f),
                                                ScriptArg("linear")};
        // The call itself has to succeed, since CallGui expects a result. What is null is the
        // tween inside that result.
        EXPECT_EQ(CallGui("tween", tweenArgs).AsObject<fgui::Tween>(), nullptr);
        EXPECT_EQ(CallGui("createTween", tweenArgs).AsObject<fgui::Tween>(), nullptr);
        CallGui("defineCommand", {ScriptArg("save"), ScriptArg("Save")});
        EXPECT_FALSE(*static_cast<bool const*>(CallGui("isCommandChecked", {ScriptArg("save")}).Data()));
        EXPECT_FALSE(*static_cast<bool const*>(CallGui("runCommand", {ScriptArg("save")}).Data()));
        EXPECT_FALSE(
            *static_cast<bool const*>(CallGui("bindKey", {ScriptArg("ctrl-s"), ScriptArg("save"), ScriptArg("")}).Data()));
        auto const handler = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
        // Called directly and not through CallGui, so that no argument Variant holds a reference
        // to the handler when the count is read below.
        fgui::Gui::CaptureKey(handler);
        EXPECT_EQ(handler->calls, 0);
        // Only the local reference may be left. A count of 2 would mean that the refused capture
        // had kept the handler although nothing can call it.
        EXPECT_EQ(handler->RefCount(), 1u);
        // The one function that needs no GUI.
        EXPECT_EQ(ScriptTextOf(CallGui("keyText", {ScriptArg("ctrl-shift-s")})), "Ctrl+Shift+S");
    }
}

// One back end as a test parameter. The fixture calls script functions by name only, so both
// sources must offer the same names with the same meaning, and a function added for a new test has
// to be written in both languages.
struct GuiBackend
{
    // Used as the suffix of the test names, in failure output, and to pick the error text that is
    // checked for AngelScript alone.
    std::string name;
    // A factory and not a finished manager, so that a test starts with fresh script state, such as
    // a click count of 0 and an empty list of seen keys.
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // Each function wraps one call: num(k), flag(k), text(k), put(k, number),
    // putText(k, text), define(name, label), check(name, on), checked(name),
    // enable(name, on), run(name), bind(keys, command, context), key(text),
    // kind(), tr(k), trc(k, n), lang(), rootNode(), tweenNow(k) and
    // tweenLater(k) (to 10 over a second, linear); build() adds a label to the
    // root and returns it, destroy() destroys it, gone() says whether its
    // handle went null.
    std::string source;
};

// GoogleTest finds this overload by the argument's type. Without it the parameter would be printed
// by the library's own fallback and not by its short name.
void PrintTo(GuiBackend const& backend, std::ostream* out)
{
    *out << backend.name;
}

// Gives a test its own GUI context, scene root and script context, joined by the binding in the
// services. Tests drive the script side through Call, Number, Flag and Words, then check the
// result on the native objects, or the other way round.
class GuiScripts : public ::testing::TestWithParam<GuiBackend>
{
protected:
    // The order is fixed: types are registered before FinalizeTypes, and the context is created
    // and the source loaded after it, because the AngelScript source names those types and would
    // not compile otherwise.
    void SetUp() override
    {
        fgui::RegisterGuiScriptSurface();
        manager = GetParam().make();
        // Hands over what the global registry holds at this moment. The AngelScript source
        // declares variables of types such as Slider, Window and ToastRequest, so these have to be
        // in the registry by now; a RegisterGuiElements() call in a test body comes after the
        // source is loaded.
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
        std::string const& text = GetParam().source;
        // The source is loaded before the binding is in place, so code at the top level of a
        // script must not need the GUI. Both sources only set up variables and functions there. A
        // failed load ends the set-up and prints the compile errors.
        ASSERT_EQ(context->Load(View(text), u8"gui", {}), core::ErrorCode::Ok) << AllErrors();
        root->SetSize({200.0f, 200.0f});
        // Root and binding come together here: this is the root that gui::root() returns and whose
        // GUI context the tests look into.
        binding.root = root.Get();
        services.Add(binding);
        context->SetServiceResolver(services.Resolver());
    }
    void TearDown() override
    {
        // The translation test points the GUI at a Localization on its own stack. That object is
        // gone by the time this runs, so the pointer is cleared here as well as in the test.
        gui->SetLocalization(nullptr);
        // The context holds a plain pointer to errors, and members are destroyed in reverse order,
        // so errors would go first. Releasing the context here, and then its manager, keeps that
        // pointer valid for as long as they may use it.
        context = nullptr;
        manager = nullptr;
    }

    // One "line: text" entry per error, oldest first, for failures where the first error explains
    // the later ones.
    std::string AllErrors() const
    {
        std::string all;
        for (auto const& entry : errors.errors)
            all += std::to_string(entry.line) + ": " + entry.text + "\n";
        return all;
    }
    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    // A failed call is recorded with the last script error, and the test goes on with an empty
    // Variant. A test that expects a failure has to use context->Call itself, as the one for a
    // gone element does.
    Variant Call(char const* function, std::vector<Variant> args = {})
    {
        core::Result<Variant, core::ErrorCode> result =
            context->Call(View(function), core::Span<Variant>(args.data(), args.size()));
        EXPECT_TRUE(result.HasValue()) << function << ": " << LastError();
        return result.HasValue() ? result.Value() : Variant();
    }
    // Goes through NumberOf because the two languages need not return the same numeric type. The
    // start value of -1 is one that no test expects, so a result that could not be converted does
    // not pass for a real 0.
    double Number(char const* function, std::vector<Variant> args = {})
    {
        Variant const value = Call(function, std::move(args));
        core::f64 number = -1.0;
        EXPECT_TRUE(fgui::detail::NumberOf(value, number)) << function;
        return number;
    }
    // Takes only a real bool; a number such as 1 fails the check. The type is tested again in the
    // return, so that the data of another type is not read as a bool.
    bool Flag(char const* function, std::vector<Variant> args = {})
    {
        Variant const value = Call(function, std::move(args));
        EXPECT_TRUE(value.Is<bool>()) << function;
        return value.Is<bool>() && *static_cast<bool const*>(value.Data());
    }
    std::string Words(char const* function, std::vector<Variant> args = {})
    {
        return ScriptTextOf(Call(function, std::move(args)));
    }

    // Declared before root, whose initializer uses it: members are initialized in the order of
    // their declaration.
    core::RefPtr<fgui::GUIContext> gui = core::MakeRef<fgui::GUIContext>(core::DefaultAllocator());
    core::RefPtr<fgui::SceneRoot> root = core::MakeRef<fgui::SceneRoot>(core::DefaultAllocator(), gui);
    fgui::GuiScriptBinding binding;
    fscript::ScriptServices services;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

TEST_P(GuiScripts, DataReadsWritesAndTheirConversions)
{
    fgui::DataModel& data = *gui->GetData();
    // Entries are counted from a baseline, so the test does not rely on a new data model being
    // empty.
    core::usize const entries = data.EntryCount();
    EXPECT_EQ(Number("num", {ScriptArg("never")}), 0.0);
    // Reading an unknown key has a side effect: it adds the entry, which stays empty until someone
    // sets it. The script still gets 0 for it.
    EXPECT_EQ(data.EntryCount(), entries + 1);
    EXPECT_TRUE(data.Peek(u8"never").IsEmpty());

    // The values are of mixed types on purpose. As a flag, 2 is true, "true" is true and "maybe"
    // is false. As a number, " 2.5 " gives 2.5 despite its spaces and "maybe" gives 0. As text,
    // the integer 2 gives "2" without decimals.
    data.Set(u8"two", Variant::From<core::i32>(2));
    data.Set(u8"word", ScriptArg("maybe"));
    data.Set(u8"decimal", ScriptArg(" 2.5 "));
    data.Set(u8"yes", ScriptArg("true"));
    EXPECT_TRUE(Flag("flag", {ScriptArg("two")}));
    EXPECT_FALSE(Flag("flag", {ScriptArg("word")}));
    EXPECT_TRUE(Flag("flag", {ScriptArg("yes")}));
    EXPECT_EQ(Number("num", {ScriptArg("decimal")}), 2.5);
    EXPECT_EQ(Number("num", {ScriptArg("word")}), 0.0);
    EXPECT_EQ(Words("text", {ScriptArg("two")}), "2");

    Call("put", {ScriptArg("score"), Variant::From<core::f64>(5.0)});
    core::f64 score = 0.0;
    // Read through NumberOf, since what matters is the value 5 and not which numeric type the back
    // end stored.
    ASSERT_TRUE(fgui::detail::NumberOf(data.Peek(u8"score"), score));
    EXPECT_EQ(score, 5.0);
    Call("putText", {ScriptArg("name"), ScriptArg("Ann")});
    EXPECT_EQ(Words("text", {ScriptArg("name")}), "Ann");
    // Shows that the fallbacks above, such as 0 for "maybe", are ordinary answers and do not raise
    // a script error.
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

TEST_P(GuiScripts, CommandsAndKeys)
{
    fgui::CommandSet& commands = gui->GetCommandSet();
    // An empty label falls back to the command's name, hence "save". Defining the same name again
    // below updates its label to "Save all".
    Call("define", {ScriptArg("save"), ScriptArg("")});
    ASSERT_NE(commands.Find(u8"save"), nullptr);
    EXPECT_EQ(Text(commands.Find(u8"save")->GetLabel()), "save");
    Call("define", {ScriptArg("save"), ScriptArg("Save all")});
    EXPECT_EQ(Text(commands.Find(u8"save")->GetLabel()), "Save all");

    // Setting the check mark on an unknown name creates the command, and it starts out enabled.
    Call("check", {ScriptArg("grid"), Variant::From(true)});
    ASSERT_NE(commands.Find(u8"grid"), nullptr);
    EXPECT_TRUE(commands.Find(u8"grid")->IsEnabled());
    EXPECT_TRUE(Flag("checked", {ScriptArg("grid")}));
    // Asking is different from setting: the query answers false and leaves no command behind, as
    // the Find below shows.
    EXPECT_FALSE(Flag("checked", {ScriptArg("nothing")}));
    EXPECT_EQ(commands.Find(u8"nothing"), nullptr);

    int runs = 0;
    // The handler sits on the root and counts in a local variable, so a run that the script starts
    // can be seen from the native side.
    root->OnCommand(u8"quit", [&](fgui::CommandEvent&) { ++runs; });
    Call("enable", {ScriptArg("quit"), Variant::From(false)});
    // run reports whether the command was carried out. A disabled one gives false and does not
    // reach the handler; enabled again, the same call gives true and the count goes to 1.
    EXPECT_FALSE(Flag("run", {ScriptArg("quit")}));
    EXPECT_EQ(runs, 0);
    Call("enable", {ScriptArg("quit"), Variant::From(true)});
    EXPECT_TRUE(Flag("run", {ScriptArg("quit")}));
    EXPECT_EQ(runs, 1);

    fgui::Keymap& keymap = gui->GetKeymap();
    core::usize const bindings = keymap.BindingCount();
    // Two keystrokes pressed one after the other form a single binding, so the count rises by one
    // and not by two.
    EXPECT_TRUE(Flag("bind", {ScriptArg("ctrl-k ctrl-s"), ScriptArg("save"), ScriptArg("")}));
    EXPECT_EQ(keymap.BindingCount(), bindings + 1);
    // The two refused cases fail in different arguments: "ctrl-" names a modifier without a key,
    // and "a &&" is a condition without its right side. Both return false, and the count below
    // shows that they left no half-made binding.
    EXPECT_FALSE(Flag("bind", {ScriptArg("ctrl-"), ScriptArg("save"), ScriptArg("")}));
    EXPECT_FALSE(Flag("bind", {ScriptArg("f5"), ScriptArg("save"), ScriptArg("a &&")}));
    EXPECT_EQ(keymap.BindingCount(), bindings + 1);

    struct KeyCase
    {
        char const* keys;
        char const* text;
    };
    // Display text exists for a single keystroke only. A sequence like "ctrl-k ctrl-s" gives ""
    // although bindKey accepts it, and so does the incomplete "ctrl-".
    KeyCase const keys[] = {{"enter", "Enter"}, {"pad-rb", "Pad RB"}, {"ctrl-shift-s", "Ctrl+Shift+S"},
                            {"ctrl-k ctrl-s", ""}, {"ctrl-", ""}};
    for (KeyCase const& c : keys)
        EXPECT_EQ(Words("key", {ScriptArg(c.keys)}), c.text) << c.keys;
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

TEST_P(GuiScripts, DataTweensRunOrWaitToBePlayed)
{
    fgui::DataModel& data = *gui->GetData();
    data.Set(u8"hp", Variant::From<core::f64>(0.0));
    data.Set(u8"mp", Variant::From<core::f64>(0.0));
    // Other actions may already be running, so the test looks at the difference: tween adds one at
    // once, while createTween adds none until it is played.
    core::usize const running = gui->GetActionManager().Count();
    fgui::Tween* const started = Call("tweenNow", {ScriptArg("hp")}).AsObject<fgui::Tween>();
    fgui::Tween* const waiting = Call("tweenLater", {ScriptArg("mp")}).AsObject<fgui::Tween>();
    ASSERT_NE(started, nullptr) << LastError();
    ASSERT_NE(waiting, nullptr) << LastError();
    EXPECT_EQ(gui->GetActionManager().Count(), running + 1);
    EXPECT_EQ(Text(started->GetProperty()), "hp");
    // The target is kept as text, so the number 10 from the script reads back as "10".
    EXPECT_EQ(Text(started->GetTargetText()), "10");
    // Half a second in nanoseconds. The tween goes from 0 to 10 over one second and is linear, so
    // hp stands at 0 + 10 * 0.5 = 5. mp stays at exactly 0, because its tween was created but not
    // started.
    gui->GetActionManager().Update(500'000'000, {});
    core::f64 hp = 0.0;
    core::f64 mp = 0.0;
    ASSERT_TRUE(fgui::detail::NumberOf(data.Peek(u8"hp"), hp));
    ASSERT_TRUE(fgui::detail::NumberOf(data.Peek(u8"mp"), mp));
    EXPECT_NEAR(hp, 5.0, 1e-3);
    EXPECT_EQ(mp, 0.0);
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

TEST_P(GuiScripts, InputKindTranslationsAndTheRoot)
{
    root->GetEventDispatcher()->SetInputKind(fgui::InputKind::Pad);
    EXPECT_EQ(Words("kind"), "pad");
    root->GetEventDispatcher()->SetInputKind(fgui::InputKind::Keyboard);
    EXPECT_EQ(Words("kind"), "keyboard");
    root->GetEventDispatcher()->SetInputKind(fgui::InputKind::Pointer);
    EXPECT_EQ(Words("kind"), "pointer");

    // The GUI has a root here but no localization yet, and the answers are the same as without a
    // GUI: the key itself, and "" for the language.
    EXPECT_EQ(Words("tr", {ScriptArg("files")}), "files");
    EXPECT_EQ(Words("trc", {ScriptArg("files"), Variant::From<core::i32>(7)}), "files");
    EXPECT_EQ(Words("lang"), "");
    foundation::i18n::StringTable table;
    table.Set(u8"hello", u8"en", u8"Hello");
    table.SetPlural(u8"files", u8"en", foundation::i18n::PluralCategory::One, u8"{0} file");
    table.SetPlural(u8"files", u8"en", foundation::i18n::PluralCategory::Other, u8"{0} files");
    // The rule puts n = 1 into One and leaves other numbers to Other. So 1 takes "{0} file" and
    // gives "1 file", while 7 takes "{0} files" and gives "7 files".
    ASSERT_TRUE(table.SetPluralRule(u8"en", u8"one: n = 1", nullptr));
    foundation::i18n::Localization localization;
    // The localization is given the table's address, and the GUI below is given the
    // localization's. The table is declared first and so outlives the localization.
    localization.AddTable(&table);
    localization.SetLanguage(u8"en");
    gui->SetLocalization(&localization);
    EXPECT_EQ(Words("tr", {ScriptArg("hello")}), "Hello");
    // A missing key falls back to its own text even when a language is set.
    EXPECT_EQ(Words("tr", {ScriptArg("absent")}), "absent");
    EXPECT_EQ(Words("trc", {ScriptArg("files"), Variant::From<core::i32>(1)}), "1 file");
    EXPECT_EQ(Words("trc", {ScriptArg("files"), Variant::From<core::i32>(7)}), "7 files");
    EXPECT_EQ(Words("lang"), "en");
    // Detaches the localization while it still exists; it is destroyed when the test body ends.
    gui->SetLocalization(nullptr);

    // A node comes out of a script as a handle, not as a plain object. FromHandle turns it back
    // into the pointer, which must be the very root of the fixture.
    EXPECT_EQ(fgui::Node::FromHandle(Call("rootNode")), root.Get());
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

TEST_P(GuiScripts, TheNodeApiFromScripts)
{
    // Listens on the parent for the click that the script handles on the label. It would count the
    // event if it travelled on upward.
    auto above = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
    root->On(u8"click", above);
    // Kept for the whole test: the same handle is resolved now, while the label lives, and again
    // after it is destroyed.
    Variant const made = Call("build");
    fgui::Node* const label = fgui::Node::FromHandle(made);
    ASSERT_NE(label, nullptr) << LastError();
    EXPECT_EQ(label->GetParent(), root.Get());
    EXPECT_TRUE(core::IsSameOrDerivedFrom(&label->GetType(), fgui::Label::StaticType()));
    EXPECT_FLOAT_EQ(label->GetPosition().x, 12.5f);
    // "bind" feeds the property from the script function.
    EXPECT_FLOAT_EQ(label->GetAlpha(), 0.5f);
    // The script's click handler answers true: the event stops there.
    label->SetSize({10.0f, 10.0f});
    label->ActivateAsClick();
    // The label's handler ran once. Together with the 0 on the root, this shows that the click
    // arrived and was then stopped, not that it was lost.
    EXPECT_EQ(Number("clicks"), 1.0);
    EXPECT_EQ(above->calls, 0);
    // "of" casts to the label's own kind and refuses another.
    EXPECT_TRUE(Flag("casts"));
    // The removal waits for the queue's drain, as inside every scene.
    Call("destroy");
    // Runs the queued removal at a known point, so that the checks below do not depend on a frame
    // update.
    gui->GetMutationQueue().Drain();
    EXPECT_TRUE(Flag("gone"));
    EXPECT_EQ(root->ChildCount(), 0u);
    // The native handle outlived its node and now resolves to null, just as the script's own
    // variable does in gone(). Neither of them keeps the label alive.
    EXPECT_EQ(fgui::Node::FromHandle(made), nullptr);
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

TEST_P(GuiScripts, AWidgetPropertyThroughItsCastAndAGoneElement)
{
    fgui::RegisterGuiElements();
    Variant const made = Call("slide");
    // The cast is unchecked. The pointer is only tested for null until the assertion on its type
    // has passed, and its value is read after that.
    auto* const slider = static_cast<fgui::Slider*>(fgui::Node::FromHandle(made));
    ASSERT_NE(slider, nullptr) << LastError();
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&slider->GetType(), fgui::Slider::StaticType()));
    // The script set this through its cast to Slider. It is read natively here and through the
    // script on the next line, and 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(slider->GetValue(), 0.5);
    EXPECT_EQ(Number("slid"), 0.5);
    Call("dropSlider");
    gui->GetMutationQueue().Drain();
    EXPECT_EQ(fgui::Node::FromHandle(made), nullptr);
    // The script still holds its slider variable, and reading value through it must end in an
    // error rather than a number. The call goes to the context directly, because the fixture's
    // Number would record the expected error as a test failure.
    core::Result<Variant, core::ErrorCode> const gone = context->Call(u8"slid", {});
    EXPECT_FALSE(gone.HasValue());
    if (GetParam().name == "AngelScript")
    {
        // The wording is checked for AngelScript only; for Luau it is enough that the call fails.
        EXPECT_NE(AllErrors().find("the object is gone (destroyed, or a component no longer on its entity)"),
                  std::string::npos)
            << AllErrors();
    }
}

TEST_P(GuiScripts, KeyCapturesHandTheNextKeyByNameOrCancelWithNothing)
{
    fgui::EventDispatcher& dispatcher = *root->GetEventDispatcher();
    // Turns a key name into the press and release a device would send. The assertion for a bad
    // name leaves only this lambda, not the test, but it still marks the test as failed.
    auto press = [&](char const* name)
    {
        core::Optional<fgui::Keystroke> const keystroke = fgui::ParseKeystroke(View(name));
        ASSERT_TRUE(keystroke) << name;
        dispatcher.InjectKeyDown(keystroke->key, keystroke->modifiers);
        dispatcher.InjectKeyUp(keystroke->key, keystroke->modifiers);
    };
    // A null handler starts nothing.
    Call("captureNull");
    // Without this, the dispatcher could be waiting for a key with no handler to give it to, and
    // the next press would be swallowed.
    EXPECT_FALSE(dispatcher.IsCapturingKey());
    // Two in a row: the first hears "", the second the key's canonical name.
    Call("capture");
    // Starting a second capture cancels the first, whose handler hears "" and writes "[]". The
    // second is still waiting at this point, so "[]" is all that has been seen.
    Call("capture");
    EXPECT_EQ(Words("seen"), "[]");
    press("ctrl-shift-s");
    // The handler gets the form that bindKey accepts, "ctrl-shift-s", and not the display text
    // "Ctrl+Shift+S" that keyText would give.
    EXPECT_EQ(Words("seen"), "[][ctrl-shift-s]");
    EXPECT_FALSE(dispatcher.IsCapturingKey());
    // A capture takes one key. This press comes after it has ended, so the list of seen keys stays
    // the same.
    press("f");
    EXPECT_EQ(Words("seen"), "[][ctrl-shift-s]");
    // A plain Escape cancels.
    Call("capture");
    press("escape");
    EXPECT_EQ(Words("seen"), "[][ctrl-shift-s][]");
    // A handler that captures again takes the key after its own too.
    Call("captureChained");
    press("a");
    // The chained handler wrote "[a]" and, as the key was not empty, started a new capture from
    // inside its own call. The dispatcher must not clear that new capture when it finishes the old
    // one.
    EXPECT_TRUE(dispatcher.IsCapturingKey());
    press("alt-b");
    // The second capture uses the plain handler, so "alt-b" ends the chain and the dispatcher is
    // idle again. The list holds five entries, two of them the empty ones from the cancelled
    // captures.
    EXPECT_EQ(Words("seen"), "[][ctrl-shift-s][][a][alt-b]");
    EXPECT_FALSE(dispatcher.IsCapturingKey());
    EXPECT_TRUE(errors.errors.empty()) << AllErrors();
}

TEST_P(GuiScripts, AScriptPostsAToastToTheNearestHost)
{
    fgui::RegisterGuiElements();
    auto host = core::MakeRef<fgui::ToastHost>(core::DefaultAllocator());
    // The script looks for the nearest host starting from the root itself, so a host that is a
    // child of the root has to be found.
    root->AddChild(host.Get());
    // post returns a number that goes up with each toast: 1 for the first and 2 for the second,
    // although both carry the same title.
    EXPECT_EQ(Number("postSaved"), 1.0) << AllErrors();
    EXPECT_EQ(host->ShownCount(), 1u);
    EXPECT_EQ(Number("postSaved"), 2.0) << AllErrors();
    EXPECT_TRUE(errors.errors.empty()) << AllErrors();
}

TEST_P(GuiScripts, AScriptOpensAWindowModalOverTheRoot)
{
    fgui::RegisterGuiElements();
    // The script returns openModal() and isOpen() joined by "and", so true means that the window
    // opened and that the script sees it as open.
    EXPECT_TRUE(Flag("openWindow")) << AllErrors();
    // Opening the window as modal leaves it as the only direct child of the root. The assertion
    // also makes index 0 valid for the next line.
    ASSERT_EQ(root->ChildCount(), 1u);
    auto* const window = static_cast<fgui::Window*>(root->GetChildAt(0));
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&window->GetType(), fgui::Window::StaticType()));
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(window->GetTitle(), core::StringView(u8"Quit?"));
    EXPECT_TRUE(errors.errors.empty()) << AllErrors();
}

TEST_P(GuiScripts, TheStarterMenusPageWiredByAScript)
{
    // The sample's menus page: the script hooks Quit to the yes/no box, posts
    // the "Welcome" toast and reads and moves the tab view's selection.
    fgui::RegisterGuiElements();
    // Falls back to the working directory when the variable is not set. The null test is needed
    // because a std::string may not be built from a null pointer.
    char const* const source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream document(std::string(source != nullptr ? source : ".") + "/Samples/Starter/Gui/Menus.xml",
                       std::ios::binary);
    std::stringstream markup;
    markup << document.rdbuf();
    // A file that could not be opened shows up here as empty text, so the failure names the path
    // instead of appearing later as a parse error.
    ASSERT_FALSE(markup.str().empty()) << "Samples/Starter/Gui/Menus.xml";
    fgui::ElementSet const elements = fgui::ElementSet::All();
    fgui::MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr,
                              fgui::LengthContext{16.0f, 16.0f, 1280.0f, 720.0f});
    // str() returns a temporary copy. Keeping it in a variable gives the view passed to the loader
    // memory that stays valid during the load.
    std::string const text = markup.str();
    core::RefPtr<fgui::Node> page =
        loader.LoadFromString(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    ASSERT_TRUE(page);
    // Has to come before wireMenus, because the script searches for the page's elements by id,
    // starting at the root.
    root->AddChild(page.Get());

    // The script returns the number of its toast, and 1 means that it was the first one on this
    // host. It also hooks the command and selects the tab before it returns.
    EXPECT_EQ(Number("wireMenus"), 1.0) << AllErrors();
    auto* const host = static_cast<fgui::ToastHost*>(fgui::FindWidgetById(*root, u8"toasts"));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->ShownCount(), 1u) << "the Welcome card";
    auto* const tabs = static_cast<fgui::TabView*>(fgui::FindWidgetById(*root, u8"tabs"));
    ASSERT_NE(tabs, nullptr);
    // Indices start at 0, so 1 is the second page, and tabPages below confirms that there are two.
    EXPECT_EQ(tabs->GetSelectedIndex(), 1) << "the script chose the second page";
    EXPECT_EQ(Number("tabPages"), 2.0) << AllErrors();

    // Quit, picked from the open File menu, runs the command the script hears.
    auto* const bar = static_cast<fgui::MenuBar*>(fgui::FindWidgetById(*root, u8"menu-bar"));
    auto* const box = static_cast<fgui::MessageBox*>(fgui::FindWidgetById(*root, u8"quit-box"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(box, nullptr);
    // Guards the index 0 used for both the menu and its button below.
    ASSERT_EQ(bar->MenuCount(), 1u);
    fgui::Menu* const file = bar->MenuAt(0);
    bar->OpenMenu(bar->ButtonAt(0), file);
    ASSERT_TRUE(file->IsOpen());
    auto* const quit = static_cast<fgui::MenuItem*>(file->RowAt(0));
    ASSERT_NE(quit, nullptr);
    // The row is taken by position, and the id confirms that the first row really is the Quit
    // item.
    EXPECT_EQ(fgui::FindWidgetById(*root, u8"menu-quit"), quit);
    // Makes sure that it is the activation that opens the box, and not the page or the script's
    // wiring.
    EXPECT_FALSE(box->IsOpen());
    // Here the parts meet: the item runs its command, the script's handler for "game.quit" on the
    // root hears it, finds "quit-box" by id and shows it. If the command name or the id differs
    // between the page and the scripts, the box stays closed.
    quit->Activate();
    EXPECT_TRUE(box->IsOpen()) << "Quit asks first";
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(box->GetMessage().Data()), box->GetMessage().Size()),
              "Quit the game?");
    EXPECT_TRUE(errors.errors.empty()) << AllErrors();
}

// Runs each GuiScripts test once per back end. The name function yields suffixes such as "/Luau";
// GoogleTest wants them unique and made of letters, digits or underscores. The two sources mirror
// each other function by function but keep to their language: AngelScript declares function types
// for its handlers and casts with "::of", while Luau passes closures and casts with ".of". The
// function types declared in the AngelScript source do not include KeyHandler, which captureNull
// uses, so that one has to come from the registration.
INSTANTIATE_TEST_SUITE_P(
    Backends, GuiScripts,
    ::testing::Values(
        GuiBackend{"AngelScript", [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                   "double num(const string &in k) { return gui::getNumber(k); }\n"
                   "bool flag(const string &in k) { return gui::getBool(k); }\n"
                   "string text(const string &in k) { return gui::getText(k); }\n"
                   "void put(const string &in k, double v) { gui::set(k, v); }\n"
                   "void putText(const string &in k, const string &in v) { gui::set(k, v); }\n"
                   "void define(const string &in n, const string &in l) { gui::defineCommand(n, l); }\n"
                   "void check(const string &in n, bool on) { gui::setCommandChecked(n, on); }\n"
                   "bool checked(const string &in n) { return gui::isCommandChecked(n); }\n"
                   "void enable(const string &in n, bool on) { gui::setCommandEnabled(n, on); }\n"
                   "bool run(const string &in n) { return gui::runCommand(n); }\n"
                   "bool bind(const string &in k, const string &in c, const string &in p) { return gui::bindKey(k, c, p); }\n"
                   "string key(const string &in k) { return gui::keyText(k); }\n"
                   "string kind() { return gui::inputKind(); }\n"
                   "string tr(const string &in k) { return gui::tr(k); }\n"
                   "string trc(const string &in k, int n) { return gui::trCount(k, n); }\n"
                   "string lang() { return gui::language(); }\n"
                   "Node@ rootNode() { return gui::root(); }\n"
                   "Tween@ tweenNow(const string &in k) { return gui::tween(k, 10, 1.0f, \"linear\"); }\n"
                   "Tween@ tweenLater(const string &in k) { return gui::createTween(k, 10, 1.0f, \"linear\"); }\n"
                   "funcdef bool ClickHandler(GuiEvent e);\n"
                   "funcdef float Getter();\n"
                   "int clickCount = 0;\n"
                   "bool onClick(GuiEvent e) { clickCount++; return true; }\n"
                   "float half() { return 0.5f; }\n"
                   "Node@ made;\n"
                   "Node@ build() {\n"
                   "  @made = gui::root().add(\"Label\");\n"
                   "  made.x = 12.5f;\n"
                   "  made.on(\"click\", @onClick);\n"
                   "  made.bind(\"opacity\", @half);\n"
                   "  return made;\n"
                   "}\n"
                   "double clicks() { return clickCount; }\n"
                   "bool casts() { return UIWidget::of(made) !is null && SceneRoot::of(made) is null; }\n"
                   "void destroy() { made.destroy(); }\n"
                   "Slider@ slider;\n"
                   "Slider@ slide() { @slider = Slider::of(gui::root().add(\"Slider\")); slider.value = 0.5; return slider; }\n"
                   "double slid() { return slider.value; }\n"
                   "void dropSlider() { slider.destroy(); }\n"
                   "bool gone() { return Node::of(made) is null; }\n"
                   "string keysSeen = \"\";\n"
                   "void onKey(const string &in keys) { keysSeen += \"[\" + keys + \"]\"; }\n"
                   "void onKeyAgain(const string &in keys) { onKey(keys); if (keys != \"\") gui::captureKey(@onKey); }\n"
                   "void capture() { gui::captureKey(@onKey); }\n"
                   "void captureChained() { gui::captureKey(@onKeyAgain); }\n"
                   "void captureNull() { KeyHandler@ none = null; gui::captureKey(@none); }\n"
                   "string seen() { return keysSeen; }\n"
                   "double postSaved() { ToastRequest r; r.title = \"Saved\"; return double(ToastHost::nearest(gui::root()).post(r)); }\n"
                   "bool openWindow() { Window@ w = Window::of(gui::root().add(\"Window\")); w.title = \"Quit?\"; return w.openModal() && w.isOpen(); }\n"
                   "funcdef bool CommandHandler();\n"
                   "bool onQuit() { MessageBox@ box = MessageBox::of(gui::root().find(\"quit-box\")); if (box !is null) box.show(); return false; }\n"
                   "double wireMenus() {\n"
                   "  gui::root().onCommand(\"game.quit\", @onQuit);\n"
                   "  TabView::of(gui::root().find(\"tabs\")).selected = 1;\n"
                   "  ToastRequest r; r.title = \"Welcome\";\n"
                   "  return double(ToastHost::nearest(gui::root()).post(r));\n"
                   "}\n"
                   "double tabPages() { return double(TabView::of(gui::root().find(\"tabs\")).pageCount()); }\n"},
        GuiBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                   "function num(k) return gui.getNumber(k) end\n"
                   "function flag(k) return gui.getBool(k) end\n"
                   "function text(k) return gui.getText(k) end\n"
                   "function put(k, v) gui.set(k, v) end\n"
                   "function putText(k, v) gui.set(k, v) end\n"
                   "function define(n, l) gui.defineCommand(n, l) end\n"
                   "function check(n, on) gui.setCommandChecked(n, on) end\n"
                   "function checked(n) return gui.isCommandChecked(n) end\n"
                   "function enable(n, on) gui.setCommandEnabled(n, on) end\n"
                   "function run(n) return gui.runCommand(n) end\n"
                   "function bind(k, c, p) return gui.bindKey(k, c, p) end\n"
                   "function key(k) return gui.keyText(k) end\n"
                   "function kind() return gui.inputKind() end\n"
                   "function tr(k) return gui.tr(k) end\n"
                   "function trc(k, n) return gui.trCount(k, n) end\n"
                   "function lang() return gui.language() end\n"
                   "function rootNode() return gui.root() end\n"
                   "function tweenNow(k) return gui.tween(k, 10, 1.0, \"linear\") end\n"
                   "function tweenLater(k) return gui.createTween(k, 10, 1.0, \"linear\") end\n"
                   "local clickCount = 0\n"
                   "local made = nil\n"
                   "function build()\n"
                   "  made = gui.root():add(\"Label\")\n"
                   "  made.x = 12.5\n"
                   "  made:on(\"click\", function(e) clickCount = clickCount + 1; return true end)\n"
                   "  made:bind(\"opacity\", function() return 0.5 end)\n"
                   "  return made\n"
                   "end\n"
                   "function clicks() return clickCount end\n"
                   "function casts() return UIWidget.of(made) ~= nil and SceneRoot.of(made) == nil end\n"
                   "function destroy() made:destroy() end\n"
                   "local slider = nil\n"
                   "function slide() slider = Slider.of(gui.root():add(\"Slider\")); slider.value = 0.5; return slider end\n"
                   "function slid() return slider.value end\n"
                   "function dropSlider() slider:destroy() end\n"
                   "function gone() return Node.of(made) == nil end\n"
                   "local keysSeen = \"\"\n"
                   "local function onKey(keys) keysSeen = keysSeen .. \"[\" .. keys .. \"]\" end\n"
                   "function capture() gui.captureKey(onKey) end\n"
                   "function captureChained() gui.captureKey(function(keys) onKey(keys); if keys ~= \"\" then gui.captureKey(onKey) end end) end\n"
                   "function captureNull() gui.captureKey(nil) end\n"
                   "function seen() return keysSeen end\n"
                   "function postSaved() local r = ToastRequest.new(); r.title = \"Saved\"; return ToastHost.nearest(gui.root()):post(r) end\n"
                   "function openWindow() local w = Window.of(gui.root():add(\"Window\")); w.title = \"Quit?\"; return w:openModal() and w:isOpen() end\n"
                   "function wireMenus()\n"
                   "  gui.root():onCommand(\"game.quit\", function() MessageBox.of(gui.root():find(\"quit-box\")):show(); return false end)\n"
                   "  TabView.of(gui.root():find(\"tabs\")).selected = 1\n"
                   "  local r = ToastRequest.new(); r.title = \"Welcome\"\n"
                   "  return ToastHost.nearest(gui.root()):post(r)\n"
                   "end\n"
                   "function tabPages() return TabView.of(gui.root():find(\"tabs\")):pageCount() end\n"}),
    [](::testing::TestParamInfo<GuiBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::gui::testing
