// The XML form of the serializer: the elements it writes, the value texts it
// accepts, how keys are found again, and what damaged input reads as.

#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace foundation::xml
{
namespace
{

using core::ErrorCode;
using core::i32;
using core::ScalarKind;
using core::SerializeMode;
using core::u64;
using testing::Str;
using testing::V;

// Runs the calls on a fresh writer and returns the finished document. It expects the writer to be
// without failure at the end, so tests of failing writes make a writer of their own.
std::string Written(std::function<void(XmlSerializer&)> const& write)
{
    XmlSerializer writer(core::DefaultAllocator());
    write(writer);
    EXPECT_TRUE(writer.IsOk());
    String out;
    writer.GetOutput(out);
    return Str(out);
}

// Reads a document through the factory's read context, as every consumer does.
struct Reading
{
    explicit Reading(std::string const& text) : stream(core::DefaultAllocator())
    {
        // With an empty text the stream stays at size 0, which is the input
        // AnEmptyStreamFailsAsAFileWithoutRoot is about.
        if (!text.empty())
            stream.Write(text.data(), text.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        context = XmlSerializerFactory()(stream, SerializeMode::Read);
    }

    // The cast holds because the context always comes from XmlSerializerFactory in the
    // constructor.
    XmlSerializer& Serializer() { return *static_cast<XmlSerializer*>(context->serializer); }
    // An empty result does not mean success: unbalanced ends and damaged blobs fail without a text
    // too. Tests therefore look at the status as well.
    std::string Failure()
    {
        String text;
        Serializer().DescribeFailure(text);
        return Str(text);
    }

    // Declared before the context so that it is destroyed after it; members go in reverse order.
    core::MemoryStream stream;
    core::UniquePtr<core::SerializerContext> context;
};

TEST(XmlSerializerTests, KeysBecomeNameAttributesOfElementsNamedAfterTheKind)
{
    // A key names just the next element. "levels" goes to the array, and the two numbers inside,
    // written without a key, get no name attribute.
    std::string const text = Written(
        [](XmlSerializer& writer)
        {
            float volume = 0.5f;
            writer.Key("audio");
            writer.BeginObject();
            writer.Key("volume");
            writer.Scalar(&volume, ScalarKind::F32);
            writer.EndObject();
            u32 count = 2;
            writer.Key("levels");
            writer.BeginArray(count);
            u8 levels[] = {3, 250};
            writer.Scalar(&levels[0], ScalarKind::U8);
            writer.Scalar(&levels[1], ScalarKind::U8);
            writer.EndArray();
            // An empty text is written as a self-closing element, not as a pair of tags with
            // nothing between them.
            String empty;
            writer.Text(empty);
        });
    // The layout is one tab a level, with no line end after the closing root tag.
    EXPECT_EQ(text, "<root>\n"
                    "\t<object name=\"audio\">\n"
                    "\t\t<f32 name=\"volume\">0.5</f32>\n"
                    "\t</object>\n"
                    "\t<array name=\"levels\" count=\"2\">\n"
                    "\t\t<u8>3</u8>\n"
                    "\t\t<u8>250</u8>\n"
                    "\t</array>\n"
                    "\t<string/>\n"
                    "</root>");
}

TEST(XmlSerializerTests, ScalarsAreWrittenAsTheirShortestText)
{
    struct Case
    {
        ScalarKind kind;
        u64 bits;
        char const* text;
    };
    // Brings the float's bytes into the low half of a u64 so that one table can hold every kind;
    // the upper half is zero and WriteScalar must not look at it.
    auto const f32Bits = [](float value)
    {
        u32 bits = 0;
        std::memcpy(&bits, &value, 4);
        return static_cast<u64>(bits);
    };
    auto const f64Bits = [](double value)
    {
        u64 bits = 0;
        std::memcpy(&bits, &value, 8);
        return bits;
    };
    // The bits hold just the kind's own width, so the sign must come from there: 0x80 is -128 as
    // an I8, though the u64 holding it is 128. The last row has nothing but the sign bit set and
    // must not lose its minus.
    Case const cases[] = {
        {ScalarKind::Bool, 1, "true"},
        {ScalarKind::Bool, 0, "false"},
        {ScalarKind::I8, 0x80, "-128"},
        {ScalarKind::U8, 0xFF, "255"},
        {ScalarKind::I16, 0x8000, "-32768"},
        {ScalarKind::U16, 0xFFFF, "65535"},
        {ScalarKind::I32, 0x80000000u, "-2147483648"},
        {ScalarKind::U32, 0xFFFFFFFFu, "4294967295"},
        {ScalarKind::I64, 0x8000000000000000ull, "-9223372036854775808"},
        {ScalarKind::U64, ~0ull, "18446744073709551615"},
        {ScalarKind::F32, f32Bits(0.1f), "0.1"},
        {ScalarKind::F64, f64Bits(1e20), "1e+20"},
        {ScalarKind::F64, f64Bits(-0.0), "-0"},
    };
    for (Case const& entry : cases)
    {
        String out;
        XmlSerializer::WriteScalar(&entry.bits, entry.kind, out);
        EXPECT_EQ(Str(out), entry.text) << static_cast<int>(entry.kind);
    }
}

TEST(XmlSerializerTests, ScalarTextIsReadOnlyWhenItFitsTheKind)
{
    struct Case
    {
        ScalarKind kind;
        char const* text;
        bool accepted;
        u64 expected; // the bits left in a value that started as 0x5A5A...
    };
    // A byte pattern rather than zero, so that the result shows which bytes were written. Reading
    // "12abc" as an I32 changes the low four bytes to 0000000C and leaves 5A5A5A5A above them; a
    // refused text leaves all eight bytes alone.
    u64 const kUntouched = 0x5A5A5A5A5A5A5A5Aull;
    // Integers may have blanks in front and end at the first character that is no digit, so " -7"
    // and "12abc" are accepted. A Bool is compared as a whole, so " true" and "True" are not. An
    // unsigned kind refuses any minus, even in " -0", and a value one past a limit is refused, not
    // wrapped.
    Case const cases[] = {
        {ScalarKind::Bool, "1", true, 0x5A5A5A5A5A5A5A01ull},
        {ScalarKind::Bool, "true", true, 0x5A5A5A5A5A5A5A01ull},
        {ScalarKind::Bool, "0", true, 0x5A5A5A5A5A5A5A00ull},
        {ScalarKind::Bool, "false", true, 0x5A5A5A5A5A5A5A00ull},
        {ScalarKind::Bool, "yes", false, kUntouched},
        {ScalarKind::Bool, "True", false, kUntouched},
        {ScalarKind::Bool, " true", false, kUntouched},
        {ScalarKind::I32, "12abc", true, 0x5A5A5A5A0000000Cull},
        {ScalarKind::I32, " -7", true, 0x5A5A5A5AFFFFFFF9ull},
        {ScalarKind::I32, "abc", false, kUntouched},
        {ScalarKind::I32, "", false, kUntouched},
        {ScalarKind::I8, "127", true, 0x5A5A5A5A5A5A5A7Full},
        {ScalarKind::I8, "-129", false, kUntouched},
        {ScalarKind::I8, "128", false, kUntouched},
        {ScalarKind::I16, "40000", false, kUntouched},
        {ScalarKind::I32, "2147483648", false, kUntouched},
        {ScalarKind::I64, "9223372036854775808", false, kUntouched},
        {ScalarKind::I64, "-9223372036854775808", true, 0x8000000000000000ull},
        {ScalarKind::U8, "256", false, kUntouched},
        {ScalarKind::U16, "65536", false, kUntouched},
        {ScalarKind::U32, "-1", false, kUntouched},
        {ScalarKind::U32, " -0", false, kUntouched},
        {ScalarKind::U32, "4294967296", false, kUntouched},
        {ScalarKind::U32, "4294967295", true, 0x5A5A5A5AFFFFFFFFull},
        {ScalarKind::U64, "18446744073709551616", false, kUntouched},
        {ScalarKind::U64, "18446744073709551615", true, ~0ull},
    };
    for (Case const& entry : cases)
    {
        u64 value = kUntouched;
        String const text(V(entry.text));
        EXPECT_EQ(XmlSerializer::ReadScalar(&value, entry.kind, text), entry.accepted) << entry.text;
        EXPECT_EQ(value, entry.expected) << entry.text;
    }
}

TEST(XmlSerializerTests, ScalarsReadFromADocumentAsFromTheirText)
{
    // The common forms are read from the text node where it lies; every
    // text must still give ReadScalar's value and verdict.
    ScalarKind const kinds[] = {ScalarKind::Bool, ScalarKind::I8,  ScalarKind::U8,  ScalarKind::I16,
                                ScalarKind::U16,  ScalarKind::I32, ScalarKind::U32, ScalarKind::I64,
                                ScalarKind::U64,  ScalarKind::F32, ScalarKind::F64};
    // The numbers sit next to the limits of each width and next to digit counts where 64 bits run
    // out. 9999999999999999999 has 19 digits and fits a U64 but not an I64, 99999999999999999999
    // has 20 and fits neither, while 000000000000000000001 has 21 digits and is still 1.
    char const* const texts[] = {"0",
                                 "1",
                                 "7",
                                 "-0",
                                 "007",
                                 "127",
                                 "128",
                                 "-128",
                                 "-129",
                                 "255",
                                 "256",
                                 "-1",
                                 "65535",
                                 "65536",
                                 "-32769",
                                 "true",
                                 " 5",
                                 "+5",
                                 "5 ",
                                 "12abc",
                                 "-",
                                 "4294967295",
                                 "4294967296",
                                 "-2147483649",
                                 "999999999999999999",
                                 "1000000000000000000",
                                 "-999999999999999999",
                                 "9999999999999999999",
                                 "-9999999999999999999",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "99999999999999999999",
                                 "000000000000000000001",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "3.25",
                                 "-1.5e3",
                                 "1e39",
                                 ".5",
                                 "0x10"};
    // Each text is tried with each kind, so most pairs are near a limit for some kinds and plainly
    // refused or accepted by others.
    for (ScalarKind const kind : kinds)
    {
        for (char const* text : texts)
        {
            u64 const kUntouched = 0x5A5A5A5A5A5A5A5Aull;
            u64 expected = kUntouched;
            // ReadScalar is the measure here; whether its own answers are right is checked by the
            // tests that call it directly.
            bool const accepted = XmlSerializer::ReadScalar(&expected, kind, String(V(text)));
            std::string const tag = Str(String(XmlSerializer::ScalarTag(kind)));
            // The texts hold no "<" or "&", so they can go into the element without escaping.
            Reading reading("<root><" + tag + " name=\"v\">" + text + "</" + tag + "></root>");
            u64 read = kUntouched;
            reading.Serializer().Key("v");
            reading.Serializer().Scalar(&read, kind);
            EXPECT_EQ(reading.Serializer().IsOk(), accepted) << tag << " " << text;
            // Compares all eight bytes, so both ways must also leave the same bytes alone. For "-"
            // as an F32 the conversion gives 0, and both must end with 5A5A5A5A00000000.
            EXPECT_EQ(read, expected) << tag << " " << text;
        }
    }
}

TEST(XmlSerializerTests, GuidsReadFromADocumentAsTheirTextParses)
{
    // A Guid is its text: what the element reads must be what reading the
    // text and parsing it gives, failures and their texts included.
    char const* const elements[] = {
        "<string name=\"id\">0123abcd-4567-89ef-0123-456789abcdef</string>",
        "<string name=\"id\">0123ABCD-4567-89EF-0123-456789ABCDEF</string>",
        "<string name=\"id\">fFfFfFfF-aAaA-0909-bBbB-cCdDeEfF0123</string>",
        "<string name=\"id\">ffffffff-ffff-ffff-ffff-ffffffffffff</string>",
        "<string name=\"id\">00000000-0000-0000-0000-000000000000</string>",
        "<string name=\"id\">/123abcd-4567-89ef-0123-456789abcdef</string>",
        "<string name=\"id\">0123abc:-4567-89ef-0123-456789abcdef</string>",
        "<string name=\"id\">0123abcd-@567-89ef-0123-456789abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89eG-0123-456789abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-`123-456789abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-456789abcdeg</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-4567\t9abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-45678\u00e9bcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-4567\u00e9abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-456789abcdef </string>",
        "<string name=\"id\">0123abcd04567-89ef-0123-456789abcdef</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123_456789abcdef</string>",
        "<string name=\"id\">{0123abcd-4567-89ef-0123-456789abcd}</string>",
        "<string name=\"id\">0123abcd-4567-89ef-0123-456789abcde</string>",
        "<string name=\"id\">not a guid</string>",
        "<string name=\"id\"></string>",
        "<string name=\"id\">0123abcd-4567-89ef-<![CDATA[0123-456789abcdef]]></string>",
        "<string name=\"other\">0123abcd-4567-89ef-0123-456789abcdef</string>",
    };
    for (char const* element : elements)
    {
        std::string const document = std::string("<root>") + element + "</root>";
        // A value none of the documents holds, so a GUID left alone can be told from one that was
        // read.
        core::Guid const start(5, 7);
        Reading direct(document);
        core::Guid read = start;
        direct.Serializer().Key("id");
        direct.Serializer().GuidValue(read);
        // A second reader of the same document is needed because reading "id" moves the first one
        // past the element.
        Reading text(document);
        String stored;
        text.Serializer().Key("id");
        text.Serializer().Text(stored);
        core::Guid expected = start;
        core::Guid parsed;
        // Both steps have to succeed for the value to change: the element must be found and its
        // text must parse.
        if (text.Serializer().IsOk() && core::Guid::TryParse(stored, parsed))
            expected = parsed;
        EXPECT_EQ(read, expected) << element;
        // Text that is no GUID leaves the reader ok, since reading it as text succeeds. The
        // element named "other" makes both readers fail, and the next check wants the same message
        // from both.
        EXPECT_EQ(direct.Serializer().IsOk(), text.Serializer().IsOk()) << element;
        EXPECT_EQ(direct.Failure(), text.Failure()) << element;
    }
}

// The 8-4-4-4-12 form read plainly, digit by digit.
bool ReferenceGuid(std::string const& text, core::Guid& out)
{
    // Counts bytes, not characters, so a multi-byte character takes as many of the 36 places as it
    // has bytes.
    if (text.size() != 36)
        return false;
    u64 halves[2] = {0, 0};
    usize digits = 0;
    for (usize i = 0; i < text.size(); ++i)
    {
        char const c = text[i];
        // The dashes of the groups of 8, 4, 4, 4 and 12 digits. They are checked and skipped
        // without counting as digits.
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
            continue;
        }
        unsigned value = 0;
        if (c >= '0' && c <= '9')
            value = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = unsigned(c - 'A' + 10);
        else
            return false;
        // Digits 0 to 15 go to the high half and 16 to 31 to the low one. With 36 bytes and four
        // dashes there are 32 digits at most, so the index stays 0 or 1.
        u64& half = halves[digits / 16];
        // The shift binds tighter than the "|", so the half moves up one digit and the new one
        // fills the low four bits.
        half = half << 4 | value;
        ++digits;
    }
    // Written on success alone, so a refused text leaves the caller's value, which the test below
    // counts on.
    out = core::Guid(halves[0], halves[1]);
    return true;
}

// Escapes the two characters that may not stand bare in element content. A ">" is allowed there as
// long as it does not end "]]>", which the texts of this test do not contain.
std::string EscapedText(std::string const& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

TEST(XmlSerializerTests, GuidsReadAsAPlainDigitByDigitParseReadsThem)
{
    // Every printable byte and some multi-byte characters (whose bytes are
    // digits or letters with the top bit set) at every position of a valid
    // text, and random valid texts of mixed case: what GuidValue keeps is
    // what the plain parse gives, or the value as it was.
    std::string const base = "0123abcd-4567-89EF-fedc-BA9876543210";
    std::vector<std::string> texts;
    // Changes one place at a time in an otherwise valid text, so a refusal can have no cause but
    // the byte put there.
    for (usize at = 0; at < base.size(); ++at)
    {
        for (int byte = 0x20; byte < 0x7F; ++byte)
        {
            std::string text = base;
            text[at] = char(byte);
            texts.push_back(text);
        }
        // The tab lies below 0x20, outside the loop above, and is a control character that XML
        // allows in text.
        std::string tab = base;
        tab[at] = '\t';
        texts.push_back(tab);
        // U+00B0, U+00B9, U+1041, U+0666: bytes B0, B9, E1 81 81, D9 A6.
        for (char const* wide : {"\xc2\xb0", "\xc2\xb9", "\xe1\x81\x81", "\xd9\xa6"})
        {
            std::string text = base;
            usize const size = std::strlen(wide);
            // Replaces as many bytes as the character has, so the text stays at 36. Where it would
            // reach past the end it is left out: three bytes at position 34 would need 37.
            if (at + size <= base.size())
            {
                text.replace(at, size, wide);
                texts.push_back(text);
            }
        }
    }
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261231u);
    char const hex[] = "0123456789abcdefABCDEF";
    for (int i = 0; i < 500; ++i)
    {
        std::string text = base;
        // The dashes stay in place, so these texts are valid by construction. The modulus 22
        // leaves out the terminator at the end of hex.
        for (usize at = 0; at < text.size(); ++at)
            if (text[at] != '-')
                text[at] = hex[random() % 22];
        texts.push_back(text);
    }
    // Counts the valid texts, because a sweep in which both parsers refused everything would pass
    // the comparisons below. The total must be 704 + 4 + 500 = 1208.
    usize accepted = 0;
    for (std::string const& text : texts)
    {
        core::Guid const start(5, 7);
        Reading reading("<root><string name=\"id\">" + EscapedText(text) + "</string></root>");
        core::Guid read = start;
        reading.Serializer().Key("id");
        reading.Serializer().GuidValue(read);
        core::Guid expected = start;
        // expected keeps the start value when the reference refuses the text, which is then what
        // GuidValue must have left.
        accepted += ReferenceGuid(text, expected) ? 1 : 0;
        EXPECT_EQ(read, expected) << text;
        // A malformed GUID is not an error of the reader; it shows only in the value that did not
        // change.
        EXPECT_TRUE(reading.Serializer().IsOk()) << text;
    }
    // The 22 digit bytes at each of the 32 digit positions, the dash at each
    // of the four others, and the random texts: the sweep reached both ways.
    EXPECT_EQ(accepted, usize(32 * 22 + 4 + 500));
}

// Where a named read lands, worked out plainly: the first element from the
// cursor whose name attribute holds exactly the key (an element without one
// is named by the empty key), the cursor then just after it; a miss leaves
// the cursor.
struct NamedChild
{
    // False leaves the attribute out, while true with an empty name writes name="". The empty key
    // finds both.
    bool named;
    std::string name;
};

// Returns the index of the child, or -1 for a miss. The caller moves its own cursor, so the
// function can also stand for HasKey, which does not move.
int ReferenceFind(std::vector<NamedChild> const& children, usize from, std::string const& key)
{
    for (usize i = from; i < children.size(); ++i)
        if (children[i].named ? children[i].name == key : key.empty())
            return int(i);
    return -1;
}

TEST(XmlSerializerTests, NamedReadsLandWhereAPlainForwardSearchDoes)
{
    // Names made through the document itself, so that they may hold a NUL
    // or be long enough to live apart from their node; keys in and out of
    // order, repeated, missing, and prefixes and extensions of the names.
    std::string const longName(45, 'k');
    // The key "a" must pass over the two-byte name "a\0" at index 5 and land on index 10; a
    // comparison that ends at the NUL would stop too early. In the same way "id" matches index 0
    // and index 8 but not the four-byte name at index 1.
    std::vector<NamedChild> const children = {
        {true, "id"},
        {true, std::string("id\0x", 4)},
        {true, "ids"},
        {false, ""},
        {true, "i"},
        {true, std::string("a\0", 2)},
        {true, longName},
        {true, ""},
        {true, "id"},
        {true, longName + "k"},
        {true, "a"},
        {true, std::string(39, 'k')},
    };
    std::vector<std::string> const keys = {"id",       "ids",   "i", "",  "a", longName, longName + "k", longName + "kk",
                                           "idx",      "x",     "d", "I", std::string(39, 'k'), std::string(38, 'k'),
                                           std::string(40, 'k')};
    // Asking for a key three times in a row uses up its matches: "id" lands on 0, then on 8, then
    // misses. The random orders below mix hits and misses, so that the cursor's place after each
    // matters.
    std::vector<std::vector<usize>> orders;
    for (usize i = 0; i < keys.size(); ++i)
        orders.push_back({i, i, i});
    std::mt19937 random(7u);
    for (int i = 0; i < 200; ++i)
    {
        std::vector<usize> order;
        for (int step = 0; step < 8; ++step)
            order.push_back(random() % keys.size());
        orders.push_back(order);
    }
    for (std::vector<usize> const& order : orders)
    {
        // Built anew for each order, and read by a new reader, so that each order starts with the
        // cursor before the first child.
        XmlDocument document(core::DefaultAllocator());
        XmlElement* root = document.CreateElement(V("root"));
        document.AppendChild(root);
        for (usize i = 0; i < children.size(); ++i)
        {
            XmlElement* child = document.CreateElement(V("i32"));
            if (children[i].named)
                child->SetAttribute(V("name"), V(children[i].name));
            // The text is the index plus one, which leaves 0 free to mean that nothing was read.
            child->SetTextContent(V(std::to_string(i + 1)));
            root->AppendChild(child);
        }
        XmlSerializer reader(document);
        usize cursor = 0;
        std::string trail;
        for (usize index : order)
        {
            std::string const& key = keys[index];
            // Collects the keys asked so far, since a failure depends on the whole order and not
            // on the last key alone.
            trail += "[" + key + "]";
            int const found = ReferenceFind(children, cursor, key);
            // Asked before the read on purpose: if HasKey moved the cursor, the Scalar below would
            // miss the element or land on a later one.
            EXPECT_EQ(reader.HasKey(key.c_str()), found >= 0) << trail;
            i32 value = 0;
            reader.Key(key.c_str());
            reader.Scalar(&value, ScalarKind::I32);
            // The reader is used on after a miss. Its failure status stays, but keys that come
            // later in the document must still be found.
            EXPECT_EQ(value, found >= 0 ? found + 1 : 0) << trail;
            // A hit puts the cursor just after the element, a miss leaves it where it was.
            if (found >= 0)
                cursor = usize(found) + 1;
        }
    }
}

TEST(XmlSerializerTests, FloatTextAcceptsAnythingTheConversionTakes)
{
    // Starts at a value the texts do not give, so a read that stored nothing would be seen.
    float single = 9.0f;
    EXPECT_TRUE(XmlSerializer::ReadScalar(&single, ScalarKind::F32, String(V("inf"))));
    EXPECT_TRUE(std::isinf(single));
    EXPECT_TRUE(XmlSerializer::ReadScalar(&single, ScalarKind::F32, String(V("nan"))));
    EXPECT_TRUE(std::isnan(single));
    double twice = 9.0;
    // Text after the number is ignored, as for the integers.
    EXPECT_TRUE(XmlSerializer::ReadScalar(&twice, ScalarKind::F64, String(V("2.5e-3xyz"))));
    EXPECT_EQ(twice, 2.5e-3);
    // A failed float parse stores what the conversion gave.
    EXPECT_FALSE(XmlSerializer::ReadScalar(&twice, ScalarKind::F64, String(V("x"))));
    // Here floats differ from integers, where a refused text leaves the value as it was.
    EXPECT_EQ(twice, 0.0);
}

TEST(XmlSerializerTests, FloatTextReadsAsTheConversionReadsIt)
{
    // Plain decimal text takes a quicker road than the C conversions; every
    // form must still give their value, bit for bit, and their verdict.
    char const* const texts[] = {"0.1",
                                 "-0",
                                 "1e+20",
                                 "3.4028235e38",
                                 "1e39",
                                 "1e-45",
                                 "1e-50",
                                 "1e-310",
                                 "1e400",
                                 " 1.5",
                                 "+2",
                                 "0x1p3",
                                 "-0X1P-2",
                                 ".5",
                                 "-.5",
                                 "1.",
                                 "1.5e",
                                 "1.5e+",
                                 "007",
                                 "12abc",
                                 "-",
                                 "",
                                 ".",
                                 "-.",
                                 "infinity",
                                 "-nan",
                                 "123456789012345678901234567890",
                                 "16777216",
                                 "16777217",
                                 "-16777217",
                                 "0.0000000001",
                                 "0.00000000001",
                                 "0.0000000000000000000001",
                                 "0.00000000000000000000001",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "123456789012345678",
                                 "1234567890123456789",
                                 "0.123456789012345678",
                                 "3.4028234",
                                 "1.5.5",
                                 "1-2",
                                 "--1",
                                 "1..",
                                 "-0.0"};
    // The list mixes forms a plain decimal reader handles with forms it has to hand on, such as
    // hex floats and "infinity". Others end in the middle: "1.5e" is 1.5 with the "e" left over,
    // and "1.5.5" stops at the second point. As an F32, "1e39" becomes infinity and "1e-50"
    // becomes 0, and both count as read because characters were consumed.
    for (char const* text : texts)
    {
        // What the serializer reads into a value that held 9, against the C
        // conversion's value and whether that read anything.
        auto const expectReadAlike = [text](auto converted, char const* end, ScalarKind kind)
        {
            // Takes its type from the converted value, so the same check serves float and double.
            // The 9 would remain if nothing were stored.
            decltype(converted) read = 9;
            // The C conversions set end to the start of the text when they could read nothing, as
            // for "-" or ".", and that is the verdict ReadScalar must share.
            EXPECT_EQ(XmlSerializer::ReadScalar(&read, kind, String(V(text))), end != text) << text;
            // A NaN is unequal to itself and may come in several bit patterns, so it is enough
            // that both sides are one.
            if (std::isnan(converted))
            {
                EXPECT_TRUE(std::isnan(read)) << text;
            }
            else
            {
                // Compares bytes because == would call -0 and 0 equal.
                EXPECT_EQ(std::memcmp(&read, &converted, sizeof(converted)), 0) << text << " read as " << read;
            }
        };
        // Set anew by each conversion, so the check for the float must come before strtod
        // overwrites it.
        char* end = nullptr;
        float const single = std::strtof(text, &end);
        expectReadAlike(single, end, ScalarKind::F32);
        double const twice = std::strtod(text, &end);
        expectReadAlike(twice, end, ScalarKind::F64);
    }
}

TEST(XmlSerializerTests, ShortDecimalsReadAsTheConversionReadsThem)
{
    // Decimals of up to eighteen digits, with and without a point, a sign
    // and leading zeros: the value of the C conversion, bit for bit, on
    // both sides of the digit and decimal counts where the exact road ends.
    std::mt19937_64 random(20260101);
    // The whole part has 0 to 11 digits and the decimals 0 to 24, so the texts run from one digit
    // to 35. The fixed seed makes them the same on each run.
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = random() % 2 == 0 ? "-" : "";
        int const whole = int(random() % 12);
        int const decimals = int(random() % 25);
        for (int i = 0; i < whole; ++i)
            text += char('0' + random() % 10);
        // The point is left out only when there are whole digits and no decimals, which gives
        // plain integers such as "-482".
        if (decimals != 0 || whole == 0)
            text += '.';
        // Adds one digit when both counts are zero. Without it the text would be "." or "-.",
        // which reads as nothing and would be refused below.
        for (int i = 0; i < decimals || (whole == 0 && i == 0); ++i)
            text += char('0' + random() % 10);
        float single = 9.0f;
        float const singleExpected = std::strtof(text.c_str(), nullptr);
        // Asserts rather than expects, so a broken conversion stops at the first text instead of
        // reporting thousands.
        ASSERT_TRUE(XmlSerializer::ReadScalar(&single, ScalarKind::F32, String(V(text.c_str())))) << text;
        ASSERT_EQ(std::memcmp(&single, &singleExpected, sizeof(single)), 0) << text << " read as " << single;
        double twice = 9.0;
        double const twiceExpected = std::strtod(text.c_str(), nullptr);
        ASSERT_TRUE(XmlSerializer::ReadScalar(&twice, ScalarKind::F64, String(V(text.c_str())))) << text;
        ASSERT_EQ(std::memcmp(&twice, &twiceExpected, sizeof(twice)), 0) << text << " read as " << twice;
    }
}

TEST(XmlSerializerTests, KeysMatchTheWholeName)
{
    // A key is found only where a name attribute holds exactly its bytes:
    // not a longer or shorter name, not another attribute that holds it.
    struct Case
    {
        char const* element;
        char const* key;
        bool found;
    };
    // Names are compared after the character references are resolved, so a&#98; is found as "ab".
    // An attribute called nam, names or Name does not count, and the case of the value matters
    // too. A missing attribute and an empty one both answer to the empty key.
    Case const cases[] = {
        {"<i32 name=\"ab\">1</i32>", "ab", true},      {"<i32 name=\"ab\">1</i32>", "a", false},
        {"<i32 name=\"ab\">1</i32>", "abc", false},    {"<i32 name=\"ab\">1</i32>", "", false},
        {"<i32 name=\"\">1</i32>", "", true},          {"<i32>1</i32>", "", true},
        {"<i32>1</i32>", "a", false},                  {"<i32 nam=\"a\">1</i32>", "a", false},
        {"<i32 names=\"a\">1</i32>", "a", false},      {"<i32 Name=\"a\">1</i32>", "a", false},
        {"<i32 name=\"A\">1</i32>", "a", false},       {"<i32 name=\"a&#98;\">1</i32>", "ab", true},
        {"<i32 x=\"b\" name=\"a\">1</i32>", "a", true}, {"<i32 name=\"long key name\">1</i32>", "long key name", true},
    };
    for (Case const& c : cases)
    {
        Reading reading(std::string("<root>") + c.element + "</root>");
        XmlSerializer& reader = reading.Serializer();
        // HasKey and the read after it must agree on each case.
        EXPECT_EQ(reader.HasKey(c.key), c.found) << c.element << " " << c.key;
        i32 value = 0;
        reader.Key(c.key);
        reader.Scalar(&value, ScalarKind::I32);
        EXPECT_EQ(value, c.found ? 1 : 0) << c.element << " " << c.key;
        // Asking for a key that is not there is a failure once a value is read with it; HasKey
        // alone does not set one.
        EXPECT_EQ(reader.IsOk(), c.found) << c.element << " " << c.key;
    }
}

TEST(XmlSerializerTests, AnUnparsableScalarNamesTheKindTheElementAndWhereItWas)
{
    // The element is found by its name although its tag is string and an I32 is asked for. What
    // fails is the text "many", so the code is Internal and not NotFound.
    Reading reading("<root><object name=\"payload\"><string name=\"count\">many</string>"
                    "<u8 name=\"after\">1</u8></object></root>");
    XmlSerializer& reader = reading.Serializer();
    i32 count = 41;
    reader.Key("payload");
    reader.BeginObject();
    reader.Key("count");
    reader.Scalar(&count, ScalarKind::I32);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    EXPECT_EQ(count, 41);
    // The "next there" part names the element after "count", which shows that the cursor has moved
    // past the one that failed.
    EXPECT_EQ(reading.Failure(), "not a i32: <string> 'count' at payload (next there: <u8 name=\"after\">)");
}

TEST(XmlSerializerTests, AMissingValueFailsWithItsKeyAndPath)
{
    // The object inside the array has no name, so the path in the message shows it by its tag:
    // sections/<object>/payload.
    Reading reading("<root><array name=\"sections\" count=\"1\"><object>"
                    "<object name=\"payload\"></object></object></array></root>");
    XmlSerializer& reader = reading.Serializer();
    u32 count = 0;
    reader.Key("sections");
    reader.BeginArray(count);
    // The count is read from the attribute and handed back through the argument, replacing the 0.
    EXPECT_EQ(count, 1u);
    reader.BeginObject();
    reader.Key("payload");
    reader.BeginObject();
    float speed = 0;
    reader.Key("speed");
    reader.Scalar(&speed, ScalarKind::F32);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::NotFound);
    EXPECT_EQ(reading.Failure(), "no f32 'speed' at sections/<object>/payload (nothing left there)");

    // A later failure of another kind changes neither the code nor the text.
    String missing;
    // A second missing value, whose key must not replace "speed" in the message.
    reader.Key("title");
    reader.Text(missing);
    reader.EndObject();
    reader.EndObject();
    reader.EndArray();
    // One end more than there were begins. By itself this would set Internal, but the first
    // failure is the one kept.
    reader.EndArray();
    EXPECT_EQ(reader.GetStatus(), ErrorCode::NotFound);
    EXPECT_EQ(reading.Failure(), "no f32 'speed' at sections/<object>/payload (nothing left there)");
}

