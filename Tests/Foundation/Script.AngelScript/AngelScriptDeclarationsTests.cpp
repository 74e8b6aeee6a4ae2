/*
 * Checks the three texts a script manager gives out about its scripts: the declarations file, the
 * description of the bound API, and the joined source of a behavior module. A small class and an
 * enum are reflected here and bound to a fresh manager, and the results are compared with literal
 * text. The first test also registers items straight on the engine, to reach namespaces and
 * globals that the reflected types do not produce. Type records are built once and shared by the
 * tests, while each test makes its own manager.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Support/Binding.h"
#include "Support/ScriptRun.h"

#include <algorithm>
#include <angelscript.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using namespace AngelScript;
using core::TypeInfo;
using testing::AsManager;
using testing::BindTypes;
using testing::Text;

constexpr char kDeclarationsNs[] = "rtti::asdeclare";
// Must match the engine's header to the byte, the blank line at its end included.
constexpr char kHeader[] = "// Engine API declarations (as.predefined), written from what the engine bound. Do not "
                           "edit: write them again after the engine changes.\n\n";

// Never given to the manager.
struct Unregistered
{
    int v = 0;
};

// One negative value, so that the sign has to survive into the written enum.
enum class Level : int
{
    Low = -2,
    High = 3,
};

// Has one member for each way of being exposed: a writable and a read-only property, an instance
// method, a static method, and a method that cannot be declared.
class Gauge final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    float Read() const { return reading; }
    static int Scale(int a, int b) { return a * b; }
    // Takes a type the manager does not know. No script declaration can be written for it, so the
    // binding has to leave the method out and still bind the rest of the class.
    static int UsesHidden(Unregistered h) { return h.v; }
    float reading = 0;
    int serial = 0;
};

TypeInfo const& Gauge::StaticType()
{
    // The record lives in a function-local static, so it is built on first use and its address
    // stays the same from then on.
    static core::TypeData const data = core::TypeBuilder<Gauge>("Gauge", kDeclarationsNs, &core::Object::StaticType())
                                           .Property<&Gauge::reading>("reading")
                                           .Property<&Gauge::serial>("serial", core::PropertyFlags::ReadOnly)
                                           .Method<&Gauge::Read>("read")
                                           .Method<&Gauge::Scale>("scale", "a", "b")
                                           .Method<&Gauge::UsesHidden>("usesHidden")
                                           .Build();
    return data.info;
}

TypeInfo const& LevelType()
{
    // The enum has to be built before TypeOf is asked for it. The static makes that happen once,
    // however many tests call this.
    static bool const built = []
    {
        core::EnumBuilder<Level>("Level", kDeclarationsNs).Value("Low", -2).Value("High", 3).Build();
        return true;
    }();
    (void)built;
    return core::TypeOf<Level>();
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
std::size_t Count(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Looks for fragments and not for the whole text, as the engine also binds types and functions of
// its own. The exact line breaks inside the fragments pin the layout.
TEST(AngelScriptDeclarations, WritesEverythingTheEngineBoundUnderItsHeader)
{
    core::RefPtr<IScriptManager> manager = BindTypes({&LevelType(), &Gauge::StaticType()});
    // A namespace of two parts, met first by an enum, and a global property.
    asIScriptEngine* engine = AsManager(manager).Engine();
    // The engine's registration calls answer with a negative number on failure, hence the
    // comparisons with 0.
    ASSERT_GE(engine->SetDefaultNamespace("Outer::Inner"), 0);
    ASSERT_GE(engine->RegisterEnum("Deep"), 0);
    ASSERT_GE(engine->RegisterEnumValue("Deep", "Bottom", -7), 0);
    // The default namespace applies to all later registrations; without this reset counter would
    // land in Outer::Inner and not in the global part.
    ASSERT_GE(engine->SetDefaultNamespace(""), 0);
    // Static because the engine keeps the address of a global property and not a copy of its
    // value.
    static int counter = 0;
    ASSERT_GE(engine->RegisterGlobalProperty("const int counter", &counter), 0);

    ScriptDeclarations const declarations = manager->Declarations();
    EXPECT_EQ(Text(declarations.fileName.View()), "as.predefined");
    std::string const text = Text(declarations.text.View());
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // text begins with the header.
    ASSERT_EQ(text.rfind(kHeader, 0), 0u);
    // Guards the constant above: if it and the engine's header were changed alike, the check
    // before this one would still pass.
    EXPECT_EQ(std::string(kHeader).size(), 137u);
    EXPECT_NE(text.find("enum Level\n{\n    Low = -2,\n    High = 3,\n}\n\n"), std::string::npos);
    EXPECT_NE(text.find("namespace Outer\n{\nnamespace Inner\n{\nenum Deep\n{\n    Bottom = -7,\n}\n\n}\n}\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("funcdef void ScriptCoroutine();\n\n"), std::string::npos);
    EXPECT_NE(text.find("funcdef double ScriptDelegate(double);\n\n"), std::string::npos);
    EXPECT_NE(text.find("class array<T>\n{\n"), std::string::npos);
    EXPECT_NE(text.find("class string\n{\n    string();\n    string(const string&in);\n"), std::string::npos);
    EXPECT_NE(text.find("class Gauge\n{\n"), std::string::npos);
    // A reflected property is declared as a getter with the property keyword, which lets scripts
    // write gauge.reading.
    EXPECT_NE(text.find("    float get_reading() property;\n"), std::string::npos);
    EXPECT_NE(text.find("    bool isValid();\n"), std::string::npos);
    EXPECT_NE(text.find("void startCoroutine(ScriptCoroutine@ fn);\n"), std::string::npos);
    // A static method becomes a free function in a namespace named after its class. Parameter
    // names are not written here, though the API description does give them.
    EXPECT_NE(text.find("namespace Gauge\n{\nint scale(int, int);\n}\n\n"), std::string::npos);
    EXPECT_NE(text.find("const int counter;\n"), std::string::npos);
    // The global group opened before the namespaces met later, so global items
    // found after them still stand in it.
    EXPECT_LT(text.find("funcdef void ScriptCoroutine"), text.find("namespace Outer"));
    EXPECT_LT(text.find("void startCoroutine"), text.find("namespace Outer"));
    // The namespace must be opened once, not once more for every kind of item that is written.
    EXPECT_EQ(Count(text, "namespace Outer\n"), 1u);
}

// Compares the description meant for readers. Only some entries of Float2 are looked up, but the
// list of Gauge is compared whole, so a member too many, such as usesHidden, fails as well.
TEST(AngelScriptDeclarations, DescribesPropertiesMethodsAndOperators)
{
    core::RegisterCoreTypes();
    core::RefPtr<IScriptManager> manager =
        BindTypes({&core::TypeOf<core::Float2>(), &Gauge::StaticType(), &LevelType()});
    core::Array<ScriptApiType> const api = manager->DescribeBoundApi();
    // These point into api, which therefore has to stay alive and unchanged to the end of the
    // test.
    ScriptApiType const* float2 = nullptr;
    ScriptApiType const* gauge = nullptr;
    ScriptApiType const* level = nullptr;
    for (ScriptApiType const& type : api)
    {
        if (type.name.View() == core::StringView(u8"Float2"))
            float2 = &type;
        if (type.name.View() == core::StringView(u8"Gauge"))
            gauge = &type;
        if (type.name.View() == core::StringView(u8"Level"))
            level = &type;
    }
    ASSERT_NE(float2, nullptr);
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(float2->typeId, core::TypeOf<core::Float2>().id);
    EXPECT_EQ(float2->flag, 0);
    // An enum is listed as a type, but its values are not listed as members.
    EXPECT_TRUE(level->members.IsEmpty());

    auto describe = [](ScriptApiType const& type)
    {
        std::vector<std::string> members;
        for (ScriptApiMember const& member : type.members)
            members.push_back(std::to_string(static_cast<int>(member.kind)) + (member.isStatic ? " static " : " ") +
                              (member.readOnly ? "readonly " : "") + Text(member.name.View()) + ": " +
                              Text(member.signature.View()));
        return members;
    };
    std::vector<std::string> const float2Members = describe(*float2);
    // A method that is also an operator appears twice, as Add and as +. Where no parameter names
    // were reflected, as for MulScalar, the signature shows the types alone.
    for (char const* expected :
         {"1 x: Float2.x", "1 y: Float2.y", "0 static Add: Float2 Float2::Add(const Float2 &in a, const Float2 &in b)",
          "3 +: Float2 + Float2 -> Float2 (and +=)",
          "0 static MulScalar: Float2 Float2::MulScalar(const Float2 &in, float)",
          "3 *: Float2 * float -> Float2 (and *=)", "3 -x: -Float2 -> Float2", "3 ==: Float2 == Float2 -> bool"})
        EXPECT_NE(std::find(float2Members.begin(), float2Members.end(), expected), float2Members.end()) << expected;
    EXPECT_EQ(describe(*gauge),
              (std::vector<std::string>{"1 reading: Gauge.reading", "1 readonly serial: Gauge.serial (read only)",
                                        "0 read: float read()", "0 static scale: int Gauge::scale(int a, int b)"}))
        << "a method with a type that cannot be declared is not described";
}

// Each source is followed by one line break, an empty one too, so three sources always fill three
// lines here and the middle one stays blank. No sources at all give an empty text, without a line
// break.
TEST(AngelScriptDeclarations, AssemblesClassSourcesLineByLine)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    core::StringView const sources[] = {u8"class A {}", u8"", u8"class B {}"};
    EXPECT_EQ(Text(manager->AssembleBehaviorModuleSource({sources, 3}).View()), "class A {}\n\nclass B {}\n");
    EXPECT_TRUE(manager->AssembleBehaviorModuleSource({}).IsEmpty());
}

} // namespace
} // namespace foundation::script::angelscript
