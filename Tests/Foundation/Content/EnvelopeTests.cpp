// Envelope files: their XML and binary layouts, round trips, every failure
// text of the reader, the cached source name, and writes that must leave a
// good envelope alone.

#include "ContentTestSupport.h"
#include "Foundation/Xml/Xml.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace foundation::content::testing
{
namespace
{

// The array has one element more than the text, for the terminator at which the std::string
// constructor stops.
std::string GuidText(Guid const& guid)
{
    char8_t text[Guid::kTextLength + 1];
    guid.ToChars(text);
    return std::string(reinterpret_cast<char const*>(text));
}

std::unique_ptr<core::MemoryStream> StreamOf(std::string const& bytes)
{
    auto stream = std::make_unique<core::MemoryStream>(core::DefaultAllocator());
    stream->Write(bytes.data(), bytes.size());
    // Rewinds the stream, so that a reader starts at the first byte and not behind the last one
    // written.
    stream->Seek(0, core::sys::SeekOrigin::Begin);
    return stream;
}

// Copies the value as it lies in memory, so the bytes are little-endian on a little-endian host.
// Callers name T because it fixes the width of the field: a core::u32 of 3 appends the bytes 03 00
// 00 00.
template <typename T>
void PutLittleEndian(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The prefix counts bytes and no terminator follows. "Mesh" takes eight bytes: 04 00 00 00 and its
// four letters.
void PutText(std::string& out, std::string const& text)
{
    PutLittleEndian<core::u32>(out, static_cast<core::u32>(text.size()));
    out += text;
}

class Envelope : public ContentFolderTest
{
};

TEST_F(Envelope, XmlFormHoldsTheKeysInOrderUnderRoot)
{
    Mesh mesh = MakeMesh("rock", 3, "Art/rock.fbx");
    // A mesh without a source name shows that the source element is still written, with empty
    // text, and keeps its place in the order.
    Mesh unsourced = MakeMesh("pebble", 1);
    // Every hex digit tells its position, so a swapped half or byte would show. The high word
    // fills the first three groups of the text, the low word the last two.
    Guid const id(0x0123456789abcdefull, 0xfedcba9876543210ull);
    Author(Form::Xml, "Rock", id, mesh);
    Author(Form::Xml, "Pebble", Guid(1, 1), unsourced);

    struct Expected
    {
        char const* tag;
        char const* name;
    };
    // The loop walks this list and the root's children in step, so a missing, extra or moved
    // element fails at the first place where the two differ.
    Expected const order[] = {{"string", "guid"},   {"string", "typeNamespace"}, {"string", "typeName"},
                              {"string", "source"}, {"array", "dataVersions"},   {"object", "payload"}};
    for (std::string const file : {"Rock.xasset", "Pebble.xasset"})
    {
        std::string const text = Get(PathOf(file));
        xml::XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(View(text)), xml::XmlResult::Ok) << text;
        xml::XmlElement const* root = document.RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Text(root->TagName()), "root");
        xml::XmlElement const* element = root->FirstChildElement();
        for (Expected const& expected : order)
        {
            ASSERT_NE(element, nullptr) << file << ": missing " << expected.name;
            EXPECT_EQ(Text(element->TagName()), expected.tag);
            EXPECT_EQ(Text(element->GetAttribute(u8"name")), expected.name);
            core::String content;
            element->GetTextContent(content);
            if (std::string(expected.name) == "guid")
            {
                EXPECT_EQ(Text(content),
                          file == "Rock.xasset" ? "01234567-89ab-cdef-fedc-ba9876543210" : GuidText(Guid(1, 1)));
            }
            if (std::string(expected.name) == "typeNamespace")
            {
                EXPECT_EQ(Text(content), "rtti::tests");
            }
            if (std::string(expected.name) == "source")
            {
                EXPECT_EQ(Text(content), file == "Rock.xasset" ? "Art/rock.fbx" : "");
            }
            if (std::string(expected.name) == "dataVersions")
            {
                EXPECT_EQ(Text(element->GetAttribute(u8"count")), "1");
            }
            element = element->NextSiblingElement();
        }
        // After the last expected key no sibling may be left, which rules out further elements
        // under the root.
        EXPECT_EQ(element, nullptr) << file;
    }
}

TEST_F(Envelope, BinaryFormIsTheGuidThenLengthPrefixedTextsAndNoSource)
{
    Mesh mesh = MakeMesh("rock", 3, "Art/rock.fbx");
    Guid const id(0x1122334455667788ull, 0x99aabbccddeeff00ull);
    Author(Form::Binary, "Rock", id, mesh);

    // The expected file is built field by field and compared whole, so padding, a changed order or
    // a trailing byte would all fail. It comes to 79 bytes: 16 for the guid, 15 and 8 for the two
    // texts, 16 for the data versions and 24 for the payload.
    std::string expected;
    PutLittleEndian<core::u64>(expected, id.high);
    PutLittleEndian<core::u64>(expected, id.low);
    PutText(expected, "rtti::tests");
    PutText(expected, "Mesh");
    // The data versions are a count followed by pairs of type id and version: here one pair, Mesh
    // at version 2.
    PutLittleEndian<core::u32>(expected, 1);
    PutLittleEndian<core::u64>(expected, Mesh::StaticType().id);
    PutLittleEndian<core::u32>(expected, 2);
    // The payload has no keys or type marks, only values in a fixed order: the label, the count,
    // then the number of weights and the weights.
    PutText(expected, "rock");
    PutLittleEndian<core::u32>(expected, 3);
    PutLittleEndian<core::u32>(expected, 2);
    PutLittleEndian<float>(expected, 0.5f);
    PutLittleEndian<float>(expected, 2.0f);

    std::string const stored = Get(PathOf("Rock.rasset"));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.find("Art/rock.fbx"), std::string::npos);
}

