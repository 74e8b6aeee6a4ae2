// The key-value store of saved games: what each setter reports, the fallbacks
// of the getters, the order of keys, and the stored form in both serializer
// forms.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::settings
{
namespace
{

using core::ErrorCode;
using core::SerializeMode;

// Takes a terminated C string, so unlike a sized view it cannot carry a zero byte. The string
// literals passed here live for the whole run, and views of them stay good.
core::BasicStringView<char8_t> V(char const* text)
{
    return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text));
}

std::string Str(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Copies the keys in index order, which lets a test check order, number and content in one
// comparison.
std::vector<std::string> Keys(SaveValues const& values)
{
    std::vector<std::string> keys;
    for (core::usize index = 0; index < values.Count(); ++index)
        keys.push_back(Str(values.At(index).key));
    return keys;
}

// A setter returns true when it creates an entry, changes its kind or changes its value. All calls
// work on one store, so each expectation depends on the calls before it.
TEST(SaveValuesTests, SettersReportWhetherTheStoredValueChanged)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const pair[] = {1.0f, 2.0f};
    float const other[] = {1.0f, 3.0f};
    float const withNan[] = {1.0f, nan};
    SaveValues values;
    struct Step
    {
        char const* what;
        bool changed;
    };
    std::vector<std::pair<Step, bool>> steps;
    // The setter runs while the arguments are evaluated, before record itself is entered. Results
    // are collected first and compared at the end, each with its label.
    auto record = [&](char const* what, bool expected, bool got) { steps.push_back({{what, expected}, got}); };

    // Creating an entry counts as a change even when the value is the default of its kind; the
    // same holds below for false, 0.0f, an empty array and an empty text.
    record("new int 0", true, values.SetInt(V("score"), 0));
    record("same int 0", false, values.SetInt(V("score"), 0));
    record("int 1", true, values.SetInt(V("score"), 1));
    // The int 1 and the bool true are different kinds, so this is a change although the values
    // look alike.
    record("bool over int", true, values.SetBool(V("score"), true));
    record("same bool", false, values.SetBool(V("score"), true));
    record("new bool false", true, values.SetBool(V("flag"), false));
    record("new float 0", true, values.SetFloat(V("speed"), 0.0f));
    record("same float 0", false, values.SetFloat(V("speed"), 0.0f));
    record("nan", true, values.SetFloat(V("speed"), nan));
    // A NaN is unequal to itself, so setting it again is reported as a change. A single NaN
    // element does the same for a whole array, as the "floats with nan again" step shows.
    record("nan again", true, values.SetFloat(V("speed"), nan));
    record("new empty floats", true, values.SetFloats(V("path"), core::Span<float const>()));
    record("same empty floats", false, values.SetFloats(V("path"), core::Span<float const>()));
    record("two floats", true, values.SetFloats(V("path"), core::Span<float const>(pair, 2)));
    record("same two floats", false, values.SetFloats(V("path"), core::Span<float const>(pair, 2)));
    // The length stays 2 and only the second element goes from 2 to 3, so comparing sizes or first
    // elements would miss it.
    record("one float differs", true, values.SetFloats(V("path"), core::Span<float const>(other, 2)));
    record("floats with nan", true, values.SetFloats(V("path"), core::Span<float const>(withNan, 2)));
    record("floats with nan again", true, values.SetFloats(V("path"), core::Span<float const>(withNan, 2)));
    record("new empty text", true, values.SetText(V("name"), V("")));
    record("same empty text", false, values.SetText(V("name"), V("")));
    record("text", true, values.SetText(V("name"), V("Ada")));
    record("same text", false, values.SetText(V("name"), V("Ada")));
    record("longer text", true, values.SetText(V("name"), V("Ada L.")));
    for (auto const& [step, got] : steps)
        EXPECT_EQ(got, step.changed) << step.what;

    // The entry became a bool in the fourth step. The int getter therefore gives the fallback 7,
    // not the 1 that was stored before or a converted true.
    EXPECT_EQ(values.GetInt(V("score"), 7), 7) << "a bool entry is no int";
    EXPECT_TRUE(values.GetBool(V("score"), false));
}

