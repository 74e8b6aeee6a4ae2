/*
 * Exercises runtime property records and container tables against live objects: values travel as
 * Variant, an Instance names the object, and a status tells whether a write was taken. The fixture
 * builds a fresh holder before each test, and the tests compare what the property functions report
 * with the holder's own members. Writes to members of different sizes are checked byte by byte on
 * a local struct with its own type record. Sequence tests run one set of table functions over
 * growing arrays, a bounded array, a matrix and arrays of owned objects. The last tests add
 * properties to Holder's type record, and the fixture does not take them out again.
 */
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/ReflectedTypes.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/PropertyLookup.h"

#include "Foundation/Core/Support/VariantValues.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::As;

using reflection_fixtures::AudioComponent;
using reflection_fixtures::Component;
using reflection_fixtures::Holder;
using reflection_fixtures::Mat3;
using reflection_fixtures::Mode;
using reflection_fixtures::Texture;
using reflection_fixtures::Vec2;

using testing::PropertyNamed;

// Copies into a std::vector so that a whole sequence can be compared with a literal list in one
// expectation.
std::vector<float> Floats(Array<float> const& values)
{
    return std::vector<float>(values.begin(), values.end());
}

// Gives each test the same object in three forms: `holder` for looking at members directly,
// `owner` for PropertyHandle, and `self` for the functions in a property record. A write through
// one form is visible through the others.
class PropertyAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs again for every test in the process, so registration has to tolerate being
        // repeated. The steps below build on each other: `owner` wraps `holder`, and `self` is
        // derived from `owner`.
        reflection_fixtures::RegisterFixtureTypes();
        holder = MakeRef<Holder>(DefaultAllocator());
        owner = Variant::From(holder);
        self = ToInstance(owner);
    }
    PropertyInfo const& Property(char const* name) { return PropertyNamed(Holder::StaticType(), name); }

    RefPtr<Holder> holder;
    Variant owner;
    Instance self;
};