TEST(XmlSerializerTests, KeysAreFoundForwardOnly)
{
    std::string const text = Written(
        [](XmlSerializer& writer)
        {
            i32 a = 1, b = 2;
            writer.Key("a");
            writer.Scalar(&a, ScalarKind::I32);
            writer.Key("b");
            writer.Scalar(&b, ScalarKind::I32);
        });
    Reading reading(text);
    XmlSerializer& reader = reading.Serializer();
    // Neither question moves the cursor: "b" is still found afterwards.
    EXPECT_TRUE(reader.HasKey("a"));
    EXPECT_FALSE(reader.HasKey("c"));
    i32 a = 0, b = 0;
    // Reading "b" first carries the cursor over "a", which cannot be reached any more.
    reader.Key("b");
    reader.Scalar(&b, ScalarKind::I32);
    EXPECT_EQ(b, 2);
    EXPECT_FALSE(reader.HasKey("a")) << "the cursor has passed it";
    reader.Key("a");
    reader.Scalar(&a, ScalarKind::I32);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::NotFound);
    EXPECT_EQ(reading.Failure(), "no i32 'a' at the top (nothing left there)");

    // A writer has nothing to search and says yes to any key, so code shared by both modes that
    // asks before an optional value goes on to write it.
    XmlSerializer writer(core::DefaultAllocator());
    EXPECT_TRUE(writer.HasKey("anything"));
}