// An entry has one field per kind. After a change of kind the fields of the former kind must be
// back at their defaults, or old data would stay in the entry unseen.
TEST(SaveValuesTests, SettingAValueResetsTheOtherKinds)
{
    SaveValues values;
    float const pair[] = {1.0f, 2.0f};
    values.SetFloats(V("slot"), core::Span<float const>(pair, 2));
    values.SetText(V("slot"), V("now a text"));
    // The pointer refers into the store. It stays usable below because the calls that follow
    // rewrite this entry and add or remove none.
    SaveValues::Entry const* entry = values.Find(V("slot"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, SaveValues::Kind::Text);
    EXPECT_TRUE(entry->floatsValue.IsEmpty());
    EXPECT_EQ(entry->intValue, 0);

    // A text set from the entry's own text survives the rewrite.
    values.SetText(V("slot"), entry->textValue);
    // The text passed in lay in the very field being rewritten, so a setter that emptied the field
    // before copying would have stored nothing.
    EXPECT_EQ(Str(values.GetText(V("slot"), V("-"))), "now a text");
}

// A text that views another entry's text, set under a key not there yet,
// stores what a copy of its bytes stores: the new entry moves the entries
// after it, and may move them all.
TEST(SaveValuesTests, AnotherEntrysTextSetUnderANewKeyMatchesACopy)
{
    struct Case
    {
        char const* newKey; // before the source, between entries or after all
        char const* text;
    };
    // Must outlive the cases, which hold pointers into it. A short and a long text are both tried
    // so that the result does not hinge on how a string stores its bytes.
    std::string const longText(40, 'z');
    Case const cases[] = {
        {"a", "Ada"}, {"c", "Ada"}, {"z", "Ada"}, {"a", longText.c_str()}, {"z", longText.c_str()},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.newKey) + " " + c.text);
        SaveValues values;
        values.SetText(V("b"), V(c.text));
        // With "b" and "d" present, the new key "a" goes in before the source entry, "c" between
        // the two and "z" after both.
        values.SetInt(V("d"), 4);
        // The view is taken before the insertion and points at the bytes of entry "b", which may
        // move while the new entry is made. The setter has to secure those bytes first.
        core::BasicStringView<char8_t> const source = values.Find(V("b"))->textValue;
        EXPECT_TRUE(values.SetText(V(c.newKey), source));
        EXPECT_EQ(Str(values.GetText(V(c.newKey), V("-"))), c.text);
        // The source must also be whole afterwards, which would fail if its text had been moved
        // out and not copied.
        EXPECT_EQ(Str(values.GetText(V("b"), V("-"))), c.text);
    }
}

TEST(SaveValuesTests, GettersGiveTheFallbackForAnotherKindOrNoEntry)
{
    SaveValues values;
    values.SetInt(V("lives"), 3);
    values.SetText(V("hero"), V("Ada"));
    values.SetFloat(V("gain"), 0.75f);
    float const pair[] = {0.5f, 1.5f};
    values.SetFloats(V("curve"), core::Span<float const>(pair, 2));

    // This is the one conversion between kinds shown here: 3 reads as 3.0f. It does not work the
    // other way, and the float 0.75 below gives the int fallback 9.
    EXPECT_EQ(values.GetFloat(V("lives"), -1.0f), 3.0f) << "an int reads as a float";
    EXPECT_EQ(values.GetFloat(V("hero"), -1.0f), -1.0f);
    EXPECT_EQ(values.GetFloat(V("gain"), -1.0f), 0.75f);
    EXPECT_EQ(values.GetInt(V("gain"), 9), 9);
    EXPECT_EQ(values.GetBool(V("missing"), true), true);
    EXPECT_EQ(Str(values.GetText(V("lives"), V("none"))), "none");
    EXPECT_EQ(Str(values.GetText(V("hero"), V("none"))), "Ada");
    // GetFloats takes no fallback; for an entry of another kind the result is an empty array.
    EXPECT_TRUE(values.GetFloats(V("hero")).IsEmpty());
    core::Array<float> const curve = values.GetFloats(V("curve"));
    ASSERT_EQ(curve.Size(), 2u);
    EXPECT_EQ(curve[1], 1.5f);
    EXPECT_FALSE(values.Has(V("missing")));
    EXPECT_EQ(values.Find(V("missing")), nullptr);
    // The lookups of "missing" by GetBool, Has and Find must not create an entry, so the four set
    // above remain.
    EXPECT_EQ(values.Count(), 4u) << "lookups add nothing";
}