class EnvelopeRoundTrip : public ContentFolderTest, public ::testing::WithParamInterface<Form>
{
};

TEST_P(EnvelopeRoundTrip, ObjectAndSourceNameComeBack)
{
    Mesh mesh = MakeMesh("rock", 42, "Art/rock.fbx");
    Author(GetParam(), "Props/Rock", Guid(4, 2), mesh);

    std::unique_ptr<ContentDatabase> const database = Open(GetParam());
    Instance* const rock = database->GetInstance(Guid(4, 2));
    ASSERT_NE(rock, nullptr);
    // The XML form keeps the name in the header; the binary form has none, so
    // it comes from the object, whose record here does not store it.
    EXPECT_EQ(Text(rock->SourceName()), GetParam() == Form::Xml ? "Art/rock.fbx" : "");

    RefPtr<core::ISerializable> const object = database->ReadObject(Guid(4, 2));
    ASSERT_TRUE(object);
    // Types are compared by address, which requires the one static Mesh type and makes the cast
    // below valid.
    ASSERT_EQ(&object->GetType(), &Mesh::StaticType());
    Mesh const& read = static_cast<Mesh const&>(*object);
    EXPECT_EQ(Text(read.label), "rock");
    EXPECT_EQ(read.count, 42u);
    ASSERT_EQ(read.weights.Size(), 2u);
    EXPECT_EQ(read.weights[1], 2.0f);
    // Every read caches the object's own name.
    EXPECT_EQ(Text(rock->SourceName()), "");
}

INSTANTIATE_TEST_SUITE_P(BothForms, EnvelopeRoundTrip, ::testing::Values(Form::Xml, Form::Binary));