TEST(XmlSerializerTests, AMissingKeyLeavesTheCursorForTheKeysAfterIt)
{
    // An element without a name, or with the key in another attribute, is
    // passed over.
    Reading reading("<root><i32 name=\"a\">1</i32><i32>3</i32><i32 key=\"b\">4</i32><i32 name=\"b\">2</i32></root>");
    XmlSerializer& reader = reading.Serializer();
    i32 value = 0;
    // A key that is set and never read does no harm; the next Key simply takes its place.
    reader.Key("optional");
    EXPECT_FALSE(reader.HasKey("optional"));
    reader.Key("b");
    // The search passes "a", the element without a name and the one whose key attribute holds "b",
    // and stops at the last. A result of 4 would mean that the wrong attribute was compared.
    reader.Scalar(&value, ScalarKind::I32);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(reader.IsOk());
}

TEST(XmlSerializerTests, KeysAreFoundBehindLongAttributeLists)
{
    // The read context keeps its nodes and attribute lists in storage of its
    // own, grown as an element's list fills: a name between none, four and
    // thirty other attributes on each side is still found.
    std::string text = "<root>";
    // With 4 the element has a0 to a3, the name and b0 to b3, nine attributes in all; with 30 it
    // has 61.
    for (int before : {0, 4, 30})
    {
        text += "<i32";
        for (int i = 0; i < before; ++i)
            text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        text += " name=\"k" + std::to_string(before) + "\"";
        for (int i = 0; i < before; ++i)
            text += " b" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        text += ">" + std::to_string(before + 1) + "</i32>";
    }
    text += "</root>";
    Reading reading(text);
    XmlSerializer& reader = reading.Serializer();
    // Same order as the elements were written, since keys are found forward only.
    for (int before : {0, 4, 30})
    {
        i32 value = 0;
        std::string const key = "k" + std::to_string(before);
        reader.Key(key.c_str());
        reader.Scalar(&value, ScalarKind::I32);
        // The values 1, 5 and 31 tell the three elements apart, so finding a wrong one would show.
        EXPECT_EQ(value, before + 1) << key;
    }
    EXPECT_TRUE(reader.IsOk());
}

