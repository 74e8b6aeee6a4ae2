/*
 * Checks what happens when a script calls into reflected native code: constructors, methods,
 * properties, container functions and handle assignment, together with their failures. Type
 * records are made once, partly by the builder and partly by hand where a record has to misbehave.
 * The fixture refills a global bag and zoo for each test and binds the types to a new manager;
 * scripts reach those objects through the static functions of Shelf. A test compiles a module,
 * runs its functions one by one, and compares either the result or the native object the script
 * changed. Script globals keep their value from one run to the next within a module.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/Binding.h"
#include "Support/ScriptRun.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::script::angelscript
{
namespace
{

using core::TypeInfo;
using core::Variant;
using testing::AsManager;
using testing::BindTypes;
using testing::ScriptModule;
using testing::Text;

constexpr char kDispatchNs[] = "rtti::asdispatch";
// Expected both for an object that stops resolving and for a reference that a container change has
// made stale.
constexpr char kGone[] = "the object is gone (destroyed, or a component no longer on its entity)";

// Two plain floats, so scripts handle it as a value. It is also the element type that shows
// reference access into a container.
struct Pair
{
    float a = 0;
    float b = 0;
};

// Serves twice: as the wrong result type of Pair's Add, and as the layout behind the record named
// Fragile.
struct Other
{
    int v = 0;
};

// A value of 8-byte alignment, which the engine's stack may hold at 4.
struct Accum
{
    double total = 0;
    // Changes the object in place, so a call made on a copy would leave the script's variable at
    // 0.
    void Add(double value) { total += value; }
};

// Neither trivially copyable nor an Object: a reference type to scripts and a
// plain structure to reflection, so its properties are borrowed references.
struct Slot
{
    // The string member is what keeps this type from being trivially copyable.
    core::String label;
    int n = 0;
};

// Holds one container for each kind of element: plain numbers, small values and reference
// structures. The two single slots lie outside the containers, which matters for the test on stale
// references.
class Bag final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    core::Array<float> floats;
    core::Array<Pair> pairs;
    core::Array<Slot> slots;
    Slot head;
    Slot tail;
};

// Base of the polymorphic list. It is not final and can be created itself, but the list's factory
// makes only the two derived classes.
class Animal : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int legs = 4;
};

class Cat final : public Animal
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

class Dog final : public Animal
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

// Its list holds references to the base class, so adding to it needs a class name and not just a
// new default element.
class Zoo final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    core::Array<core::RefPtr<Animal>> animals;
};

class Counter final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    // Declared because the other constructor would suppress it, and a test creates a counter
    // without arguments.
    Counter() = default;
    explicit Counter(int start) : count(start) {}
    int count = 0;
};

// One bag shared by the tests and the scripts. The function returns the reference itself, so the
// fixture can replace or clear it.
core::RefPtr<Bag>& TheBag()
{
    static core::RefPtr<Bag> bag;
    return bag;
}

core::RefPtr<Zoo>& TheZoo()
{
    static core::RefPtr<Zoo> zoo;
    return zoo;
}

// A counter that stops resolving once it is dropped, as a component does
// when it leaves its entity.
Counter* g_volatile = nullptr;

// Ignores its argument and answers with whatever the global points to now; null means that the
// object is gone.
void const* ResolveVolatile(Variant const&)
{
    return g_volatile;
}

struct Shelf
{
    static core::RefPtr<Bag> GetBag() { return TheBag(); }
    static core::RefPtr<Zoo> GetZoo() { return TheZoo(); }
    // The variant carries this resolver and no fixed address. A handle a script has stored
    // therefore notices when g_volatile is cleared later.
    static Variant Volatile() { return Variant::Resolving(&Counter::StaticType(), &ResolveVolatile, nullptr, 0); }
    static void Drop() { g_volatile = nullptr; }
    // Gives a new counter at each call, unlike bag and zoo, which hand out the shared objects.
    static core::RefPtr<Counter> Make(int count) { return core::MakeRef<Counter>(core::DefaultAllocator(), count); }
};

// The containers are declared as nested and the two slots as properties. Scripts see the former as
// functions such as floats_at and pairs_add, the latter as members.
TypeInfo const& Bag::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<Bag>("Bag", kDispatchNs, &core::Object::StaticType())
                                           .Nested<&Bag::floats>("floats")
                                           .Nested<&Bag::pairs>("pairs")
                                           .Nested<&Bag::slots>("slots")
                                           .Property<&Bag::head>("head")
                                           .Property<&Bag::tail>("tail")
                                           .Build();
    return data.info;
}

TypeInfo const& Animal::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Animal>("Animal", kDispatchNs, &core::Object::StaticType()).Property<&Animal::legs>("legs").Build();
    return data.info;
}

TypeInfo const& Cat::StaticType()
{
    // The display name differs from the class name, so a test can tell which of the two found the
    // class. Dog has none and is found by its class name.
    static core::TypeData const data = core::TypeBuilder<Cat>("Cat", kDispatchNs, &Animal::StaticType())
                                           .Attribute("displayName", core::String(u8"Kitty"))
                                           .Build();
    return data.info;
}

TypeInfo const& Dog::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<Dog>("Dog", kDispatchNs, &Animal::StaticType()).Build();
    return data.info;
}

TypeInfo const& Zoo::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Zoo>("Zoo", kDispatchNs, &core::Object::StaticType()).Nested<&Zoo::animals>("animals").Build();
    return data.info;
}

TypeInfo const& Counter::StaticType()
{
    // The int constructor is what lets a script write Counter(5).
    static core::TypeData const data = core::TypeBuilder<Counter>("Counter", kDispatchNs, &core::Object::StaticType())
                                           .Property<&Counter::count>("count")
                                           .Constructor<int>()
                                           .Build();
    return data.info;
}

// Compares addresses, which works because each type has one record. A type other than the two,
// Animal included, gives an empty reference.
core::RefPtr<Animal> MakeAnimal(TypeInfo const& type)
{
    if (&type == &Cat::StaticType())
        return core::MakeRef<Cat>(core::DefaultAllocator());
    if (&type == &Dog::StaticType())
        return core::MakeRef<Dog>(core::DefaultAllocator());
    return {};
}

// Stands in for a constructor that fails whatever its arguments are.
core::Result<Variant, core::ErrorCode> Refuse(core::Span<Variant>)
{
    return core::ErrorCode::InvalidArgument;
}

core::Result<Variant, core::ErrorCode> RefuseCall(core::Instance const&, core::Span<Variant>)
{
    return core::ErrorCode::InvalidArgument;
}

// Answers with an Other, while the method record that uses it declares a Pair.
core::Result<Variant, core::ErrorCode> OtherSum(core::Instance const&, core::Span<Variant>)
{
    return Variant::From<Other>(Other{1});
}

// Parameter and return types are stored as functions such as this one, so the type is looked up
// when somebody asks and not while the tables are being filled.
TypeInfo const* PairType()
{
    return &core::TypeOf<Pair>();
}

TypeInfo const* IntType()
{
    return &core::TypeOf<int>();
}

// "Fragile" (a value) and "Brittle" (a reference) have constructors that
// fail; Pair's "Add" answers another type; "Tools::explode" fails.
struct DispatchRecords
{
    // The type data own the method and constructor arrays that their info parts point into, so
    // these records have to live as long as the types are in use.
    core::TypeData pair;
    core::TypeData other;
    core::TypeData accum;
    core::TypeData slot;
    core::TypeData fragile;
    core::TypeData brittle;
    core::TypeData shelf;
};

// Never actually created here, as the one constructor in its record refuses.
struct Brittle final : public core::Object
{
};

// Builds the records on first use and returns the same ones afterwards. The order within matters:
// each record is completed before it is interned, and interned before the fixture asks for the
// type.
DispatchRecords& DispatchFixtures()
{
    static DispatchRecords records = []
    {
        DispatchRecords made;
        // Static because the method and constructor records keep pointers to these tables after
        // the lambda has returned.
        static core::ParamInfo const pairs[] = {{&PairType, "a"}, {&PairType, "b"}};
        static core::ParamInfo const ints[] = {{&IntType, "x"}};
        made.pair = core::TypeBuilder<Pair>("Pair", kDispatchNs).Property<&Pair::a>("a").Property<&Pair::b>("b").Build();
        // Written by hand, since the declared result type has to differ from what the function
        // really returns.
        core::MethodInfo add{};
        add.name = "Add";
        add.returnType = &PairType;
        add.params = pairs;
        add.paramCount = 2;
        add.isStatic = true;
        add.invoke = &OtherSum;
        add.operatorKind = core::MethodOperator::Add;
        // Starts as a copy of Add and so keeps the Pair result and the static flag. It takes no
        // parameters and is no operator, and its call fails.
        core::MethodInfo explode = add;
        explode.name = "explode";
        explode.paramCount = 0;
        explode.invoke = &RefuseCall;
        explode.operatorKind = core::MethodOperator::None;
        made.pair.methods.PushBack(add);
        made.pair.methods.PushBack(explode);
        // The info part holds a bare pointer and a count, which do not follow the array as it
        // grows. They are set after both methods have been added.
        made.pair.info.methods = made.pair.methods.Data();
        made.pair.info.methodCount = 2;
        // The fixture binds Pair through TypeOf and not through this record, so the hand-made
        // methods must be in place before this step.
        core::FillInternedRecord<Pair>(made.pair.info);
        made.other = core::TypeBuilder<Other>("Other", kDispatchNs).Property<&Other::v>("v").Build();
        core::FillInternedRecord<Other>(made.other.info);
        made.accum =
            core::TypeBuilder<Accum>("Accum", kDispatchNs).Property<&Accum::total>("total").Method<&Accum::Add>("add").Build();
        core::FillInternedRecord<Accum>(made.accum.info);
        made.slot = core::TypeBuilder<Slot>("Slot", kDispatchNs)
                        .Property<&Slot::label>("label")
                        .Property<&Slot::n>("n")
                        .Constructor<>()
                        .Build();
        core::FillInternedRecord<Slot>(made.slot.info);
        // Built on Other a second time under a new name. It is not interned, as that place is
        // taken by the real Other, and so the fixture binds it by its record.
        made.fragile = core::TypeBuilder<Other>("Fragile", kDispatchNs).Property<&Other::v>("v").Build();
        made.fragile.constructors.PushBack({ints, 1, &Refuse});
        made.fragile.info.constructors = made.fragile.constructors.Data();
        made.fragile.info.constructorCount = 1;
        made.brittle = core::TypeBuilder<Brittle>("Brittle", kDispatchNs, &core::Object::StaticType()).Build();
        made.brittle.constructors.PushBack({ints, 1, &Refuse});
        made.brittle.info.constructors = made.brittle.constructors.Data();
        made.brittle.info.constructorCount = 1;
        // Volatile returns a bare variant, so the type that scripts are to see, a reference to
        // Counter, is named explicitly.
        made.shelf = core::TypeBuilder<Shelf>("Shelf", kDispatchNs)
                         .Method<&Shelf::GetBag>("bag")
                         .Method<&Shelf::GetZoo>("zoo")
                         .Method<&Shelf::Volatile, core::RefPtr<Counter>>("volatileCounter")
                         .Method<&Shelf::Drop>("drop")
                         .Method<&Shelf::Make>("make")
                         .Build();
        core::FillInternedRecord<Shelf>(made.shelf.info);
        core::RegisterArrayType<float>();
        core::RegisterArrayType<Pair>();
        core::RegisterArrayType<Slot>();
        // Elements of this list cannot be made from the element type alone; the factory decides by
        // the concrete type.
        core::RegisterPolymorphicArrayType<Animal>(&MakeAnimal, nullptr);
        core::GlobalTypeRegistry().Register(Animal::StaticType());
        core::GlobalTypeRegistry().Register(Cat::StaticType());
        core::GlobalTypeRegistry().Register(Dog::StaticType());
        return made;
    }();
    return records;
}

class AngelScriptDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, since the TypeOf calls below rely on the records interned there.
        DispatchRecords& records = DispatchFixtures();
        // Every test starts from the same contents: floats 1.5, 2.5 and 3.5, three zeroed pairs
        // and two empty slots. The numbers expected in the tests follow from these.
        TheBag() = core::MakeRef<Bag>(core::DefaultAllocator());
        TheBag()->floats.PushBack(1.5f);
        TheBag()->floats.PushBack(2.5f);
        TheBag()->floats.PushBack(3.5f);
        TheBag()->pairs.Resize(3);
        TheBag()->slots.Resize(2);
        TheBag()->head.label = core::String(u8"head");
        TheBag()->tail.label = core::String(u8"tail");
        TheBag()->tail.n = 9;
        TheZoo() = core::MakeRef<Zoo>(core::DefaultAllocator());
        manager = BindTypes({&core::TypeOf<Pair>(), &core::TypeOf<Other>(), &core::TypeOf<Accum>(),
                             &core::TypeOf<Slot>(), &records.fragile.info, &records.brittle.info,
                             &core::TypeOf<Shelf>(), &Bag::StaticType(), &Animal::StaticType(), &Cat::StaticType(),
                             &Dog::StaticType(), &Zoo::StaticType(), &Counter::StaticType()});
    }
    void TearDown() override
    {
        // The bag and the zoo are globals and would outlive the fixture, so they are released
        // here, after the manager whose scripts could reach them.
        manager = nullptr;
        TheBag() = nullptr;
        TheZoo() = nullptr;
    }

    // The script's number result, or NaN with the exception noted.
    double Number(ScriptModule& module, char const* declaration)
    {
        testing::RunOutcome const outcome = module.Run(declaration);
        EXPECT_TRUE(outcome.Finished()) << declaration << ": " << outcome.exception;
        bool isNumber = false;
        // Bool results come out as 1 or 0, which the tests on isValid use.
        return ScriptNumbers::Of(outcome.result, isNumber);
    }

    // The counterpart of Number: the run has to fail, and the text of its exception is returned
    // for comparison.
    std::string Exception(ScriptModule& module, char const* declaration)
    {
        testing::RunOutcome const outcome = module.Run(declaration);
        EXPECT_FALSE(outcome.Finished()) << declaration;
        return outcome.exception;
    }

    core::RefPtr<IScriptManager> manager;
};

// A failing constructor gives the same sentence for a value and for a reference type, without
// naming the type. A failing method is named in its sentence. Counter(5) shows that constructors
// work through the same path when nothing refuses.
TEST_F(AngelScriptDispatch, FailingConstructorsAndMethodsRaiseTheirSentences)
{
    ScriptModule module(AsManager(manager), R"(
int value() { Fragile f(3); return f.v; }
int reference() { Brittle@ b = Brittle(3); return 0; }
int made() { Counter@ c = Counter(5); return c.count; }
int method() { Pair p = Pair::explode(); return 0; }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    EXPECT_EQ(Exception(module, "int value()"), "reflected constructor failed");
    EXPECT_EQ(Exception(module, "int reference()"), "reflected constructor failed");
    EXPECT_EQ(Number(module, "int made()"), 5.0);
    EXPECT_EQ(Exception(module, "int method()"), "'explode' failed");
}

// The handle in the script stays non-null throughout; what changes is whether its object still
// resolves. Asking isValid must then answer false without an exception, while reading and writing
// a property both raise.
TEST_F(AngelScriptDispatch, AnObjectThatIsGoneRaisesAndIsNotValid)
{
    Counter counter;
    counter.count = 4;
    // The script gets to this local object through the resolver, so clearing the pointer is enough
    // to make it vanish; nothing has to be destroyed.
    g_volatile = &counter;
    ScriptModule module(AsManager(manager), R"(
Counter@ held;
int before() { @held = Shelf::volatileCounter(); return held.count; }
bool valid() { return held.isValid(); }
int read() { return held.count; }
void write() { held.count = 1; }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    EXPECT_EQ(Number(module, "int before()"), 4.0);
    EXPECT_EQ(Number(module, "bool valid()"), 1.0);
    g_volatile = nullptr;
    EXPECT_EQ(Number(module, "bool valid()"), 0.0);
    EXPECT_EQ(Exception(module, "int read()"), kGone);
    EXPECT_EQ(Exception(module, "void write()"), kGone);
}

// A number is handed out by value and a bad index gives 0. A structure is handed out as a
// reference, where a bad index has nothing to refer to and raises.
TEST_F(AngelScriptDispatch, ContainerElementsByValueAndByReference)
{
    ScriptModule module(AsManager(manager), R"(
float floatPast() { return Shelf::bag().floats_at(5); }
float floatAt() { return Shelf::bag().floats_at(1); }
float pairPast() { return Shelf::bag().pairs_at(5).a; }
uint grow() { Bag@ bag = Shelf::bag(); bag.pairs_at(1).a = 5; bag.pairs_add().b = 7; bag.floats_add(); return bag.pairs_count() * 10 + bag.floats_count(); }
void shrink() { Bag@ bag = Shelf::bag(); bag.pairs_removeAt(0); bag.pairs_removeAt(99); bag.floats_move(0, 2); bag.floats_move(0, 9); }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    EXPECT_EQ(Number(module, "float floatPast()"), 0.0) << "no exception by value";
    EXPECT_EQ(Number(module, "float floatAt()"), 2.5);
    EXPECT_EQ(Exception(module, "float pairPast()"), "index out of range");
    // Both containers start with three elements and get one more: 4 * 10 + 4 = 44.
    EXPECT_EQ(Number(module, "uint grow()"), 44.0);
    Bag& bag = *TheBag();
    // Both writes went through the returned references into the bag: the one at index 1, and the
    // one to the new pair at index 3.
    EXPECT_EQ(bag.pairs[1].a, 5.0f);
    EXPECT_EQ(bag.pairs[3].b, 7.0f);
    ASSERT_TRUE(module.Run("void shrink()").Finished());
    // Removing index 0 takes the pairs from 4 to 3 and brings the one with a = 5 to the front.
    // Index 99 is ignored.
    EXPECT_EQ(bag.pairs.Size(), 3u);
    EXPECT_EQ(bag.pairs[0].a, 5.0f);
    ASSERT_EQ(bag.floats.Size(), 4u);
    // Moving 0 to 2 turns 1.5, 2.5, 3.5 into 2.5, 3.5, 1.5, with the added element still last. The
    // move to index 9 is out of range and changes nothing, or 2.5 would have left the front.
    EXPECT_EQ(bag.floats[0], 2.5f);
    EXPECT_EQ(bag.floats[2], 1.5f);
}

// The held reference is to head, which is not an element of the changed container but a member of
// the same bag. It is dropped all the same: a change to a container voids the references taken
// earlier, not only those to its elements.
TEST_F(AngelScriptDispatch, ReferencesTakenBeforeAContainerChangesAreGone)
{
    ScriptModule module(AsManager(manager), R"(
Slot@ held;
void take() { @held = Shelf::bag().head; }
string read() { return held.label; }
void add() { Shelf::bag().slots_add(); }
void remove() { Shelf::bag().slots_removeAt(0); }
void move() { Shelf::bag().slots_move(0, 1); }
string fresh() { return Shelf::bag().head.label; }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    // The order keeps every change valid: two slots become three, then two again, and the move
    // from 0 to 1 needs those two. The reference is taken anew each time, as the change before has
    // voided it.
    for (char const* change : {"void add()", "void remove()", "void move()"})
    {
        ASSERT_TRUE(module.Run("void take()").Finished());
        EXPECT_EQ(Text(static_cast<core::String const*>(module.Run("string read()").result.Data())->View()), "head");
        ASSERT_TRUE(module.Run(change).Finished()) << change;
        EXPECT_EQ(Exception(module, "string read()"), kGone) << change;
        // The slot itself is untouched. Fetching it again through the bag works at once, so it is
        // the old reference that is gone and not the object.
        testing::RunOutcome const fresh = module.Run("string fresh()");
        ASSERT_TRUE(fresh.Finished());
        EXPECT_EQ(Text(static_cast<core::String const*>(fresh.result.Data())->View()), "head") << change;
    }
}

// The digits of the result keep the outcomes apart: 1 for Kitty found by display name, 10 for Dog
// found by class name, 100 for the unknown name giving null, and 1000 for each element. Two
// elements make 2111, so the unknown name added nothing.
TEST_F(AngelScriptDispatch, PolymorphicListsAddByDisplayOrClassName)
{
    ScriptModule module(AsManager(manager), R"(
int add() {
    Zoo@ zoo = Shelf::zoo();
    Animal@ kitty = zoo.animals_add("Kitty");
    Animal@ dog = zoo.animals_add("Dog");
    Animal@ none = zoo.animals_add("Unicorn");
    return (kitty is null ? 0 : 1) + (dog is null ? 0 : 10) + (none is null ? 100 : 0) + zoo.animals_count() * 1000;
}
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    EXPECT_EQ(Number(module, "int add()"), 2111.0);
    ASSERT_EQ(TheZoo()->animals.Size(), 2u);
    // Checks the concrete classes as well, since a list of plain animals would have the same size.
    EXPECT_EQ(&TheZoo()->animals[0]->GetType(), &Cat::StaticType());
    EXPECT_EQ(&TheZoo()->animals[1]->GetType(), &Dog::StaticType());
}

// The same assignment without a handle sign does two things. For slots, which live inside the bag,
// the value is copied over the target's storage. For counters, which are objects of their own, the
// target is made to refer to the source's object.
TEST_F(AngelScriptDispatch, AssigningHandlesCopiesIntoStorageOrSharesTheObject)
{
    ScriptModule module(AsManager(manager), R"(
void members() { Bag@ bag = Shelf::bag(); Slot@ head = bag.head; Slot@ tail = bag.tail; head = tail; }
int objects() { Counter@ x = Shelf::make(1); Counter@ y = Shelf::make(2); x = y; y.count = 5; return x.count; }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    ASSERT_TRUE(module.Run("void members()").Finished());
    EXPECT_EQ(Text(TheBag()->head.label.View()), "tail") << "the tail's value went into the head's storage";
    EXPECT_EQ(TheBag()->head.n, 9);
    // The change made through y after the assignment is seen through x. A copy would have left x
    // at 2.
    EXPECT_EQ(Number(module, "int objects()"), 5.0) << "the target refers to the source's object";
}

// The totals are 3.5 and 1, so the first script answers 3.5 * 10 + 1 = 36. The int between the two
// values is there to shift the second one on the stack.
TEST_F(AngelScriptDispatch, ValueMethodsAndOperatorsChangeTheScriptsValue)
{
    ScriptModule module(AsManager(manager), R"(
double accumulate() { Accum a; a.add(1.5); a.add(2); int pad = 1; Accum b; b.add(pad); return a.total * 10 + b.total; }
float otherResult() { Pair p; p.a = 1; p.b = 2; p += p; return p.a + p.b; }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    EXPECT_EQ(Number(module, "double accumulate()"), 36.0);
    // The operator is Pair's Add, which answers with an Other. Those bytes must not be taken for a
    // Pair, so p ends up with both floats at 0.
    EXPECT_EQ(Number(module, "float otherResult()"), 0.0) << "a result of another type leaves zero bytes";
}

} // namespace
} // namespace foundation::script::angelscript
