// String tables written and read through both serializer forms, stored
// payloads that the table objects to, and the registration of the type.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/I18n/StringTable.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "I18nTestText.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using i18n::testing::V;

// Stores string tables as binary or XML and reads them back whole, cut short or damaged. Store
// writes a table to a byte string, Load reads such a string into a table and returns the status,
// and the tests alter the string in between. ExpectSameTable compares two tables cell by cell,
// while ExpectUsable asks only that a damaged one is consistent and answers lookups. Tests with
// GetParam run in both forms; those that edit markup use XML alone. The last test changes the
// global registry of serializable types and puts the type back.
enum class Form
{
    Binary,
    Xml,
};

core::SerializerFactory FactoryOf(Form form)
{
    return form == Form::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
}

std::string Store(Form form, StringTable& table)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Write);
    EXPECT_TRUE(context && context->serializer);
    // EXPECT does not leave the function, so this return is what prevents a null dereference
    // below.
    if (!context || !context->serializer)
        return {};
    table.Serialize(*context->serializer);
    EXPECT_TRUE(context->serializer->IsPayloadOk());
    // Flush comes before Bytes so that output still held by the context reaches the stream.
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    // The bytes belong to the stream, which ends with this function, so they are copied. Passing
    // the size keeps zero bytes, at which a plain C string would end.
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

core::ErrorCode Load(Form form, std::string const& bytes, StringTable& table)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing left the position at the end; without the seek the reader would find no data.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Read);
    if (!context || !context->serializer)
        return core::ErrorCode::Unknown;
    table.Serialize(*context->serializer);
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

// The stored XML with one text replaced, for payloads no table would write.
std::string Edited(std::string xml, std::string const& from, std::string const& to)
{
    // Only the first match is replaced, so from must first occur at the intended place. Without a
    // match the test is marked as failed and the XML is returned unchanged, since replace would
    // throw at npos.
    std::size_t const at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << xml;
    if (at != std::string::npos)
        xml.replace(at, from.size(), to);
    return xml;
}

void ExpectSameTable(StringTable const& read, StringTable const& written)
{
    // The loops below take their bounds from written and index read with them, so the counts must
    // agree first. A failed ASSERT leaves this function, not the test that called it.
    ASSERT_EQ(read.LocaleCount(), written.LocaleCount());
    for (core::u64 index = 0; index < written.LocaleCount(); ++index)
    {
        core::BasicStringView<char8_t> const id = written.LocaleAt(index);
        EXPECT_EQ(Text(read.LocaleAt(index)), Text(id));
        EXPECT_EQ(read.GetDirection(id), written.GetDirection(id));
        PluralRule const* readRule = read.GetPluralRule(id);
        PluralRule const* writtenRule = written.GetPluralRule(id);
        ASSERT_EQ(readRule == nullptr, writtenRule == nullptr) << Text(id);
        if (writtenRule != nullptr)
        {
            EXPECT_EQ(Text(readRule->Source()), Text(writtenRule->Source()));
        }
    }
    ASSERT_EQ(read.KeyCount(), written.KeyCount());
    for (core::u64 index = 0; index < written.KeyCount(); ++index)
    {
        core::BasicStringView<char8_t> const key = written.KeyAt(index);
        EXPECT_EQ(Text(read.KeyAt(index)), Text(key));
        // Looking up the key must lead to the same index, so that the key order and the lookup
        // agree after reading.
        EXPECT_EQ(read.FindEntry(key), index);
        EXPECT_EQ(read.IsPlural(key), written.IsPlural(key));
        for (core::u64 locale = 0; locale < written.LocaleCount(); ++locale)
        {
            StringTable::Cell const* readCell = read.FindCell(key, written.LocaleAt(locale));
            StringTable::Cell const* writtenCell = written.FindCell(key, written.LocaleAt(locale));
            ASSERT_NE(readCell, nullptr);
            // Flags are compared besides the texts, since two empty texts look equal whether or
            // not one was set.
            EXPECT_EQ(readCell->present, writtenCell->present);
            EXPECT_EQ(Text(readCell->text.View()), Text(writtenCell->text.View()));
            EXPECT_EQ(readCell->formMask, writtenCell->formMask);
            for (std::size_t form = 0; form < kPluralCategoryCount; ++form)
                EXPECT_EQ(Text(readCell->forms[form].View()), Text(writtenCell->forms[form].View()));
        }
    }
}