// Envelopes larger than the reader's 64 KiB buffer, whose texts and arrays
// straddle its edges, come back whole from the file; the same file cut just
// before, at and after a buffer's edge does not read.
TEST_P(EnvelopeRoundTrip, LargeEnvelopesReadWholeThroughTheBuffer)
{
    Mesh mesh = MakeMesh("", 7, "Art/big.fbx");
    std::string label;
    // Each number divisible by seven is followed by an ampersand, giving "0 & 1 2 3 4 5 6 7 & ".
    // XML has to escape it, so the long text is full of escapes that a buffer's edge may split. At
    // 70000 bytes the label alone is larger than one buffer.
    for (int i = 0; label.size() < 70000; ++i)
        label += std::to_string(i) + (i % 7 == 0 ? " & " : " ");
    mesh.label = core::String(View(label), core::DefaultAllocator());
    // Drops the weights that MakeMesh put in, so the array holds just the 30000 values pushed
    // below.
    mesh.weights.Clear();
    // Quarter steps up to 7499.75 are exact in a float, so the values can be compared with ==
    // after the round trip.
    for (int i = 0; i < 30000; ++i)
        mesh.weights.PushBack(static_cast<float>(i) * 0.25f);
    Author(GetParam(), "Big", Guid(6, 6), mesh);

    std::unique_ptr<ContentDatabase> const database = Open(GetParam());
    RefPtr<core::ISerializable> const object = database->ReadObject(Guid(6, 6));
    ASSERT_TRUE(object);
    Mesh const& read = static_cast<Mesh const&>(*object);
    EXPECT_EQ(Text(read.label), label);
    ASSERT_EQ(read.weights.Size(), 30000u);
    bool same = true;
    // One flag gathers the comparison, so a broken array gives one failure instead of up to 30000.
    for (int i = 0; i < 30000; ++i)
        same = same && read.weights[i] == static_cast<float>(i) * 0.25f;
    EXPECT_TRUE(same);

    std::string const file = GetParam() == Form::Xml ? "Big.xasset" : "Big.rasset";
    std::string const whole = Get(PathOf(file));
    // The file must be longer than 131072 bytes, the largest fixed cut below; otherwise substr
    // would return the whole file and the read would rightly succeed.
    ASSERT_GT(whole.size(), 2u * 65536u);
    // The first three lengths lie around the first buffer's edge and the fourth on the second
    // edge. The last one drops four bytes: the final float in the binary form, part of the closing
    // tag in the XML form.
    for (std::size_t length :
         {std::size_t(65535), std::size_t(65536), std::size_t(65537), std::size_t(131072), whole.size() - 4})
    {
        Put(PathOf(file), whole.substr(0, length));
        // A new database for each cut, so that nothing kept from an earlier read can answer.
        std::unique_ptr<ContentDatabase> const cut = Open(GetParam());
        EXPECT_FALSE(cut->ReadObject(Guid(6, 6))) << length << " of " << whole.size() << " bytes";
    }
}

TEST_F(Envelope, XmlWithoutSourceElementReads)
{
    Mesh mesh = MakeMesh("rock", 5, "Art/rock.fbx");
    Author(Form::Xml, "Rock", Guid(1, 5), mesh);
    std::string text = Get(PathOf("Rock.xasset"));
    // This has to match the writer's text to the letter. If the layout changes, the assertion
    // below stops the test and prints the file, instead of letting it go on with the element still
    // there.
    std::string const element = "<string name=\"source\">Art/rock.fbx</string>";
    std::string::size_type const at = text.find(element);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, element.size());
    Put(PathOf("Rock.xasset"), text);

    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    RefPtr<core::ISerializable> const object = database->ReadObject(Guid(1, 5));
    ASSERT_TRUE(object);
    // The source element is optional: the payload reads without it, whereas an envelope without
    // its guid or type names has no header.
    EXPECT_EQ(static_cast<Mesh const&>(*object).count, 5u);
}