TEST(XmlSerializerTests, ACountBeyondTheElementsHeldIsBoundedByThem)
{
    struct Case
    {
        char const* count;
        char const* children;
        u32 read;
        char const* failure;
    };
    // The count returned is the smaller of the attribute and the child elements there are. Text
    // and comments between the objects are not counted, so the second case holds 2. Both large
    // counts still fit a u32; the bound alone keeps the caller's loop short.
    Case const cases[] = {
        {"3", "<object/><object/>", 2,
         "a count above the elements held (3 counted, 2 held) by the array 'list' at the top "
         "(next there: <i32 name=\"tail\">)"},
        {"4000000000", "<object/>text<!-- note --><object/>", 2,
         "a count above the elements held (4000000000 counted, 2 held) by the array 'list' at the top "
         "(next there: <i32 name=\"tail\">)"},
        {"4294967295", "", 0,
         "a count above the elements held (4294967295 counted, 0 held) by the array 'list' at the top "
         "(next there: <i32 name=\"tail\">)"},
        {"2", "<object/><object/>", 2, ""},
    };
    for (Case const& entry : cases)
    {
        Reading reading(std::string("<root><array name=\"list\" count=\"") + entry.count + "\">" + entry.children +
                        "</array><i32 name=\"tail\">7</i32></root>");
        XmlSerializer& reader = reading.Serializer();
        u32 count = 0;
        reader.Key("list");
        reader.BeginArray(count);
        EXPECT_EQ(count, entry.read) << entry.count;
        // The loop runs on the corrected count, as callers do, and each object it opens is really
        // there.
        for (u32 index = 0; index < count; ++index)
        {
            reader.BeginObject();
            reader.EndObject();
        }
        reader.EndArray();
        // The failure is recorded even though the elements that exist were read. The last case,
        // where the count is right, must have none.
        EXPECT_EQ(reading.Failure(), entry.failure) << entry.count;
        // Tests whether the expected text is empty by its first character.
        EXPECT_EQ(reader.GetStatus(), *entry.failure != 0 ? ErrorCode::Internal : ErrorCode::Ok) << entry.count;
    }
}