// Gathers cases a stored form could lose: ids with different separators, markup and quotes, text
// beyond ASCII, plural forms, a cleared rule and an entry without any text. It has 3 locales and 4
// keys, which the bounds in the damage test rely on.
core::RefPtr<StringTable> SampleTable()
{
    core::RefPtr<StringTable> table = core::MakeRef<StringTable>(core::DefaultAllocator());
    table->AddLocale(V("en_GB"));
    table->AddLocale(V("pl"));
    table->AddLocale(V("ar-EG"));
    // Names the locale added as en_GB; letter case does not tell ids apart, so no fourth locale
    // appears.
    table->SetPluralRule(V("en_gb"), V("one: n = 1"), nullptr);
    table->SetPluralRule(V("pl"), V("one: n = 1; few: n % 10 = 2..4 and n % 100 != 12..14; other: rest"), nullptr);
    table->SetPluralRule(V("ar-EG"), V("zero: n = 0"), nullptr);
    table->ClearPluralRule(V("ar-EG"));
    table->SetDirection(V("en_GB"), TextDirection::LeftToRight);
    table->SetDirection(V("ar-EG"), TextDirection::RightToLeft);
    // The entity is part of the text itself. XML has to escape its ampersand, or it would come
    // back as a bare one.
    table->Set(V("menu.start"), V("en_GB"), V("Start <b>&amp;</b> \"go\""));
    table->Set(V("menu.start"), V("ar-EG"), V("\u0627\u0628\u062F\u0623"));
    table->SetPlural(V("files"), V("pl"), PluralCategory::One, V("{0} plik"));
    table->SetPlural(V("files"), V("pl"), PluralCategory::Few, V("{0} pliki"));
    table->SetPlural(V("files"), V("pl"), PluralCategory::Other, V(""));
    table->EnsureEntry(V("empty"), false);
    table->Set(V("a.last"), V("pl"), V(""));
    return table;
}

class StringTableStoredFormTests : public ::testing::TestWithParam<Form>
{
};

TEST_P(StringTableStoredFormTests, ATableComesBackAsItWasWritten)
{
    core::RefPtr<StringTable> const written = SampleTable();
    std::string const stored = Store(GetParam(), *written);
    StringTable read;
    // A key and a locale that the payload lacks show that reading replaces the old content instead
    // of adding to it.
    read.Set(V("stale"), V("de"), V("gone after reading"));
    ASSERT_EQ(Load(GetParam(), stored, read), core::ErrorCode::Ok);
    ExpectSameTable(read, *written);
    EXPECT_FALSE(read.HasKey(V("stale")));
    EXPECT_FALSE(read.HasLocale(V("de")));
    // The cleared rule is stored with its text and comes back cleared.
    EXPECT_NE(stored.find("zero: n = 0"), std::string::npos);
    EXPECT_EQ(read.GetPluralRule(V("ar-EG")), nullptr);
    // 22 % 10 = 2, and 22 % 100 = 22 is outside 12..14. The answer needs a rule that was parsed
    // again, not just a stored text.
    EXPECT_EQ(read.GetPluralRule(V("pl"))->CategoryOf(22), PluralCategory::Few);
}

TEST_P(StringTableStoredFormTests, AnEmptyTableComesBackEmpty)
{
    StringTable empty;
    StringTable read;
    read.Set(V("stale"), V("de"), V("x"));
    ASSERT_EQ(Load(GetParam(), Store(GetParam(), empty), read), core::ErrorCode::Ok);
    EXPECT_EQ(read.LocaleCount(), 0u);
    EXPECT_EQ(read.KeyCount(), 0u);
}

TEST_P(StringTableStoredFormTests, ATruncatedPayloadFailsAndLeavesWhatWasRead)
{
    core::RefPtr<StringTable> const written = SampleTable();
    std::string const stored = Store(GetParam(), *written);
    for (std::size_t size : {std::size_t(0), stored.size() / 3, stored.size() - 1})
    {
        StringTable read;
        EXPECT_NE(Load(GetParam(), stored.substr(0, size), read), core::ErrorCode::Ok) << size;
        EXPECT_LE(read.LocaleCount(), written->LocaleCount());
        EXPECT_LE(read.KeyCount(), written->KeyCount());
        // What was read is consistent: every key has a cell per locale.
        for (core::u64 key = 0; key < read.KeyCount(); ++key)
            EXPECT_EQ(read.EnsureEntry(read.KeyAt(key), false).cells.Size(), read.LocaleCount());
    }
}