// Bytes compare as unsigned numbers and a prefix comes before the longer key: "B" (0x42) is before
// "a" (0x61), and "a" before "ab". With signed bytes 0xc3 would be negative and sort before the
// letters.
TEST(SaveValuesTests, KeysAreKeptInUnsignedByteOrder)
{
    SaveValues values;
    for (char const* key : {"b", "a", "ab", "\xc3\xa9", "B", ""})
        values.SetInt(V(key), 1);
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"", "B", "a", "ab", "b", "\xc3\xa9"}));
    // LowerBound gives the index of the first key that is not less than the one asked for. The
    // empty key, "B" and "a" are less than "aa", so the answer is 3, where "ab" stands.
    EXPECT_EQ(values.LowerBound(V("aa")), 3u);
    EXPECT_EQ(values.LowerBound(V("zz")), 5u);
    // No key starts with a byte as high as 0xff, so the result equals the count, one past the last
    // index.
    EXPECT_EQ(values.LowerBound(V("\xff")), 6u);
}

TEST(SaveValuesTests, RemoveAndClearSayWhetherThereWasAnything)
{
    SaveValues values;
    EXPECT_FALSE(values.Remove(V("a")));
    EXPECT_FALSE(values.Clear());
    values.SetInt(V("a"), 1);
    values.SetInt(V("b"), 2);
    values.SetInt(V("c"), 3);
    EXPECT_TRUE(values.Remove(V("b")));
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"a", "c"}));
    // "c" moved from index 2 to 1 when "b" went, and must still be found by its key.
    EXPECT_EQ(values.GetInt(V("c"), 0), 3);
    EXPECT_TRUE(values.Clear());
    EXPECT_EQ(values.Count(), 0u);
}

// Writes `values` as a payload and reads it back into `into` in the form.
ErrorCode RoundTrip(core::SerializerFactory const& factory, SaveValues& values, SaveValues& into)
{
    // One memory stream serves as the target of the write and then as the source of the read.
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The inner block ends the writing context before the stream is rewound and read. Flush
        // must come after Serialize, as it passes what was written on to the stream.
        core::UniquePtr<core::SerializerContext> writing = factory(stream, SerializeMode::Write);
        values.Serialize(*writing->serializer);
        writing->Flush(stream);
    }
    // Writing leaves the position at the end, where a reader would find nothing.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> reading = factory(stream, SerializeMode::Read);
    into.Serialize(*reading->serializer);
    // The status is on the Serializer class, hence the cast. It tells how the read went, and it is
    // taken after Serialize so that an error on the way is included.
    return static_cast<core::Serializer*>(reading->serializer)->GetStatus();
}