TEST(XmlSerializerTests, AShorterCountLeavesTheRestOfTheArrayUnread)
{
    u32 count = 0;
    Reading longArray("<root><array count=\"1\"><i32>5</i32><i32>6</i32></array><i32 name=\"tail\">7</i32></root>");
    XmlSerializer& longReader = longArray.Serializer();
    // No key was set, and the array has no name: the empty key matches.
    longReader.BeginArray(count);
    EXPECT_EQ(count, 1u);
    i32 value = 0;
    longReader.Scalar(&value, ScalarKind::I32);
    EXPECT_EQ(value, 5);
    // Closing the array goes on after it in the parent, wherever the reading inside had stopped.
    // The unread 6 is therefore not taken for what follows.
    longReader.EndArray();
    longReader.Key("tail");
    longReader.Scalar(&value, ScalarKind::I32);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(longReader.IsOk());
}

TEST(XmlSerializerTests, ACountThatIsNoU32ReadsAsNoElements)
{
    // The first case has no count attribute at all, and the last is one above the largest u32. A
    // bad count reads as 0 and not as the number of elements held.
    for (char const* attribute : {"", "count=\"\"", "count=\"lots\"", "count=\"-2\"", "count=\"4294967296\""})
    {
        Reading reading(std::string("<root><array ") + attribute + "><i32>1</i32></array></root>");
        XmlSerializer& reader = reading.Serializer();
        // Starts above zero so that a count left untouched would be noticed.
        u32 count = 99;
        reader.BeginArray(count);
        EXPECT_EQ(count, 0u) << attribute;
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal) << attribute;
        EXPECT_EQ(reading.Failure(), "no count on the array at the top (nothing left there)") << attribute;
    }
}