// A table read from a damaged payload holds a cell per locale in every key
// and answers lookups like any other.
void ExpectUsable(StringTable& read, std::string const& what)
{
    for (core::u64 key = 0; key < read.KeyCount(); ++key)
        ASSERT_EQ(read.EnsureEntry(read.KeyAt(key), false).cells.Size(), read.LocaleCount()) << what;
    Localization localization;
    localization.AddTable(&read);
    // Runs one round past the locales; the last asks for pl, which a damaged table may lack, so
    // lookups without a matching locale are tried too.
    for (core::u64 locale = 0; locale <= read.LocaleCount(); ++locale)
    {
        localization.SetLanguage(locale < read.LocaleCount() ? read.LocaleAt(locale) : V("pl"));
        for (core::u64 key = 0; key < read.KeyCount(); ++key)
        {
            core::BasicStringView<char8_t> const name = read.KeyAt(key);
            std::string const shown = Text(localization.Text(name));
            if (locale < read.LocaleCount())
            {
                core::BasicString<char8_t> const* own = read.Text(name, read.LocaleAt(locale));
                // Null means this locale has no text of its own for the key, so there is nothing
                // to compare with.
                if (own != nullptr)
                {
                    EXPECT_EQ(shown, Text(own->View())) << what;
                }
            }
            // Plain entries show the same text whatever the count.
            if (!read.IsPlural(name))
            {
                EXPECT_EQ(Text(localization.Plural(name, 22)), shown) << what;
            }
        }
    }
}

TEST_P(StringTableStoredFormTests, EveryCutAndEveryDamagedByteIsReadCleanly)
{
    core::RefPtr<StringTable> const written = SampleTable();
    std::string const stored = Store(GetParam(), *written);
    for (std::size_t size = 0; size < stored.size(); ++size)
    {
        StringTable read;
        EXPECT_NE(Load(GetParam(), stored.substr(0, size), read), core::ErrorCode::Ok) << "cut at " << size;
        ExpectUsable(read, "cut at " + std::to_string(size));
    }
    for (std::size_t at = 0; at < stored.size(); ++at)
    {
        // The masks flip the lowest bit, the highest bit and all bits: the letter n, 0x6E, becomes
        // 0x6F, 0xEE and 0x91.
        for (unsigned char flip : {0x01u, 0x80u, 0xFFu})
        {
            std::string damaged = stored;
            damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ flip);
            StringTable read;
            core::ErrorCode const status = Load(GetParam(), damaged, read);
            std::string const what = "byte " + std::to_string(at) + " ^ " + std::to_string(flip);
            ExpectUsable(read, what);
            // A changed letter in a text can go unnoticed, so success is allowed. A damaged count
            // must then not have made a huge table; 16 leaves some room above the sample's 3
            // locales and 4 keys.
            if (status == core::ErrorCode::Ok)
            {
                EXPECT_LE(read.LocaleCount(), 16u) << what;
                EXPECT_LE(read.KeyCount(), 16u) << what;
            }
        }
    }
}

// GoogleTest puts BothForms/ before the suite name here, so these tests stay apart from the plain
// TESTs of the same name, which do not use the fixture.
INSTANTIATE_TEST_SUITE_P(BothForms, StringTableStoredFormTests, ::testing::Values(Form::Binary, Form::Xml),
                         [](auto const& info) { return info.param == Form::Binary ? "Binary" : "Xml"; });

TEST(StringTableStoredFormTests, OnlyExactDirectionTextsHaveADirection)
{
    StringTable table;
    table.AddLocale(V("ar"));
    table.SetDirection(V("ar"), TextDirection::RightToLeft);
    std::string const stored = Store(Form::Xml, table);
    // Other case, a trailing space or a newline each spoil the match. Such a text is no error: the
    // load succeeds and the direction is Unspecified.
    for (char const* text : {"RTL", "rtl ", "ltr\n", "up"})
    {
        StringTable read;
        ASSERT_EQ(Load(Form::Xml, Edited(stored, ">rtl<", std::string(">") + text + "<"), read), core::ErrorCode::Ok);
        EXPECT_EQ(read.GetDirection(V("ar")), TextDirection::Unspecified) << text;
    }
    StringTable read;
    // The same edit with a valid text does change the direction, so the cases above reach the
    // right field.
    ASSERT_EQ(Load(Form::Xml, Edited(stored, ">rtl<", ">ltr<"), read), core::ErrorCode::Ok);
    EXPECT_EQ(read.GetDirection(V("ar")), TextDirection::LeftToRight);
}

TEST(StringTableStoredFormTests, AStoredRuleThatDoesNotParseFailsThePayloadAndCountsShowOther)
{
    core::RefPtr<StringTable> const written = SampleTable();
    // The "<" at the end picks the rule of en_GB, which ends there; in the rule of pl a semicolon
    // follows the 1. The range 5..2 runs from high to low and does not parse.
    std::string const stored = Edited(Store(Form::Xml, *written), "one: n = 1<", "one: n = 5..2<");
    StringTable read;
    EXPECT_EQ(Load(Form::Xml, stored, read), core::ErrorCode::InvalidArgument);
    // Reading went on past the bad rule.
    EXPECT_EQ(read.LocaleCount(), 3u);
    EXPECT_EQ(read.KeyCount(), written->KeyCount());
    PluralRule const* rule = read.GetPluralRule(V("en-GB"));
    // The locale still has a rule object, but one without conditions, so even 1 becomes Other.
    ASSERT_NE(rule, nullptr);
    for (core::i64 count : {0, 1, 2, 5})
        EXPECT_EQ(rule->CategoryOf(count), PluralCategory::Other) << count;
    EXPECT_TRUE(rule->Source().IsEmpty());
}