// Each failure of the reader has its own sentence.
TEST_F(Envelope, ReaderFailuresSayWhatWentWrong)
{
    Mesh mesh = MakeMesh("rock", 1);
    Picture picture;
    picture.width = 64;
    // Known to the type registry but not to the serializable one.
    static core::TypeInfo const shadowType = core::MakeTypeInfo<Mesh>("Shadow", "rtti::tests", nullptr, 0);
    m_registries.types.Register(shadowType);
    std::unique_ptr<ContentDatabase> const xmlDatabase = Open(Form::Xml);
    std::unique_ptr<ContentDatabase> const binaryDatabase = Open(Form::Binary);
    Group& xmlRoot = *xmlDatabase->RootGroup();
    Group& binaryRoot = *binaryDatabase->RootGroup();

    Instance* const rock = Author(*binaryDatabase, "Rock", Guid(1, 1), mesh);
    std::string const good = Get(PathOf("Rock.rasset"));
    Author(*binaryDatabase, "Image", Guid(2, 2), picture);
    std::string const image = Get(PathOf("Image.rasset"));
    // WriteObject names the type the instance records, whatever the object.
    Instance* const ghost = binaryRoot.AddInstance(Guid(3, 3), u8"Ghost", u8"rtti::tests", u8"Ghost");
    ASSERT_EQ(ghost->WriteObject(mesh), ErrorCode::Ok);
    // The envelope will name rtti::tests.Shadow, which the type registry knows but the
    // serializable one does not. Ghost above is in neither, and so gets the other sentence.
    Instance* const shadow = binaryRoot.AddInstance(Guid(4, 4), u8"Shadow", u8"rtti::tests", u8"Shadow");
    ASSERT_EQ(shadow->WriteObject(mesh), ErrorCode::Ok);
    // The header names the Picture type while the data versions and payload are a mesh's. Guid and
    // type therefore pass the check, and the read fails only when it gets to the payload.
    Instance* const misversioned = binaryRoot.AddInstance(Guid(5, 5), u8"Odd", u8"rtti::image", u8"Image");
    ASSERT_EQ(misversioned->WriteObject(mesh), ErrorCode::Ok);

    // These instances are never written; they lend an identity to hold other envelopes against.
    // otherId is given Rock's bytes, whose guid differs. texture shares Image's guid, so there the
    // type alone is wrong.
    Instance* const otherId = binaryRoot.AddInstance(Guid(1, 2), u8"Other", u8"rtti::tests", u8"Mesh");
    Instance* const texture = binaryRoot.AddInstance(Guid(2, 2), u8"Texture", u8"rtti::texture", u8"Image");
    Instance* const xmlRock = xmlRoot.AddInstance(Guid(1, 1), u8"Rock", u8"rtti::tests", u8"Mesh");

    std::string const payloadText = "the payload did not read: a missing or misspelled key, a value of the wrong "
                                    "kind, or dataVersions other than this build's";
    // One read: the bytes go to the instance, and check says whether the envelope's guid and type
    // must be the instance's own. With prefixOnly the error need only begin with the expected
    // text; with described it must also go on after it.
    struct Case
    {
        char const* what;
        Instance* instance;
        std::string bytes;
        bool check;
        std::string expected;
        bool prefixOnly;
        bool described;
    };
    // The cut payload loses three of the last float's four bytes, so its header is whole and the
    // failure can only come from the payload. The empty binary and the broken XML fail earlier,
    // with the same header sentence.
    std::vector<Case> const cases = {
        {"not XML", xmlRock, "<root><string name=", true, "no envelope header (guid, typeNamespace, typeName)", false,
         false},
        {"empty binary", rock, "", true, "no envelope header (guid, typeNamespace, typeName)", false, false},
        {"another guid", otherId, good, true,
         "the envelope's guid " + GuidText(Guid(1, 1)) + " is not this asset's (" + GuidText(Guid(1, 2)) + ")", false,
         false},
        {"another type", texture, image, true,
         "the envelope's type 'rtti::image.Image' is not this asset's ('rtti::texture.Image')", false, false},
        {"unregistered type", ghost, Get(PathOf("Ghost.rasset")), false,
         "the type 'Ghost' is not registered in this build", false, false},
        {"not serializable", shadow, Get(PathOf("Shadow.rasset")), false,
         "the type 'Shadow' is not serializable in this build", false, false},
        {"cut payload", rock, good.substr(0, good.size() - 3), true, payloadText + " - ", true, true},
        {"other data versions", misversioned, Get(PathOf("Odd.rasset")), true, payloadText, true, false},
    };
    for (Case const& c : cases)
    {
        std::unique_ptr<core::MemoryStream> const stream = StreamOf(c.bytes);
        EnvelopeReadResult const result = c.instance->ReadEnvelope(*stream, c.check);
        ASSERT_FALSE(result) << c.what;
        std::string const text = Text(result.Error());
        if (c.prefixOnly)
        {
            EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.what;
            if (c.described)
            {
                // The wording after the dash is left open; the test only asks that the reader adds
                // a description.
                EXPECT_GT(text.size(), c.expected.size()) << c.what << ": no description after the payload text";
            }
        }
        else
        {
            EXPECT_EQ(text, c.expected) << c.what;
        }
    }

    // Without the check the envelope's own type is built.
    std::unique_ptr<core::MemoryStream> const imageStream = StreamOf(image);
    // The "another type" row above had this instance refuse the very same bytes; the difference is
    // the check alone.
    EnvelopeReadResult const unchecked = texture->ReadEnvelope(*imageStream, false);
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(&unchecked.Value()->GetType(), &Picture::StaticType());
}

