// The data model's keys, tracked reads and quiet equal writes.
#include "Foundation/Gui/Nodes/DataModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// Stores the text as an owned core::String, the type that the text checks below look for in the
// Variant.
core::Variant DataText(char8_t const* text)
{
    return core::Variant::From<core::String>(core::String(text));
}

TEST(DataModelKeys, UnknownKeysReadEmptyAndALaterSetReachesTheReader)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    core::Variant seen;
    // An Effect runs once when it is built and again whenever a key it read changes. That first
    // run reads a key that does not exist yet and still subscribes to it, so the Set below reaches
    // the reader.
    Effect reader([&] { seen = model->Get(u8"score"); }, nullptr);
    EXPECT_TRUE(seen.IsEmpty());
    // Being read by an effect does not make a key present; only a Set does.
    EXPECT_FALSE(model->Has(u8"score"));
    EXPECT_TRUE(model->Set(u8"score", core::Variant::From<core::i32>(3)));
    // The count is read right after Set with no update step between, so this effect re-runs inside
    // the write itself.
    EXPECT_EQ(reader.RunCount(), 2u);
    EXPECT_TRUE(seen.Is<core::i32>());
    EXPECT_TRUE(model->Has(u8"score"));
    // Another key does not reach it.
    model->Set(u8"other", core::Variant::From<core::i32>(1));
    EXPECT_EQ(reader.RunCount(), 2u);
}

TEST(DataModelKeys, EqualWritesAreQuiet)
{
    // Each row writes first and then second to the same key; changed is what the second Set must
    // return.
    struct Row
    {
        char const* what;
        core::Variant first;
        core::Variant second;
        bool changed;
    };
    // Numbers are compared by value across types, with true counting as 1, so f32 1.0 followed by
    // i32 1 is no change. Text never equals a number, and empty differs from zero. The 16-bit row
    // pins down that i16 is not among the compared types: even 2 after 2 is reported as a change.
    Row const rows[] = {
        {"integer 1 after float 1.0", core::Variant::From<core::f32>(1.0f), core::Variant::From<core::i32>(1), false},
        {"text 1 after float 1.0", core::Variant::From<core::f32>(1.0f), DataText(u8"1"), true},
        {"true after double 1", core::Variant::From<core::f64>(1.0), core::Variant::From<bool>(true), false},
        {"u64 2 after i64 2", core::Variant::From<core::i64>(2), core::Variant::From<core::u64>(2), false},
        {"same text", DataText(u8"ab"), DataText(u8"ab"), false},
        {"other text", DataText(u8"ab"), DataText(u8"abc"), true},
        {"empty after a number", core::Variant::From<core::i32>(0), core::Variant(), true},
        {"same 16-bit integer still counts as changed", core::Variant::From<core::i16>(2),
         core::Variant::From<core::i16>(2), true},
    };
    for (Row const& row : rows)
    {
        // A fresh model for each row makes the first write a change whatever its value.
        auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
        EXPECT_TRUE(model->Set(u8"k", core::Variant(row.first))) << row.what;
        EXPECT_EQ(model->Set(u8"k", core::Variant(row.second)), row.changed) << row.what;
    }
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    // Writing empty to a new key counts as a change, because the key itself is new; the second
    // empty write finds it there and is quiet.
    EXPECT_TRUE(model->Set(u8"blank", core::Variant()));
    EXPECT_FALSE(model->Set(u8"blank", core::Variant()));
}

TEST(DataModelKeys, PeekCreatesNothingAndTweensClaimKeys)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    EXPECT_TRUE(model->Peek(u8"x").IsEmpty());
    // Zero means that no tween owns the key. Asking for the owner or peeking creates no entry,
    // unlike claiming.
    EXPECT_EQ(model->TweenOwnerOf(u8"x"), 0u);
    EXPECT_EQ(model->EntryCount(), 0u);
    model->ClaimTween(u8"x", 5);
    model->ClaimTween(u8"x", 6);
    // The later claim replaces the earlier one without any release between them.
    EXPECT_EQ(model->TweenOwnerOf(u8"x"), 6u);
    EXPECT_EQ(model->EntryCount(), 1u);
    // The claim made an entry, yet Has stays false because no value was written. EntryCount and
    // Has therefore answer different questions.
    EXPECT_FALSE(model->Has(u8"x"));
}

