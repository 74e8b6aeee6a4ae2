/*
 * Checks which facade names and root types are registered for scripts, and which types
 * CollectEmittableTypes picks from a list of candidates. Names and extra roots live in lists that
 * last for the whole process, so the tests that add to them measure growth from a size taken at
 * the start. The collection tests run on a small family of types described by hand: Factory, Tools
 * and Gallery act as roots, and the others probe what signatures, properties, arrays and
 * derivation lead to. RegisterEmitTypes has to fill in those descriptions before a collection
 * runs.
 */
#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Support/FacadeWorld.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace foundation::script
{
namespace
{

using core::TypeInfo;

std::vector<std::string> Texts(core::Span<core::StringView const> views)
{
    std::vector<std::string> texts;
    for (core::StringView view : views)
        texts.push_back(testing::Text(view));
    return texts;
}

// Dereferences each entry, so it relies on CollectEmittableTypes leaving out the null that ends
// the candidate list.
std::vector<std::string> Names(core::Array<TypeInfo const*> const& types)
{
    std::vector<std::string> names;
    for (TypeInfo const* type : types)
        names.push_back(type->name);
    return names;
}

TEST(FacadeRegistry, BuiltInNamesAndTheirTypes)
{
    EXPECT_EQ(Texts(BehaviorFacadeNames()), (std::vector<std::string>{"Entity", "Log", "Time", "Random", "Scene",
                                                                      "SceneEvents", "ScenePrefabs"}));
    core::TypeRegistry& registry = core::GlobalTypeRegistry();
    RegisterScriptFacadeReflection();
    // Read after the first call, because that one may itself register types if nothing in the
    // process has done so yet.
    core::u64 const generation = registry.Generation();
    RegisterScriptFacadeReflection();
    EXPECT_EQ(registry.Generation(), generation) << "the second call registers nothing";
    for (char const* name : {"Entity", "Log", "Time", "Random", "Scene", "SceneEvents", "ScenePrefabs"})
    {
        TypeInfo const* type = registry.FindByName("rtti::script", name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(registry.DomainOf(type->id), core::kRuntimeTypeDomain);
    }
    EXPECT_EQ(registry.FindByName("rtti::script", "Entity"), &core::TypeOf<Entity>());
}

TEST(FacadeRegistry, ExtraFacadeNamesRefuseOnlyTheReservedTexts)
{
    foundation::testing::LogCapture log;
    core::usize const before = ExtraFacadeNames().Size();
    RegisterExtraFacadeName(u8"Game");
    RegisterExtraFacadeName(u8"Level");
    ASSERT_EQ(log.Messages(core::LogLevel::Error, "Script").size(), 2u);
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Script")[0],
              "facade name 'Game' is reserved for a user contract class - registration refused");
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Script")[1],
              "facade name 'Level' is reserved for a user contract class - registration refused");
    core::String line;
    core::detail::FormatLine(line, log.lines[0].level, u8"Script", foundation::testing::View(log.lines[0].message));
    EXPECT_EQ(testing::Text(line.View()),
              "[Error] Script: facade name 'Game' is reserved for a user contract class - registration refused\n");
    // The reserved check is case-sensitive, so game and LEVEL pass. The empty text is kept like
    // another name. Repeats are dropped without a log line, which is why the log still holds just
    // the two refusals at the end.
    RegisterExtraFacadeName(u8"game");
    RegisterExtraFacadeName(u8"LEVEL");
    RegisterExtraFacadeName(u8"");
    RegisterExtraFacadeName(u8"");
    RegisterExtraFacadeName(u8"game");
    core::Span<core::StringView const> const all = ExtraFacadeNames();
    std::vector<std::string> const added = Texts({all.Data() + before, all.Size() - before});
    EXPECT_EQ(added, (std::vector<std::string>{"game", "LEVEL", ""}));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(FacadeRegistry, ExtraRootTypesAreKeptOnceEach)
{
    // Being local to the test, this type cannot have been registered elsewhere, so the list must
    // grow by exactly one. It is in no candidate list either, so its staying registered does not
    // change the later collections.
    struct Root
    {
        int x;
    };
    core::usize const before = ExtraScriptRootTypes().Size();
    RegisterExtraScriptRootType(nullptr);
    RegisterExtraScriptRootType(&core::TypeOf<Root>());
    RegisterExtraScriptRootType(&core::TypeOf<Root>());
    ASSERT_EQ(ExtraScriptRootTypes().Size(), before + 1);
    EXPECT_EQ(ExtraScriptRootTypes()[before], &core::TypeOf<Root>());
}

// ---- CollectEmittableTypes over types of its own

struct Vec
{
    float x = 0;
};
// Reached through Holder::mood, yet expected in no result, as enumerations are left out.
enum class Mood : core::u8
{
    Calm,
};
// Reached only through Holder's property, two steps from Factory, so it shows that the walk goes
// on from the types it has found.
struct Plain
{
    int value = 0;
};
struct Holder
{
    Plain plain;
    Mood mood = Mood::Calm;
};
// Has a property, but nothing leads to it, so it is listed only once it is registered as an extra
// root.
struct Lonely
{
    int value = 0;
};
struct Surfaceless
{
};
// Has a property too, but is absent from the candidate list, so making it an extra root adds
// nothing.
struct NotCandidate
{
    int value = 0;
};

// Shapes have methods but no constructor: nothing makes them roots.
class Shape : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    float Area() const { return 1.0f; }
};
class Circle final : public Shape
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    float Radius() const { return 1.0f; }
};
class Square final : public Shape
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    float Side() const { return 1.0f; }
};