TEST(SaveValuesTests, EveryKindRoundTripsThroughBothForms)
{
    for (bool xml : {false, true})
    {
        core::SerializerFactory const factory = xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
        SaveValues values;
        values.SetBool(V("tutorial.done"), true);
        // Written as a difference because 2147483648 does not fit an int, so negating that literal
        // would not give an int.
        values.SetInt(V("gold"), -2147483647 - 1);
        values.SetFloat(V("volume"), 0.1f);
        values.SetText(V("hero"), V("  "));
        values.SetText(V("motto"), V("<fortune & glory>"));
        float const path[] = {1.0f, -0.0f, 1e-30f};
        values.SetFloats(V("path"), core::Span<float const>(path, 3));
        values.SetFloats(V("none"), core::Span<float const>());

        SaveValues loaded;
        // An entry that the document lacks. Reading must replace the store's content; if it only
        // merged, "stale" would show up in the key comparison below.
        loaded.SetInt(V("stale"), 1);
        ASSERT_EQ(RoundTrip(factory, values, loaded), ErrorCode::Ok) << xml;
        ASSERT_EQ(Keys(loaded), Keys(values)) << xml;
        for (core::usize index = 0; index < values.Count(); ++index)
        {
            SaveValues::Entry const& a = values.At(index);
            SaveValues::Entry const& b = loaded.At(index);
            // The fields of all kinds are compared, not just the one in use, so a loaded entry
            // must also have defaults in the rest.
            EXPECT_EQ(a.kind, b.kind) << Str(a.key);
            EXPECT_EQ(a.boolValue, b.boolValue) << Str(a.key);
            EXPECT_EQ(a.intValue, b.intValue) << Str(a.key);
            EXPECT_EQ(a.floatValue, b.floatValue) << Str(a.key);
            EXPECT_EQ(Str(a.textValue), Str(b.textValue)) << Str(a.key);
            // Ends the test on a mismatch, since the loop below indexes both arrays by the size of
            // the first.
            ASSERT_EQ(a.floatsValue.Size(), b.floatsValue.Size()) << Str(a.key);
            // The sign bit is looked at because -0.0f and 0.0f are equal under ==.
            for (core::usize element = 0; element < a.floatsValue.Size(); ++element)
                EXPECT_EQ(std::signbit(a.floatsValue[element]), std::signbit(b.floatsValue[element]));
        }
    }
}

// Fixes the exact text. The element that holds the value is named after its type, so the int gives
// i32 and the text gives string, while "kind" repeats the store's own word for it.
TEST(SaveValuesTests, TheXmlFormIsOneObjectPerEntryInKeyOrder)
{
    SaveValues values;
    // Set before "a" on purpose of order: the output below must start with "a" all the same.
    values.SetText(V("b"), V("x"));
    values.SetInt(V("a"), 5);
    xml::XmlSerializer writer(core::DefaultAllocator());
    values.Serialize(writer);
    core::BasicString<char8_t> text;
    writer.GetOutput(text);
    EXPECT_EQ(Str(text), "<root>\n"
                         "\t<array name=\"values\" count=\"2\">\n"
                         "\t\t<object>\n"
                         "\t\t\t<string name=\"key\">a</string>\n"
                         "\t\t\t<string name=\"kind\">int</string>\n"
                         "\t\t\t<i32 name=\"value\">5</i32>\n"
                         "\t\t</object>\n"
                         "\t\t<object>\n"
                         "\t\t\t<string name=\"key\">b</string>\n"
                         "\t\t\t<string name=\"kind\">text</string>\n"
                         "\t\t\t<string name=\"value\">x</string>\n"
                         "\t\t</object>\n"
                         "\t</array>\n"
                         "</root>");
}

