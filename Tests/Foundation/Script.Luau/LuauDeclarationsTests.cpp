// "engine.d.luau" and the API description of the bound surface.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Support/LuauContextFixture.h"

#include <string>
#include <vector>

namespace foundation::script::testing
{
namespace
{

constexpr char kNs[] = "rtti::luaudecl";

enum class Sign : int
{
    Minus = -1,
    Plus = 1,
};

// Never given to the manager: properties of its type are left out.
struct Hidden
{
    float depth = 0.0f;
};

struct Pair
{
    float a = 0.0f;
    float b = 0.0f;
};

class Banner : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Banner() = default;
    explicit Banner(float startWidth) : width(startWidth) {}

    core::String title() const { return core::String(u8"banner"); }
    void resize(int, int) {}
    core::String describe() const { return core::String(u8"banner"); }
    static int count() { return 1; }

    float width = 1.0f;
    core::Variant payload;
    Hidden hidden;
    core::Array<float> values;
    Pair pair;
};

class Flag final : public Banner
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Flag() = default;
    explicit Flag(float startWidth) : Banner(startWidth) {}

    core::String describeFlag() const { return core::String(u8"flag"); }
    static Pair corner() { return {}; }
};

core::TypeInfo const& Banner::StaticType()
{
    static core::TypeData data = []
    {
        core::TypeBuilder<Banner> builder("Banner", kNs, &core::Object::StaticType());
        builder.ComputedProperty<&Banner::title>("title");
        builder.Property<&Banner::width>("width").Property<&Banner::payload>("payload");
        builder.Property<&Banner::hidden>("hidden").Nested<&Banner::values>("values").Property<&Banner::pair>("pair");
        builder.Method<&Banner::resize>("resize").Method<&Banner::describe>("describe");
        builder.Method<&Banner::count>("count");
        builder.Constructor<float>("x");
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& Flag::StaticType()
{
    static core::TypeData data = []
    {
        core::TypeBuilder<Flag> builder("Flag", kNs, &Banner::StaticType());
        builder.Attribute("scriptName", "Pennant");
        builder.Method<&Flag::describeFlag>("describe").Method<&Flag::corner>("corner");
        builder.Constructor<>().Constructor<float>();
        return builder.Build();
    }();
    return data.info;
}

std::vector<core::TypeInfo const*> DeclaredTypes()
{
    static std::vector<core::TypeInfo const*> const types = []
    {
        core::RegisterCoreTypes();
        core::EnumBuilder<Sign>("Sign", kNs).Value("Minus", -1).Value("Plus", 1).Build();
        static core::TypeData pair =
            core::TypeBuilder<Pair>("Pair", kNs).Property<&Pair::a>("a").Property<&Pair::b>("b").Build();
        core::FillInternedRecord<Pair>(pair.info);
        static core::TypeData hidden = core::TypeBuilder<Hidden>("Hidden", kNs).Property<&Hidden::depth>("depth").Build();
        core::FillInternedRecord<Hidden>(hidden.info);
        core::RegisterArrayType<float>();
        return std::vector<core::TypeInfo const*>{&core::TypeOf<Sign>(), &Banner::StaticType(), &Flag::StaticType(),
                                                  &core::TypeOf<Pair>()};
    }();
    return types;
}

core::RefPtr<IScriptManager> ManagerOf(std::vector<core::TypeInfo const*> const& types)
{
    core::RefPtr<IScriptManager> manager = CreateLuauScriptManager(core::DefaultAllocator());
    for (core::TypeInfo const* type : types)
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    return manager;
}

constexpr char kHeader[] =
    "--!strict\n-- Engine API declarations (.d.luau), generated from reflection. Do not edit.\n\n";

TEST(LuauDeclarations, WithoutTypesTheTextIsTheHeaderAndTheDescriptionEmpty)
{
    core::RefPtr<IScriptManager> manager = ManagerOf({});
    ScriptDeclarations const declarations = manager->Declarations();
    EXPECT_EQ(Text(declarations.fileName.View()), "engine.d.luau");
    EXPECT_EQ(Text(declarations.text.View()), kHeader);
    EXPECT_EQ(declarations.text.Size(), 89u);
    EXPECT_TRUE(manager->DescribeBoundApi().IsEmpty());
}

TEST(LuauDeclarations, EnumsAndClassesAreWrittenByteForByte)
{
    std::string const expected = std::string(kHeader) +
                                 "declare Sign: {\n"
                                 "    Minus: number,\n"
                                 "    Plus: number,\n"
                                 "}\n\n"
                                 "declare class Banner\n"
                                 "    read title: string\n"
                                 "    width: number\n"
                                 "    payload: any\n"
                                 "    pair: Pair\n"
                                 "    function resize(self, arg0: number, arg1: number): ()\n"
                                 "    function describe(self): string\n"
                                 "end\n"
                                 "declare Banner: {\n"
                                 "    new: (x: number) -> Banner,\n"
                                 "    count: () -> number,\n"
                                 "}\n\n"
                                 "declare class Pennant\n"
                                 "    read title: string\n"
                                 "    width: number\n"
                                 "    payload: any\n"
                                 "    pair: Pair\n"
                                 "    function describe(self): string\n"
                                 "    function resize(self, arg0: number, arg1: number): ()\n"
                                 "end\n"
                                 "declare Pennant: {\n"
                                 "    new: (() -> Pennant) & ((arg0: number) -> Pennant),\n"
                                 "    corner: () -> Pair,\n"
                                 "}\n\n"
                                 "declare class Pair\n"
                                 "    a: number\n"
                                 "    b: number\n"
                                 "end\n"
                                 "declare Pair: {\n"
                                 "}\n\n";
    EXPECT_EQ(Text(ManagerOf(DeclaredTypes())->Declarations().text.View()), expected);
}

std::string Describe(ScriptApiType const& type)
{
    std::string text = Text(type.name.View()) + ":";
    for (ScriptApiMember const& member : type.members)
    {
        text += " [" + Text(member.name.View()) + "|" + Text(member.signature.View()) + "|" +
                std::to_string(static_cast<int>(member.kind)) + (member.isStatic ? "s" : "") +
                (member.readOnly ? "r" : "") + "]";
    }
    return text;
}

TEST(LuauDeclarations, TheDescriptionListsEveryMethodWithItsOperatorsAndTheProperties)
{
    core::Array<ScriptApiType> const api = ManagerOf(DeclaredTypes())->DescribeBoundApi();
    ASSERT_EQ(api.Size(), 3u);
    EXPECT_EQ(api[0].typeId, Banner::StaticType().id);
    EXPECT_EQ(api[0].flag, 0);
    EXPECT_EQ(Describe(api[1]), "Pennant: [new|Pennant.new(...)|0s] [describe|describe()|0] [corner|corner()|0s] "
                                "[resize|resize(arg, arg)|0] [describe|describe()|0] [count|count()|0s] "
                                "[title|title (read only)|1r] [width|width|1] [payload|payload|1] [pair|pair|1]");

    core::RefPtr<IScriptManager> vectors = ManagerOf({&core::TypeOf<core::Float3>()});
    core::Array<ScriptApiType> const described = vectors->DescribeBoundApi();
    ASSERT_EQ(described.Size(), 1u);
    std::vector<std::string> operators;
    for (ScriptApiMember const& member : described[0].members)
    {
        if (member.kind == ScriptApiMemberKind::Operator)
            operators.push_back(Text(member.name.View()) + " " + Text(member.signature.View()));
    }
    EXPECT_EQ(operators, (std::vector<std::string>{
                             "+ Float3 + Float3 -> Float3 (and +=)",
                             "- Float3 - Float3 -> Float3 (and -=)",
                             "* Float3 * Float3 -> Float3 (and *=)",
                             "* Float3 * number -> Float3 (and *=)",
                             "/ Float3 / Float3 -> Float3 (and /=)",
                             "/ Float3 / number -> Float3 (and /=)",
                             "-x -Float3 -> Float3",
                             "== Float3 == Float3 -> boolean",
                         }));
}

} // namespace
} // namespace foundation::script::testing