// Built on first use and kept for the process, so the returned address can serve as the type's
// identity. Circle and Square call this while building their own data, so the base is complete
// first, whichever type is asked for first.
TypeInfo const& Shape::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Shape>("EmitShape", "rtti::emittest", &core::Object::StaticType())
            .Method<&Shape::Area>("area")
            .Build();
    return data.info;
}
TypeInfo const& Circle::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Circle>("EmitCircle", "rtti::emittest", &Shape::StaticType())
            .Method<&Circle::Radius>("radius")
            .Build();
    return data.info;
}
TypeInfo const& Square::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Square>("EmitSquare", "rtti::emittest", &Shape::StaticType())
            .Method<&Square::Side>("side")
            .Build();
    return data.info;
}

// The root with a constructor: its methods lead to the others.
class Factory final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    // Only the signature matters, as the tests never call it: the return type leads to Holder and
    // the parameter to Vec.
    Holder Make(Vec where) const
    {
        (void)where;
        return {};
    }
    core::RefPtr<Shape> One() const { return {}; }
};
TypeInfo const& Factory::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Factory>("EmitFactory", "rtti::emittest", &core::Object::StaticType())
            .Method<&Factory::Make>("make")
            .Method<&Factory::One>("one")
            .Constructor<>()
            .Build();
    return data.info;
}

// A root whose only way to shapes is an array of them.
class Gallery final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    core::Array<core::RefPtr<Shape>> Shapes() const { return {}; }
};
TypeInfo const& Gallery::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Gallery>("EmitGallery", "rtti::emittest", &core::Object::StaticType())
            .Method<&Gallery::Shapes>("shapes")
            .Constructor<>()
            .Build();
    return data.info;
}

// Only static methods: a root without a constructor.
struct Tools
{
    static int Count() { return 0; }
};

// Fills in the records that TypeOf returns for the plain structs and registers the shapes. The
// static flag runs the body once per process, however many tests ask for it. The TypeData objects
// are static so that they outlive the lambda.
void RegisterEmitTypes()
{
    static bool const once = []
    {
        static core::TypeData vec = core::TypeBuilder<Vec>("EmitVec", "rtti::emittest").Property<&Vec::x>("x").Build();
        core::FillInternedRecord<Vec>(vec.info);
        core::EnumBuilder<Mood>("EmitMood", "rtti::emittest").Value("Calm", 0).Build();
        static core::TypeData plain =
            core::TypeBuilder<Plain>("EmitPlain", "rtti::emittest").Property<&Plain::value>("value").Build();
        core::FillInternedRecord<Plain>(plain.info);
        static core::TypeData holder = core::TypeBuilder<Holder>("EmitHolder", "rtti::emittest")
                                           .Property<&Holder::plain>("plain")
                                           .Property<&Holder::mood>("mood")
                                           .Build();
        core::FillInternedRecord<Holder>(holder.info);
        static core::TypeData lonely =
            core::TypeBuilder<Lonely>("EmitLonely", "rtti::emittest").Property<&Lonely::value>("value").Build();
        core::FillInternedRecord<Lonely>(lonely.info);
        static core::TypeData surfaceless = core::TypeBuilder<Surfaceless>("EmitSurfaceless", "rtti::emittest").Build();
        core::FillInternedRecord<Surfaceless>(surfaceless.info);
        static core::TypeData tools =
            core::TypeBuilder<Tools>("EmitTools", "rtti::emittest").Method<&Tools::Count>("count").Build();
        core::FillInternedRecord<Tools>(tools.info);
        static core::TypeData notCandidate = core::TypeBuilder<NotCandidate>("EmitNotCandidate", "rtti::emittest")
                                                 .Property<&NotCandidate::value>("value")
                                                 .Build();
        core::FillInternedRecord<NotCandidate>(notCandidate.info);
        core::RegisterPolymorphicArrayType<Shape>(nullptr, nullptr);
        // Derived types are found through the global registry.
        core::GlobalTypeRegistry().Register(Shape::StaticType());
        core::GlobalTypeRegistry().Register(Square::StaticType());
        core::GlobalTypeRegistry().Register(Circle::StaticType());
        return true;
    }();
    (void)once;
}

