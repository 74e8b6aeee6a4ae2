// Documents of the XML form held against Python's ElementTree (expat), a
// reader that shares no code with ours: what the engine writes must read
// there as the values that were written, and read back here and write again
// to the same bytes.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Xml/XmlTestSupport.h"
#include "Support/CommandOutput.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::xml
{
namespace
{

using core::i16;
using core::i32;
using core::i64;
using core::i8;
using core::ScalarKind;
using core::SerializeMode;
using core::u16;
using core::u64;
using testing::Str;
using testing::V;

// One value of the document: the kind decides which member holds it.
struct Value
{
    // Says which member Serialize and ExpectedLine look at. The other members keep their defaults,
    // so two Values of the same type can still be compared member by member.
    enum class Type
    {
        Scalar,
        Text,
        Guid,
        Blob
    };
    Type type = Type::Scalar;
    ScalarKind kind = ScalarKind::I32;
    u64 bits = 0; // the scalar's bytes, low first
    std::string text;
    core::Guid guid;
    std::vector<u8> blob;
};

// The caller has to pair the kind with a T of the same width, because sizeof(T) bytes are copied
// whatever the kind says. T may not be wider than the eight bytes of bits.
template <typename T>
Value ScalarOf(ScalarKind kind, T value)
{
    Value result;
    result.kind = kind;
    // Fills the first sizeof(T) bytes and leaves the rest zero, without extending a sign: the i8
    // -128 becomes 0x80, not 0xFF...80. ReadDocument clears bits to zero before reading, so a
    // value read back compares equal over all eight bytes.
    std::memcpy(&result.bits, &value, sizeof(T));
    return result;
}

Value TextOf(std::string text)
{
    Value result;
    result.type = Value::Type::Text;
    result.text = std::move(text);
    return result;
}

// Every value under the key "v<index>" of the root, in order.
void Serialize(core::ISerializer& serializer, std::vector<Value>& values, std::vector<std::string> const& keys)
{
    // The same loop writes and reads, depending on the mode of the serializer. That is why the
    // values are not const, and why a reader must be given the types, kinds and order the document
    // was written with.
    for (usize index = 0; index < values.size(); ++index)
    {
        Value& value = values[index];
        // There must be a key for each value; both callers build the list with
        // KeysFor(values.size()).
        serializer.Key(keys[index].c_str());
        switch (value.type)
        {
        case Value::Type::Scalar:
            serializer.Scalar(&value.bits, value.kind);
            break;
        case Value::Type::Text:
        {
            // Text takes the engine's own String by reference, so the text goes through a copy.
            // Storing the copy back afterwards is what carries a text that was read into the
            // Value; when writing it merely puts the same text back.
            String text(V(value.text));
            serializer.Text(text);
            value.text = Str(text);
            break;
        }
        case Value::Type::Guid:
            serializer.GuidValue(value.guid);
            break;
        case Value::Type::Blob:
            // The size comes from the vector, not from the document, so a reader must already hold
            // a blob of the right length. For the empty blob the size is 0.
            serializer.Blob(value.blob.data(), value.blob.size());
            break;
        }
    }
}

// The names depend on the position alone: a count of 3 gives v0, v1, v2. Writer, reader and the
// expected lines each build the list again and still agree.
std::vector<std::string> KeysFor(usize count)
{
    std::vector<std::string> keys;
    for (usize index = 0; index < count; ++index)
        keys.push_back("v" + std::to_string(index));
    return keys;
}

// Takes the values by copy because Serialize wants them mutable and assigns the texts again; the
// caller's list stays as it was.
std::string WriteDocument(std::vector<Value> values)
{
    std::vector<std::string> const keys = KeysFor(values.size());
    XmlSerializer writer(core::DefaultAllocator());
    Serialize(writer, values, keys);
    EXPECT_TRUE(writer.IsOk());
    String out;
    writer.GetOutput(out);
    return Str(out);
}

// Reads values shaped like `shape` back through the factory's read context.
std::vector<Value> ReadDocument(std::string const& text, std::vector<Value> shape, bool& ok)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end of the stream, where a reader would find nothing.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = XmlSerializerFactory()(stream, SerializeMode::Read);
    // Keeps the type, kind and blob size as the shape of the read and wipes the contents, so that
    // the original values cannot pass as read ones. The marker "unread" matters for the empty
    // text: had it been cleared to "", a text that was never read would look right.
    for (Value& value : shape)
    {
        value.bits = 0;
        value.text = "unread";
        value.guid = core::Guid();
        std::fill(value.blob.begin(), value.blob.end(), u8(0));
    }
    std::vector<std::string> const keys = KeysFor(shape.size());
    Serialize(*context->serializer, shape, keys);
    // Asked once after the last value, which is enough because a failure stays in the status when
    // later reads succeed.
    ok = static_cast<XmlSerializer*>(context->serializer)->IsOk();
    return shape;
}

// Gives two lower case digits a byte, the form Python's bytes.hex() prints: "caf\xc3\xa9" becomes
// 636166c3a9. The loop variable is unsigned so that byte >> 4 stays within 0 to 15; a signed 0xc3
// would index before the table.
std::string Hex(std::string const& bytes)
{
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes)
    {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

// Gives the tests a temporary folder for the document and the script, and the way to run Python
// over them.
class XmlSerializerExpatTest : public ::foundation::testing::TempFolderTest
{
protected:
    XmlSerializerExpatTest() : ::foundation::testing::TempFolderTest("quoravel-xml-expat") {}

    void SetUp() override
    {
        ::foundation::testing::TempFolderTest::SetUp();
        // Looks for the same path that ReadWithPython runs. Skipping here skips the tests of this
        // fixture altogether, including the one that reads back without Python.
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
    }

    // Per child of the root, what Python makes of it: the tag, the name and a
    // value in a form both sides can compare (hex of the text's UTF-8, the
    // float's bits after Python's float(), uuid's 128-bit integer, the blob's
    // bytes from bytes.fromhex). Empty when expat refuses the document.
    std::vector<std::string> ReadWithPython(std::string const& document)
    {
        std::string const path = m_folder + "/document.xml";
        // Binary mode keeps the line ends as the serializer wrote them. The stream is a temporary,
        // so it is closed at the end of the statement and the file is complete before Python opens
        // it.
        std::ofstream(path, std::ios::binary) << document;
        std::string const script = m_folder + "/read.py";
        // The script prints the root's tag, then one line of tag, name and value for each child.
        // Texts go out as hex, so a text holding a newline still takes one line. An empty element
        // has no text in ElementTree, hence the "or ''"; its line then ends in a blank after the
        // name, just as ExpectedLine builds it.
        std::ofstream(script) << "import struct, sys, uuid\n"
                                 "import xml.etree.ElementTree as ET\n"
                                 "root = ET.parse(sys.argv[1]).getroot()\n"
                                 "print(root.tag)\n"
                                 "for e in root:\n"
                                 "    t = e.text or ''\n"
                                 "    n = e.get('name', '')\n"
                                 "    if e.tag == 'f32':\n"
                                 "        v = '%08x' % struct.unpack('<I', struct.pack('<f', float(t)))[0]\n"
                                 "    elif e.tag == 'f64':\n"
                                 "        v = '%016x' % struct.unpack('<Q', struct.pack('<d', float(t)))[0]\n"
                                 "    elif e.tag in ('i8','i16','i32','i64','u8','u16','u32','u64'):\n"
                                 "        v = str(int(t))\n"
                                 "    elif e.tag == 'bool':\n"
                                 "        v = t\n"
                                 "    elif e.tag == 'blob':\n"
                                 "        v = bytes.fromhex(t).hex()\n"
                                 "    elif n.startswith('g'):\n"
                                 "        v = '%032x' % uuid.UUID(t).int\n"
                                 "    else:\n"
                                 "        v = t.encode('utf-8').hex()\n"
                                 "    print(e.tag, n, v)\n";
        ::foundation::testing::CommandOutput const run =
            ::foundation::testing::RunCommand("/usr/bin/python3 " + script + " '" + path + "' 2>&1");
        // The error output was merged into the captured text by 2>&1, so Python's traceback shows
        // up in the message. This failure does not stop the test; the empty list returned below
        // makes the caller's size check stop it.
        if (!run.Succeeded())
            ADD_FAILURE() << "expat refused the document: " << run.text;
        return run.Succeeded() ? run.Lines() : std::vector<std::string>();
    }
};

// What Python must print for a value written under `name`.
std::string ExpectedLine(Value const& value, std::string const& name)
{
    // The longest text put here is a GUID of 32 digits and its terminator, 33 bytes.
    char buffer[64];
    switch (value.type)
    {
    case Value::Type::Text:
        return "string " + name + " " + Hex(value.text);
    case Value::Type::Guid:
        // The high half comes first, as in the 128-bit integer Python prints. The halves
        // 0123456789abcdef and fedcba9876543210 give 0123456789abcdeffedcba9876543210.
        std::snprintf(buffer, sizeof(buffer), "%016llx%016llx", static_cast<unsigned long long>(value.guid.high),
                      static_cast<unsigned long long>(value.guid.low));
        return "string " + name + " " + buffer;
    case Value::Type::Blob:
        return "blob " + name + " " + Hex(std::string(value.blob.begin(), value.blob.end()));
    case Value::Type::Scalar:
        break;
    }
    // The tag is taken from the serializer while the script compares with literal names. A numeric
    // tag the script does not know would be printed as the hex of its text and so differ from the
    // line built here.
    std::string const tag = Str(XmlSerializer::ScalarTag(value.kind));
    switch (value.kind)
    {
    case ScalarKind::Bool:
        return tag + " " + name + " " + ((value.bits & 0xFF) != 0 ? "true" : "false");
    case ScalarKind::I8:
        // The cast takes the low byte and brings the sign back, so bits of 0x80 print as -128.
        // std::to_string has no overload for a single byte, so the value is promoted to int and
        // prints as a number, not as a character.
        return tag + " " + name + " " + std::to_string(static_cast<i8>(value.bits));
    case ScalarKind::I16:
        return tag + " " + name + " " + std::to_string(static_cast<i16>(value.bits));
    case ScalarKind::I32:
        return tag + " " + name + " " + std::to_string(static_cast<i32>(value.bits));
    case ScalarKind::I64:
        return tag + " " + name + " " + std::to_string(static_cast<i64>(value.bits));
    case ScalarKind::U8:
        return tag + " " + name + " " + std::to_string(static_cast<u8>(value.bits));
    case ScalarKind::U16:
        return tag + " " + name + " " + std::to_string(static_cast<u16>(value.bits));
    case ScalarKind::U32:
        return tag + " " + name + " " + std::to_string(static_cast<u32>(value.bits));
    case ScalarKind::U64:
        return tag + " " + name + " " + std::to_string(value.bits);
    case ScalarKind::F32:
        // Compares the bit pattern rather than a decimal text, so -0.0f (80000000) differs from
        // 0.0f and no second rounding can hide an error.
        std::snprintf(buffer, sizeof(buffer), "%08x", static_cast<unsigned>(value.bits));
        return tag + " " + name + " " + buffer;
    case ScalarKind::F64:
        std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(value.bits));
        return tag + " " + name + " " + buffer;
    }
    return std::string();
}

// Every value kind at its edges, and texts that XML treats specially.
std::vector<Value> EdgeValues()
{
    // Some literals are not representable: 16777217.0f is stored as 16777216 and
    // 9007199254740993.0 as 9007199254740992, and 2.2250738585072011e-308 lies between the largest
    // subnormal and the smallest normal double. Among the texts are blanks alone, the end of a
    // CDATA section and ready-made markup that must come back as plain characters. The byte order
    // mark is a literal of its own because the "a" after it would otherwise be taken as part of
    // the hex escape.
    std::vector<Value> values = {
        ScalarOf(ScalarKind::Bool, u8(1)),
        ScalarOf(ScalarKind::Bool, u8(0)),
        ScalarOf(ScalarKind::I8, std::numeric_limits<i8>::min()),
        ScalarOf(ScalarKind::I8, std::numeric_limits<i8>::max()),
        ScalarOf(ScalarKind::U8, std::numeric_limits<u8>::max()),
        ScalarOf(ScalarKind::I16, std::numeric_limits<i16>::min()),
        ScalarOf(ScalarKind::I16, std::numeric_limits<i16>::max()),
        ScalarOf(ScalarKind::U16, std::numeric_limits<u16>::max()),
        ScalarOf(ScalarKind::I32, std::numeric_limits<i32>::min()),
        ScalarOf(ScalarKind::I32, std::numeric_limits<i32>::max()),
        ScalarOf(ScalarKind::U32, std::numeric_limits<u32>::max()),
        ScalarOf(ScalarKind::I64, std::numeric_limits<i64>::min()),
        ScalarOf(ScalarKind::I64, std::numeric_limits<i64>::max()),
        ScalarOf(ScalarKind::U64, std::numeric_limits<u64>::max()),
        ScalarOf(ScalarKind::U64, u64(0)),
        ScalarOf(ScalarKind::F32, 0.1f),
        ScalarOf(ScalarKind::F32, -0.0f),
        ScalarOf(ScalarKind::F32, std::numeric_limits<float>::denorm_min()),
        ScalarOf(ScalarKind::F32, std::numeric_limits<float>::min()),
        ScalarOf(ScalarKind::F32, std::numeric_limits<float>::max()),
        ScalarOf(ScalarKind::F32, std::numeric_limits<float>::lowest()),
        ScalarOf(ScalarKind::F32, 16777217.0f),
        ScalarOf(ScalarKind::F32, 1e-10f),
        ScalarOf(ScalarKind::F32, 3.4028235e38f),
        ScalarOf(ScalarKind::F64, 0.1),
        ScalarOf(ScalarKind::F64, -0.0),
        ScalarOf(ScalarKind::F64, 1e20),
        ScalarOf(ScalarKind::F64, 1e21),
        ScalarOf(ScalarKind::F64, 123456789012345680.0),
        ScalarOf(ScalarKind::F64, std::numeric_limits<double>::denorm_min()),
        ScalarOf(ScalarKind::F64, std::numeric_limits<double>::min()),
        ScalarOf(ScalarKind::F64, std::numeric_limits<double>::max()),
        ScalarOf(ScalarKind::F64, 9007199254740993.0),
        ScalarOf(ScalarKind::F64, 2.2250738585072011e-308),
        ScalarOf(ScalarKind::F64, 5e-324),
        ScalarOf(ScalarKind::F64, 1.7976931348623157e308),
        ScalarOf(ScalarKind::F64, 0.30000000000000004),
        TextOf(""),
        TextOf(" "),
        TextOf("   "),
        TextOf("\t"),
        TextOf("\n"),
        TextOf(" \t\n "),
        TextOf("  leading"),
        TextOf("trailing  "),
        TextOf("\tboth\n"),
        TextOf("line one\nline two"),
        TextOf("]]>"),
        TextOf("a]]>b"),
        TextOf("<&>\"'"),
        TextOf("&amp; is not an entity here"),
        TextOf("<![CDATA[x]]>"),
        TextOf("<!-- not a comment -->"),
        TextOf("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae"),
        TextOf("\xef\xbb\xbf" "after a byte order mark"),
    };
    // One Value is reused for the GUIDs; push_back copies it, so changing it afterwards does not
    // touch those already in the list.
    Value guid;
    guid.type = Value::Type::Guid;
    guid.guid = core::Guid(0x0123456789abcdefull, 0xfedcba9876543210ull);
    values.push_back(guid);
    guid.guid = core::Guid(~0ull, ~0ull);
    values.push_back(guid);
    guid.guid = core::Guid();
    values.push_back(guid);
    Value blob;
    blob.type = Value::Type::Blob;
    // Pushed before any bytes are set, so the list also holds a blob of length 0.
    values.push_back(blob);
    // Bytes below 0x10 show whether a leading zero digit is kept, and 0x3c and 0x26 are the codes
    // of "<" and "&", which must not appear as markup.
    blob.blob = {0x00, 0x0f, 0xa0, 0xff, 0x3c, 0x26};
    values.push_back(blob);
    return values;
}

// Guid values carry names starting with 'g' for the Python side to know them.
std::vector<std::string> ExpectedLines(std::vector<Value> const& values)
{
    // The root's line comes first, so the line for values[i] stands at i + 1. The names here are
    // still the plain keys.
    std::vector<std::string> lines = {"root"};
    std::vector<std::string> const keys = KeysFor(values.size());
    for (usize index = 0; index < values.size(); ++index)
        lines.push_back(ExpectedLine(values[index], keys[index]));
    return lines;
}

// Python's view needs the GUIDs told apart from texts; they get their own keys.
std::string MarkGuids(std::string document, std::vector<Value> const& values)
{
    std::vector<std::string> const keys = KeysFor(values.size());
    for (usize index = 0; index < values.size(); ++index)
    {
        if (values[index].type != Value::Type::Guid)
            continue;
        // The quotes belong to the search, so that looking for v5 cannot stop at v55. For v55 the
        // attribute name="v55" becomes name="gv55".
        std::string const from = "name=\"" + keys[index] + "\"";
        std::string const to = "name=\"g" + keys[index] + "\"";
        usize const at = document.find(from);
        if (at != std::string::npos)
            document.replace(at, from.size(), to);
    }
    return document;
}

TEST_F(XmlSerializerExpatTest, EveryValueKindAtItsEdgesReadsTheSameInPython)
{
    std::vector<Value> const values = EdgeValues();
    std::string const document = WriteDocument(values);
    std::vector<std::string> expected = ExpectedLines(values);
    std::vector<std::string> const keys = KeysFor(values.size());
    // Gives the expected GUID lines the same "g" that MarkGuids puts into the document. The first
    // match of the key is the name, since the tag "string" in front of it holds no "v".
    for (usize index = 0; index < values.size(); ++index)
        if (values[index].type == Value::Type::Guid)
            expected[index + 1].replace(expected[index + 1].find(keys[index]), keys[index].size(), "g" + keys[index]);
    std::vector<std::string> const lines = ReadWithPython(MarkGuids(document, values));
    // Has to stop the test, because the loop below indexes lines by the size of expected and the
    // list is empty when Python fails.
    ASSERT_EQ(lines.size(), expected.size()) << document;
    for (usize index = 0; index < expected.size(); ++index)
        EXPECT_EQ(lines[index], expected[index]) << document;
}

TEST_F(XmlSerializerExpatTest, EveryValueKindAtItsEdgesSurvivesReadingAndWritingAgain)
{
    std::vector<Value> const values = EdgeValues();
    std::string const first = WriteDocument(values);
    bool ok = false;
    std::vector<Value> const read = ReadDocument(first, values, ok);
    EXPECT_TRUE(ok);
    for (usize index = 0; index < values.size(); ++index)
    {
        EXPECT_EQ(read[index].bits, values[index].bits) << index;
        // Texts are compared for Text values alone, because ReadDocument leaves "unread" in the
        // others. The remaining members hold equal defaults where they are not used and need no
        // such test.
        if (values[index].type == Value::Type::Text)
        {
            // Compared as hex so that a failure shows which blanks or control characters differ.
            EXPECT_EQ(Hex(read[index].text), Hex(values[index].text)) << index;
        }
        EXPECT_EQ(read[index].guid, values[index].guid) << index;
        EXPECT_EQ(read[index].blob, values[index].blob) << index;
    }
    // Comparing the values is not enough: the second document must also choose the same number
    // texts, escapes and layout as the first.
    EXPECT_EQ(WriteDocument(read), first);
}

} // namespace
} // namespace foundation::xml