// The object after a missing one must still be read from its own parent.
TEST(XmlSerializerTests, AMissingObjectOpensAnEmptyScopeOfItsOwn)
{
    Reading reading("<root><object name=\"outer\"><i32 name=\"x\">1</i32></object><i32 name=\"x\">2</i32></root>");
    XmlSerializer& reader = reading.Serializer();
    reader.Key("outer");
    reader.BeginObject();
    reader.Key("inner");
    // There is no "inner", so this records the failure and still opens a scope. Otherwise the
    // EndObject below would close "outer", and the next "x" would be the 2 at the top.
    reader.BeginObject();
    i32 ignored = 0;
    reader.Key("x");
    reader.Scalar(&ignored, ScalarKind::I32);
    EXPECT_EQ(ignored, 0) << "nothing is found inside a missing object";
    // The search does not fall back to the enclosing object, which does hold an "x".
    EXPECT_FALSE(reader.HasKey("x"));
    reader.EndObject();
    i32 x = 0;
    reader.Key("x");
    reader.Scalar(&x, ScalarKind::I32);
    EXPECT_EQ(x, 1) << "read from outer, not from the top";
    reader.EndObject();
    reader.Key("x");
    reader.Scalar(&x, ScalarKind::I32);
    EXPECT_EQ(x, 2);
    // The missing "x" inside came later and also failed, but the status and the message are those
    // of "inner".
    EXPECT_EQ(reader.GetStatus(), ErrorCode::NotFound);
    EXPECT_EQ(reading.Failure(), "no object 'inner' at outer (next there: <i32 name=\"x\">)");

    // The same for a missing array: it gives a count of 0, so the caller's loop does not run, and
    // its EndArray closes the empty scope and returns to "outer".
    Reading arrays("<root><object name=\"outer\"><i32 name=\"x\">1</i32></object></root>");
    XmlSerializer& arrayReader = arrays.Serializer();
    arrayReader.Key("outer");
    arrayReader.BeginObject();
    u32 count = 5;
    arrayReader.Key("list");
    arrayReader.BeginArray(count);
    EXPECT_EQ(count, 0u);
    arrayReader.EndArray();
    arrayReader.Key("x");
    arrayReader.Scalar(&x, ScalarKind::I32);
    EXPECT_EQ(x, 1);
}

TEST(XmlSerializerTests, UnbalancedEndsFailWithoutText)
{
    XmlSerializer writer(core::DefaultAllocator());
    // The root is not a scope the caller opened, so there is nothing here to close.
    writer.EndObject();
    EXPECT_EQ(writer.GetStatus(), ErrorCode::Internal);

    // The reader has the same rule; that this is an EndArray and the one above an EndObject makes
    // no difference.
    Reading reading("<root/>");
    reading.Serializer().EndArray();
    EXPECT_EQ(reading.Serializer().GetStatus(), ErrorCode::Internal);
    EXPECT_EQ(reading.Failure(), "");
}