// Reads hand-written XML entries into a store.
ErrorCode ReadEntries(std::string const& entries, SaveValues& values, char const* count)
{
    // The count comes in as text, apart from the entries, so a test can claim a number that does
    // not match them.
    std::string const text =
        std::string("<root><array name=\"values\" count=\"") + count + "\">" + entries + "</array></root>";
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(text.data(), text.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> reading = xml::XmlSerializerFactory()(stream, SerializeMode::Read);
    values.Serialize(*reading->serializer);
    return static_cast<core::Serializer*>(reading->serializer)->GetStatus();
}

// The value is a complete element with its tag, which lets a test pair any kind with any element.
// Nothing is escaped, so keys and kinds must be free of markup.
std::string Entry(char const* key, char const* kind, char const* value)
{
    return std::string("<object><string name=\"key\">") + key + "</string><string name=\"kind\">" + kind + "</string>" +
           value + "</object>";
}

// Both "z" entries are read and the second replaces the first, kind included. "Bool" is not
// "bool", as kind names are case-sensitive, and its entry is left out without an error. The count
// of 4 includes it.
TEST(SaveValuesTests, ReadingSortsKeepsTheLaterDuplicateAndSkipsUnknownKinds)
{
    SaveValues values;
    std::string const entries = Entry("z", "int", "<i32 name=\"value\">1</i32>") +
                                Entry("a", "int", "<i32 name=\"value\">2</i32>") +
                                Entry("z", "text", "<string name=\"value\">last</string>") +
                                Entry("m", "Bool", "<bool name=\"value\">true</bool>");
    EXPECT_EQ(ReadEntries(entries, values, "4"), ErrorCode::Ok);
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(Str(values.GetText(V("z"), V(""))), "last");
}

// The missing field sets the status to NotFound, yet the entry is kept: the int kind is assumed
// and the value 4 is read. A caller must look at the status, since the store alone does not show
// the failure.
TEST(SaveValuesTests, AMissingKindFailsAndStoresTheEntryAsAnInt)
{
    SaveValues values;
    std::string const entries = "<object><string name=\"key\">lives</string><i32 name=\"value\">4</i32></object>";
    EXPECT_EQ(ReadEntries(entries, values, "1"), ErrorCode::NotFound);
    EXPECT_EQ(values.GetInt(V("lives"), 0), 4);
}

TEST(SaveValuesTests, TheEntriesAfterAFailedOneAreStillRead)
{
    SaveValues values;
    std::string const entries = Entry("a", "int", "<i32 name=\"value\">1</i32>") +
                                "<object><string name=\"key\">b</string><i32 name=\"value\">2</i32></object>" +
                                Entry("c", "text", "<string name=\"value\">three</string>");
    // The error of the second entry is still reported after the third has read well, so the status
    // keeps an earlier failure.
    EXPECT_EQ(ReadEntries(entries, values, "3"), ErrorCode::NotFound);
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values.GetInt(V("b"), 0), 2);
    EXPECT_EQ(Str(values.GetText(V("c"), V(""))), "three");
}

// A damaged count must neither reserve room for it nor wait for entries
// that are not there.
TEST(SaveValuesTests, AClaimedCountBeyondTheEntriesReadsTheOnesThere)
{
    SaveValues values;
    std::string const entries = Entry("a", "int", "<i32 name=\"value\">2</i32>");
    // The claim of four billion is met by one entry. The store ends with that entry and the
    // shortfall is reported as an error.
    EXPECT_EQ(ReadEntries(entries, values, "4000000000"), ErrorCode::Internal);
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"a"}));
    EXPECT_EQ(values.GetInt(V("a"), 0), 2);
}

TEST(SaveValuesTests, TheTypeIsRegisteredOnceUnderItsName)
{
    RegisterSaveValuesType();
    // A second call must change nothing; the lookups below still give the one type object.
    RegisterSaveValuesType();
    core::TypeInfo const& type = SaveValues::StaticType();
    EXPECT_STREQ(type.name, "SaveValues");
    EXPECT_STREQ(type.typeNamespace, "rtti::foundation::settings");
    EXPECT_EQ(type.dataVersion, 1u);
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    // Addresses are compared, not contents: the registry must hand out the same object that
    // StaticType returns.
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::foundation::settings", "SaveValues"), &type);
    core::RefPtr<core::ISerializable> made = core::GlobalSerializableRegistry().Create(type.id);
    // Stops here if nothing was created, because the next line uses the object.
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetType(), &type);
}

} // namespace
} // namespace foundation::settings