TEST(DataModelKeys, ObserversSurviveTheEntryArrayGrowing)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    int runs = 0;
    // The subscription is made before the other keys are added, so it has to survive the entries
    // being moved to larger storage.
    Effect reader([&] {
        (void)model->Get(u8"first");
        ++runs;
    }, nullptr);
    for (int i = 0; i < 64; ++i)
        model->Set(core::String(reinterpret_cast<char8_t const*>(std::to_string(i).c_str())), core::Variant());
    // This write must still find the reader. The 64 writes before it touch other keys and do not
    // run it, so the total is 2: once when built and once here.
    model->Set(u8"first", core::Variant::From<core::i32>(1));
    EXPECT_EQ(runs, 2);
}

TEST(DataModelKeys, KeysOfEveryLengthMatchOnlyTheirOwnBytes)
{
    // Near misses of each length from empty to past sixteen bytes: the same
    // bytes but one, at the front, in the middle and at the back, and the
    // key cut short by one.
    std::vector<std::string> keys;
    for (usize length = 0; length <= 24; ++length)
    {
        std::string key;
        // Keys use lowercase letters only, up to 'x' at length 24, so putting in 'Z' always gives
        // a different key.
        for (usize i = 0; i < length; ++i)
            key.push_back(static_cast<char>('a' + i));
        keys.push_back(key);
        // Short keys repeat positions: length 1 gives 0 three times and length 2 gives 0, 1, 1.
        // The same near miss is then listed more than once, which the numbering below allows for.
        for (usize at : {usize{0}, length / 2, length - 1})
        {
            // For the empty key, length - 1 wraps round to a huge value. Leaving before the first
            // index keeps it from being used.
            if (length == 0)
                break;
            std::string other = key;
            other[at] = 'Z';
            keys.push_back(other);
        }
    }
    // The view points into the string it is given, so that string has to outlive the call using
    // it. The size is passed along, so no terminator is searched for.
    auto text = [](std::string const& key) {
        return core::StringView(reinterpret_cast<char8_t const*>(key.data()), key.size());
    };
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    std::map<std::string, core::i32> expected;
    for (usize i = 0; i < keys.size(); ++i)
    {
        model->Set(text(keys[i]), core::Variant::From<core::i32>(static_cast<core::i32>(i) + 1));
        // Repeated keys overwrite their number here just as they do in the model. "Z" sits at
        // positions 2, 3 and 4 of the list, so both sides end with 5 for it.
        expected[keys[i]] = static_cast<core::i32>(i) + 1;
    }
    // The map holds each distinct key once, so equal counts mean that the model neither merged two
    // different keys nor stored one twice.
    EXPECT_EQ(model->EntryCount(), expected.size());
    for (auto const& [key, number] : expected)
    {
        core::Variant const value = model->Peek(text(key));
        // The type has to be confirmed before the raw data is read as an i32 below; the assertion
        // ends the test if it does not match.
        ASSERT_TRUE(value.Is<core::i32>()) << "key '" << key << "'";
        EXPECT_EQ(*static_cast<core::i32 const*>(value.Data()), number) << "key '" << key << "'";
    }
}