// A binary envelope laid out by hand, cut at every length and with each of
// its counts made huge: only the whole file reads; a cut or a count inside
// the three header fields fails as the header, anything later as the
// payload, and no count is believed beyond the bytes that are there.
TEST_F(Envelope, DamagedBinaryEnvelopesFailWithoutBelievingTheirCounts)
{
    std::unique_ptr<ContentDatabase> const database = Open(Form::Binary);
    // The guid and type names are those in the bytes below, so the undamaged envelope reads and
    // each failure comes from the damage.
    Instance* const rock = database->RootGroup()->AddInstance(Guid(7, 9), u8"Rock", u8"rtti::tests", u8"Mesh");
    std::string bytes;
    PutLittleEndian<core::u64>(bytes, 7);
    PutLittleEndian<core::u64>(bytes, 9);
    // The offsets kept on the way are namespaceCount 16, nameCount 31, headerEnd 39, labelCount 55
    // and weightCount 67, in a file of 79 bytes.
    std::size_t const namespaceCount = bytes.size();
    PutText(bytes, "rtti::tests");
    std::size_t const nameCount = bytes.size();
    PutText(bytes, "Mesh");
    std::size_t const headerEnd = bytes.size();
    PutLittleEndian<core::u32>(bytes, 1);
    PutLittleEndian<core::u64>(bytes, Mesh::StaticType().id);
    PutLittleEndian<core::u32>(bytes, 2);
    std::size_t const labelCount = bytes.size();
    PutText(bytes, "rock");
    PutLittleEndian<core::u32>(bytes, 3);
    std::size_t const weightCount = bytes.size();
    PutLittleEndian<core::u32>(bytes, 2);
    PutLittleEndian<float>(bytes, 0.5f);
    PutLittleEndian<float>(bytes, 2.0f);

    std::string const header = "no envelope header (guid, typeNamespace, typeName)";
    std::string const payload = "the payload did not read";
    // Folds both outcomes into one string: "read" for success, the reader's sentence for failure.
    auto const read = [&](std::string const& damaged)
    {
        std::unique_ptr<core::MemoryStream> const stream = StreamOf(damaged);
        EnvelopeReadResult const result = rock->ReadObjectFrom(*stream);
        return result ? std::string("read") : Text(result.Error());
    };
    ASSERT_EQ(read(bytes), "read");
    // Lengths 0 to 38 end inside the header; 39 to 78 have a complete header and lack some of what
    // follows.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        std::string const text = read(bytes.substr(0, length));
        // rfind with position 0 only looks at the start, so a result of 0 means the text begins
        // with the expected sentence. Whatever the reader adds after it is ignored.
        EXPECT_EQ(text.rfind(length < headerEnd ? header : payload, 0), 0u) << length << " bytes: " << text;
    }
    for (std::size_t at : {namespaceCount, nameCount, headerEnd, labelCount, weightCount})
    {
        // Even the smallest of these, the file's own 79 bytes, is more than what is left behind
        // any of the fields. The first two also pass 32 bits once multiplied by a float's four
        // bytes, so a size worked out in 32 bits would wrap to a smaller one.
        for (core::u32 count : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u, static_cast<core::u32>(bytes.size())})
        {
            std::string damaged = bytes;
            std::memcpy(damaged.data() + at, &count, sizeof(count));
            std::string const text = read(damaged);
            // The count at headerEnd is that of the data versions, which already belongs to the
            // payload; hence the strict comparison.
            EXPECT_EQ(text.rfind(at < headerEnd ? header : payload, 0), 0u)
                << "count " << count << " at " << at << ": " << text;
        }
    }
}

