/*
 * Checks how reflected C++ types turn into types, methods and functions of the AngelScript engine.
 * Small fixture types each carry one edge case, and Records() builds the shared reflection records
 * for the value types before a test binds them. The tests then compare the engine's registered
 * surface as text, run short scripts for their results, or read the captured log. The later tests
 * bind the same types twice, once eagerly and once deferred, and require the deferred manager to
 * end up with the same surface, ids, declarations and messages however its binding was spread over
 * compiles and timed steps.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/Binding.h"
#include "Support/LogCapture.h"
#include "Support/ScriptRun.h"

#include <algorithm>
#include <angelscript.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using core::TypeInfo;
using core::Variant;
using testing::AsManager;
using testing::BindTypes;
using testing::EngineType;
using testing::ErrorList;
using testing::NamespaceFunctions;
using testing::ScriptModule;
using testing::Surface;
using testing::Text;
using testing::View;

// The fixtures are told apart by name within this namespace. The duplicate-name test uses another
// one on purpose, to show that a script name clashes across namespaces too.
constexpr char kBindingNs[] = "rtti::astest";

// ---- value types

struct Point
{
    // Two plain floats, so the engine can address them directly: the expected surface has x at
    // offset 0 and y at offset 4.
    float x = 0;
    float y = 0;
    static Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    static Point Scale(Point a, float s) { return {a.x * s, a.y * s}; }
    static Point Neg(Point a) { return {-a.x, -a.y}; }
    static bool Eq(Point a, Point b) { return a.x == b.x && a.y == b.y; }
    // Reflected as the Sub operator although it returns a float. That yields opSub but no
    // opSubAssign, since a compound form needs a result of the type itself.
    static float Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
    // The scalar comes first, so tagging this as Div gives no operator method on Point. It stays a
    // namespaced function only, and the same goes for Three, whose third parameter does not suit a
    // binary Add.
    static Point Lhs(float s, Point b) { return Scale(b, s); }
    static Point Three(Point a, Point b, Point c) { return Add(Add(a, b), c); }
};

// Reflected without a constructor, so a script's "Bare b;" comes from the zero-filling default and
// reads v as 0.
struct Bare
{
    int v;
};

// The 7 tells the two kinds of default apart: a zero-filled value would read 0, while the
// reflected constructor gives 7.
struct OnlyDefault
{
    int v = 7;
};

// No constructor is reflected, so the C++ initializers do not reach values made by a script:
// locked reads 0 there, not 4. The blob test relies on that for its result.
struct Offsets
{
    int a = 0;
    float b = 0;
    int locked = 4;
};

// One float and 200 more make 804 bytes, well past the 512 up to which properties are bound as
// direct fields. Only first is reflected, so the test sees accessors where a smaller type would
// have a field.
struct Big
{
    float first = 0;
    float rest[200] = {};
};

// Never given to the manager: its record is the interned placeholder.
struct Hidden
{
    int v = 0;
};

// The negative value shows that the sign survives the way through the binding; zero or a positive
// number would not.
enum class Mood : int
{
    Calm = 0,
    Angry = -5,
};

// ---- reference types

class Thing : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int value = 3;
    core::String name = core::String(u8"thing");
    Mood mood = Mood::Angry;
};

// Base and Derived give a different number for each member, so a script's result tells which one
// answered: Get is 10 here and 20 in Derived, and the static Count is 5.
class Base : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int shared = 1;
    int baseOnly = 2;
    int Get() const { return 10; }
    static int Count() { return 5; }
};

// The C++ member is called sharedToo but is reflected as "shared", so it hides the base property
// of that name in scripts. Get is not virtual; the derived version wins in scripts because the
// binding leaves out the base method of the same declaration.
class Derived final : public Base
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int sharedToo = 3;
    int Get() const { return 20; }
};

// Answers false even for a living object. A script that reads false has therefore reached this
// method and not the built-in isValid.
class OwnValidity final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    bool IsValid() const { return false; }
};

// The element type is not declared to the manager, so access to elements cannot be bound, while
// count, remove and move can, as they do not name it.
class Crate final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    core::Array<Hidden> hidden;
};

// Two methods of one script name, one without a result.
class Quiet final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Ping() {}
};

// Pairs with Quiet: same script name "ping", but this one has a result that a script may use in an
// expression.
class Loud final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int Ping() { return 1; }
};

// Reaches a type through each kind of member: a parameter, a result, a
// container's element, a constructor's parameter.
class Reacher final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int Read(Bare b) { return b.v; }
    Offsets Give() { return {}; }
    core::Array<OnlyDefault> defaults;
};

// The explicit constructor is the only member that mentions Point, so Point gets bound through
// Wrap only if constructor parameters are followed.
struct Wrap
{
    int v = 0;
    Wrap() = default;
    explicit Wrap(Point p) : v(static_cast<int>(p.x)) {}
};

// As in the StaticType functions below, the record is a function-local static, built on the first
// call and kept for the rest of the program. The address of its info is thus a stable identity for
// the type.
TypeInfo const& Quiet::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Quiet>("Quiet", kBindingNs, &core::Object::StaticType()).Method<&Quiet::Ping>("ping").Build();
    return data.info;
}

TypeInfo const& Loud::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Loud>("Loud", kBindingNs, &core::Object::StaticType()).Method<&Loud::Ping>("ping").Build();
    return data.info;
}

// The reference types here reflect no constructors and get no factory, so scripts obtain their
// objects through these static functions. The two functions naming Hidden are there to be left out
// of the binding.
struct Maker
{
    static core::RefPtr<Thing> MakeThing() { return core::MakeRef<Thing>(core::DefaultAllocator()); }
    static core::RefPtr<Derived> MakeDerived() { return core::MakeRef<Derived>(core::DefaultAllocator()); }
    static core::RefPtr<OwnValidity> MakeValidity() { return core::MakeRef<OwnValidity>(core::DefaultAllocator()); }
    static int UsesHidden(Hidden h) { return h.v; }
    static Hidden GivesHidden() { return {}; }
};

TypeInfo const& Reacher::StaticType()
{
    // The lambda registers the array type before the builder names the nested member, and both
    // happen once, on the first call.
    static core::TypeData const data = []
    {
        core::RegisterArrayType<OnlyDefault>();
        return core::TypeBuilder<Reacher>("Reacher", kBindingNs, &core::Object::StaticType())
            .Method<&Reacher::Read>("read")
            .Method<&Reacher::Give>("give")
            .Nested<&Reacher::defaults>("defaults")
            .Build();
    }();
    return data.info;
}

TypeInfo const& Thing::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<Thing>("Thing", kBindingNs, &core::Object::StaticType())
                                           .Property<&Thing::value>("value")
                                           .Property<&Thing::name>("name")
                                           .Property<&Thing::mood>("mood")
                                           .Build();
    return data.info;
}

TypeInfo const& Base::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<Base>("Base", kBindingNs, &core::Object::StaticType())
                                           .Property<&Base::shared>("shared")
                                           .Property<&Base::baseOnly>("baseOnly")
                                           .Method<&Base::Get>("Get")
                                           .Method<&Base::Count>("Count")
                                           .Build();
    return data.info;
}

TypeInfo const& Derived::StaticType()
{
    // Passing Base's record as the parent is what lets the binding give Derived the inherited
    // baseOnly accessors and apply the hiding rules to "shared" and "Get".
    static core::TypeData const data = core::TypeBuilder<Derived>("Derived", kBindingNs, &Base::StaticType())
                                           .Property<&Derived::sharedToo>("shared")
                                           .Method<&Derived::Get>("Get")
                                           .Build();
    return data.info;
}

TypeInfo const& OwnValidity::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<OwnValidity>("OwnValidity", kBindingNs, &core::Object::StaticType())
                                           .Method<&OwnValidity::IsValid>("isValid")
                                           .Build();
    return data.info;
}

TypeInfo const& Crate::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Crate>("Crate", kBindingNs, &core::Object::StaticType()).Nested<&Crate::hidden>("hidden").Build();
    return data.info;
}

// Has the shape that ParamInfo wants for naming a type: a function returning the record, not the
// record itself.
TypeInfo const* FloatType()
{
    return &core::TypeOf<float>();
}

// Only fills the constructor slot of hand-built records. It ignores its arguments, as the tests
// look at the bound signature and do not call it.
core::Result<Variant, core::ErrorCode> MakeNothing(core::Span<Variant>)
{
    return Variant::From<Point>(Point{});
}

core::Result<Variant, core::ErrorCode> CallNothing(core::Instance const&, core::Span<Variant>)
{
    return Variant();
}

// Holds the type data for as long as the process runs, because the records are passed around by
// address and contain pointers into the arrays stored beside them.
struct Fixtures
{
    core::TypeData point;
    core::TypeData bare;
    core::TypeData onlyDefault;
    core::TypeData offsets;
    core::TypeData big;
    core::TypeData labelled;
    core::TypeData wide;
    core::TypeData maker;
};

// Builds the value type records once and returns the same object afterwards. Tests call it before
// they name a fixture type, since TypeOf for these types refers to the interned record that
// FillInternedRecord completes here. A type whose record is not filled, such as Hidden, keeps its
// placeholder and is not declared to scripts.
Fixtures& Records()
{
    static Fixtures fixtures = []
    {
        Fixtures made;
        // Operator and OverloadedName apply to the method just before them. Scale thus becomes the
        // operator opMul and, under its overloaded name, the function Point::MulScalar; the name
        // "Mul" does not appear in the script namespace.
        made.point = core::TypeBuilder<Point>("Point", kBindingNs)
                         .Property<&Point::x>("x")
                         .Property<&Point::y>("y")
                         .Constructor<>()
                         .Constructor<float, float>()
                         .Method<&Point::Add>("Add")
                         .Operator(core::MethodOperator::Add)
                         .Method<&Point::Scale>("Mul")
                         .Operator(core::MethodOperator::Mul)
                         .OverloadedName("MulScalar")
                         .Method<&Point::Neg>("Neg")
                         .Operator(core::MethodOperator::Neg)
                         .Method<&Point::Eq>("Equals")
                         .Operator(core::MethodOperator::Equals)
                         .Method<&Point::Dot>("Dot")
                         .Operator(core::MethodOperator::Sub)
                         .Method<&Point::Lhs>("Lhs")
                         .Operator(core::MethodOperator::Div)
                         .Method<&Point::Three>("Three")
                         .Operator(core::MethodOperator::Add)
                         .Build();
        core::FillInternedRecord<Point>(made.point.info);
        made.bare = core::TypeBuilder<Bare>("Bare", kBindingNs).Property<&Bare::v>("v").Build();
        core::FillInternedRecord<Bare>(made.bare.info);
        made.onlyDefault =
            core::TypeBuilder<OnlyDefault>("OnlyDefault", kBindingNs).Property<&OnlyDefault::v>("v").Constructor<>().Build();
        core::FillInternedRecord<OnlyDefault>(made.onlyDefault.info);
        made.offsets = core::TypeBuilder<Offsets>("Offsets", kBindingNs)
                           .Property<&Offsets::a>("a")
                           .Property<&Offsets::b>("b")
                           .Property<&Offsets::locked>("locked", core::PropertyFlags::ReadOnly)
                           .Build();
        core::FillInternedRecord<Offsets>(made.offsets.info);
        made.big = core::TypeBuilder<Big>("Big", kBindingNs).Property<&Big::first>("first").Build();
        core::FillInternedRecord<Big>(made.big.info);
        // A plain value whose "label" is a string with storage inside the
        // value: strings are never fields, whatever the layout.
        made.labelled = core::TypeBuilder<Offsets>("Labelled", kBindingNs).Property<&Offsets::a>("label").Build();
        // The property was built from an int member and has its type swapped to String afterwards.
        // Only the description matters for this record: no test reads or writes a label.
        made.labelled.properties[0].type = &core::TypeOf<core::String>();
        // The info holds a plain pointer to the property array, so it is set again after the array
        // was edited by hand.
        made.labelled.info.properties = made.labelled.properties.Data();
        // Sixteen parameters are bound, seventeen are not.
        static core::ParamInfo const floats[17] = {
            {&FloatType, "a"}, {&FloatType, "b"}, {&FloatType, "c"}, {&FloatType, "d"}, {&FloatType, "e"},
            {&FloatType, "f"}, {&FloatType, "g"}, {&FloatType, "h"}, {&FloatType, "i"}, {&FloatType, "j"},
            {&FloatType, "k"}, {&FloatType, "l"}, {&FloatType, "m"}, {&FloatType, "n"}, {&FloatType, "o"},
            {&FloatType, "p"}, {&FloatType, "q"}};
        // Starts from a one-property record and gets its constructors and methods by hand, so that
        // parameter counts can be chosen freely without writing C++ functions that long.
        made.wide = core::TypeBuilder<Point>("Wide", kBindingNs).Property<&Point::x>("x").Build();
        // Both entries point at the same parameter table, and the count decides how much of it is
        // used: the first 16 entries here, all 17 in the next line.
        made.wide.constructors.PushBack({floats, 16, &MakeNothing});
        made.wide.constructors.PushBack({floats, 17, &MakeNothing});
        // A PushBack may move the array's storage, so pointer and count are written into the info
        // after the last one. Without this the binding would not see the added constructors.
        made.wide.info.constructors = made.wide.constructors.Data();
        made.wide.info.constructorCount = 2;
        // Has no result type set, which is why it shows up as "void sixteen(...)", and is static,
        // which puts it into the namespace Wide and not on the type.
        core::MethodInfo sixteen{};
        sixteen.name = "sixteen";
        sixteen.params = floats;
        sixteen.paramCount = 16;
        sixteen.isStatic = true;
        sixteen.invoke = &CallNothing;
        // A copy that differs in name and count only, so the parameter count alone explains why
        // one is bound and the other refused.
        core::MethodInfo seventeen = sixteen;
        seventeen.name = "seventeen";
        seventeen.paramCount = 17;
        made.wide.methods.PushBack(sixteen);
        made.wide.methods.PushBack(seventeen);
        // Same step as for the constructors: the info must point at the final storage and know the
        // new count.
        made.wide.info.methods = made.wide.methods.Data();
        made.wide.info.methodCount = 2;
        made.maker = core::TypeBuilder<Maker>("Maker", kBindingNs)
                         .Method<&Maker::MakeThing>("thing")
                         .Method<&Maker::MakeDerived>("derived")
                         .Method<&Maker::MakeValidity>("validity")
                         .Method<&Maker::UsesHidden>("usesHidden")
                         .Method<&Maker::GivesHidden>("givesHidden")
                         .Build();
        core::FillInternedRecord<Maker>(made.maker.info);
        core::EnumBuilder<Mood>("Mood", kBindingNs).Value("Calm", 0).Value("Angry", -5).Build();
        // Crate's nested array needs its array type registered, although the element type itself
        // stays undeclared.
        core::RegisterArrayType<Hidden>();
        return made;
    }();
    return fixtures;
}

// Surfaces are compared as sets, so neither the order of the lines in a table nor the order of
// registration matters.
std::set<std::string> Set(std::initializer_list<char const*> items)
{
    return std::set<std::string>(items.begin(), items.end());
}

// Errors on "Script" but those of delegate shapes, which are process-wide
// and logged by every manager made.
std::vector<std::string> BindingErrors(foundation::testing::LogCapture const& log)
{
    std::vector<std::string> errors;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (std::string const& error : log.Messages(core::LogLevel::Error, "Script"))
        if (error.rfind("the delegate shape ", 0) != 0)
            errors.push_back(error);
    return errors;
}

// Runs a function and gives its number as an int, cutting off any fraction. A script that does not
// finish is recorded as a failure with its exception text, but the test goes on.
int RunInt(ScriptModule& module, char const* declaration)
{
    testing::RunOutcome const outcome = module.Run(declaration);
    EXPECT_TRUE(outcome.Finished()) << declaration << ": " << outcome.exception;
    bool isNumber = false;
    return static_cast<int>(ScriptNumbers::Of(outcome.result, isNumber));
}

// ---- declaring

TEST(AngelScriptBinding, DeclaresEachTypeOnceAndLateTypesAtOnce)
{
    Records();
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    manager->RegisterType(core::TypeOf<Point>());
    // The repeated registration must change nothing: the manager still counts one type.
    manager->RegisterType(core::TypeOf<Point>());
    EXPECT_EQ(AsManager(manager).Types().Size(), 1u);
    EXPECT_EQ(EngineType(*manager, "Point"), nullptr) << "nothing is declared before the types are final";
    EXPECT_NE(manager->CreateContext(), nullptr);
    EXPECT_NE(EngineType(*manager, "Point"), nullptr) << "making a context finalizes";
    // The types are already final here, so this registration has to declare and bind the type at
    // once; the script below uses it without another finalize.
    manager->RegisterType(core::TypeOf<Bare>());
    EXPECT_NE(EngineType(*manager, "Bare"), nullptr);
    EXPECT_TRUE(Surface(*manager, "Bare").count("property int v @0"));
    // p.y is 2 and the zero-filled b.v adds 0, hence 2.
    ScriptModule module(AsManager(manager), "int f() { Point p(1, 2); Bare b; return int(p.y) + b.v; }");
    ASSERT_TRUE(module.Built());
    EXPECT_EQ(RunInt(module, "int f()"), 2);
}

TEST(AngelScriptBinding, LeavesOutNamesThatAreNotIdentifiers)
{
    Records();
    // Three records describe the same C++ struct as Bare and differ in name only, so the name is
    // the sole reason for leaving them out. They are static because registration works with the
    // address of a record.
    static core::TypeData const scoped = core::TypeBuilder<Bare>("a::b", kBindingNs).Property<&Bare::v>("v").Build();
    static core::TypeData const digit = core::TypeBuilder<Bare>("9lives", kBindingNs).Property<&Bare::v>("v").Build();
    static core::TypeData const reserved = core::TypeBuilder<Bare>("class", kBindingNs).Property<&Bare::v>("v").Build();
    foundation::testing::LogCapture log;
    // Lowered to Debug before binding, so that even a debug message about a skipped type would be
    // captured. The level goes back to Info right after, before the checks.
    core::GlobalLogger().SetMinLevel(core::LogLevel::Debug);
    core::RefPtr<IScriptManager> manager = BindTypes({&core::TypeOf<Hidden>(), &scoped.info, &digit.info,
                                                      &reserved.info, &core::TypeOf<int>(), &core::TypeOf<Bare>()});
    core::GlobalLogger().SetMinLevel(core::LogLevel::Info);
    // Of the six types only Bare remains: Hidden has just a placeholder record, three names are
    // not identifiers, and int is a type the language already has.
    ASSERT_EQ(AsManager(manager).DeclaredTypes().Size(), 1u);
    EXPECT_EQ(AsManager(manager).DeclaredTypes()[0].type, &core::TypeOf<Bare>());
    EXPECT_TRUE(log.Messages(core::LogLevel::Debug, "Script").empty()) << "skipped silently";
    EXPECT_TRUE(BindingErrors(log).empty());
}

// The language's rule, written plainly: a letter or '_', then letters,
// digits and '_', and none of the reserved words.
bool PlainScriptIdentifier(std::string const& name)
{
    // Kept apart from the list the binding uses, so that a word missing there shows up as a
    // difference between the two functions.
    static char const* const kWords[] = {
        "and",      "auto",      "bool",   "break",  "case",      "cast", "catch",     "class", "const",
        "continue", "default",   "do",     "double", "else",      "enum", "false",     "float", "for",
        "funcdef",  "if",        "import", "in",     "inout",     "int",  "interface", "int8",  "int16",
        "int32",    "int64",     "is",     "mixin",  "namespace", "not",  "null",      "or",    "out",
        "private",  "protected", "return", "switch", "true",      "try",  "typedef",   "uint",  "uint8",
        "uint16",   "uint32",    "uint64", "void",   "while",     "xor",
    };
    // Compares plain character ranges, so the answer does not depend on the locale as isalpha
    // would.
    auto const letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (name.empty() || !letter(name[0]))
        return false;
    for (char c : name)
    {
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    }
    for (char const* word : kWords)
    {
        if (name == word)
            return false;
    }
    return true;
}

TEST(AngelScriptBinding, AnIdentifierIsWhatTheLanguagesRuleSays)
{
    // Covers the empty name, wrong characters, digits in front, names that only resemble reserved
    // words, and names that sort before or after all of them.
    std::vector<std::string> names = {"", "_", "a", "A", "x1", "1x", "a-b", "a b", "a::b", "position", "Int",
                                      "INT", "int9", "int128", "uint7", "interfaces", "nul", "nulll", "zzz", "aaa"};
    for (char const* word : {"and", "auto", "bool", "break", "case", "cast", "catch", "class", "const", "continue",
                             "default", "do", "double", "else", "enum", "false", "float", "for", "funcdef", "if",
                             "import", "in", "inout", "int", "interface", "int8", "int16", "int32", "int64", "is",
                             "mixin", "namespace", "not", "null", "or", "out", "private", "protected", "return",
                             "switch", "true", "try", "typedef", "uint", "uint8", "uint16", "uint32", "uint64",
                             "void", "while", "xor"})
    {
        // For "int" this adds "int", "in", "nt", "int_", "_int", "int0" and "Int". Some of these
        // neighbours are reserved words themselves, as "in" is, so no result is assumed here; the
        // plain rule decides for each.
        std::string const text(word);
        // The word, and the names one letter away from it on either end.
        names.push_back(text);
        names.push_back(text.substr(0, text.size() - 1));
        names.push_back(text.substr(1));
        names.push_back(text + "_");
        names.push_back("_" + text);
        names.push_back(text + "0");
        std::string capital = text;
        // Every word in the list starts with a lower-case letter, so the shift always gives its
        // capital. The language tells case apart, which makes "Int" an ordinary name.
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        names.push_back(capital);
    }
    for (std::string const& name : names)
        EXPECT_EQ(IsScriptIdentifier(name.c_str()), PlainScriptIdentifier(name)) << "'" << name << "'";
    // Null is checked on its own because the comparison above needs a std::string, which cannot be
    // made from it.
    EXPECT_FALSE(IsScriptIdentifier(nullptr));
}

// ---- the edge cases of one binding, as a table of what the engine holds

TEST(AngelScriptBinding, RegistersTheSurfaceEachRuleGives)
{
    Fixtures& fixtures = Records();
    foundation::testing::LogCapture log;
    // Hidden is missing from the list on purpose, which takes Maker's two functions and Crate's
    // element access out of the binding. Mood is not listed either, but is declared because a
    // property of Thing has that type.
    core::RefPtr<IScriptManager> manager =
        BindTypes({&core::TypeOf<Point>(), &core::TypeOf<Bare>(), &core::TypeOf<OnlyDefault>(),
                   &core::TypeOf<Offsets>(), &core::TypeOf<Big>(), &fixtures.labelled.info, &fixtures.wide.info,
                   &core::TypeOf<Maker>(), &Thing::StaticType(), &Base::StaticType(), &Derived::StaticType(),
                   &OwnValidity::StaticType(), &Crate::StaticType()});
    struct Case
    {
        char const* type;
        std::set<std::string> surface;
    };
    // Each row is the complete surface of a type, so an extra member fails the test just as a
    // missing one does. Field entries carry the byte offset after the @.
    Case const cases[] = {
        // Direct fields at their offsets; operators beside the namespaced
        // functions; a compound form only where the result is the type.
        {"Point",
         Set({"property float x @0", "property float y @4", "behaviour 0 Point()", "behaviour 0 Point(float, float)",
              "method Point opAdd(const Point&in)", "method Point& opAddAssign(const Point&in)",
              "method Point opMul(float)", "method Point& opMulAssign(float)", "method Point opNeg()",
              "method bool opEquals(const Point&in)", "method float opSub(const Point&in)"})},
        // No constructor: a zero-filling default.
        {"Bare", Set({"property int v @0", "behaviour 0 Bare()"})},
        // Its own default constructor, no second one.
        {"OnlyDefault", Set({"property int v @0", "behaviour 0 OnlyDefault()"})},
        // A read-only property is no field and has no setter.
        {"Offsets",
         Set({"property int a @0", "property float b @4", "method int get_locked()", "behaviour 0 Offsets()"})},
        // Past 512 bytes every property has accessors.
        {"Big", Set({"method float get_first()", "method void set_first(float)", "behaviour 0 Big()"})},
        // A string is never a field.
        {"Labelled",
         Set({"method string get_label()", "method void set_label(const string&in)", "behaviour 0 Labelled()"})},
        // Sixteen parameters are bound, seventeen are not.
        {"Wide", Set({"property float x @0",
                      "behaviour 0 Wide(float, float, float, float, float, float, float, float, "
                      "float, float, float, float, float, float, float, float)",
                      "behaviour 0 Wide()"})},
        // A reference type without constructors: no factory, accessors, the
        // box behaviours and isValid.
        {"Thing", Set({"method int get_value()", "method void set_value(int)", "method string get_name()",
                       "method void set_name(const string&in)", "method Mood get_mood()", "method void set_mood(Mood)",
                       "method Thing& opAssign(const Thing&in)", "method bool isValid()", "behaviour 5 void $beh5()",
                       "behaviour 6 void $beh6()"})},
        // The derived property hides the base one; the base method of the same
        // declaration is left out; the base static is not inherited.
        {"Derived",
         Set({"method int get_shared()", "method void set_shared(int)", "method int get_baseOnly()",
              "method void set_baseOnly(int)", "method int Get()", "method Derived& opAssign(const Derived&in)",
              "method bool isValid()", "behaviour 5 void $beh5()", "behaviour 6 void $beh6()"})},
        // A reflected "bool isValid()" takes the built-in one's place.
        {"OwnValidity", Set({"method bool isValid()", "method OwnValidity& opAssign(const OwnValidity&in)",
                             "behaviour 5 void $beh5()", "behaviour 6 void $beh6()"})},
        // Elements that cannot be declared: only count, remove and move.
        {"Crate", Set({"method uint hidden_count()", "method void hidden_removeAt(uint)",
                       "method void hidden_move(uint, uint)", "method Crate& opAssign(const Crate&in)",
                       "method bool isValid()", "behaviour 5 void $beh5()", "behaviour 6 void $beh6()"})},
    };
    // Uses EXPECT so that one wrong row does not hide the results of the others.
    for (Case const& item : cases)
        EXPECT_EQ(Surface(*manager, item.type), item.surface) << item.type;

    EXPECT_EQ(NamespaceFunctions(*manager, "Point"),
              Set({"Point Add(const Point&in, const Point&in)", "Point MulScalar(const Point&in, float)",
                   "Point Neg(const Point&in)", "bool Equals(const Point&in, const Point&in)",
                   "float Dot(const Point&in, const Point&in)", "Point Lhs(float, const Point&in)",
                   "Point Three(const Point&in, const Point&in, const Point&in)"}));
    // Looks for the 16-parameter function by its full declaration; the size check that follows
    // proves that the 17-parameter one was not added under some other form.
    EXPECT_EQ(NamespaceFunctions(*manager, "Wide")
                  .count("void sixteen(float, float, float, float, float, float, "
                         "float, float, float, float, float, float, float, float, "
                         "float, float)"),
              1u);
    EXPECT_EQ(NamespaceFunctions(*manager, "Wide").size(), 1u);
    // Count belongs to the namespace Base only: a script must write Base::Count(), not
    // Derived::Count().
    EXPECT_EQ(NamespaceFunctions(*manager, "Derived").size(), 0u);
    EXPECT_EQ(NamespaceFunctions(*manager, "Base"), Set({"int Count()"}));
    EXPECT_EQ(NamespaceFunctions(*manager, "Maker"),
              Set({"Thing@ thing()", "Derived@ derived()", "OwnValidity@ validity()"}))
        << "members naming a type that was never declared are left out";
    EXPECT_NE(EngineType(*manager, "Mood"), nullptr) << "an enum reached through a property is declared";

    // Constructors are reported before methods. Comparing the whole list also shows that no other
    // rule in the table above logs an error.
    std::vector<std::string> const errors = BindingErrors(log);
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "AngelScript: Wide.constructor takes 17 parameters, more than the 16 a call carries; not bound",
                  "AngelScript: Wide.seventeen takes 17 parameters, more than the 16 a call carries; not bound"}));
}

TEST(AngelScriptBinding, BoundMembersBehaveInScripts)
{
    Records();
    core::RefPtr<IScriptManager> manager =
        BindTypes({&core::TypeOf<Point>(), &core::TypeOf<Bare>(), &core::TypeOf<OnlyDefault>(), &core::TypeOf<Maker>(),
                   &Thing::StaticType(), &Base::StaticType(), &Derived::StaticType(), &OwnValidity::StaticType()});
    // Each function folds several results into one number with different weights, so a wrong total
    // hints at the part that went wrong. The operators function returns -1 early if equality does
    // not work.
    ScriptModule module(AsManager(manager), R"(
int operators() {
    Point a(1, 2); Point b(3, 4);
    Point c = a + b; c += a;
    Point d = a * 2.0f; d *= 2.0f;
    Point e = -a;
    Point f = Point::Add(a, b);
    Point g = Point::MulScalar(a, 3);
    if (!(a == Point(1, 2)) || a == b) return -1;
    return int(c.x + c.y + d.x + d.y + e.x + e.y + f.x + f.y + g.x + g.y + (a - b));
}
int defaults() { Bare b; OnlyDefault o; return b.v * 100 + o.v; }
int references() {
    Thing@ t = Maker::thing();
    t.value = t.value + 4;
    Derived@ d = Maker::derived();
    return t.value * 1000 + d.shared * 100 + d.baseOnly * 10 + d.Get() / 10 + Base::Count() * 10000;
}
bool validity() { return Maker::validity().isValid(); }
int mood() { return int(Maker::thing().mood); }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    // c = (4, 6) + (1, 2); d = (4, 8); e = (-1, -2); f = (4, 6); g = (3, 6); a - b is the dot product 11.
    EXPECT_EQ(RunInt(module, "int operators()"), 5 + 8 + 12 - 3 + 10 + 9 + 11);
    // The zero-filled b.v gives 0 * 100 and o.v gives 7.
    EXPECT_EQ(RunInt(module, "int defaults()"), 7);
    // t.value is 3 + 4 = 7, giving 7000; shared is 3, giving 300; baseOnly is 2, giving 20; Get
    // returns 20, giving 2; Count returns 5, giving 50000. A base shared of 1 or a base Get of 10
    // would change the total.
    EXPECT_EQ(RunInt(module, "int references()"), 57000 + 300 + 20 + 2);
    testing::RunOutcome const validity = module.Run("bool validity()");
    ASSERT_TRUE(validity.Finished());
    EXPECT_TRUE(validity.result.Is<bool>());
    EXPECT_FALSE(*static_cast<bool const*>(validity.result.Data())) << "the reflected isValid answers";
    EXPECT_EQ(RunInt(module, "int mood()"), -5);
}

// Binding frees function ids up front through a group of throw-away types:
// none of them is left, and accessors bound into the freed ids still pair.
TEST(AngelScriptBinding, LeavesNoTypeOfItsOwnBehind)
{
    Records();
    core::RefPtr<IScriptManager> manager =
        BindTypes({&core::TypeOf<Point>(), &core::TypeOf<Maker>(), &Thing::StaticType(), &Base::StaticType(),
                   &Derived::StaticType(), &OwnValidity::StaticType()});
    // The engine is asked directly, as the manager's own list of types would not show a helper
    // type that was left registered.
    AngelScript::asIScriptEngine* engine = AsManager(manager).Engine();
    std::vector<std::string> leftovers;
    // Names that begin with two underscores mark the helper types looked for here.
    for (AngelScript::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        if (std::string const name = engine->GetObjectTypeByIndex(i)->GetName(); name.rfind("__", 0) == 0)
            leftovers.push_back(name);
    // The message after << is evaluated only when the check fails, and then the list has at least
    // one entry, so front() is not called on an empty vector.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    EXPECT_NE(EngineType(*manager, "Derived"), nullptr);
    // Writes through setters and reads back through getters of several types. If a getter were
    // paired with the wrong setter, one of the digits in the result would differ.
    ScriptModule module(AsManager(manager), R"(
int f() {
    Thing@ t = Maker::thing(); t.value = 5; t.name = "renamed";
    Derived@ d = Maker::derived(); d.shared = d.shared + 4; d.baseOnly = 6;
    return t.value * 1000 + int(t.name.length()) * 100 + d.shared * 10 + d.baseOnly;
}
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    // Derived's "shared" hides the base's and starts at 3.
    EXPECT_EQ(RunInt(module, "int f()"), 5000 + 700 + 70 + 6);
}

// ---- binding members when a compile names their type

TypeInfo const& WrapType()
{
    // Point's record has to be filled before Wrap's builder names Point as a constructor
    // parameter.
    Records();
    static core::TypeData const data = []
    {
        core::TypeData made =
            core::TypeBuilder<Wrap>("Wrap", kBindingNs).Property<&Wrap::v>("v").Constructor<>().Constructor<Point>().Build();
        core::FillInternedRecord<Wrap>(made.info);
        return made;
    }();
    return data.info;
}

// Lists the same twelve types as kDeferredFixtureNames, which has to be kept in step. The order
// counts as well: the test of timed steps expects Point to be bound first and Loud to be still
// waiting after one step.
std::vector<TypeInfo const*> DeferredFixtureTypes()
{
    Records();
    return {&core::TypeOf<Point>(), &core::TypeOf<Bare>(),  &core::TypeOf<OnlyDefault>(), &core::TypeOf<Offsets>(),
            &core::TypeOf<Maker>(), &Thing::StaticType(),   &Base::StaticType(),         &Derived::StaticType(),
            &OwnValidity::StaticType(), &Crate::StaticType(), &Quiet::StaticType(),     &Loud::StaticType()};
}

// DeferBinding must come before FinalizeTypes, which would otherwise bind every member straight
// away. Afterwards the types and their static functions are in the engine, while members wait for
// a compile or a completing call.
core::RefPtr<IScriptManager> BindTypesDeferred(std::vector<TypeInfo const*> const& types)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    for (TypeInfo const* type : types)
        manager->RegisterType(*type);
    manager->DeferBinding();
    manager->FinalizeTypes();
    return manager;
}

// The reference for the comparisons: the same registrations in the same order, without the
// deferral.
core::RefPtr<IScriptManager> BindTypesEager(std::vector<TypeInfo const*> const& types)
{
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    for (TypeInfo const* type : types)
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    return manager;
}

// Flattens the API description into lines that can be compared. The type id and the member kind
// are part of the text, so a difference in either shows up as well as one in a name or signature.
std::vector<std::string> ApiText(IScriptManager& manager)
{
    std::vector<std::string> lines;
    for (ScriptApiType const& type : manager.DescribeBoundApi())
    {
        lines.push_back(Text(type.name.View()) + " " + std::to_string(type.typeId));
        for (ScriptApiMember const& member : type.members)
            lines.push_back("  " + Text(member.name.View()) + " " + Text(member.signature.View()) + " " +
                            std::to_string(static_cast<int>(member.kind)));
    }
    return lines;
}

constexpr char const* kDeferredFixtureNames[] = {"Point", "Bare",    "OnlyDefault", "Offsets", "Maker", "Thing",
                                                  "Base",  "Derived", "OwnValidity", "Crate",   "Quiet", "Loud"};

// The engine writes every declaration into one buffer: each is copied
// before the next is asked for.
std::string Declared(AngelScript::asIScriptFunction const* function, bool withNamespace)
{
    // The three flags ask for the object name, the namespace and the parameter names. Returning a
    // std::string makes the copy before the engine's buffer is used again.
    return withNamespace ? function->GetDeclaration(true, true, true) : function->GetDeclaration();
}

// A type's surface as the eager binding has it, less the members that wait.
std::set<std::string> Less(std::set<std::string> surface, std::vector<std::string> const& waiting)
{
    // erase returns 1 only if the member was there. A misspelt entry in a waiting list therefore
    // fails here instead of quietly removing nothing.
    for (std::string const& member : waiting)
        EXPECT_EQ(surface.erase(member), 1u) << member << " is not bound eagerly";
    return surface;
}

// Every type's surface, id and methods, the global functions, and the
// declaration text (which lists each type's methods in the eager binding's
// order, however late each was bound), as the eager binding has them.
void ExpectBoundAsEager(core::RefPtr<IScriptManager> const& eager, core::RefPtr<IScriptManager> const& deferred)
{
    // Surfaces come first, by name, so that a failure points at the type before the finer
    // comparisons below add their own.
    for (char const* name : kDeferredFixtureNames)
        EXPECT_EQ(Surface(*deferred, name), Surface(*eager, name)) << name;
    AngelScript::asIScriptEngine* const eagerEngine = AsManager(eager).Engine();
    AngelScript::asIScriptEngine* const deferredEngine = AsManager(deferred).Engine();
    // The loop below indexes both engines with one counter, so unequal counts have to end the
    // helper here. Global functions are compared by index, meaning that deferral must not change
    // their order.
    ASSERT_EQ(deferredEngine->GetGlobalFunctionCount(), eagerEngine->GetGlobalFunctionCount());
    for (AngelScript::asUINT i = 0; i < eagerEngine->GetGlobalFunctionCount(); ++i)
        EXPECT_EQ(Declared(deferredEngine->GetGlobalFunctionByIndex(i), true),
                  Declared(eagerEngine->GetGlobalFunctionByIndex(i), true));
    for (char const* name : kDeferredFixtureNames)
    {
        AngelScript::asITypeInfo* const left = EngineType(*eager, name);
        AngelScript::asITypeInfo* const right = EngineType(*deferred, name);
        EXPECT_EQ(right->GetTypeId(), left->GetTypeId()) << name;
        std::vector<std::string> leftMethods;
        std::vector<std::string> rightMethods;
        for (AngelScript::asUINT m = 0; m < left->GetMethodCount(); ++m)
            leftMethods.push_back(Declared(left->GetMethodByIndex(m), false));
        for (AngelScript::asUINT m = 0; m < right->GetMethodCount(); ++m)
            rightMethods.push_back(Declared(right->GetMethodByIndex(m), false));
        // The engine lists methods in the order they were registered, which differs when some were
        // bound late. Sorting removes that difference, and keeps duplicates visible, which a set
        // would not.
        std::sort(leftMethods.begin(), leftMethods.end());
        std::sort(rightMethods.begin(), rightMethods.end());
        EXPECT_EQ(rightMethods, leftMethods) << name;
    }
    // Not sorted: the declaration text has to match line by line.
    EXPECT_EQ(Text(deferred->Declarations().text.View()), Text(eager->Declarations().text.View()));
}

// A compile binds the types its text names and what their members reach;
// the rest waits, and once complete every type reads as an eager binding's.
TEST(AngelScriptBinding, DeferredTypesBindWhenNamedAndEndAsEagerOnes)
{
    // Follows one deferred manager through several compiles and checks after each what was bound
    // and what still waits. The steps build on each other, as a bound member stays bound.
    std::vector<TypeInfo const*> const types = DeferredFixtureTypes();
    core::RefPtr<IScriptManager> eager = BindTypesEager(types);
    core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
    for (char const* name : kDeferredFixtureNames)
        ASSERT_NE(EngineType(*deferred, name), nullptr) << name << " is declared at once";
    EXPECT_EQ(NamespaceFunctions(*deferred, "Maker"), NamespaceFunctions(*eager, "Maker"))
        << "static methods are bound at once";
    // The type exists in the engine at this point but does not yet have its members, so its
    // surface has to differ.
    EXPECT_NE(Surface(*deferred, "Thing"), Surface(*eager, "Thing")) << "members wait for a compile";

    core::RefPtr<IScriptContext> context = deferred->CreateContext();
    ErrorList errors;
    context->SetErrorHandler(&errors);
    // "Maker" names it; Thing and Derived (and Derived's base) are reached
    // through its methods, Point by its text in a comment.
    ASSERT_EQ(context->Load(u8R"(
// Point
int reached() {
    auto t = Maker::thing();
    t.value = t.value + 4;
    auto d = Maker::derived();
    return t.value * 100 + d.shared * 10 + d.baseOnly;
}
)",
                            u8"named.as", {}),
              core::ErrorCode::Ok)
        << (errors.texts.empty() ? "" : errors.texts[0]);
    // The value is 3 + 4 = 7 for 700, shared is Derived's 3 for 30, and baseOnly is 2.
    core::Result<Variant, core::ErrorCode> const reached = context->Call(u8"reached", {});
    ASSERT_TRUE(reached.HasValue());
    bool isNumber = false;
    EXPECT_EQ(ScriptNumbers::Of(reached.Value(), isNumber), 700 + 30 + 2);
    // The script does not name OwnValidity. It is bound in full because Maker's validity function
    // returns it.
    for (char const* name : {"Point", "OwnValidity"})
        EXPECT_EQ(Surface(*deferred, name), Surface(*eager, name)) << name;
    // Of a type's property accessors and methods, those the text names.
    for (char const* name : {"Derived", "Base"})
        EXPECT_EQ(Surface(*deferred, name), Less(Surface(*eager, name), {"method int Get()"})) << name;
    // The source names value only, so the accessors of name and mood still wait although the type
    // itself is bound.
    EXPECT_EQ(Surface(*deferred, "Thing"),
              Less(Surface(*eager, "Thing"), {"method string get_name()", "method void set_name(const string&in)",
                                              "method Mood get_mood()", "method void set_mood(Mood)"}));
    for (char const* name : {"Offsets", "Crate", "Quiet", "Loud", "Bare"})
        EXPECT_NE(Surface(*deferred, name), Surface(*eager, name)) << name << " is neither named nor reached";

    // A later build binds what it names of a type bound before, in either
    // of the forms a script can write it.
    for (char const* source : {"string named() { return Maker::thing().name; }",
                               "string named() { return Maker::thing().get_name(); }"})
    {
        ASSERT_EQ(context->Load(View(source), u8"later.as", {}), core::ErrorCode::Ok)
            << source << (errors.texts.empty() ? "" : errors.texts[0]);
        EXPECT_EQ(Surface(*deferred, "Thing"),
                  Less(Surface(*eager, "Thing"), {"method Mood get_mood()", "method void set_mood(Mood)"}))
            << source;
    }
    // Derived's Get hides its base's of the same declaration, however late.
    ASSERT_EQ(context->Load(u8"int got() { return Maker::derived().Get(); }", u8"method.as", {}),
              core::ErrorCode::Ok)
        << (errors.texts.empty() ? "" : errors.texts[0]);
    // Naming Get was the last thing Derived waited for, and its surface is now the eager one.
    EXPECT_EQ(Surface(*deferred, "Derived"), Surface(*eager, "Derived"));
    core::Result<Variant, core::ErrorCode> const got = context->Call(u8"got", {});
    ASSERT_TRUE(got.HasValue());
    // A result of 10 would mean that Base's method, which had waited as well, was bound in place
    // of Derived's.
    EXPECT_EQ(ScriptNumbers::Of(got.Value(), isNumber), 20) << "the derived type's own";

    // Steps bind the waiting types, then the accessors bound types wait for.
    for (int step = 0; deferred->CompleteBindingFor(0.0) && step < 100; ++step)
    {
    }
    EXPECT_FALSE(AsManager(deferred).HasWaitingTypes());
    ExpectBoundAsEager(eager, deferred);
}

// A compile naming one type binds what any kind of its members reaches, and
// a type registered late is bound at once.
TEST(AngelScriptBinding, DeferredTypesBindWhatEveryKindOfMemberReaches)
{
    // Extends the shared list at its end, so the order of the first twelve types stays as the
    // other tests have it.
    std::vector<TypeInfo const*> types = DeferredFixtureTypes();
    types.push_back(&Reacher::StaticType());
    types.push_back(&WrapType());
    core::RefPtr<IScriptManager> eager = BindTypesEager(types);
    // Registered after the types were final, just as each deferred manager does below. Both sides
    // need Big, or the declaration texts compared at the end would differ.
    eager->RegisterType(core::TypeOf<Big>());
    struct Bound
    {
        char const* type;
        // Accessors of properties the source does not name.
        std::vector<std::string> waiting;
    };
    struct Case
    {
        char const* source;
        std::vector<Bound> bound;
    };
    // The first source names only Reacher and its container, yet must bind Bare through a
    // parameter, Offsets through a result and OnlyDefault through the container's element. The
    // second reaches Point through a constructor of Wrap. Fields of a bound type are present at
    // once; accessors and methods the source does not name are listed as waiting.
    Case const cases[] = {
        {"int f(Reacher@ r) { return r.defaults_count(); }",
         {{"Reacher", {"method Offsets give()", "method int read(const Bare&in)"}},
          {"Bare", {}},
          {"Offsets", {"method int get_locked()"}},
          {"OnlyDefault", {}}}},
        {"int f() { Wrap w; return w.v; }", {{"Wrap", {}}, {"Point", {}}}},
    };
    for (Case const& test : cases)
    {
        // A new manager for each case, since a type bound by one source would stay bound and hide
        // whether the next one reaches it.
        core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
        ErrorList errors;
        EXPECT_TRUE(deferred->Check(View(test.source), u8"case.as", errors))
            << test.source << (errors.texts.empty() ? "" : errors.texts[0]);
        for (Bound const& bound : test.bound)
            EXPECT_EQ(Surface(*deferred, bound.type), Less(Surface(*eager, bound.type), bound.waiting))
                << test.source << ": " << bound.type;
        // Loud is neither named nor reached, which shows that the compile did not simply bind
        // everything.
        EXPECT_NE(Surface(*deferred, "Loud"), Surface(*eager, "Loud")) << test.source;
        // Deferral covers the types known when they were made final. One that comes later has its
        // full surface right away, while others are still waiting.
        deferred->RegisterType(core::TypeOf<Big>());
        EXPECT_EQ(Surface(*deferred, "Big"), Surface(*eager, "Big")) << test.source;
        deferred->CompleteBinding();
        EXPECT_FALSE(AsManager(deferred).HasWaitingTypes());
        ExpectBoundAsEager(eager, deferred);
    }
}

// Binding late logs what an eager binding logs, each message once.
TEST(AngelScriptBinding, ADeferredBindingLogsEachRegistrationMessageOnce)
{
    std::vector<TypeInfo const*> types = DeferredFixtureTypes();
    // Wide supplies the messages: its constructor and its method with 17 parameters are both
    // refused with an error.
    types.push_back(&Records().wide.info);
    std::vector<std::string> eagerErrors;
    {
        // The block ends this capture before the loop opens its own, so the eager messages are not
        // mixed with the deferred ones.
        foundation::testing::LogCapture log;
        BindTypesEager(types);
        eagerErrors = BindingErrors(log);
    }
    // Makes sure there is something to compare; with no eager errors, a deferred binding that
    // logged nothing would pass.
    ASSERT_EQ(eagerErrors.size(), 2u);
    // In the first source the compile binds Wide, in the second it is left to CompleteBinding. The
    // messages must be the same in both cases.
    for (char const* source : {"float f() { Wide w; return w.x; }", "int f() { return 1; }"})
    {
        foundation::testing::LogCapture log;
        core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
        ErrorList errors;
        EXPECT_TRUE(deferred->Check(View(source), u8"case.as", errors)) << source;
        deferred->CompleteBinding();
        // The second call finds nothing waiting and must not log anything again.
        deferred->CompleteBinding();
        std::vector<std::string> deferredErrors = BindingErrors(log);
        // Late binding may report in another order, so both lists are sorted. They stay vectors,
        // so a message logged twice would still fail the comparison.
        std::sort(deferredErrors.begin(), deferredErrors.end());
        std::vector<std::string> expected = eagerErrors;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(deferredErrors, expected) << source;
    }
}

// A step binds the first waiting type and what it reaches, then more while
// its time lasts; steps go on until none waits.
TEST(AngelScriptBinding, BudgetedStepsBindWaitingTypesInOrderAndEndAsEagerOnes)
{
    std::vector<TypeInfo const*> const types = DeferredFixtureTypes();
    core::RefPtr<IScriptManager> eager = BindTypesEager(types);
    struct Case
    {
        double seconds;
        bool oneStep;
    };
    // With no time at all, a step does the least it can; 60 seconds are far more than these types
    // need, so one step is expected to finish the work.
    for (Case const test : {Case{0.0, false}, Case{60.0, true}})
    {
        core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
        // A reference to the live manager, so the counts read below follow each step.
        AngelScriptManager const& manager = AsManager(deferred);
        u64 const waiting = manager.WaitingTypeCount();
        ASSERT_GT(waiting, 1u);
        // Returns whether types are still waiting, which the next checks compare with the
        // manager's own answer.
        bool const more = deferred->CompleteBindingFor(test.seconds);
        EXPECT_EQ(more, !test.oneStep) << test.seconds;
        EXPECT_EQ(manager.HasWaitingTypes(), more) << test.seconds;
        EXPECT_EQ(Surface(*deferred, "Point"), Surface(*eager, "Point")) << "the first in registration order";
        if (!test.oneStep)
        {
            EXPECT_LT(manager.WaitingTypeCount(), waiting);
            EXPECT_NE(Surface(*deferred, "Loud"), Surface(*eager, "Loud")) << "the last waits";
        }
        // The call above counts as the first step. Every further step has to lower the count by at
        // least one, so the number of types waiting at the start is enough as a limit, and the
        // loop ends even if a step fails to progress.
        u64 steps = 1;
        for (u64 left = manager.WaitingTypeCount(); left != 0 && steps <= waiting; ++steps)
        {
            bool const stepped = deferred->CompleteBindingFor(test.seconds);
            EXPECT_EQ(stepped, manager.HasWaitingTypes());
            EXPECT_LT(manager.WaitingTypeCount(), left) << "a step binds at least one type";
            left = manager.WaitingTypeCount();
        }
        EXPECT_FALSE(manager.HasWaitingTypes()) << test.seconds;
        // Calling again once everything is bound is allowed and reports that nothing is left.
        EXPECT_FALSE(deferred->CompleteBindingFor(test.seconds));
        if (!test.oneStep)
        {
            // More than two steps in all shows that a zero budget really spreads the work and does
            // not finish it in the second call.
            EXPECT_GT(steps, 2u);
        }
        ExpectBoundAsEager(eager, deferred);
    }
}

// What a caller reads off the manager waits for nothing: the declarations,
// the API description, a check's refusals and bytecode all see every type.
TEST(AngelScriptBinding, DeferredTypesAreCompleteWhereEverythingCounts)
{
    std::vector<TypeInfo const*> const types = DeferredFixtureTypes();
    core::RefPtr<IScriptManager> eager = BindTypesEager(types);
    // Each line uses a fresh deferred manager, so the declarations and the API description must
    // complete the binding by themselves and cannot profit from one another.
    EXPECT_EQ(Text(BindTypesDeferred(types)->Declarations().text.View()), Text(eager->Declarations().text.View()));
    EXPECT_EQ(ApiText(*BindTypesDeferred(types)), ApiText(*eager));

    // Quiet's "ping" returns nothing and Loud's returns a value: the
    // library tells the two apart by the object's type.
    struct Case
    {
        char const* source;
        bool refused;
    };
    // The first three are accepted, including a call whose result is dropped. In the last two,
    // set_value comes from Thing and hidden_removeAt from Crate, neither of which is a member of
    // Loud, so the check has to refuse them.
    Case const cases[] = {
        {"int f(Loud@ l) { return l.ping() + 1; }", false},
        {"int f(Thing@ t) { return t.value + 1; }", false},
        {"int f(Loud@ l) { l.ping(); return 1; }", false},
        // A setter and a container's remove of waiting types return nothing.
        {"int f(Loud@ l) { return l.set_value(2) + 1; }", true},
        {"int f(Loud@ l) { return l.hidden_removeAt(0) + 1; }", true},
    };
    for (Case const& test : cases)
    {
        // The deferred manager is new for every case, while the eager one is shared, as its
        // surface is complete from the start.
        core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
        ErrorList eagerErrors;
        ErrorList deferredErrors;
        bool const eagerChecked = eager->Check(View(test.source), u8"case.as", eagerErrors);
        EXPECT_EQ(eagerChecked, !test.refused) << test.source;
        EXPECT_EQ(deferred->Check(View(test.source), u8"case.as", deferredErrors), eagerChecked) << test.source;
        // Both the wording and the line numbers must match, so that a script author cannot tell
        // from an error which way the types were bound.
        EXPECT_EQ(deferredErrors.texts, eagerErrors.texts) << test.source;
        EXPECT_EQ(deferredErrors.lines, eagerErrors.lines) << test.source;
        EXPECT_NE(Surface(*deferred, "Offsets"), Surface(*eager, "Offsets"))
            << test.source << ": a check binds only the types its source names";
    }

    {
        core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
        // Making a debugger completes the binding, with no compile or completing call before it.
        EXPECT_NE(deferred->CreateDebugger(), nullptr);
        ExpectBoundAsEager(eager, deferred);
    }

    // Bytecode compiled with everything bound loads into a manager where
    // nothing was named.
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> const blob =
        eager->CompileToBlob(u8"int f() { Offsets o; o.a = 4; return o.a * 10 + o.locked; }", u8"blob.as");
    ASSERT_TRUE(blob.HasValue());
    core::RefPtr<IScriptManager> deferred = BindTypesDeferred(types);
    core::RefPtr<IScriptContext> context = deferred->CreateContext();
    ASSERT_EQ(context->LoadBlob(*blob.Value()), core::ErrorCode::Ok);
    core::Result<Variant, core::ErrorCode> const result = context->Call(u8"f", {});
    ASSERT_TRUE(result.HasValue());
    bool isNumber = false;
    // o.a is 4 and gives 40. The value is zero-filled, so locked adds 0; the C++ initializer would
    // have made it 44.
    EXPECT_EQ(ScriptNumbers::Of(result.Value(), isNumber), 40) << "a zero-filled value, a set"; 
}

TEST(AngelScriptBinding, TheCoreValueTypesBindAndCompile)
{
    // Fills the global registry, from which every type is then registered without choosing, so the
    // core types have to bind side by side.
    core::RegisterCoreTypes();
    core::RefPtr<IScriptManager> manager = CreateScriptManager(core::DefaultAllocator());
    for (TypeInfo const* type : core::GlobalTypeRegistry().All())
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    ErrorList errors;
    // Check compiles the script without running f. The test is therefore about signatures and
    // operators being found, not about the numbers they give.
    EXPECT_TRUE(manager->Check(u8R"(
void f() {
    Float2 a(1, 2); Float2 b = a + a; b += a; Float2 c = a * 2.0f; Float2 n = -a;
    Float2 s = Float2::MulScalar(a, 2); bool same = a == b;
    Float3 v(1, 2, 3); Float3 w = Float3::Cross(v, v) + v * 0.5f; float l = Float3::Length(w);
    Color tint(1, 0, 0, 1); tint = tint + tint; tint.g = 0.5f;
    Quaternion q = Quaternion::FromAxisAngle(Float3(0, 1, 0), 0.5f);
}
)",
                               u8"core.as", errors))
        << (errors.texts.empty() ? "" : errors.texts[0]);
}

TEST(AngelScriptBinding, DuplicateNamesAreReportedAndTheEngineStillBuilds)
{
    Records();
    // Describes Bare, but under the script name of another type and from another namespace.
    // Scripts see the bare name only, so the two collide.
    static core::TypeData const twin = core::TypeBuilder<Bare>("Point", "rtti::other").Property<&Bare::v>("v").Build();
    // Reflects the same function twice under one name, which leaves two methods that a script
    // could not tell apart.
    static core::TypeData const overloads = core::TypeBuilder<Point>("Overloads", kBindingNs)
                                                .Property<&Point::x>("x")
                                                .Method<&Point::Neg>("Same")
                                                .Method<&Point::Neg>("Same")
                                                .Build();
    // Both clashes also raise an assert. The capture counts them, so that the test can check them
    // and carry on.
    core::testing::ScopedAssertCapture asserts;
    foundation::testing::LogCapture log;
    core::RefPtr<IScriptManager> manager = BindTypes({&core::TypeOf<Point>(), &twin.info, &overloads.info});
    std::vector<std::string> const errors = BindingErrors(log);
    // Has to stop the test on a mismatch, since the next lines index both entries. The clash of
    // methods is expected first although the twin type was registered before it.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "reflected type 'Overloads' binds two methods to the script name 'Same' - give each "
                         "overload a distinct .OverloadedName(...)");
    EXPECT_EQ(errors[1], "two reflected types bind to the same script name 'Point' (a class name or a scriptName "
                         "alias) - names must be unique across the bound surface");
    EXPECT_EQ(asserts.Count(), 2);
    EXPECT_NE(asserts.Last().expression.find("duplicate script-facing type name (class name or scriptName)"),
              std::string::npos);
    // Left are the first Point and Overloads, whose duplicate method does not keep the type itself
    // from being declared. The next check shows that the earlier registration of the name wins.
    ASSERT_EQ(AsManager(manager).DeclaredTypes().Size(), 2u) << "the second 'Point' is not declared";
    EXPECT_EQ(AsManager(manager).DeclaredTypes()[0].type, &core::TypeOf<Point>());
    // The refused name did not reach the engine, which would then build nothing.
    ErrorList check;
    // Compiles a script that uses the constructor and a field of the remaining Point, which would
    // fail if the clash had left the engine unable to build.
    EXPECT_TRUE(manager->Check(u8"float f() { Point p(1, 2); return p.x; }", u8"after.as", check))
        << (check.texts.empty() ? "" : check.texts[0]);
}

} // namespace
} // namespace foundation::script::angelscript