TEST(StringTableStoredFormTests, StoredCellsBeyondTheLocalesFailThePayloadAndAreDropped)
{
    StringTable written;
    written.Set(V("k"), V("en"), V("en text"));
    written.Set(V("k"), V("de"), V("de text"));
    written.Set(V("k"), V("fr"), V("fr text"));
    written.Set(V("later"), V("en"), V("later text"));
    std::string stored = Store(Form::Xml, written);
    // Take the third locale out of the stored list: two locales, three cells.
    std::size_t const fr = stored.find(">fr<");
    ASSERT_NE(fr, std::string::npos);
    // Cuts from the start tag before fr to the end of the next end tag, so one whole list element
    // goes.
    std::size_t const open = stored.rfind("<object", fr);
    std::size_t const close = stored.find("</object>", fr) + std::string("</object>").size();
    stored.erase(open, close - open);
    // Lowers only the first count, that of the locale list; the keys still bring three cells each.
    stored = Edited(stored, "count=\"3\"", "count=\"2\"");

    StringTable read;
    EXPECT_EQ(Load(Form::Xml, stored, read), core::ErrorCode::InvalidArgument);
    ASSERT_EQ(read.LocaleCount(), 2u);
    ASSERT_EQ(read.KeyCount(), 2u);
    EXPECT_EQ(read.EnsureEntry(V("k"), false).cells.Size(), 2u);
    EXPECT_EQ(Text(read.Text(V("k"), V("de"))->View()), "de text");
    // The reader must step over the surplus cell of k, not stop at it, or the key behind would be
    // read out of place.
    EXPECT_EQ(Text(read.Text(V("later"), V("en"))->View()), "later text");
}

TEST(StringTableStoredFormTests, AStoredTableCanHoldIdsThatNoLanguageChainReaches)
{
    // Reading loads ids as stored; a language whose only separator is its
    // first byte tries itself alone, never the empty text.
    StringTable written;
    written.Set(V("empty.id"), V("xx"), V("from the empty id"));
    written.Set(V("x.id"), V("yy"), V("from _x"));
    std::string stored = Edited(Store(Form::Xml, written), ">xx<", "><");
    stored = Edited(stored, ">yy<", ">_x<");
    StringTable read;
    ASSERT_EQ(Load(Form::Xml, stored, read), core::ErrorCode::Ok);
    ASSERT_EQ(read.LocaleCount(), 2u);
    EXPECT_EQ(Text(read.LocaleAt(0)), "");

    Localization localization;
    localization.AddTable(&read);
    localization.SetLanguage(V("_x"));
    EXPECT_EQ(Text(localization.Text(V("x.id"))), "from _x");
    // This key has a text only under the first locale, so finding it would mean that _x was cut at
    // its separator and the part before it looked up.
    EXPECT_FALSE(localization.Has(V("empty.id")));
    localization.SetLanguage(V(""));
    EXPECT_FALSE(localization.Has(V("empty.id")));
}

TEST(StringTableStoredFormTests, TheTypeIsRegisteredOnceWithAFactoryOfEmptyTables)
{
    core::TypeInfo const& type = StringTable::StaticType();
    EXPECT_STREQ(type.name, "StringTable");
    EXPECT_STREQ(type.typeNamespace, "rtti::foundation::i18n");
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    EXPECT_EQ(type.dataVersion, 1u);
    EXPECT_EQ(&StringTable().GetType(), &type);

    RegisterStringTableType();
    // Compares addresses: the registry refers to the one StaticType object, not to a copy.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(type.id), &type);
    core::RefPtr<core::ISerializable> const made = core::GlobalSerializableRegistry().Create(type.id);
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetType(), &type);
    EXPECT_EQ(static_cast<StringTable*>(made.Get())->KeyCount(), 0u);

    // A second call does nothing, even after the registrations were undone.
    core::GlobalSerializableRegistry().Unregister(type.id);
    RegisterStringTableType();
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(type.id));
    // RegisterStringTableType does not add the type again, so it is put back directly for other
    // tests in the same process.
    core::RegisterSerializable<StringTable>(core::GlobalSerializableRegistry());
}

} // namespace
} // namespace foundation::i18n