class EmittableTypes : public ::testing::Test
{
protected:
    void SetUp() override { RegisterEmitTypes(); }

    // Built with the fixture, before SetUp runs, so in the first test the structs' addresses are
    // taken before their records are filled in. This works because the records are completed in
    // place. The enumeration, the array type and the closing null are candidates that must not
    // come out.
    std::vector<TypeInfo const*> candidates = {
        &core::TypeOf<Vec>(),  &core::TypeOf<Mood>(),   &core::TypeOf<Plain>(),   &core::TypeOf<Holder>(),
        &core::TypeOf<Lonely>(), &core::TypeOf<Surfaceless>(), &Shape::StaticType(), &Circle::StaticType(),
        &Square::StaticType(), &Factory::StaticType(), &core::TypeOf<Tools>(),
        &core::TypeOf<core::Array<core::RefPtr<Shape>>>(), nullptr};

    core::Span<TypeInfo const* const> Candidates() const { return {candidates.data(), candidates.size()}; }
};

TEST_F(EmittableTypes, RootsThenExtraRootsThenWhatTheyReach)
{
    core::Array<TypeInfo const*> out;
    // Factory::make yields Holder, then Vec; Factory::one yields Shape; Holder's property then
    // yields Plain. Tools is a root through its static method and leads nowhere. Lonely and
    // Surfaceless are candidates, but neither roots nor reached.
    CollectEmittableTypes(Candidates(), out);
    // The roots in candidate order (a constructor or a static method), then
    // the types they reach, the most recently found followed first. A method
    // returning Shape itself brings no shape derived from it; enumerations
    // and arrays never appear.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"EmitFactory", "EmitTools", "EmitHolder", "EmitVec", "EmitShape",
                                                     "EmitPlain"}));
}

TEST_F(EmittableTypes, KeepsWhatTheListHeldAndAddsNothingTwice)
{
    core::Array<TypeInfo const*> out;
    // Entries already in the list count as seen: Vec keeps its place and is not added again when
    // Factory::make reaches it. NotCandidate stays as well, since being a candidate is asked only
    // of new entries.
    out.PushBack(&core::TypeOf<Vec>());
    out.PushBack(&core::TypeOf<NotCandidate>());
    CollectEmittableTypes(Candidates(), out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"EmitVec", "EmitNotCandidate", "EmitFactory", "EmitTools",
                                                     "EmitHolder", "EmitShape", "EmitPlain"}));
}

// The array type is not among these candidates, yet the walk looks through it to Shape and, unlike
// a method returning Shape itself, goes on to the derived types. Circle comes out before Square
// although the candidates and the registrations both put Square first, so the result follows
// neither order.
TEST_F(EmittableTypes, AnArrayBringsItsElementAndTheTypesDerivedFromIt)
{
    std::vector<TypeInfo const*> const types = {&Gallery::StaticType(), &Square::StaticType(), &Shape::StaticType(),
                                                &Circle::StaticType()};
    core::Array<TypeInfo const*> out;
    CollectEmittableTypes({types.data(), types.size()}, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"EmitGallery", "EmitShape", "EmitCircle", "EmitSquare"}));
}

// Run last: the extra roots stay registered for the rest of the process.
TEST_F(EmittableTypes, ExtraRootsMustBeCandidatesWithASurface)
{
    // Lonely meets both conditions and lands after the candidates' own roots, ahead of what they
    // reach. Surfaceless has no member, and NotCandidate is not in the list. Run earlier, these
    // calls would add EmitLonely to the results of the two tests that use the same candidates.
    RegisterExtraScriptRootType(&core::TypeOf<Lonely>());
    RegisterExtraScriptRootType(&core::TypeOf<Surfaceless>());
    RegisterExtraScriptRootType(&core::TypeOf<NotCandidate>());
    core::Array<TypeInfo const*> out;
    CollectEmittableTypes(Candidates(), out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"EmitFactory", "EmitTools", "EmitLonely", "EmitHolder", "EmitVec",
                                                     "EmitShape", "EmitPlain"}));
}

TEST(FacadeRegistrySurface, BindableSurfaceNeedsAMember)
{
    RegisterEmitTypes();
    // One member of one kind is enough: Lonely has just a property, Tools just a static method,
    // and Circle adds just an instance method.
    EXPECT_FALSE(HasBindableSurface(core::TypeOf<Surfaceless>()));
    EXPECT_TRUE(HasBindableSurface(core::TypeOf<Lonely>()));
    EXPECT_TRUE(HasBindableSurface(core::TypeOf<Tools>()));
    EXPECT_TRUE(HasBindableSurface(Circle::StaticType()));
}

} // namespace
} // namespace foundation::script