// An XML envelope cut at every length: it reads exactly when Python's XML
// parser takes the cut text as a document, since only the whole document (or
// one short of its closing newline) is one.
TEST_F(Envelope, CutXmlEnvelopesReadExactlyWhenTheTextIsStillADocument)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The ampersand and angle brackets make the writer escape the label, so some of the cuts fall
    // inside an escape.
    Mesh mesh = MakeMesh("rock & <stone>", 3, "Art/rock.fbx");
    Author(Form::Xml, "Rock", Guid(7, 9), mesh);
    std::string const good = Get(PathOf("Rock.xasset"));
    ASSERT_FALSE(good.empty());
    // The script prints 1 or 0 for each prefix, from the empty one up to the whole file. A file of
    // n bytes gives n + 1 lines, and the line's index is the length of the prefix.
    Put(PathOf("parse.py"), "import sys, xml.etree.ElementTree as T\n"
                            "data = open(sys.argv[1], 'rb').read()\n"
                            "for n in range(len(data) + 1):\n"
                            "    try:\n"
                            "        T.fromstring(data[:n]); print(1)\n"
                            "    except T.ParseError:\n"
                            "        print(0)\n");
    // The quotes keep a path with spaces in one piece when the shell splits the command.
    std::string const command =
        "/usr/bin/python3 '" + PathOf("parse.py").string() + "' '" + PathOf("Rock.xasset").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<int> documents;
    int flag = 0;
    while (std::fscanf(pipe, "%d", &flag) == 1)
        documents.push_back(flag);
    // pclose waits for the script and returns its exit status, so it has to follow the loop that
    // reads the output. A script that died halfway fails here.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(documents.size(), good.size() + 1);
    // If Python refused the whole file too, the comparison below could pass with a reader that
    // reads nothing.
    ASSERT_EQ(documents.back(), 1);

    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Instance* const rock = database->GetInstance(Guid(7, 9));
    ASSERT_NE(rock, nullptr);
    int whole = 0;
    for (std::size_t length = 0; length <= good.size(); ++length)
    {
        std::unique_ptr<core::MemoryStream> const stream = StreamOf(good.substr(0, length));
        EnvelopeReadResult const result = rock->ReadObjectFrom(*stream);
        EXPECT_EQ(bool(result), documents[length] == 1) << length << " of " << good.size() << " bytes";
        if (result)
        {
            ++whole;
            EXPECT_EQ(Text(static_cast<Mesh const&>(*result.Value()).label), "rock & <stone>");
        }
    }
    EXPECT_GE(whole, 1);
}

TEST_F(Envelope, ReaderWithoutASerializerSaysSo)
{
    // The serializer factory returns null for reading and writing alike. The database is built
    // directly rather than through Open so that it can be given this factory.
    ContentDatabase database(
        core::DefaultAllocator(), *m_mount,
        [](core::IStream&, core::SerializeMode) { return core::UniquePtr<core::SerializerContext>(); }, u8".xasset",
        m_registries.serializables, m_registries.types);
    Instance* const rock = database.RootGroup()->AddInstance(Guid(1, 1), u8"Rock", u8"rtti::tests", u8"Mesh");
    std::unique_ptr<core::MemoryStream> const stream = StreamOf("anything");
    EnvelopeReadResult const result = rock->ReadObjectFrom(*stream);
    ASSERT_FALSE(result);
    EXPECT_EQ(Text(result.Error()), "the text did not open as an envelope");
    Mesh mesh = MakeMesh("rock", 1);
    // The write fails before it leaves anything at the envelope's path, which the next check
    // confirms.
    EXPECT_EQ(rock->WriteObject(mesh), ErrorCode::Internal);
    EXPECT_FALSE(fs::exists(PathOf("Rock.xasset")));
}

TEST_F(Envelope, UnreadableObjectIsEmptyAndItsSourceNameIsReadOnce)
{
    Mesh mesh = MakeMesh("rock", 1);
    Author(Form::Binary, "Rock", Guid(1, 1), mesh);
    std::string const good = Get(PathOf("Rock.rasset"));
    // Three bytes less cuts the last float but leaves the header whole, so the database still
    // lists the asset and only its object cannot be read.
    Put(PathOf("Rock.rasset"), good.substr(0, good.size() - 3));

    WrappedFileSystem counting(*m_mount, true, true);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Binary, &counting);
    Instance* const rock = database->GetInstance(Guid(1, 1));
    ASSERT_NE(rock, nullptr);
    EXPECT_FALSE(rock->ReadObject());
    EXPECT_FALSE(database->ReadObject(Guid(1, 1)));
    // The failed reads above opened the file as well; from here only SourceName is counted.
    counting.opened.clear();
    EXPECT_TRUE(rock->SourceName().IsEmpty());
    EXPECT_TRUE(rock->SourceName().IsEmpty());
    // The first call opens the file, finds no name and remembers that; the second answers from the
    // cache. Were an empty name not remembered, every call would open the file again. The failed
    // reads left nothing cached, or there would be no open at all.
    EXPECT_EQ(counting.opened.size(), 1u);
}