TEST_F(PropertyAccess, MemberPropertyReadsAndWritesAnExactValue)
{
    // A fresh holder starts with a speed of 1.5, which several later expectations also build on,
    // for example 3.0 for `doubleSpeed` and 0.75 for `half`.
    PropertyInfo const& speed = Property("speed");
    EXPECT_EQ(speed.type, &TypeOf<float>());
    Variant read = speed.get(self);
    ASSERT_TRUE(read.Is<float>());
    EXPECT_EQ(As<float>(read), 1.5f);
    EXPECT_EQ(speed.set(self, Variant::From(4.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->speed, 4.0f);
    // The address is that of the member itself, so code holding it bypasses the setter and its
    // type check.
    EXPECT_EQ(speed.address(self), &holder->speed);
}

TEST_F(PropertyAccess, RefusesValuesOfAnotherTypeAndLeavesTheMember)
{
    PropertyInfo const& speed = Property("speed");
    // No numeric conversion takes place for a float member: the double 2.0 is refused although a
    // float could hold it exactly. An empty Variant is refused like any wrong type and does not
    // reset the member.
    Variant const refused[] = {Variant::From(2.0), Variant::From(2),      Variant::From(2u),
                               Variant(),          Variant::From(Vec2{}), Variant::From(holder)};
    for (Variant const& value : refused)
    {
        EXPECT_EQ(speed.set(self, value), detail::ToStatus(ErrorCode::InvalidArgument));
    }
    EXPECT_EQ(holder->speed, 1.5f);
    // An enumeration is not interchangeable with a small integer: an i8 is refused even though its
    // value would fit, while the enumeration type itself is accepted.
    EXPECT_EQ(Property("mode").set(self, Variant::From(i8{0})), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(Property("mode").set(self, Variant::From(Mode::Blink)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->mode, Mode::Blink);
}

TEST_F(PropertyAccess, AnEnumerationMemberTakesA64BitIntegerOrADoubleTruncatedTowardZero)
{
    PropertyInfo const& mode = Property("mode");
    double const infinity = std::numeric_limits<double>::infinity();
    // `stored` counts only when `taken` is true; for a refused value the loop expects the starting
    // value instead.
    struct Case
    {
        char const* what;
        Variant value;
        bool taken;
        i8 stored;
    };
    // Integers are narrowed by keeping the low byte: 257 is 0x101, so 1 is stored. Doubles first
    // lose their fraction toward zero, so -1.5 gives -1 rather than -2, and -0.5 gives 0. The
    // range check is that of i64 and is lopsided: -2^63 is the smallest i64 and passes, with a low
    // byte of 0, while 2^63 is one past the largest and is refused. Among the other number types,
    // i32, u64, float and bool are not accepted.
    Case const cases[] = {
        {"the enumeration itself", Variant::From(Mode::On), true, 1},
        {"i64 1", Variant::From(i64{1}), true, 1},
        {"i64 -1", Variant::From(i64{-1}), true, -1},
        {"i64 257 keeps the low byte", Variant::From(i64{257}), true, 1},
        {"double 1.9", Variant::From(1.9), true, 1},
        {"double -1.5", Variant::From(-1.5), true, -1},
        {"double -0.5", Variant::From(-0.5), true, 0},
        {"NaN", Variant::From(std::numeric_limits<double>::quiet_NaN()), false, 0},
        {"infinity", Variant::From(infinity), false, 0},
        {"-infinity", Variant::From(-infinity), false, 0},
        {"1e300", Variant::From(1e300), false, 0},
        {"2^63", Variant::From(9223372036854775808.0), false, 0},
        {"-2^63 keeps the low byte", Variant::From(-9223372036854775808.0), true, 0},
        {"i32", Variant::From(i32{1}), false, 0},
        {"u64", Variant::From(u64{1}), false, 0},
        {"float", Variant::From(1.0f), false, 0},
        {"bool", Variant::From(true), false, 0},
    };
    for (Case const& item : cases)
    {
        // Blink has the value -1, so a refused write must leave -1 behind. Without this reset,
        // each case would start from whatever the previous one stored.
        holder->mode = Mode::Blink;
        ErrorCode const expected = item.taken ? ErrorCode::Ok : ErrorCode::InvalidArgument;
        EXPECT_EQ(mode.set(self, item.value), detail::ToStatus(expected)) << item.what;
        EXPECT_EQ(static_cast<i8>(holder->mode), item.taken ? item.stored : i8{-1}) << item.what;
    }
}

// Members of every width a record stores at the call site; `half` sits in a
// base that the derived type places after another one.
enum class Wide16 : u16
{
};
enum class Wide32 : i32
{
};
enum class Wide64 : i64
{
};
// With bool underneath, conversion to this type is a test against zero and not a cut to the low
// byte, so it needs cases apart from the other enumerations.
enum class Switch : bool
{
};
// Twelve bytes, a size that no single built-in integer covers, so a write of this member cannot be
// one plain load and store.
struct Twelve
{
    float x, y, z;
};
struct Sixteen
{
    double a, b;
};
struct Lead
{
    double lead;
};
struct HalfBase
{
    u16 half;
};
// Because Lead comes first, the HalfBase part does not start at the address of the object. Small
// members next to large ones also leave padding, which the byte comparison covers too.
struct Widths : Lead, HalfBase
{
    bool flag;
    u8 byte;
    float single;
    i64 wide;
    Twelve twelve;
    Sixteen sixteen;
    Wide16 e16;
    Wide32 e32;
    Wide64 e64;
    Switch toggle;
};

TypeInfo const& WidthsType()
{
    // The data is built on the first call and kept in a static, so the returned reference stays
    // valid and its address can serve as the identity of the type. In C++ the expression
    // &Widths::half has the type of a member pointer into HalfBase, so the property has to add the
    // offset of that base before it reaches the member.
    static TypeData const data = TypeBuilder<Widths>("Widths", "rtti::tests")
                                     .Property<&Widths::half>("half")
                                     .Property<&Widths::flag>("flag")
                                     .Property<&Widths::byte>("byte")
                                     .Property<&Widths::single>("single")
                                     .Property<&Widths::wide>("wide")
                                     .Property<&Widths::twelve>("twelve")
                                     .Property<&Widths::sixteen>("sixteen")
                                     .Property<&Widths::e16>("e16")
                                     .Property<&Widths::e32>("e32")
                                     .Property<&Widths::e64>("e64")
                                     .Property<&Widths::toggle>("toggle")
                                     .Build();
    return data.info;
}

TEST(MemberPropertyWrite, ChangesExactlyTheBytesOfTheMemberItsAddressNames)
{
    // The text in `property` starts with the member name; after a space it may go on with a remark
    // that only shows up in failure messages.
    struct Case
    {
        char const* property;
        Variant value;
        // What the member holds afterwards; empty when the write is refused.
        Variant stored;
    };
    // The value 65537.9 becomes 65537, which is 0x10001, and its low 16 bits are 1. The double
    // 9223372036854774784.0 is 2^63 - 1024, the largest double below the i64 limit, and equals
    // INT64_MAX - 1023. For the toggle, 256.0 must give true although its low byte is 0, and -0.0
    // must give false because it compares equal to zero. The cases with an empty last entry must
    // be refused, including a double for a float and a float for an enumeration.
    Case const cases[] = {
        {"half", Variant::From(u16{0x1234}), Variant::From(u16{0x1234})},
        {"flag", Variant::From(true), Variant::From(true)},
        {"byte", Variant::From(u8{0x7f}), Variant::From(u8{0x7f})},
        {"single", Variant::From(-2.5f), Variant::From(-2.5f)},
        {"wide", Variant::From(i64{-3}), Variant::From(i64{-3})},
        {"twelve", Variant::From(Twelve{1.0f, 2.0f, 3.0f}), Variant::From(Twelve{1.0f, 2.0f, 3.0f})},
        {"sixteen", Variant::From(Sixteen{4.0, 5.0}), Variant::From(Sixteen{4.0, 5.0})},
        {"e16", Variant::From(Wide16{7}), Variant::From(Wide16{7})},
        {"e16 from 65537.9", Variant::From(65537.9), Variant::From(Wide16{1})},
        {"e32 from -7.9", Variant::From(-7.9), Variant::From(Wide32{-7})},
        {"e64 from -1e18", Variant::From(-1e18), Variant::From(Wide64{-1000000000000000000})},
        {"e64 from -2^63", Variant::From(-9223372036854775808.0), Variant::From(Wide64{INT64_MIN})},
        {"e64 from 2^63-1024", Variant::From(9223372036854774784.0), Variant::From(Wide64{INT64_MAX - 1023})},
        // A bool underneath takes any nonzero number as true, not its low byte.
        {"toggle from 2.0", Variant::From(2.0), Variant::From(Switch{true})},
        {"toggle from 256.0", Variant::From(256.0), Variant::From(Switch{true})},
        {"toggle from -0.0", Variant::From(-0.0), Variant::From(Switch{false})},
        {"half", Variant::From(i32{1}), Variant()},
        {"single", Variant::From(1.0), Variant()},
        {"twelve", Variant::From(Sixteen{}), Variant()},
        {"e32 from NaN", Variant::From(std::numeric_limits<double>::quiet_NaN()), Variant()},
        {"e64 from a float", Variant::From(1.0f), Variant()},
        {"wide from nothing", Variant(), Variant()},
    };
    for (Case const& item : cases)
    {
        // Cuts the label at the first space, so "e16 from 65537.9" looks up "e16", while a label
        // without a space is used whole.
        char const* const space = std::strchr(item.property, ' ');
        std::string const name = space != nullptr ? std::string(item.property, space) : std::string(item.property);
        PropertyInfo const& property = PropertyNamed(WidthsType(), name.c_str());
        Widths object;
        // Fills members and padding alike with a nonzero pattern, so that a write reaching too
        // far, even one that only clears bytes, shows up against the copy in `old`.
        std::memset(&object, 0xa5, sizeof object);
        unsigned char old[sizeof object];
        std::memcpy(old, &object, sizeof object);
        Instance const self(&object, &WidthsType());

        // An empty `stored` doubles as the mark for a refused write, so no separate flag is needed
        // in the table.
        ErrorCode const expected = item.stored.IsEmpty() ? ErrorCode::InvalidArgument : ErrorCode::Ok;
        EXPECT_EQ(property.set(self, item.value), detail::ToStatus(expected)) << item.property;

        auto const* const bytes = reinterpret_cast<unsigned char const*>(&object);
        // The offset comes from the property's own address function. That ties the two together:
        // if setter and address disagreed about where the member lies, bytes outside the expected
        // range would change.
        usize const first = static_cast<usize>(static_cast<unsigned char const*>(property.address(self)) - bytes);
        usize const width = property.type->size;
        for (usize i = 0; i < sizeof object; ++i)
        {
            // For a refused write every byte must be unchanged; for an accepted one, only the
            // bytes from `first` up to but not including `first + width` may differ.
            if (item.stored.IsEmpty() || i < first || i >= first + width)
            {
                EXPECT_EQ(bytes[i], old[i]) << item.property << " byte " << i;
            }
        }
        if (!item.stored.IsEmpty())
        {
            // Comparing raw bytes is valid here because none of the member types has padding of
            // its own. It also means that floating-point members must match bit for bit.
            EXPECT_EQ(std::memcmp(bytes + first, item.stored.Data(), width), 0) << item.property;
        }
    }
}

TEST(MemberPropertyWrite, ASetterReplacedAfterRegistrationTakesEveryWrite)
{
    // These are copies of the records, not references, so replacing the setter below leaves the
    // shared type data alone for other tests.
    PropertyInfo single = PropertyNamed(WidthsType(), "single");
    PropertyInfo e32 = PropertyNamed(WidthsType(), "e32");
    PropertySetFunction const refuse = [](Instance const&, Variant const&)
    { return detail::ToStatus(ErrorCode::NotSupported); };
    // The replaced function must be the one that runs for a plain member and for an enumeration
    // alike, and for the enumeration both with its exact type and with a double that would
    // otherwise be converted.
    single.set = refuse;
    e32.set = refuse;
    Widths object{};
    Instance const self(&object, &WidthsType());
    EXPECT_EQ(single.set(self, Variant::From(2.0f)), detail::ToStatus(ErrorCode::NotSupported));
    EXPECT_EQ(e32.set(self, Variant::From(Wide32{3})), detail::ToStatus(ErrorCode::NotSupported));
    EXPECT_EQ(e32.set(self, Variant::From(3.0)), detail::ToStatus(ErrorCode::NotSupported));
    // The object was zero-initialised, so a write that slipped past the replaced setter would
    // leave 2.0 or 3 here.
    EXPECT_EQ(object.single, 0.0f);
    EXPECT_EQ(object.e32, Wide32{});
}

TEST_F(PropertyAccess, ReadOnlyMemberStillHasAWorkingSetter)
{
    PropertyInfo const& hits = PropertyNamed(Component::StaticType(), "hits");
    // ReadOnly is information for whoever uses the record; for a member property it does not block
    // the setter. Code that must respect the flag has to check it before calling `set`.
    EXPECT_EQ(hits.flags, PropertyFlags::ReadOnly);
    RefPtr<Component> component = MakeRef<Component>(DefaultAllocator());
    EXPECT_EQ(hits.set(Instance::From(component.Get()), Variant::From(i32{3})), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(component->hits, 3);
}

TEST_F(PropertyAccess, AccessorAndComputedProperties)
{
    PropertyInfo const& secret = Property("secret");
    // There is no address function at all here, rather than one that returns null, so callers must
    // test the pointer before calling it.
    EXPECT_EQ(secret.address, nullptr);
    EXPECT_EQ(secret.flags, PropertyFlags::None);
    EXPECT_EQ(secret.set(self, Variant::From(i32{42})), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->secret, 42);
    EXPECT_EQ(As<i32>(secret.get(self)), 42);
    EXPECT_EQ(secret.set(self, Variant::From(42.0f)), detail::ToStatus(ErrorCode::InvalidArgument));

    PropertyInfo const& doubled = Property("doubleSpeed");
    EXPECT_EQ(doubled.flags, PropertyFlags::ReadOnly);
    EXPECT_EQ(As<float>(doubled.get(self)), 3.0f);
    // A computed property still has a callable setter, and it answers NotSupported even when the
    // value has the right type. InvalidArgument, as above for `secret`, means the property can be
    // written but the value does not fit.
    EXPECT_EQ(doubled.set(self, Variant::From(1.0f)), detail::ToStatus(ErrorCode::NotSupported));
}

TEST_F(PropertyAccess, NestedPropertyIsReachedThroughItsAddressOnly)
{
    PropertyInfo const& nested = Property("nestedPosition");
    EXPECT_EQ(nested.flags, PropertyFlags::Nested);
    // An empty result from `get` is not a failure for a nested property: the part is edited in
    // place through its address, so neither reading nor writing the whole value is offered.
    EXPECT_TRUE(nested.get(self).IsEmpty());
    EXPECT_EQ(nested.set(self, Variant::From(Vec2{})), detail::ToStatus(ErrorCode::NotSupported));
    EXPECT_EQ(nested.address(self), &holder->position);
}

TEST_F(PropertyAccess, PropertyFunctionsRefuseAnEmptyInstance)
{
    // What a stale borrow turns into.
    Instance const none;
    // The empty instance is refused before any member is touched, on the exact path as well as on
    // the converting path of the enumeration, and also where a getter function would need an
    // object.
    EXPECT_TRUE(Property("speed").get(none).IsEmpty());
    EXPECT_EQ(Property("speed").set(none, Variant::From(1.0f)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(Property("mode").set(none, Variant::From(Mode::On)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(Property("mode").set(none, Variant::From(1.0)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(Property("speed").address(none), nullptr);
    EXPECT_TRUE(Property("secret").get(none).IsEmpty());
}

TEST_F(PropertyAccess, HandleBorrowsPlainValueStructuresAndCopiesTheRest)
{
    // Borrowing means that the handle points into the holder itself, so edits made through it land
    // in the member. This works because `owner` refers to a shared object.
    Variant position = PropertyHandle(Property("position"), owner);
    ASSERT_TRUE(position.IsBorrow());
    EXPECT_EQ(ToInstance(position).Pointer(), &holder->position);
    Variant nested = PropertyHandle(Property("nestedPosition"), owner);
    EXPECT_TRUE(nested.IsBorrow());

    // Scalars, enums, resource references and sequences are read by value.
    char const* const copied[] = {"speed", "mode", "texture", "weights", "secret", "doubleSpeed"};
    // These handles are filled but detached: changing one does not change the holder, and the
    // result has to be written back through the property's setter.
    for (char const* name : copied)
    {
        Variant handle = PropertyHandle(Property(name), owner);
        EXPECT_FALSE(handle.IsBorrow()) << name;
        EXPECT_FALSE(handle.IsEmpty()) << name;
    }
    // An owned owner cannot be borrowed from: the getter's copy.
    Vec2 value{1.0f, 2.0f};
    // Here the Variant holds the Vec2 itself, so `x` arrives as a separate float with the value
    // 1.0.
    Variant ownedOwner = Variant::From(value);
    Variant x = PropertyHandle(PropertyNamed(TypeOf<Vec2>(), "x"), ownedOwner);
    ASSERT_TRUE(x.Is<float>());
    EXPECT_EQ(As<float>(x), 1.0f);
    Variant empty;
    EXPECT_TRUE(PropertyHandle(Property("speed"), empty).IsEmpty());
}

TEST_F(PropertyAccess, ArrayOfValuesThroughItsTable)
{
    holder->weights.PushBack(1.0f);
    holder->weights.PushBack(2.0f);
    holder->weights.PushBack(3.0f);
    TypeInfo const& type = *Property("weights").type;
    ASSERT_NE(type.container, nullptr);
    ContainerInfo const& table = *type.container;
    Instance const array = Instance::From(&holder->weights);
    EXPECT_EQ(table.elementType, &TypeOf<float>());
    // A capacity of 0 belongs to the array that can grow; the bounded array further down reports
    // its fixed limit of 4.
    EXPECT_EQ(table.capacity, 0u);
    EXPECT_FALSE(table.polymorphic);
    EXPECT_EQ(table.size(array), 3u);
    EXPECT_EQ(As<float>(table.get(array, 1)), 2.0f);
    EXPECT_EQ(table.set(array, 1, Variant::From(5.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(table.set(array, 1, Variant::From(5.0)), detail::ToStatus(ErrorCode::InvalidArgument));
    // The float 5.0f replaced the middle element, while the double 5.0 was refused and changed
    // nothing.
    EXPECT_EQ(Floats(holder->weights), (std::vector<float>{1, 5, 3}));

    // An insertion index may equal the size: with three elements, 3 appends. Afterwards the size
    // is 4, so 5 is past the end and leaves no gap or extra element.
    Instance appended = table.insertDefault(array, 3);
    ASSERT_FALSE(appended.IsEmpty());
    EXPECT_EQ(appended.Type(), &TypeOf<float>());
    EXPECT_TRUE(table.insertDefault(array, 5).IsEmpty());
    EXPECT_EQ(Floats(holder->weights), (std::vector<float>{1, 5, 3, 0}));

    EXPECT_EQ(table.elementAt(array, 2).Pointer(), &holder->weights[2]);
    // Access and removal need an index below the size, so 4 is refused for four elements although
    // it would be a valid place to insert.
    EXPECT_TRUE(table.elementAt(array, 4).IsEmpty());
    EXPECT_EQ(table.removeAt(array, 4), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(table.removeAt(array, 0), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(Floats(holder->weights), (std::vector<float>{5, 3, 0}));
    // Three elements are left, so the target 3 is out of range: a move names the final position of
    // an element and cannot point behind the last one.
    EXPECT_EQ(table.move(array, 0, 3), detail::ToStatus(ErrorCode::InvalidArgument));
}

TEST_F(PropertyAccess, InsertDefaultAtTheEndAppendsZero)
{
    holder->weights.PushBack(1.0f);
    holder->weights.PushBack(2.0f);
    holder->weights.PushBack(3.0f);
    ContainerInfo const& table = *TypeOf<Array<float>>().container;
    Instance const array = Instance::From(&holder->weights);
    // Index 4 is one beyond the append position of a three-element array. The refusal must come
    // before anything grows, which the size check confirms.
    EXPECT_TRUE(table.insertDefault(array, 4).IsEmpty());
    EXPECT_EQ(holder->weights.Size(), 3u);
    EXPECT_FALSE(table.insertDefault(array, 3).IsEmpty());
    EXPECT_EQ(Floats(holder->weights), (std::vector<float>{1, 2, 3, 0}));
}

TEST_F(PropertyAccess, ArrayIndexPastTheEndIsAnAssertionAndReadsNothing)
{
    holder->weights.PushBack(1.0f);
    ContainerInfo const& table = *TypeOf<Array<float>>().container;
    Instance const array = Instance::From(&holder->weights);
    // `get` and `set` on a growing array treat a bad index as a caller's mistake and raise an
    // assertion each, hence the count of 2 below. The capture has to be in place before the first
    // of these calls.
    testing::ScopedAssertCapture capture(false);
    EXPECT_TRUE(table.get(array, 1).IsEmpty());
    EXPECT_EQ(table.set(array, 7, Variant::From(1.0f)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(capture.Count(), 2);
    EXPECT_EQ(holder->weights.Size(), 1u);
}

TEST_F(PropertyAccess, MoveBubblesOneElement)
{
    struct Case
    {
        u64 from;
        u64 to;
        std::vector<float> expected;
    };
    // A move shifts the elements in between by one and keeps their order: 0 to 2 turns {1, 2, 3}
    // into {2, 3, 1}, where a swap would give {3, 2, 1}. Equal indices succeed and change nothing.
    Case const cases[] = {
        {0, 2, {2, 3, 1}},
        {2, 0, {3, 1, 2}},
        {1, 1, {1, 2, 3}},
    };
    ContainerInfo const& table = *TypeOf<Array<float>>().container;
    for (Case const& c : cases)
    {
        Array<float> values;
        values.PushBack(1.0f);
        values.PushBack(2.0f);
        values.PushBack(3.0f);
        EXPECT_EQ(table.move(Instance::From(&values), c.from, c.to), detail::ToStatus(ErrorCode::Ok));
        EXPECT_EQ(Floats(values), c.expected);
    }
}

TEST_F(PropertyAccess, BoundedArrayClampsItsCountAndChecksIndices)
{
    PropertyInfo const& slots = Property("slots");
    EXPECT_EQ(slots.flags, PropertyFlags::Nested);
    TypeInfo const& type = *slots.type;
    EXPECT_STREQ(type.name, "BoundedArray");
    EXPECT_EQ(type.id, 0xe9f66aa715ea0679ull);
    EXPECT_TRUE(type.triviallyCopyable);
    ContainerInfo const& table = *type.container;
    EXPECT_EQ(table.capacity, 4u);
    Instance const sequence(slots.address(self), &type);
    // The sequence is addressed by the whole holder, not by the first slot, because its functions
    // need both the slots and the separate `slotCount` member.
    EXPECT_EQ(sequence.Pointer(), holder.Get());

    struct Case
    {
        i32 count;
        u64 size;
    };
    // The count is an ordinary member that can hold anything, so the reported size is limited to 0
    // through 4: 7 reads as 4 and -2 reads as 0.
    for (Case c : {Case{7, 4}, Case{-2, 0}, Case{2, 2}})
    {
        holder->slotCount = c.count;
        EXPECT_EQ(table.size(sequence), c.size);
    }

    // Both insertions go to index 0, so the 1.0 stored first is pushed to slot 1 and the slots
    // read {2, 1}. Index 3 is refused with a count of 2. Moving 0 to 1 then gives {1, 2}.
    holder->slotCount = 0;
    ASSERT_FALSE(table.insertDefault(sequence, 0).IsEmpty());
    EXPECT_EQ(table.set(sequence, 0, Variant::From(1.0f)), detail::ToStatus(ErrorCode::Ok));
    ASSERT_FALSE(table.insertDefault(sequence, 0).IsEmpty());
    EXPECT_EQ(table.set(sequence, 0, Variant::From(2.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_TRUE(table.insertDefault(sequence, 3).IsEmpty());
    EXPECT_EQ(holder->slotCount, 2);
    EXPECT_EQ(holder->slots[0], 2.0f);
    EXPECT_EQ(holder->slots[1], 1.0f);
    EXPECT_EQ(table.move(sequence, 0, 1), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->slots[0], 1.0f);

    // Indices from outside past the count: refused, nothing read or written.
    holder->slots[2] = 9.0f;
    // Slot 2 exists in storage and holds 9.0, but with a count of 2 it is not part of the
    // sequence. The limit is the count, not the capacity of 4.
    EXPECT_TRUE(table.get(sequence, 2).IsEmpty());
    EXPECT_TRUE(table.get(sequence, 1000).IsEmpty());
    EXPECT_EQ(table.set(sequence, 2, Variant::From(1.0f)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(table.set(sequence, 0, Variant::From(1)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(holder->slots[2], 9.0f);
    EXPECT_EQ(table.removeAt(sequence, 2), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(table.move(sequence, 0, 2), detail::ToStatus(ErrorCode::InvalidArgument));
    // Removing the first of {1, 2} moves the 2.0 down to slot 0 and lowers the count to 1.
    EXPECT_EQ(table.removeAt(sequence, 0), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->slotCount, 1);
    EXPECT_EQ(holder->slots[0], 2.0f);
}

TEST_F(PropertyAccess, FullBoundedArrayRefusesInsertion)
{
    ContainerInfo const& table = *Property("slots").type->container;
    Instance const sequence(holder.Get(), Property("slots").type);
    holder->slotCount = 4;
    // Runs through index 4 as well, the append position, since a full sequence must refuse that
    // one too.
    for (u64 index = 0; index <= 4; ++index)
        EXPECT_TRUE(table.insertDefault(sequence, index).IsEmpty());
    // A count above the capacity is treated as full, and a refused insertion does not write the
    // limited value back: the member still reads 9.
    holder->slotCount = 9;
    EXPECT_TRUE(table.insertDefault(sequence, 0).IsEmpty());
    EXPECT_EQ(holder->slotCount, 9);
}

TEST_F(PropertyAccess, MatrixElementsInStorageOrderWithCheckedIndices)
{
    ContainerInfo const* table = TypeOf<Mat3>().container;
    ASSERT_NE(table, nullptr);
    // Each element holds its own index, so reading element 5 must give 5.0 and any reordering of
    // the storage would show.
    for (int i = 0; i < 9; ++i)
        holder->matrix.m[i] = static_cast<float>(i);
    Instance const matrix = Instance::From(&holder->matrix);
    EXPECT_EQ(table->size(matrix), 9u);
    EXPECT_EQ(table->elementType, &TypeOf<float>());
    EXPECT_EQ(As<float>(table->get(matrix, 5)), 5.0f);
    EXPECT_EQ(table->set(matrix, 8, Variant::From(-1.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->matrix.m[8], -1.0f);
    EXPECT_TRUE(table->get(matrix, 9).IsEmpty());
    EXPECT_EQ(table->set(matrix, 9, Variant::From(1.0f)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(table->set(matrix, 0, Variant::From(1.0)), detail::ToStatus(ErrorCode::InvalidArgument));
    // A sequence of fixed size has null pointers for these operations, so generic code must check
    // them before calling, unlike the tables whose functions exist and refuse.
    EXPECT_EQ(table->insertDefault, nullptr);
    EXPECT_EQ(table->removeAt, nullptr);
}

// Factory for the polymorphic array. A null result means that the type cannot be created, which is
// how the table comes to refuse an insertion.
RefPtr<Component> CreateComponent(TypeInfo const& type)
{
    if (IsSameOrDerivedFrom(&type, AudioComponent::StaticType()))
        return MakeRef<AudioComponent>(DefaultAllocator());
    // Compares the identity of the type record, so a class derived from Component outside the
    // AudioComponent branch gets no object instead of a plain Component.
    if (&type == &Component::StaticType())
        return MakeRef<Component>(DefaultAllocator());
    return {};
}

bool CanCreateComponent(TypeInfo const& type)
{
    // Answers by really creating an object and dropping it at once, so it cannot disagree with the
    // factory, at the cost of an allocation for each question.
    return CreateComponent(type) != nullptr;
}

TEST_F(PropertyAccess, PolymorphicArrayCreatesThroughItsFactory)
{
    // Supplies the factory pair before the table is looked up; the insertions and `canCreate`
    // answers below follow from these two functions.
    RegisterPolymorphicArrayType<Component>(&CreateComponent, &CanCreateComponent);
    ContainerInfo const& table = *TypeOf<Array<RefPtr<Component>>>().container;
    EXPECT_TRUE(table.polymorphic);
    EXPECT_EQ(table.elementType, &Component::StaticType());
    Instance const array = Instance::From(&holder->children);

    Instance audio = table.insertOfType(array, 0, AudioComponent::StaticType());
    ASSERT_FALSE(audio.IsEmpty());
    EXPECT_EQ(audio.Type(), &AudioComponent::StaticType());
    EXPECT_TRUE(table.insertOfType(array, 0, reflection_fixtures::Unrelated::StaticType()).IsEmpty());
    EXPECT_TRUE(table.insertOfType(array, 5, Component::StaticType()).IsEmpty());
    // Inserting at 0 pushes the audio component to index 1, where the following checks look for
    // it. The two refused insertions added nothing, so the size is 2.
    EXPECT_FALSE(table.insertOfType(array, 0, Component::StaticType()).IsEmpty());
    EXPECT_TRUE(table.canCreate(AudioComponent::StaticType()));
    EXPECT_FALSE(table.canCreate(reflection_fixtures::Unrelated::StaticType()));
    ASSERT_EQ(table.size(array), 2u);

    Variant element = table.get(array, 1);
    EXPECT_TRUE(element.IsObject());
    // The reported type is that of the object and not the declared element type, so a derived
    // component can be inspected with its own properties.
    EXPECT_EQ(element.Type(), &AudioComponent::StaticType());
    EXPECT_EQ(table.elementAt(array, 1).Type(), &AudioComponent::StaticType());
    EXPECT_EQ(table.set(array, 0, element), detail::ToStatus(ErrorCode::NotSupported));

    // A raw pointer adds no count, so reading the count after removal relies on another reference
    // keeping the object alive, such as the one behind `element`. Removal must release exactly the
    // array's share.
    Component* kept = holder->children[1].Get();
    u32 const before = kept->RefCount();
    EXPECT_EQ(table.move(array, 1, 0), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->children[0].Get(), kept);
    EXPECT_EQ(table.removeAt(array, 0), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(kept->RefCount(), before - 1);
    EXPECT_EQ(table.removeAt(array, 3), detail::ToStatus(ErrorCode::InvalidArgument));

    // An empty reference is a legal element: index 1 is in range here, yet both ways of reading it
    // return nothing. Callers cannot take an empty result as proof of a bad index.
    holder->children.PushBack(RefPtr<Component>());
    EXPECT_TRUE(table.get(array, 1).IsEmpty());
    EXPECT_TRUE(table.elementAt(array, 1).IsEmpty());
}

TEST_F(PropertyAccess, UniquePtrArrayExposesItsObjects)
{
    ContainerInfo const& table = *TypeOf<Array<UniquePtr<Component>>>().container;
    holder->owned.PushBack(MakeUnique<Component>(DefaultAllocator()));
    holder->owned.PushBack(MakeUnique<Component>(DefaultAllocator()));
    Instance const array = Instance::From(&holder->owned);
    EXPECT_EQ(table.size(array), 2u);
    // Sole ownership rules out handing the element out as a value, so `get` is empty even for a
    // valid index. The object is reached through `elementAt`, and removal still works.
    EXPECT_TRUE(table.get(array, 0).IsEmpty());
    EXPECT_TRUE(table.insertDefault(array, 0).IsEmpty());
    EXPECT_EQ(table.set(array, 0, Variant::From(1)), detail::ToStatus(ErrorCode::NotSupported));
    Instance first = table.elementAt(array, 0);
    EXPECT_EQ(first.Pointer(), holder->owned[0].Get());
    EXPECT_EQ(first.Type(), &Component::StaticType());
    EXPECT_EQ(table.removeAt(array, 0), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(holder->owned.Size(), 1u);
}

TEST_F(PropertyAccess, ResourceReferenceThroughItsTable)
{
    TypeInfo const& type = TypeOf<resource::Ref<Texture>>();
    ASSERT_NE(type.reference, nullptr);
    EXPECT_EQ(type.reference, &ReferenceTraits<resource::Ref<Texture>>::Ops());
    EXPECT_EQ(type.reference->targetType(), &Texture::StaticType());
    EXPECT_EQ(Property("texture").type, &type);

    Guid const guid(0x1111222233334444ull, 0x5555666677778888ull);
    type.reference->setGuid(&holder->texture, guid);
    EXPECT_EQ(holder->texture.GetGuid(), guid);
    EXPECT_EQ(type.reference->guidOf(&holder->texture), guid);

    RefPtr<Texture> texture = MakeRef<Texture>(DefaultAllocator());
    holder->texture.SetDirect(texture);
    // One reference is the local variable, the other is held by the member. `unbind` gives up the
    // second and keeps the identifier, so the member still names its resource.
    EXPECT_EQ(texture->RefCount(), 2u);
    type.reference->unbind(&holder->texture);
    EXPECT_EQ(texture->RefCount(), 1u);
    EXPECT_EQ(holder->texture.Direct().Get(), nullptr);
    EXPECT_EQ(holder->texture.GetGuid(), guid);

    Variant read = Property("texture").get(self);
    ASSERT_TRUE(read.Is<resource::Ref<Texture>>());
    EXPECT_EQ(As<resource::Ref<Texture>>(read).GetGuid(), guid);
}

// The parameter type selects the record that receives the property, and the return type becomes
// the type of the property.
Vec2 HalfOf(Holder const& holder)
{
    return {holder.speed / 2.0f, 0.0f};
}
float Quarter(Holder const& holder)
{
    return holder.speed / 4.0f;
}
float NotRegistered(reflection_fixtures::Mat3 const&)
{
    return 0.0f;
}

TEST_F(PropertyAccess, ExtendPropertyAddsAComputedPropertyOnce)
{
    // Taken as a starting point instead of a fixed number, because the record may already contain
    // properties added elsewhere, such as `speedRef`.
    u32 const before = Holder::StaticType().propertyCount;
    EXPECT_TRUE(ExtendProperty<&HalfOf>("half"));
    // Adding the same function under the same name again reports success without a second entry,
    // so such a call can be repeated harmlessly.
    EXPECT_TRUE(ExtendProperty<&HalfOf>("half"));
    EXPECT_EQ(Holder::StaticType().propertyCount, before + 1);
    PropertyInfo const& half = Property("half");
    EXPECT_EQ(half.flags, PropertyFlags::ReadOnly);
    EXPECT_EQ(half.type, &TypeOf<Vec2>());
    EXPECT_EQ(As<Vec2>(half.get(self)).x, 0.75f);
    EXPECT_EQ(half.set(self, Variant::From(Vec2{})), detail::ToStatus(ErrorCode::NotSupported));
    // The properties registered before keep their attributes.
    EXPECT_EQ(Property("speed").attributeCount, 1u);
    // A name another property holds, and a placeholder type: nothing changes.
    EXPECT_FALSE(ExtendProperty<&Quarter>("speed"));
    EXPECT_FALSE(ExtendProperty<&NotRegistered>("value"));
    EXPECT_EQ(Holder::StaticType().propertyCount, before + 1);
}

// Stands for a member of the holder that is reached anew on every access.
Variant SpeedByReference(Holder const& holder)
{
    // The getter receives a const holder, but a borrow has to allow writes through it. The third
    // argument carries a counted reference to the holder along with the borrow, which requires a
    // holder created through MakeRef, as in SetUp.
    Holder& target = const_cast<Holder&>(holder);
    return Variant::Borrow(&target.speed, &TypeOf<float>(), Variant::From(RefPtr<Holder>(&target)));
}

TEST_F(PropertyAccess, ExtendPropertyDeclaresItsTypeAndHandsAVariantOnUnchanged)
{
    // The function returns a Variant, which says nothing about what is inside, so the property
    // type is given as the second template argument.
    ASSERT_TRUE((ExtendProperty<&SpeedByReference, float>("speedRef")));
    PropertyInfo const& reference = Property("speedRef");
    EXPECT_EQ(reference.type, &TypeOf<float>());
    Variant read = reference.get(self);
    // The getter's own reference, not a Variant holding a Variant.
    ASSERT_TRUE(read.IsBorrow());
    // The address matches the live member, so the getter's borrow arrived as it was and no copy of
    // the value was made on the way.
    EXPECT_EQ(read.BorrowAddress(), &holder->speed);
    EXPECT_EQ(read.Type(), &TypeOf<float>());
}

} // namespace
} // namespace foundation::core
