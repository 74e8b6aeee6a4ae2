/*
 * Checks Variant in each of its forms: empty, an owned value held inline or on the heap, a counted
 * object reference, a borrow into an object, and a resolving reference that looks its target up on
 * demand. Counting types, address checks and reference counts show who owns what after a copy,
 * move or assignment. Borrows depend on a global mutation generation, so one made before a bump
 * goes stale while one made afterwards is valid. ToInstance and DetachedValue are tested as the
 * ways out of a variant, to a pointer or to an independent copy.
 */
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/ReflectedTypes.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

using reflection_fixtures::Component;
using reflection_fixtures::Holder;
using reflection_fixtures::Label;
using reflection_fixtures::Vec2;

struct Vec3Probe
{
    float x, y, z;
};

// Counts its own copies, moves and destructions.
struct Tracked
{
    // The counters are shared by the whole process, so a test calls Clear() first and compares
    // differences from a baseline.
    static inline int copies = 0;
    static inline int moves = 0;
    static inline int destroyed = 0;
    static void Clear() { copies = moves = destroyed = 0; }
    // Forty bytes of padding push the type past the inline storage. The copy and move constructors
    // carry over only value.
    char payload[40] = {};
    int value = 0;
    explicit Tracked(int v = 0) : value(v) {}
    Tracked(Tracked const& other) : value(other.value) { ++copies; }
    Tracked(Tracked&& other) noexcept : value(other.value) { ++moves; }
    // Assignment is not counted, so the counters describe construction and destruction alone.
    Tracked& operator=(Tracked const&) = default;
    ~Tracked() { ++destroyed; }
};

// Tracked, small enough to be held inline.
struct SmallTracked
{
    // Copies are not counted here, so the balance of moves and destructions holds only while no
    // copy is made. The user-written move constructor makes the type not trivially copyable, which
    // rules out moving it by its bytes.
    static inline int moves = 0;
    static inline int destroyed = 0;
    int value = 0;
    explicit SmallTracked(int v = 0) : value(v) {}
    SmallTracked(SmallTracked const& other) : value(other.value) {}
    SmallTracked(SmallTracked&& other) noexcept : value(other.value) { ++moves; }
    ~SmallTracked() { ++destroyed; }
};

bool IsInline(Variant const& value)
{
    // The value is inline when its address falls inside the variant's own bytes. A temporary may
    // be passed, as it lives until the end of the full expression.
    auto const* self = reinterpret_cast<char const*>(&value);
    auto const* data = static_cast<char const*>(value.Data());
    return data >= self && data < self + sizeof(Variant);
}

TEST(Variant, DefaultIsEmpty)
{
    Variant value;
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(static_cast<bool>(value));
    EXPECT_EQ(value.Type(), nullptr);
    EXPECT_FALSE(value.Is<int>());
    EXPECT_EQ(value.AsObject(), nullptr);
    Instance const instance = ToInstance(value);
    EXPECT_EQ(instance.Pointer(), value.Data());
    EXPECT_EQ(instance.Type(), nullptr);
    EXPECT_EQ(alignof(Variant), 16u);
}