TEST(DataModelKeys, ReadsAreCopiesOfEveryKindOfValue)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"number", core::Variant::From<core::f64>(2.5));
    model->Set(u8"count", core::Variant::From<core::i32>(7));
    model->Set(u8"text", DataText(u8"a text longer than any inline buffer holds"));
    model->Set(u8"nothing", core::Variant());
    // Here Get is called outside any effect, where it simply returns the value.
    core::Variant const number = model->Get(u8"number");
    core::Variant const count = model->Get(u8"count");
    core::Variant const text = model->Get(u8"text");
    core::Variant const nothing = model->Get(u8"nothing");
    // Writing the model afterwards leaves what was read as it was.
    model->Set(u8"number", core::Variant::From<core::f64>(4.0));
    // The new values all differ from those read above, so a read that shared storage with the
    // model would show up in the checks.
    model->Set(u8"count", core::Variant::From<core::i32>(8));
    model->Set(u8"text", DataText(u8"changed"));
    ASSERT_TRUE(number.Is<core::f64>());
    EXPECT_EQ(*static_cast<core::f64 const*>(number.Data()), 2.5);
    ASSERT_TRUE(count.Is<core::i32>());
    EXPECT_EQ(*static_cast<core::i32 const*>(count.Data()), 7);
    ASSERT_TRUE(text.Is<core::String>());
    EXPECT_EQ(core::StringView(*static_cast<core::String const*>(text.Data())),
              core::StringView(u8"a text longer than any inline buffer holds"));
    EXPECT_TRUE(nothing.IsEmpty());
    // The copy owns its value and does not merely refer to the model's entry.
    EXPECT_TRUE(count.IsOwnedValue());
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// What a plain copy of the stored value shows: Peek returns one through the
// copy constructor, the reference for what a tracked read must give.
struct VariantView
{
    bool empty;
    bool owned;
    bool object;
    bool borrow;
    bool resolving;
    bool member;
    core::TypeInfo const* type;
    core::RefCounted const* anchor;
    std::vector<unsigned char> bytes;
};

// Takes the flags, type and anchor of any Variant, but the raw bytes only of an owned value whose
// type fits the inline buffer. For everything else bytes stays empty and compares equal.
VariantView ViewOf(core::Variant const& value)
{
    VariantView view{value.IsEmpty(),     value.IsOwnedValue(), value.IsObject(), value.IsBorrow(),
                     value.IsResolving(), value.IsMember(),     value.Type(),     value.ResolveAnchor(),
                     {}};
    // The type pointer is tested before its size is read, since a Variant may have no type.
    if (view.owned && view.type != nullptr && view.type->size <= core::Variant::kInlineSize)
    {
        auto const* data = static_cast<unsigned char const*>(value.Data());
        view.bytes.assign(data, data + view.type->size);
    }
    return view;
}