TEST(XmlSerializerTests, BlobsTravelAsHexadecimalPairs)
{
    u8 bytes[] = {0x0F, 0xA0};
    std::string const text = Written([&](XmlSerializer& writer) { writer.Blob(bytes, 2); });
    // Written in lower case, two digits a byte with no separators, so 0x0F keeps its zero. Reading
    // takes upper case as well.
    EXPECT_EQ(text, "<root>\n\t<blob>0fa0</blob>\n</root>");

    u8 read[2] = {};
    Reading upper("<root><blob>0FA0</blob></root>");
    upper.Serializer().Blob(read, 2);
    EXPECT_TRUE(upper.Serializer().IsOk());
    EXPECT_EQ(read[0], 0x0F);
    EXPECT_EQ(read[1], 0xA0);

    // In turn: an odd number of digits, three pairs for two bytes, an odd length with a letter
    // that is no digit, and the right length with two such letters. The length must match the size
    // asked for exactly.
    for (char const* damaged : {"0fa", "0fa0a0", "0g", "zz00"})
    {
        u8 into[2] = {};
        Reading reading(std::string("<root><blob>") + damaged + "</blob></root>");
        reading.Serializer().Blob(into, 2);
        EXPECT_EQ(reading.Serializer().GetStatus(), ErrorCode::Internal) << damaged;
        EXPECT_EQ(reading.Failure(), "") << damaged;
    }
}

TEST(XmlSerializerTests, RawRemainderKeepsTheUnreadElementsAsText)
{
    Reading reading("<root>\n\t<object name=\"section\">\n\t\t<string name=\"a\">x</string>\n"
                    "\t\t<string name=\"b\">y</string>\n\t\t<array name=\"rest\" count=\"1\">\n"
                    "\t\t\t<u8>4</u8>\n\t\t</array>\n\t\t<string name=\"blank\">  </string>\n\t</object>\n</root>");
    XmlSerializer& reader = reading.Serializer();
    reader.Key("section");
    reader.BeginObject();
    String a, b;
    reader.Key("a");
    reader.Text(a);
    reader.Key("b");
    reader.Text(b);
    core::Array<u8> rest;
    // Takes the elements from the cursor to the end of the open object, here those after "b".
    ASSERT_TRUE(reader.RawRemainder(rest));
    std::string const captured(reinterpret_cast<char const*>(rest.Data()), rest.Size());
    // The line ends and tabs between elements are dropped, but the two blanks in the last string
    // are its value and stay.
    EXPECT_EQ(captured, "<array name=\"rest\" count=\"1\"><u8>4</u8></array><string name=\"blank\">  </string>");
    EXPECT_FALSE(reader.HasKey("rest")) << "the cursor is at the end";
    reader.EndObject();
    EXPECT_TRUE(reader.IsOk());

    std::string const rewritten = Written(
        [&](XmlSerializer& writer)
        {
            writer.Key("copy");
            writer.BeginObject();
            // Writing the captured bytes lays them out again at the depth of the new parent, so
            // the indentation depends on where they are put and not on where they came from.
            EXPECT_TRUE(writer.RawRemainder(rest));
            writer.EndObject();
        });
    EXPECT_EQ(rewritten, "<root>\n\t<object name=\"copy\">\n\t\t<array name=\"rest\" count=\"1\">\n\t\t\t<u8>4</u8>\n"
                         "\t\t</array>\n\t\t<string name=\"blank\">  </string>\n\t</object>\n</root>");

    // The fragment is not well-formed, as its element is never closed. Written() would not do here
    // because it expects a writer without failure.
    XmlSerializer writer(core::DefaultAllocator());
    core::Array<u8> broken;
    for (char c : std::string("<open>"))
        broken.PushBack(static_cast<u8>(c));
    EXPECT_FALSE(writer.RawRemainder(broken));
    EXPECT_EQ(writer.GetStatus(), ErrorCode::Internal);
}

TEST(XmlSerializerTests, TextMadeOnlyOfBlanksSurvivesAndLayoutBlanksAreIgnored)
{
    std::string const text = Written(
        [](XmlSerializer& writer)
        {
            String blanks(V("  \t "));
            writer.Key("blanks");
            writer.Text(blanks);
            String lines(V("\n"));
            writer.Key("lines");
            writer.Text(lines);
        });
    // Adds a line end after the root, which is layout and must not disturb the reading.
    Reading reading(text + "\n");
    XmlSerializer& reader = reading.Serializer();
    // Starting with "old" shows that the blanks were stored, and that a text of blanks was not
    // treated as absent.
    String blanks(V("old")), lines(V("old"));
    reader.Key("blanks");
    reader.Text(blanks);
    reader.Key("lines");
    reader.Text(lines);
    EXPECT_TRUE(reader.IsOk()) << reading.Failure();
    EXPECT_EQ(Str(blanks), "  \t ");
    EXPECT_EQ(Str(lines), "\n");
}

TEST(XmlSerializerTests, LongTextsKeysAndNamespacesReadBackWhole)
{
    // What does not fit a node's own storage (a long text, a long key, an
    // escaped text, namespace bindings) is kept apart from it; reading it back
    // and dropping the context must neither lose nor leak any of it.
    std::string const longText(300, 'x');
    std::string const longKey = "a key longer than the storage kept inside a node " + std::string(40, 'k');
    // The texts and the key exceed what a node stores itself, and the "&amp;" means that the value
    // cannot be the bytes of the document as they stand. The last element has a prefix on its tag
    // and on one attribute, yet is found by its plain name.
    std::string const text = "<root xmlns:q=\"urn:q\"><string name=\"" + longKey + "\">" + longText +
                             "</string><string name=\"escaped\">" + longText +
                             "&amp;</string>"
                             "<q:i32 q:extra=\"1\" name=\"n\">7</q:i32></root>";
    Reading reading(text);
    XmlSerializer& reader = reading.Serializer();
    String first, second;
    reader.Key(longKey.c_str());
    reader.Text(first);
    reader.Key("escaped");
    reader.Text(second);
    i32 value = 0;
    reader.Key("n");
    reader.Scalar(&value, ScalarKind::I32);
    EXPECT_TRUE(reader.IsOk()) << reading.Failure();
    EXPECT_EQ(Str(first), longText);
    // The reference at the very end must be resolved without losing the 300 characters before it.
    EXPECT_EQ(Str(second), longText + "&");
    EXPECT_EQ(value, 7);
}

TEST(XmlSerializerTests, AnEmptyStreamFailsAsAFileWithoutRoot)
{
    Reading reading("");
    // The failure is there right after opening, before anything has been asked for.
    EXPECT_EQ(reading.Serializer().GetStatus(), ErrorCode::InvalidArgument);
    // Takes the reason from Describe, so the test fixes the surrounding words and not the wording
    // for the result.
    EXPECT_EQ(reading.Failure(), "the file is not well-formed XML (" + Str(Describe(XmlResult::NoRootElement)) +
                                     ") at the top (nothing left there)");
}