TEST(Variant, SmallValuesAreInlineAndLargeOnTheHeap)
{
    EXPECT_TRUE(IsInline(Variant::From(Vec3Probe{1, 2, 3})));
    EXPECT_TRUE(IsInline(Variant::From(Guid(1, 2))));
    EXPECT_TRUE(IsInline(Variant::From(int64_t{5})));
    EXPECT_FALSE(IsInline(Variant::From(Transform())));
    Variant text = Variant::From(String(u8"a string longer than the inline bytes of a variant"));
    // Data() points at the String object, not at its characters, so this shows that the String
    // itself lives outside the variant.
    EXPECT_FALSE(IsInline(text));
    EXPECT_TRUE(text.Is<String>());
    EXPECT_EQ(static_cast<String const*>(text.Data())->Size(), 50u);
    text.Reset();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(Variant, MovingAHeapValueHandsOverTheBlock)
{
    Tracked::Clear();
    Variant source = Variant::From(Tracked(7));
    ASSERT_FALSE(IsInline(source));
    void const* block = source.Data();
    // Taken after From(), which may move the temporary into its block; only moves made by the
    // variant's own move count from here.
    int const movesBefore = Tracked::moves;
    Variant target(std::move(source));
    EXPECT_EQ(target.Data(), block);
    EXPECT_EQ(Tracked::moves, movesBefore);
    // The source must give up the block, or both variants would free it.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(static_cast<Tracked const*>(target.Data())->value, 7);
    // A copy gets a block of its own. The total of one copy since Clear() also shows that From()
    // made none.
    Variant copy(target);
    EXPECT_NE(copy.Data(), target.Data());
    EXPECT_EQ(Tracked::copies, 1);
}

// Trivially copyable inline values are moved by their bytes; any other
// inline value still goes through its own move and destructor.
TEST(Variant, InlineValuesMoveAndDieByTheirOwnRules)
{
    Variant vector = Variant::From(Vec2{3.0f, 5.0f});
    Variant moved(std::move(vector));
    ASSERT_TRUE(moved.Is<Vec2>());
    EXPECT_TRUE(IsInline(moved));
    EXPECT_EQ(static_cast<Vec2 const*>(moved.Data())->y, 5.0f);
    EXPECT_TRUE(vector.IsEmpty());
    Variant empty;
    // Moving from an empty variant has no value to move and must leave both sides empty.
    Variant fromEmpty(std::move(empty));
    EXPECT_TRUE(fromEmpty.IsEmpty());
    fromEmpty = std::move(moved);
    EXPECT_EQ(static_cast<Vec2 const*>(fromEmpty.Data())->x, 3.0f);
    EXPECT_TRUE(moved.IsEmpty());

    SmallTracked::moves = SmallTracked::destroyed = 0;
    {
        Variant source = Variant::From(SmallTracked(6));
        int const movesBefore = SmallTracked::moves;
        int const destroyedBefore = SmallTracked::destroyed;
        Variant target(std::move(source));
        ASSERT_TRUE(IsInline(target));
        EXPECT_EQ(static_cast<SmallTracked const*>(target.Data())->value, 6);
        EXPECT_TRUE(source.IsEmpty());
        // An inline value cannot change hands by pointer: it is move-constructed in the target and
        // the original destroyed at once. That is one move and one destruction, and Reset() below
        // adds the second destruction.
        EXPECT_EQ(SmallTracked::moves - movesBefore, 1);
        EXPECT_EQ(SmallTracked::destroyed - destroyedBefore, 1) << "the moved-from value is destroyed";
        target.Reset();
        EXPECT_EQ(SmallTracked::destroyed - destroyedBefore, 2);
        EXPECT_TRUE(target.IsEmpty());
    }
    // One value was built by hand and the rest by moves. Two moves, for example, make three values
    // and so three destructions. A source that destroyed its value again at the end of the scope
    // would break the balance.
    EXPECT_EQ(SmallTracked::destroyed, SmallTracked::moves + 1) << "every value made was destroyed once";
}

TEST(Variant, IsTestsTheExactOwnedType)
{
    struct Case
    {
        Variant value;
        bool isFloat;
        bool isInt;
    };
    // Is() does not convert: a double is not a float, an unsigned is not an int, and an enum is
    // neither.
    Case const cases[] = {
        {Variant::From(1.0f), true, false},
        {Variant::From(1), false, true},
        {Variant::From(1.0), false, false},
        {Variant::From(1u), false, false},
        {Variant::From(reflection_fixtures::Mode::On), false, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.value.Is<float>(), c.isFloat);
        EXPECT_EQ(c.value.Is<int>(), c.isInt);
    }
}

TEST(Variant, IsFallsBackToTheTypeIdForAnotherModulesTable)
{
    // Another module's copy of the operations table: same record, other address.
    static detail::VariantVTable const foreignTable = detail::kVariantVTable<float>;
    // A copy of float's record with the same id but a different table address, so Is<float>()
    // cannot succeed by comparing tables and has to match on the id.
    TypeInfo record = TypeOf<float>();
    record.valueOps = &foreignTable;
    float const value = 2.5f;
    Variant const copied = Variant::CopyOf(record, &value);
    EXPECT_TRUE(copied.IsOwnedValue());
    EXPECT_TRUE(copied.Is<float>());
    EXPECT_FALSE(copied.Is<int>());
    EXPECT_EQ(*static_cast<float const*>(copied.Data()), 2.5f);
    // The pointer leads to a single float, so CopyOf must turn this type down before reading
    // through it.
    EXPECT_TRUE(Variant::CopyOf(TypeOf<Array<int>>(), &value).IsEmpty());
    EXPECT_TRUE(Variant::CopyOf(record, nullptr).IsEmpty());
}

TEST(Variant, NullRefPtrIsAnObjectReferenceOfItsStaticType)
{
    Variant value = Variant::From(RefPtr<Component>());
    EXPECT_TRUE(value.IsObject());
    EXPECT_FALSE(value.IsOwnedValue());
    // There is no object to ask for its dynamic type, so the RefPtr's static type is reported
    // instead.
    EXPECT_EQ(value.Type(), &Component::StaticType());
    EXPECT_EQ(value.AsObject(), nullptr);
    Instance const instance = ToInstance(value);
    EXPECT_EQ(instance.Pointer(), nullptr);
    EXPECT_EQ(instance.Type(), &Component::StaticType());
    // Object references are recognised under the one form RefPtr<Object>, whatever class they were
    // made from; asking for RefPtr<Component> fails.
    EXPECT_TRUE(value.Is<RefPtr<Object>>());
    EXPECT_FALSE(value.Is<RefPtr<Component>>());
    EXPECT_TRUE(Variant::FromObject(RefPtr<Object>()).IsObject());
    EXPECT_EQ(Variant::FromObject(RefPtr<Object>()).Type(), &Object::StaticType());
}

TEST(Variant, ObjectReferenceHoldsOneReferenceAndKnowsTheDynamicType)
{
    RefPtr<reflection_fixtures::AudioComponent> audio =
        MakeRef<reflection_fixtures::AudioComponent>(DefaultAllocator());
    {
        Variant value = Variant::From(RefPtr<Component>(audio));
        // One reference is held by audio and one by the variant. The copy below makes it three,
        // and leaving the scope brings it back to one.
        EXPECT_EQ(audio->RefCount(), 2u);
        // The variant was made from a RefPtr<Component>, yet it reports the type of the object
        // itself.
        EXPECT_EQ(value.Type(), &reflection_fixtures::AudioComponent::StaticType());
        EXPECT_EQ(value.AsObject<Component>(), audio.Get());
        EXPECT_EQ(value.AsObject<reflection_fixtures::AudioComponent>(), audio.Get());
        // An object of an unrelated class gives null and not a reinterpreted pointer.
        EXPECT_EQ(value.AsObject<reflection_fixtures::Unrelated>(), nullptr);
        Variant copy = value;
        EXPECT_EQ(audio->RefCount(), 3u);
    }
    EXPECT_EQ(audio->RefCount(), 1u);
}

TEST(Variant, OwnedValueCannotBeBorrowedFrom)
{
    Variant owned = Variant::From(Vec3Probe{1, 2, 3});
    // An owned value may move with its variant, so a pointer into it has no stable root. Borrow
    // refuses such a root, an empty root, and a null pointer or type, each time by returning an
    // empty variant.
    EXPECT_TRUE(Variant::Borrow(owned.Data(), &TypeOf<float>(), owned).IsEmpty());
    EXPECT_TRUE(Variant::Borrow(owned.Data(), &TypeOf<float>(), Variant()).IsEmpty());
    RefPtr<Holder> holder = MakeRef<Holder>(DefaultAllocator());
    Variant root = Variant::From(holder);
    EXPECT_TRUE(Variant::Borrow(nullptr, &TypeOf<float>(), root).IsEmpty());
    EXPECT_TRUE(Variant::Borrow(&holder->speed, nullptr, root).IsEmpty());
}

TEST(Variant, BorrowKeepsTheRootAliveAndGoesStaleOnMutation)
{
    RefPtr<Holder> holder = MakeRef<Holder>(DefaultAllocator());
    Holder* raw = holder.Get();
    Variant borrow = Variant::Borrow(&raw->speed, &TypeOf<float>(), Variant::From(holder));
    // From here only the borrow's own reference keeps the object alive, which is why raw can still
    // be used below.
    holder.Reset();
    ASSERT_TRUE(borrow.IsBorrow());
    EXPECT_TRUE(borrow.IsMember());
    EXPECT_TRUE(borrow.BorrowValid());
    EXPECT_EQ(borrow.BorrowRoot(), raw);
    // Is() tests for an owned value, so it is false for a borrow even when the type matches.
    EXPECT_FALSE(borrow.Is<float>());
    EXPECT_EQ(ToInstance(borrow).Pointer(), &raw->speed);

    Variant copy = borrow;
    // Borrowing from a borrow shares its root object. With the original and the copy, that makes
    // the three references counted below.
    Variant nested = Variant::Borrow(&raw->speed, &TypeOf<float>(), borrow);
    EXPECT_TRUE(nested.IsBorrow());

    // Bumping the global generation makes every earlier borrow stale at once, copies included. A
    // stale borrow yields an empty instance and an empty detached value, not a pointer that may no
    // longer be good.
    ++ReflectionMutationGenerationRef();
    EXPECT_FALSE(borrow.BorrowValid());
    EXPECT_FALSE(copy.BorrowValid());
    EXPECT_TRUE(ToInstance(borrow).IsEmpty());
    EXPECT_TRUE(DetachedValue(borrow).IsEmpty());
    // The root stays alive while a stale borrow exists.
    EXPECT_EQ(raw->RefCount(), 3u);

    // A stale borrow can still supply its root. The new borrow takes the current generation and a
    // freshly given pointer, so it is valid.
    Variant fresh = Variant::Borrow(&raw->speed, &TypeOf<float>(), borrow);
    EXPECT_TRUE(fresh.BorrowValid());
}

TEST(Variant, DetachedValueCopiesTheCurrentValue)
{
    reflection_fixtures::RegisterFixtureTypes();
    RefPtr<Holder> holder = MakeRef<Holder>(DefaultAllocator());
    Variant borrow = Variant::Borrow(&holder->position, &TypeOf<Vec2>(), Variant::From(holder));
    // Written after the borrow was made, so the detached copy must read the member now and give 3
    // and 4, not the initial 1 and 2.
    holder->position = Vec2{3.0f, 4.0f};
    Variant detached = DetachedValue(borrow);
    ASSERT_TRUE(detached.Is<Vec2>());
    EXPECT_FALSE(detached.IsMember());
    // The copy must be independent: x becomes 9 in the holder and stays 3 in the detached value.
    holder->position.x = 9.0f;
    EXPECT_EQ(static_cast<Vec2 const*>(detached.Data())->x, 3.0f);
    EXPECT_EQ(static_cast<Vec2 const*>(detached.Data())->y, 4.0f);

    Variant owned = Variant::From(5);
    EXPECT_TRUE(DetachedValue(owned).Is<int>());
    Variant object = Variant::From(holder);
    // An object reference detaches to the same object, not to a clone of it.
    EXPECT_EQ(DetachedValue(object).AsObject(), holder.Get());
}

TEST(Variant, DetachedValueOfANonTrivialValueGoesThroughItsConstructor)
{
    reflection_fixtures::RegisterFixtureTypes();
    // Declares no type record of its own, so it is handed over below as a plain RefPtr<Object>.
    struct LabelOwner : Object
    {
        Label label;
    };
    RefPtr<LabelOwner> owner = MakeRef<LabelOwner>(DefaultAllocator());
    owner->label.text = String(u8"a caption long enough to live on the heap");
    owner->label.size = 12;
    Variant borrow = Variant::Borrow(&owner->label, &TypeOf<Label>(), Variant::From(RefPtr<Object>(owner)));
    Variant detached = DetachedValue(borrow);
    ASSERT_TRUE(detached.Is<Label>());
    // Replacing the owner's text would show through, or leave a dangling buffer, if the detached
    // label had been copied byte by byte.
    owner->label.text = String(u8"changed");
    Label const& copy = *static_cast<Label const*>(detached.Data());
    EXPECT_EQ(copy.size, 12);
    EXPECT_EQ(copy.text, String(u8"a caption long enough to live on the heap"));
}

struct ComponentSlot
{
    Vec2 value;
    bool alive;
};

// Called on each resolve. A null return means the target is gone for now, and the variant then
// gives an empty instance.
void const* ResolveSlot(Variant const& variant)
{
    ComponentSlot* slot;
    // The context bytes hold a pointer to the slot, not the slot itself; memcpy reads it without
    // assuming anything about their type or alignment. The slot must outlive each variant that
    // refers to it.
    std::memcpy(&slot, variant.ResolveContext().Data(), sizeof(slot));
    return slot->alive ? &slot->value : nullptr;
}

TEST(Variant, ResolvingReferenceFollowsItsTarget)
{
    ComponentSlot slot{{1.0f, 2.0f}, true};
    ComponentSlot* context = &slot;
    // The address and size are those of the pointer variable, so the context is one pointer wide.
    Variant reference = Variant::Resolving(&TypeOf<Vec2>(), &ResolveSlot, &context, sizeof(context));
    ASSERT_TRUE(reference.IsResolving());
    EXPECT_FALSE(reference.IsMember());
    EXPECT_EQ(reference.Resolve(), &slot.value);

    // Borrowing through a resolving reference gives another resolving reference, not a borrow. It
    // amounts to the target plus an offset, 4 bytes for y, the same as ResolvingMember() is given
    // below.
    Variant member = Variant::Borrow(&slot.value.y, &TypeOf<float>(), reference);
    EXPECT_TRUE(member.IsResolving());
    EXPECT_FALSE(member.IsBorrow());
    EXPECT_TRUE(member.IsMember());
    EXPECT_EQ(member.Resolve(), &slot.value.y);
    EXPECT_EQ(member.Type(), &TypeOf<float>());

    Variant viaOffset = Variant::ResolvingMember(reference, &TypeOf<float>(), offsetof(Vec2, y));
    EXPECT_EQ(viaOffset.Resolve(), &slot.value.y);
    // An owned int has no target to follow, so a member cannot be based on it.
    EXPECT_TRUE(Variant::ResolvingMember(Variant::From(1), &TypeOf<float>(), 0).IsEmpty());

    slot.alive = false;
    // The target is looked up again on each call, so the member turns null as soon as the slot
    // dies and recovers when it is alive again, without being rebuilt.
    EXPECT_EQ(member.Resolve(), nullptr);
    EXPECT_TRUE(ToInstance(member).IsEmpty());
    // A new member cannot be made while the target does not resolve.
    EXPECT_TRUE(Variant::Borrow(&slot.value.y, &TypeOf<float>(), reference).IsEmpty());
    slot.alive = true;
    EXPECT_EQ(member.Resolve(), &slot.value.y);
    // A member of a resolving target detaches to its current value.
    reflection_fixtures::RegisterFixtureTypes();
    slot.value = Vec2{6.0f, 7.0f};
    // Offset 0 with the whole type still counts as a member, which lets DetachedValue() copy the
    // complete Vec2.
    Variant whole = Variant::ResolvingMember(reference, &TypeOf<Vec2>(), 0);
    EXPECT_TRUE(whole.IsMember());
    Variant detached = DetachedValue(whole);
    ASSERT_TRUE(detached.Is<Vec2>());
    slot.value.x = 0.0f;
    EXPECT_EQ(static_cast<Vec2 const*>(detached.Data())->x, 6.0f);
}

TEST(Variant, ResolvingCopiesHoldTheAnchor)
{
    RefPtr<Object> anchor = MakeRef<Object>(DefaultAllocator());
    ComponentSlot slot{{1.0f, 2.0f}, true};
    ComponentSlot* context = &slot;
    {
        Variant reference = Variant::Resolving(&TypeOf<Vec2>(), &ResolveSlot, &context, sizeof(context));
        // The reference count goes from 1 to 2 here and to 3 with the copy. The move passes its
        // reference on, so the count stays at 3 until the scope ends.
        reference.RetainAnchor(anchor.Get());
        EXPECT_EQ(anchor->RefCount(), 2u);
        Variant copy = reference;
        EXPECT_EQ(copy.ResolveAnchor(), anchor.Get());
        EXPECT_EQ(anchor->RefCount(), 3u);
        Variant moved = std::move(copy);
        EXPECT_EQ(anchor->RefCount(), 3u);
        EXPECT_EQ(moved.Resolve(), &slot.value);
    }
    EXPECT_EQ(anchor->RefCount(), 1u);
}

TEST(Variant, CopyValueToAndFromWorkOnOwnedValuesOnly)
{
    Variant value = Variant::From(Vec2{1.0f, 2.0f});
    // Copying a value onto itself must succeed and leave it intact.
    EXPECT_TRUE(value.CopyValueFrom(value.Data()));
    EXPECT_EQ(static_cast<Vec2 const*>(value.Data())->y, 2.0f);
    Vec2 outside{5.0f, 6.0f};
    EXPECT_TRUE(value.CopyValueFrom(&outside));
    EXPECT_EQ(static_cast<Vec2 const*>(value.Data())->x, 5.0f);
    Vec2 target;
    EXPECT_TRUE(value.CopyValueTo(&target));
    EXPECT_EQ(target.y, 6.0f);
    EXPECT_FALSE(value.CopyValueTo(nullptr));

    RefPtr<Holder> holder = MakeRef<Holder>(DefaultAllocator());
    Variant object = Variant::From(holder);
    Variant borrow = Variant::Borrow(&holder->position, &TypeOf<Vec2>(), object);
    // Object references and borrows are refused in both directions, even where the borrow's type
    // matches the buffer.
    EXPECT_FALSE(object.CopyValueTo(&target));
    EXPECT_FALSE(borrow.CopyValueTo(&target));
    EXPECT_FALSE(borrow.CopyValueFrom(&outside));
}

enum class Small : u8
{
    Max = 0xFF
};
struct ThreeBytes
{
    char bytes[3];
};

TEST(Variant, AsEnumIntSignExtendsByTheTypeSize)
{
    // The sign extension goes by size and ignores that the underlying type is unsigned: the single
    // byte 0xFF reads as -1. In the same way the two bytes 0xFED4 read as -300.
    EXPECT_EQ(Variant::From(Small::Max).AsEnumInt(), -1);
    EXPECT_EQ(Variant::From(i16{-300}).AsEnumInt(), -300);
    EXPECT_EQ(Variant::From(i32{70000}).AsEnumInt(), 70000);
    EXPECT_EQ(Variant::From(i64{-5}).AsEnumInt(), -5);
    // Three bytes match no integer width, so the result is 0, the same as for an empty variant or
    // a real zero.
    EXPECT_EQ(Variant::From(ThreeBytes{{1, 2, 3}}).AsEnumInt(), 0);
    EXPECT_EQ(Variant().AsEnumInt(), 0);
}

TEST(Variant, SelfAssignmentLeavesTheValue)
{
    Variant value = Variant::From(String(u8"kept through self assignment of a heap value"));
    Variant& alias = value;
    // Releasing the held value before reading the source would destroy the only copy of the
    // string.
    value = alias;
    EXPECT_TRUE(value.Is<String>());
    // A self-move must keep the value too, although a move normally leaves its source empty.
    value = std::move(alias);
    ASSERT_TRUE(value.Is<String>());
    EXPECT_EQ(*static_cast<String const*>(value.Data()), String(u8"kept through self assignment of a heap value"));
}

// Assignment into an empty variant takes the source straight over; into a
// held one it releases first. Either way the result, the source left behind
// and every copy, move and destruction are the same.
TEST(Variant, AssignmentIntoEmptyAndHeldVariantsEndsAlike)
{
    RefPtr<Object> anchor = MakeRef<Object>(DefaultAllocator());
    ComponentSlot slot{{1.0f, 2.0f}, true};
    ComponentSlot* context = &slot;
    for (bool held : {false, true})
    {
        for (bool move : {false, true})
        {
            std::string const name = std::string(held ? "held" : "empty") + (move ? ", moved" : ", copied");
            Tracked::Clear();
            {
                // A held target starts with a 9 that the assignment has to destroy. When held and
                // copied, that is one destruction for the 9 and one copy for the 4, and the source
                // keeps its own 4. When moved, the block changes hands with no copy or move.
                Variant target = held ? Variant::From(Tracked(9)) : Variant();
                Variant source = Variant::From(Tracked(4));
                int const copiesBefore = Tracked::copies;
                int const movesBefore = Tracked::moves;
                int const destroyedBefore = Tracked::destroyed;
                if (move)
                    target = std::move(source);
                else
                    target = source;
                ASSERT_TRUE(target.Is<Tracked>()) << name;
                EXPECT_EQ(static_cast<Tracked const*>(target.Data())->value, 4) << name;
                EXPECT_EQ(source.IsEmpty(), move) << name;
                EXPECT_EQ(IsInline(target), false) << name;
                EXPECT_EQ(Tracked::copies - copiesBefore, move ? 0 : 1) << name;
                EXPECT_EQ(Tracked::moves - movesBefore, 0) << name << ": a heap block changes hands";
                EXPECT_EQ(Tracked::destroyed - destroyedBefore, held ? 1 : 0) << name;
            }
            // Every value made (the one or two built by hand, each copy and
            // move) was destroyed once.
            EXPECT_EQ(Tracked::destroyed - Tracked::copies - Tracked::moves, held ? 2 : 1) << name;

            // The same four cases with a trivially copyable value that stays inline.
            Variant small = held ? Variant::From(Vec2{7.0f, 8.0f}) : Variant();
            Variant vector = Variant::From(Vec2{3.0f, 5.0f});
            if (move)
                small = std::move(vector);
            else
                small = vector;
            ASSERT_TRUE(small.Is<Vec2>()) << name;
            EXPECT_TRUE(IsInline(small)) << name;
            EXPECT_EQ(static_cast<Vec2 const*>(small.Data())->y, 5.0f) << name;

            Variant reference = Variant::Resolving(&TypeOf<Vec2>(), &ResolveSlot, &context, sizeof(context));
            reference.RetainAnchor(anchor.Get());
            Variant into = held ? Variant::From(Vec2{}) : Variant();
            if (move)
                into = std::move(reference);
            else
                into = reference;
            EXPECT_EQ(into.Resolve(), &slot.value) << name;
            EXPECT_EQ(into.ResolveAnchor(), anchor.Get()) << name;
            // The local RefPtr and the assigned variant hold one reference each, which makes 2
            // after a move. After a copy the source still holds its own, which makes 3. Each pass
            // releases its variants, so the next starts again from 1.
            EXPECT_EQ(anchor->RefCount(), move ? 2u : 3u) << name;
        }
    }
    EXPECT_EQ(anchor->RefCount(), 1u);
}

TEST(Variant, AssigningAnElementOfTheHeldArrayIsSafe)
{
    Array<Variant> items;
    items.PushBack(Variant::From(String(u8"an element that outlives its array by assignment")));
    Variant value = Variant::From(std::move(items));
    Variant const& first = (*static_cast<Array<Variant>*>(value.Data()))[0];
    // The source lives inside the array that this assignment releases, so it must be copied out
    // before the old value is destroyed. Afterwards first refers to a destroyed element and must
    // not be used.
    value = first;
    ASSERT_TRUE(value.Is<String>());
    EXPECT_EQ(*static_cast<String const*>(value.Data()), String(u8"an element that outlives its array by assignment"));
}

TEST(Instance, FromCarriesTheStaticType)
{
    RefPtr<reflection_fixtures::AudioComponent> audio =
        MakeRef<reflection_fixtures::AudioComponent>(DefaultAllocator());
    Component* asBase = audio.Get();
    Instance const instance = Instance::From(asBase);
    // Instance::From takes the type from the pointer's declared class, so an AudioComponent seen
    // through a Component pointer reports Component. Variant::From on a RefPtr<Component> reports
    // the dynamic type instead.
    EXPECT_EQ(instance.Type(), &Component::StaticType());
    EXPECT_EQ(instance.Pointer(), asBase);
    EXPECT_TRUE(Instance().IsEmpty());
}

} // namespace
} // namespace foundation::core