// Compares Get inside an effect with Peek for every kind of stored value, so a shortcut taken by
// the tracked read cannot drift from the ordinary copy.
TEST(DataModelKeys, TrackedReadsOfEveryKindOfValueMatchAPlainCopy)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    auto anchor = core::MakeRef<DataModel>(core::DefaultAllocator());
    struct Case
    {
        char const* name;
        std::function<core::Variant()> make;
        // Applied to the stored value after the write.
        std::function<void(core::Variant&)> adjust;
    };
    // The block is requested at 64 bytes with 64-byte alignment, far more than the number needs,
    // which puts it outside the inline buffer. Placement new then builds the value there.
    auto heapHeld = [](core::Variant& stored, auto number) {
        // A value of a small type moved out to a block of its own: the copy
        // brings it back inline.
        using T = decltype(number);
        ::new (stored.AllocateStorage(64, 64)) T(number);
    };
    // The heap rows write one number and then store another, such as 5 and then 41. A read that
    // took stale inline bytes would therefore return the wrong number. The negative zero row
    // exists because an ordinary comparison cannot tell it from zero.
    std::vector<Case> const cases = {
        {"i32", [] { return core::Variant::From<core::i32>(-7); }, nullptr},
        {"i32 zero", [] { return core::Variant::From<core::i32>(0); }, nullptr},
        {"f64", [] { return core::Variant::From<core::f64>(2.75); }, nullptr},
        {"f64 negative zero", [] { return core::Variant::From<core::f64>(-0.0); }, nullptr},
        {"i64", [] { return core::Variant::From<core::i64>(1ll << 40); }, nullptr},
        {"f32", [] { return core::Variant::From<core::f32>(1.5f); }, nullptr},
        {"bool", [] { return core::Variant::From<bool>(true); }, nullptr},
        {"text", [] { return DataText(u8"a text longer than any inline buffer holds"); }, nullptr},
        {"empty", [] { return core::Variant(); }, nullptr},
        {"object", [&] { return core::Variant::FromObject(core::RefPtr<core::Object>()); }, nullptr},
        {"i32 with an anchor", [] { return core::Variant::From<core::i32>(11); },
         [&](core::Variant& stored) { stored.RetainAnchor(anchor.Get()); }},
        {"f64 with an anchor", [] { return core::Variant::From<core::f64>(0.5); },
         [&](core::Variant& stored) { stored.RetainAnchor(anchor.Get()); }},
        {"i32 on the heap", [] { return core::Variant::From<core::i32>(5); },
         [&](core::Variant& stored) { heapHeld(stored, core::i32{41}); }},
        {"f64 on the heap", [] { return core::Variant::From<core::f64>(5.0); },
         [&](core::Variant& stored) { heapHeld(stored, core::f64{-3.25}); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name doubles as the key, so each case has its own entry in the shared model.
        core::StringView const key(reinterpret_cast<char8_t const*>(c.name));
        model->Set(key, c.make());
        // Changes the stored value in place and not through Set, so nobody is notified. It has to
        // happen before the reader below is built.
        if (c.adjust)
            c.adjust(model->EntryFor(key).value);
        // Taken after adjust, so the reference held by the stored value is already included and
        // only the two copies made below can add to it.
        u32 const anchorRefs = anchor->RefCount();
        core::Variant const expected = model->Peek(key);
        core::Variant read;
        // The scheduler getter returns null and the effect still runs while it is being built, so
        // read is filled by the next line.
        Effect reader([&] { read = model->Get(key); }, [] { return static_cast<EffectScheduler*>(nullptr); });
        VariantView const want = ViewOf(expected);
        VariantView const got = ViewOf(read);
        EXPECT_EQ(got.empty, want.empty);
        EXPECT_EQ(got.owned, want.owned);
        EXPECT_EQ(got.object, want.object);
        EXPECT_EQ(got.borrow, want.borrow);
        EXPECT_EQ(got.resolving, want.resolving);
        EXPECT_EQ(got.member, want.member);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.anchor, want.anchor);
        // Comparing bytes also catches differences that number comparison hides, such as the sign
        // of zero.
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_EQ(read.Is<core::i32>(), expected.Is<core::i32>());
        EXPECT_EQ(read.HasOpsOf<core::f64>(), expected.HasOpsOf<core::f64>());
        // A copy: never the stored value's own bytes.
        if (!want.empty)
        {
            EXPECT_NE(read.Data(), model->EntryFor(key).value.Data());
        }
        // The number a binding takes from it, and the reader is subscribed.
        core::f64 wantNumber = 0.0;
        core::f64 gotNumber = 0.0;
        EXPECT_EQ(detail::NumberOf(read, gotNumber), detail::NumberOf(expected, wantNumber));
        // -0.0 == 0.0 is true, so the sign needs a check of its own next to the value.
        EXPECT_EQ(std::signbit(gotNumber), std::signbit(wantNumber));
        EXPECT_EQ(gotNumber, wantNumber);
        EXPECT_EQ(reader.SourceCount(), 1u);
        // Each copy holding the anchor holds a reference to it.
        EXPECT_EQ(anchor->RefCount(), anchorRefs + (want.anchor != nullptr ? 1u : 0u) + (got.anchor != nullptr ? 1u : 0u));
    }
}

} // namespace
} // namespace foundation::gui