TEST(XmlSerializerTests, BytesInMemoryReadAsAStreamOfThemReads)
{
    // From its start a view is read whole and left at its end; from further
    // in, its size is more than remains, as with any stream.
    std::string const text = "<root><i32 name=\"x\">12</i32></root>";
    struct Case
    {
        usize start;
        ErrorCode status;
        i32 value;
    };
    // The text has 35 bytes. Started at 3, just 32 remain while the size still says 35, so the
    // read falls short, the document is refused and the value keeps its 3.
    Case const cases[] = {{0, ErrorCode::Ok, 12}, {3, ErrorCode::InvalidArgument, 3}};
    for (Case const& entry : cases)
    {
        core::ByteViewStream view(text.data(), text.size());
        view.Seek(static_cast<core::i64>(entry.start), core::sys::SeekOrigin::Begin);
        core::UniquePtr<core::SerializerContext> context = XmlSerializerFactory()(view, SerializeMode::Read);
        // Must stop the test, as the next line follows both pointers.
        ASSERT_TRUE(context && context->serializer);
        auto& reader = *static_cast<XmlSerializer*>(context->serializer);
        i32 value = 3;
        reader.Key("x");
        reader.Scalar(&value, ScalarKind::I32);
        EXPECT_EQ(reader.GetStatus(), entry.status) << entry.start;
        EXPECT_EQ(value, entry.value) << entry.start;
        // Both cases end at the end of the view, also the one that failed.
        EXPECT_EQ(view.Tell(), static_cast<core::i64>(text.size())) << entry.start;
    }
}

TEST(XmlSerializerTests, AStreamThatCannotBeReadWholeFailsAsUnreadable)
{
    core::testing::ScriptedStream hidden;
    // The content itself is well-formed, so the failure can only come from the size the stream
    // does not give.
    hidden.Fill({'<', 'r', '/', '>'});
    hidden.hideSize = true;
    core::UniquePtr<core::SerializerContext> context = XmlSerializerFactory()(hidden, SerializeMode::Read);
    // The factory still returns a context; the failure is reported by the serializer in it and not
    // by a null result.
    ASSERT_TRUE(context && context->serializer);
    auto& reader = *static_cast<XmlSerializer*>(context->serializer);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::InvalidArgument);
    String text;
    reader.DescribeFailure(text);
    EXPECT_EQ(Str(text), "the file could not be read whole at the top (nothing left there)");
    i32 value = 3;
    // Reading on after the failure is allowed and leaves the caller's value alone.
    reader.Key("x");
    reader.Scalar(&value, ScalarKind::I32);
    EXPECT_EQ(value, 3);
}

// Every cut of a document and random damage to its bytes must give a sticky
// failure with a text, or a document that reads; never a crash.
TEST(XmlSerializerTests, DamagedDocumentsFailCleanly)
{
    std::string const text = Written(
        [](XmlSerializer& writer)
        {
            u32 count = 2;
            writer.Key("list");
            writer.BeginArray(count);
            for (i32 index = 0; index < 2; ++index)
            {
                writer.BeginObject();
                // Holds characters that are written as references, so cuts and damage can fall
                // inside one.
                String name(V("entry & <name>"));
                writer.Key("name");
                writer.Text(name);
                i32 value = index * 1000;
                writer.Key("value");
                writer.Scalar(&value, ScalarKind::I32);
                writer.EndObject();
            }
            writer.EndArray();
        });
    // Reads as a consumer would, without looking at the status between calls, so a failure halfway
    // has to be survived by the calls that follow.
    auto readAll = [](XmlSerializer& reader)
    {
        u32 count = 0;
        reader.Key("list");
        reader.BeginArray(count);
        // Damage may change the count; the second condition keeps the loop short whatever comes
        // back.
        for (u32 index = 0; index < count && index < 16; ++index)
        {
            reader.BeginObject();
            String name;
            reader.Key("name");
            reader.Text(name);
            i32 value = 0;
            reader.Key("value");
            reader.Scalar(&value, ScalarKind::I32);
            reader.EndObject();
        }
        reader.EndArray();
    };
    // Ends before the full length, so the longest piece lacks just the final ">". The root is not
    // closed in any of them, hence the same failure each time; the first is an empty text.
    for (usize cut = 0; cut < text.size(); ++cut)
    {
        Reading reading(text.substr(0, cut));
        readAll(reading.Serializer());
        EXPECT_EQ(reading.Serializer().GetStatus(), ErrorCode::InvalidArgument) << cut;
        // rfind with position 0 tests for a beginning; the reason in the brackets differs with the
        // cut.
        EXPECT_EQ(reading.Failure().rfind("the file is not well-formed XML (", 0), 0u) << cut;
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round)
    {
        std::string damaged = text;
        // A place can be hit twice or given the byte it already had, so a document may come out
        // intact. This is why Ok is accepted below.
        for (int flip = 0; flip < 3; ++flip)
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        Reading reading(damaged);
        readAll(reading.Serializer());
        ErrorCode const status = reading.Serializer().GetStatus();
        // Internal is left out because some failures with that code have no text. The others must
        // describe themselves.
        if (status != ErrorCode::Ok && status != ErrorCode::Internal)
        {
            EXPECT_FALSE(reading.Failure().empty()) << damaged;
        }
    }
}

TEST(XmlSerializerTests, FlushHandsTheWholeTextToTheStream)
{
    core::SerializerFactory factory = XmlSerializerFactory();
    core::testing::ScriptedStream trickle;
    // Takes three bytes at a time, so Flush has to go on after a short write: the 42 bytes of this
    // document need 14.
    trickle.maxPerWrite = 3;
    {
        core::UniquePtr<core::SerializerContext> context = factory(trickle, SerializeMode::Write);
        ASSERT_TRUE(context && context->serializer);
        i32 value = 12;
        context->serializer->Key("value");
        context->serializer->Scalar(&value, ScalarKind::I32);
        context->Flush(trickle);
        EXPECT_TRUE(context->serializer->IsPayloadOk());
    }
    std::vector<u8> const stored = trickle.Stored();
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "<root>\n\t<i32 name=\"value\">12</i32>\n</root>");

    core::testing::ScriptedStream full;
    // The stream stops taking bytes before the document is complete.
    full.acceptBudget = 4; // less than "<root/>"
    core::UniquePtr<core::SerializerContext> context = factory(full, SerializeMode::Write);
    ASSERT_TRUE(context && context->serializer);
    context->Flush(full);
    // Flush is called without looking at a result; that the text did not arrive is seen from the
    // serializer's status.
    EXPECT_FALSE(context->serializer->IsPayloadOk());
    EXPECT_EQ(static_cast<core::Serializer*>(context->serializer)->GetStatus(), ErrorCode::Internal);
}

TEST(XmlSerializerTests, TheFactoryMakesAReaderOrAWriterByMode)
{
    core::SerializerFactory factory = XmlSerializerFactory();
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> writing = factory(stream, SerializeMode::Write);
    ASSERT_TRUE(writing && writing->serializer);
    EXPECT_EQ(writing->serializer->Mode(), SerializeMode::Write);
    EXPECT_EQ(stream.Size(), 0) << "nothing reaches the stream before Flush";
    // Nothing was written, so this stores an empty root, which is enough for the reader below to
    // open without failure.
    writing->Flush(stream);
    // Back to the start, since the reader begins at the stream's position.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> reading = factory(stream, SerializeMode::Read);
    ASSERT_TRUE(reading && reading->serializer);
    EXPECT_EQ(reading->serializer->Mode(), SerializeMode::Read);
    EXPECT_TRUE(reading->serializer->IsPayloadOk());
    EXPECT_TRUE(static_cast<core::Serializer*>(reading->serializer)->IsSelfDescribing());
    EXPECT_FALSE(reading->serializer->BulkScalarArrays());
}

} // namespace
} // namespace foundation::xml
