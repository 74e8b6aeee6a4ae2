// Saved games as files: a save document written by the store read by
// Python's ElementTree (expat) as the values that were stored, and stores of
// random entries that read back and write again to the same bytes in both
// serializer forms.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CommandOutput.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::settings::save_document_tests
{
namespace
{

using core::ErrorCode;
using core::u8;
using core::usize;
using Bytes = std::vector<u8>;

// The view borrows the string's bytes and takes the size explicitly, so no terminator is needed.
// In calls like V("done") the argument becomes a temporary std::string, and the view is good only
// until the end of that full expression.
core::BasicStringView<char8_t> V(std::string const& text)
{
    return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

std::string Str(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Writes two lowercase digits per byte, high half first, the same form as Python's bytes.hex(): a
// blank gives "20", a line feed "0a". As hex, a key or text with line breaks in it still fits on
// one line.
std::string Hex(std::string const& bytes)
{
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps both indices within 0 to 15. A signed char holding 0xc3 would be
    // negative, and so would its shifted index.
    for (unsigned char byte : bytes)
    {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

// Gives the bit pattern as eight hex digits, so that values which compare equal are still told
// apart: 0.0f is "00000000" and -0.0f is "80000000". The bits function of the Python script prints
// the same form.
std::string FloatBits(float value)
{
    core::u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08x", static_cast<unsigned>(bits));
    return buffer;
}

// The two registries a load needs to recognise a SaveValues section by name and to create its
// object. The random test also loads with empty ones, which makes the same section an unknown one.
struct Registry
{
    Registry()
    {
        types.Register(SaveValues::StaticType());
        core::RegisterSerializable<SaveValues>(serializables);
    }
    core::TypeRegistry types;
    core::SerializableRegistry serializables;
};

core::SerializerFactory FactoryOf(bool xml)
{
    return xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
}

// A failed save is recorded as a test failure but does not stop the caller, which then gets
// whatever bytes the stream took.
Bytes Save(Settings const& settings, bool xml)
{
    core::testing::ScriptedStream stream;
    EXPECT_EQ(settings.Save(stream, FactoryOf(xml)), ErrorCode::Ok);
    return stream.Stored();
}

// Reads the bytes through a fresh stream and hands back the error code unchecked, so the caller
// decides whether a failure ends its test.
ErrorCode Load(Settings& settings, Bytes const& bytes, bool xml, Registry& registry)
{
    core::testing::ScriptedStream stream;
    stream.Fill(bytes);
    return settings.Load(stream, FactoryOf(xml), registry.types, registry.serializables);
}

// One line per entry as both sides print it: the key's bytes, the kind and
// the value (a bool's text, an int in decimal, a float's bits, a text's
// bytes, the bits of each element of a float array).
std::vector<std::string> EntryLines(SaveValues const& values)
{
    std::vector<std::string> lines;
    for (usize index = 0; index < values.Count(); ++index)
    {
        SaveValues::Entry const& entry = values.At(index);
        // An empty key gives no digits, so its line starts with the blank, as in " text 616e".
        // Python builds the line the same way and strips only its right end.
        std::string line = Hex(Str(entry.key)) + " ";
        switch (entry.kind)
        {
        case SaveValues::Kind::Bool:
            line += std::string("bool ") + (entry.boolValue ? "true" : "false");
            break;
        case SaveValues::Kind::Int:
            line += "int " + std::to_string(entry.intValue);
            break;
        case SaveValues::Kind::Float:
            line += "float " + FloatBits(entry.floatValue);
            break;
        case SaveValues::Kind::Text:
            // An empty text leaves "text " with a blank at the end, which the loop below takes off
            // to match Python's rstrip.
            line += "text " + Hex(Str(entry.textValue));
            break;
        case SaveValues::Kind::Floats:
            // Each element brings its own leading blank, so an empty array ends as plain "floats"
            // and two elements read as "floats 3f800000 80000000".
            line += "floats";
            for (float element : entry.floatsValue)
                line += " " + FloatBits(element);
            break;
        }
        // Python prints no blank after an empty value.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Fixture that puts a saved document and a small reader script in a temporary folder and compares
// what Python finds there with the store. It needs the interpreter at one fixed path.
class SaveDocumentExpatTest : public ::foundation::testing::TempFolderTest
{
protected:
    SaveDocumentExpatTest() : ::foundation::testing::TempFolderTest("quoravel-save-expat") {}

    void SetUp() override
    {
        ::foundation::testing::TempFolderTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, so a machine without Python
        // reports the test as skipped and not as failed.
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
    }

    // The entries of the SaveValues section as Python finds them, in the
    // lines of EntryLines; the first line names the section's type.
    std::vector<std::string> ReadWithPython(Bytes const& document)
    {
        std::string const path = m_folder + "/save.xml";
        // Binary mode keeps the bytes as saved. The unnamed stream is destroyed at the end of the
        // statement, which flushes and closes the file before Python opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(document.data()),
                                                    static_cast<std::streamsize>(document.size()));
        std::string const script = m_folder + "/read.py";
        // The script finds elements by their name attribute. Unpacking into a one-element tuple
        // raises unless exactly one matches, and the asserts compare the written counts with the
        // children present. ElementTree gives None for the text of an empty element, hence the "or
        // ''" for keys and texts. Floats are parsed as doubles and packed to 32 bits, so the
        // decimal text must carry enough digits to land on the same float.
        std::ofstream(script) << "import struct, sys\n"
                                 "import xml.etree.ElementTree as ET\n"
                                 "def named(e, n): return [c for c in e if c.get('name') == n]\n"
                                 "def bits(t): return '%08x' % struct.unpack('<I', struct.pack('<f', float(t)))[0]\n"
                                 "root = ET.parse(sys.argv[1]).getroot()\n"
                                 "(sections,) = named(root, 'sections')\n"
                                 "for s in sections:\n"
                                 "    print(named(s, 'typeNamespace')[0].text + '::' + named(s, 'typeName')[0].text)\n"
                                 "    (values,) = named(named(s, 'payload')[0], 'values')\n"
                                 "    assert int(values.get('count')) == len(values)\n"
                                 "    for e in values:\n"
                                 "        key = (named(e, 'key')[0].text or '').encode('utf-8').hex()\n"
                                 "        kind = named(e, 'kind')[0].text\n"
                                 "        (v,) = named(e, 'value')\n"
                                 "        if kind == 'bool': out = v.text\n"
                                 "        elif kind == 'int': out = str(int(v.text))\n"
                                 "        elif kind == 'float': out = bits(v.text)\n"
                                 "        elif kind == 'text': out = (v.text or '').encode('utf-8').hex()\n"
                                 "        else:\n"
                                 "            assert int(v.get('count')) == len(v)\n"
                                 "            out = ' '.join(bits(f.text) for f in v)\n"
                                 "        print((key + ' ' + kind + ' ' + out).rstrip())\n";
        ::foundation::testing::CommandOutput const run =
            ::foundation::testing::RunCommand("/usr/bin/python3 " + script + " '" + path + "' 2>&1");
        // Standard error was joined to the output by 2>&1, so a Python traceback shows up in this
        // message.
        if (!run.Succeeded())
            ADD_FAILURE() << "Python could not read the save: " << run.text;
        // After a failure no partial output is returned. The caller's comparison then fails as
        // well, since it expects at least the line with the type.
        return run.Succeeded() ? run.Lines() : std::vector<std::string>();
    }
};

// Covers each kind with values that a text format loses easily: limits of the number types, signed
// zero, blanks, markup and multi-byte characters.
void FillEdges(SaveValues& values)
{
    values.SetBool(V("done"), true);
    values.SetBool(V("failed"), false);
    values.SetInt(V("int.min"), std::numeric_limits<int>::min());
    values.SetInt(V("int.max"), std::numeric_limits<int>::max());
    values.SetInt(V("zero"), 0);
    values.SetFloat(V("float.tenth"), 0.1f);
    values.SetFloat(V("float.negative zero"), -0.0f);
    // The smallest denormal, bits 00000001. It turns to zero if either side flushes denormals or
    // prints too few decimals.
    values.SetFloat(V("float.smallest"), std::numeric_limits<float>::denorm_min());
    values.SetFloat(V("float.largest"), std::numeric_limits<float>::max());
    values.SetFloat(V("float.lowest"), std::numeric_limits<float>::lowest());
    // Above 2^24 neighbouring floats are 2 apart. Printed with six significant digits this value
    // would be 1.67772e+07 and read back as 16777200.
    values.SetFloat(V("float.2^24+2"), 16777218.0f);
    values.SetText(V("text.empty"), V(""));
    values.SetText(V("text.blank"), V(" "));
    // Text of nothing but blanks looks like indentation between elements, so a reader or writer
    // that trims would lose it.
    values.SetText(V("text.blanks"), V(" \t \n "));
    values.SetText(V("text.around"), V("  both ends\t"));
    // Only line feeds are used for line breaks here, because an XML parser turns a literal
    // carriage return into a line feed.
    values.SetText(V("text.lines"), V("one\ntwo\n"));
    // The "<" and "&" must be escaped, and "]]>" may not stand literally in character data, so
    // this text reads back only if the writer handles all of them.
    values.SetText(V("text.markup"), V("<&>\"' ]]> <![CDATA[ <!-- -->"));
    // Holds UTF-8 sequences of two, three and four bytes.
    values.SetText(V("text.unicode"), V("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae"));
    values.SetText(V(""), V("an empty key"));
    values.SetText(V(" key with blanks "), V("x"));
    values.SetText(V("<key & \"quotes\">"), V("y"));
    values.SetText(V("\xc3\xa9t\xc3\xa9"), V("summer"));
    float const path[] = {1.0f, -0.0f, 1e-30f, std::numeric_limits<float>::max(), 3.14159274f};
    // The 5 must match the number of values in the array above.
    values.SetFloats(V("floats.path"), core::Span<float const>(path, 5));
    values.SetFloats(V("floats.none"), core::Span<float const>());
}

// The expected lines come from the store itself, so they follow its key order and not the order in
// which FillEdges sets the values. The document and the lines share no parsing code: expat reads
// the one, EntryLines the other.
TEST_F(SaveDocumentExpatTest, EveryValueTypeReadsInPythonAsStored)
{
    Settings settings(core::DefaultAllocator());
    FillEdges(settings.Section<SaveValues>());
    // The script prints the section's namespace and name joined by "::" before its entries, hence
    // this first line.
    std::vector<std::string> expected = {"rtti::foundation::settings::SaveValues"};
    for (std::string const& line : EntryLines(*settings.Find<SaveValues>()))
        expected.push_back(line);
    Bytes const document = Save(settings, true);
    std::vector<std::string> const lines = ReadWithPython(document);
    EXPECT_EQ(lines, expected) << std::string(document.begin(), document.end());
}

// A random store: keys and texts from bytes XML treats specially, blanks and
// non-ASCII; floats from random bits (NaN aside, which has no one value).
void FillRandom(SaveValues& values, std::mt19937& random)
{
    // The last piece is an escape written out as plain text. It must come back as five characters,
    // which fails if the writer leaves its "&" unescaped or the reader unescapes twice.
    static std::string const pieces[] = {" ", "\t", "\n", "<", ">", "&", "\"", "'", "]]>", "a", "Z", "0",
                                         "-", ".", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xae", "&amp;"};
    // Joins zero to five whole pieces, so multi-byte characters are never split and the result
    // stays valid UTF-8.
    auto const text = [&]
    {
        std::string out;
        for (unsigned length = random() % 6; length > 0; --length)
            out += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        return out;
    };
    // Draws 32 random bits until they form no NaN. Infinities, denormals and -0.0f pass. About one
    // pattern in 256 is a NaN, so the loop rarely repeats.
    auto const number = [&]
    {
        for (;;)
        {
            core::u32 bits = static_cast<core::u32>(random());
            float value = 0;
            std::memcpy(&value, &bits, 4);
            if (!std::isnan(value))
                return value;
        }
    };
    // Makes up to 23 setter calls. Keys are short and can repeat, the empty one comes up in a
    // sixth of the draws, so a later call may replace an entry with one of another kind and the
    // store may end up smaller than the count.
    for (unsigned count = random() % 24; count > 0; --count)
    {
        std::string const key = text();
        switch (random() % 5)
        {
        case 0:
            values.SetBool(V(key), random() % 2 == 0);
            break;
        case 1:
            // The conversion spreads the 32 random bits over the whole int range, negative values
            // included.
            values.SetInt(V(key), static_cast<int>(random()));
            break;
        case 2:
            values.SetFloat(V(key), number());
            break;
        case 3:
            values.SetText(V(key), V(text()));
            break;
        default:
        {
            std::vector<float> floats(random() % 5);
            for (float& element : floats)
                element = number();
            values.SetFloats(V(key), core::Span<float const>(floats.data(), floats.size()));
            break;
        }
        }
    }
}

TEST(SaveDocumentTests, RandomStoresReadBackWholeAndWriteAgainToTheSameBytes)
{
    Registry registry;
    // The seed is fixed, and the standard defines the sequence of mt19937, so a failing round can
    // be repeated by its number.
    std::mt19937 random(20270101);
    for (int round = 0; round < 200; ++round)
    {
        Settings original(core::DefaultAllocator());
        FillRandom(original.Section<SaveValues>(), random);
        for (bool xml : {false, true})
        {
            Bytes const first = Save(original, xml);
            Settings loaded(core::DefaultAllocator());
            ASSERT_EQ(Load(loaded, first, xml, registry), ErrorCode::Ok) << round << " " << xml;
            ASSERT_NE(loaded.Find<SaveValues>(), nullptr);
            // The values are compared before the bytes: this shows which entry was read wrongly,
            // while the second save below also catches differences in form or order.
            EXPECT_EQ(EntryLines(*loaded.Find<SaveValues>()), EntryLines(*original.Find<SaveValues>()))
                << round << " " << xml << "\n"
                << std::string(first.begin(), first.end());
            EXPECT_EQ(Save(loaded, xml), first) << round << " " << xml;

            // Carried by a build that knows no section type, the document is
            // written back as it was read.
            core::TypeRegistry noTypes;
            core::SerializableRegistry noSerializables;
            Settings carried(core::DefaultAllocator());
            ::foundation::testing::LogCapture log;
            core::testing::ScriptedStream in;
            in.Fill(first);
            ASSERT_EQ(carried.Load(in, FactoryOf(xml), noTypes, noSerializables), ErrorCode::Ok);
            ASSERT_EQ(carried.UnknownSectionCount(), 1u);
            // With no type registered the section cannot be turned into a SaveValues object, so
            // equal bytes show that the stored payload itself was kept.
            EXPECT_EQ(Save(carried, xml), first) << round << " " << xml;
        }
    }
}

} // namespace
} // namespace foundation::settings::save_document_tests