class EnvelopeWrite : public ContentFolderTest, public ::testing::WithParamInterface<Form>
{
};

TEST_P(EnvelopeWrite, FailingSerializerLeavesTheOldEnvelope)
{
    Mesh mesh = MakeMesh("rock", 1, "Art/rock.fbx");
    std::unique_ptr<ContentDatabase> const database = Open(GetParam());
    Instance* const rock = Author(*database, "Rock", Guid(1, 1), mesh);
    std::string const file = std::string("Rock") + Text(ExtensionOf(GetParam()));
    std::string const before = Get(PathOf(file));

    // This object has its own source name, so a WriteObject that cached the name before the write
    // had succeeded would show up in the last check.
    Mesh failing = MakeMesh("broken", 2, "Art/broken.fbx");
    failing.failWrite = true;
    EXPECT_EQ(rock->WriteObject(failing), ErrorCode::InvalidArgument);
    // The bytes are compared, not just the file's presence: an envelope emptied or half written
    // before the serializer failed would not pass.
    EXPECT_EQ(Get(PathOf(file)), before);
    EXPECT_EQ(Text(rock->SourceName()), "Art/rock.fbx");
}

INSTANTIATE_TEST_SUITE_P(BothForms, EnvelopeWrite, ::testing::Values(Form::Xml, Form::Binary));

TEST_F(Envelope, WriteToAReadOnlyMountIsNotSupported)
{
    WrappedFileSystem readOnly(*m_mount, true, /*writable=*/false);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml, &readOnly);
    // Creating an instance works on a read-only mount; the refusal comes with the first write, and
    // no save reaches the wrapper.
    Instance* const rock = database->RootGroup()->CreateInstance(u8"Rock", Mesh::StaticType());
    Mesh mesh = MakeMesh("rock", 1);
    EXPECT_EQ(rock->WriteObject(mesh), ErrorCode::NotSupported);
    EXPECT_TRUE(readOnly.saved.empty());
}

// Workers read one asset while the owning thread sets and forgets its cached
// source name: the cache is guarded, so none of them sees a torn name.
TEST_F(Envelope, ConcurrentReadsShareTheSourceNameCache)
{
    // Both names are long enough to need heap memory, so replacing one frees a buffer that an
    // unguarded reader might still be using.
    std::string const source = "Art/a-source-name-long-enough-to-live-on-the-heap.fbx";
    Mesh mesh = MakeMesh("rock", 9, source.c_str());
    Author(Form::Xml, "Rock", Guid(1, 1), mesh);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Instance* const rock = database->GetInstance(Guid(1, 1));
    ASSERT_NE(rock, nullptr);

    // Four workers may add to this at once, so it is atomic; the result is checked on the owning
    // thread after they have joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
    {
        // The lambda captures by reference. That holds because the threads are joined before rock
        // and failures go out of scope. Each ReadObject also stores a source name, so the workers
        // write to the cache as well as the owner.
        workers.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                {
                    RefPtr<core::ISerializable> const object = rock->ReadObject();
                    if (!object || static_cast<Mesh const&>(*object).count != 9)
                        ++failures;
                }
            });
    }
    std::string const other = "Art/another-source-name-long-enough-for-the-heap.fbx";
    // Every third step forgets the name and the others set one of the two: other, source, forget,
    // source, other, forget, and so on.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 3 == 2)
            rock->ForgetSourceName();
        else
            rock->SetSourceName(View(i % 2 == 0 ? other : source));
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    // The owner's last step, i = 199, sets a name. A read after the joins replaces whatever is
    // cached with the object's own name, which is empty, so the outcome no longer depends on
    // timing.
    ASSERT_TRUE(rock->ReadObject());
    EXPECT_EQ(Text(rock->SourceName()), "");
}

} // namespace
} // namespace foundation::content::testing
