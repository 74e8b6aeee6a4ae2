// Settings documents: typed sections saved and loaded in both serializer
// forms, sections of unknown types carried through, and damaged documents
// that must leave the store as it was.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace foundation::settings
{
namespace
{

using core::ErrorCode;
using core::f32;
using core::i32;
using core::u8;
using core::usize;
using Bytes = std::vector<u8>;

// Borrows the terminated string without copying, so the result is good for as long as the argument
// is.
core::BasicStringView<char8_t> Utf8(char const* text)
{
    return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text));
}

std::string Utf8Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A small section with a float, a bool and a text, at data version 1. Its field defaults differ
// from what FillAll sets, so a field that a load skips is noticed.
class AudioSettings final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A local static is initialised once, on the first call, and keeps its address. Tests and
        // registries can therefore refer to the type by reference.
        static core::TypeInfo const info =
            core::MakeTypeInfo<AudioSettings>("AudioSettings", "rtti::tests", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The same code writes the fields and reads them back, depending on the mode of the
    // serializer. Each Key must come right before the value it names.
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("volume");
        serializer.Scalar(&volume, core::ScalarKind::F32);
        serializer.Key("muted");
        serializer.Scalar(&muted, core::ScalarKind::Bool);
        serializer.Key("device");
        serializer.Text(device);
    }

    f32 volume = 1.0f;
    bool muted = false;
    core::BasicString<char8_t> device;
};

// The section type that a Build made with false does not know, which makes it the one carried
// through as unknown. It is at data version 3 and adds an array to the kinds of field tested.
class RenderSettings final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<RenderSettings>("RenderSettings", "rtti::tests", &core::ISerializable::StaticType(), 3);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("quality");
        serializer.Scalar(&quality, core::ScalarKind::I32);
        serializer.Key("scales");
        core::Serialize(serializer, scales);
    }

    i32 quality = 2;
    core::Array<f32> scales;
};

// A build's view of the types: which sections it can name and create.
struct Build
{
    // Audio and save sections are known in either case; the flag decides about RenderSettings
    // alone. Build(false) plays the older program that meets a newer document.
    explicit Build(bool knowsRender)
    {
        Add<AudioSettings>();
        Add<SaveValues>();
        if (knowsRender)
            Add<RenderSettings>();
    }

    // Registers a type in both places a load consults: one finds it by name, the other creates the
    // object. T has to offer StaticType.
    template <typename T>
    void Add()
    {
        types.Register(T::StaticType());
        core::RegisterSerializable<T>(serializables);
    }

    core::TypeRegistry types;
    core::SerializableRegistry serializables;
};

using ::foundation::testing::LogCapture;

enum class Form
{
    Binary,
    Xml,
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter
// by name instead of as a number.
inline void PrintTo(Form form, std::ostream* out)
{
    *out << (form == Form::Binary ? "Binary" : "Xml");
}

core::SerializerFactory FactoryOf(Form form)
{
    return form == Form::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
}

// Checks the result against the expected code and returns the stored bytes either way. A mismatch
// is reported without ending the test.
Bytes Save(Settings const& settings, Form form, ErrorCode expected = ErrorCode::Ok)
{
    core::testing::ScriptedStream stream;
    EXPECT_EQ(settings.Save(stream, FactoryOf(form)), expected);
    return stream.Stored();
}

// Fills a new stream with the bytes for each call, so repeated loads of one document do not share
// a read position.
ErrorCode Load(Settings& settings, Bytes const& bytes, Form form, Build& build)
{
    core::testing::ScriptedStream stream;
    stream.Fill(bytes);
    return settings.Load(stream, FactoryOf(form), build.types, build.serializables);
}

void FillAll(Settings& settings)
{
    AudioSettings& audio = settings.Section<AudioSettings>();
    // A power of two, like the other floats used here, so it is exact in binary and can be
    // compared with ==.
    audio.volume = 0.25f;
    audio.muted = true;
    // Two blanks are a value a trimming XML reader would turn into an empty text.
    audio.device = core::BasicString<char8_t>(Utf8("  "));
    RenderSettings& render = settings.Section<RenderSettings>();
    render.quality = 4;
    render.scales.PushBack(0.5f);
    render.scales.PushBack(2.0f);
    SaveValues& save = settings.Section<SaveValues>();
    save.SetInt(Utf8("level"), 7);
    save.SetText(Utf8("hero"), Utf8("Ada"));
}

// The counterpart of FillAll; the two must be changed together. Its ASSERT checks leave this
// function only, and the calling test goes on.
void ExpectAll(Settings const& settings)
{
    AudioSettings const* audio = settings.Find<AudioSettings>();
    RenderSettings const* render = settings.Find<RenderSettings>();
    SaveValues const* save = settings.Find<SaveValues>();
    ASSERT_TRUE(audio && render && save);
    EXPECT_EQ(audio->volume, 0.25f);
    EXPECT_TRUE(audio->muted);
    EXPECT_EQ(Utf8Text(audio->device), "  ");
    EXPECT_EQ(render->quality, 4);
    ASSERT_EQ(render->scales.Size(), 2u);
    EXPECT_EQ(render->scales[1], 2.0f);
    EXPECT_EQ(save->GetInt(Utf8("level"), 0), 7);
    EXPECT_EQ(Utf8Text(save->GetText(Utf8("hero"), Utf8(""))), "Ada");
}

class SettingsFormTests : public ::testing::TestWithParam<Form>
{
};

TEST_P(SettingsFormTests, TypedSectionsSaveAndLoad)
{
    Build build(true);
    Settings original(core::DefaultAllocator());
    FillAll(original);
    Bytes const stored = Save(original, GetParam());

    Settings loaded(core::DefaultAllocator());
    ASSERT_EQ(Load(loaded, stored, GetParam(), build), ErrorCode::Ok);
    // The known and the unknown sections are counted apart: all three count here, and the unknown
    // count is 0.
    EXPECT_EQ(loaded.SectionCount(), 3u);
    EXPECT_EQ(loaded.UnknownSectionCount(), 0u);
    ExpectAll(loaded);
    // Compares only the length, so the check does not depend on the order in which the sections
    // are written.
    EXPECT_EQ(Save(loaded, GetParam()).size(), stored.size());
}

// Follows a document through three programs: one that knows all types writes it, an older one
// loads and saves it, and a newer one must find everything, the section the older one could not
// read included.
TEST_P(SettingsFormTests, ASectionOfAnUnknownTypeSurvivesALoadAndASave)
{
    Settings original(core::DefaultAllocator());
    FillAll(original);
    Bytes const stored = Save(original, GetParam());

    Build older(false);
    Settings carried(core::DefaultAllocator());
    LogCapture log;
    ASSERT_EQ(Load(carried, stored, GetParam(), older), ErrorCode::Ok);
    EXPECT_EQ(carried.SectionCount(), 2u);
    EXPECT_EQ(carried.UnknownSectionCount(), 1u);
    EXPECT_EQ(carried.Find<RenderSettings>(), nullptr);
    // The capture holds the messages of the single load so far, so exactly one warning, with the
    // full type name, is expected.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Settings"),
              (std::vector<std::string>{"preserving unknown settings section 'rtti::tests::RenderSettings'"}));

    // Loading again replaces the unknown sections rather than adding to them.
    ASSERT_EQ(Load(carried, stored, GetParam(), older), ErrorCode::Ok);
    EXPECT_EQ(carried.UnknownSectionCount(), 1u);

    // Saved from the store that never had a RenderSettings object, so what the newer build reads
    // of it comes from the preserved content.
    Bytes const resaved = Save(carried, GetParam());
    Build newer(true);
    Settings restored(core::DefaultAllocator());
    ASSERT_EQ(Load(restored, resaved, GetParam(), newer), ErrorCode::Ok);
    ExpectAll(restored);
}

// A load is all or nothing: whatever part of the document could be read, the store must keep its
// objects, their values and its unknown section until the whole has been accepted.
TEST_P(SettingsFormTests, ADocumentThatFailsPartWayChangesNothing)
{
    Build build(true);
    Settings original(core::DefaultAllocator());
    FillAll(original);
    Bytes const stored = Save(original, GetParam());

    // Every cut of the document fails, and the store keeps what it held.
    Build older(false);
    Settings target(core::DefaultAllocator());
    // Gives the store two known sections and one unknown, so the checks below cover both sorts.
    ASSERT_EQ(Load(target, stored, GetParam(), older), ErrorCode::Ok);
    AudioSettings* before = &target.Section<AudioSettings>();
    // The document holds 0.25, so a value of 0.75 after a failed load proves that nothing was
    // taken from it.
    before->volume = 0.75f;
    // The cuts run from an empty document up to one that lacks its last two bytes. Binary tries
    // each length, XML each seventh.
    for (core::usize cut = 0; cut + 1 < stored.size(); cut += GetParam() == Form::Xml ? 7 : 1)
    {
        Bytes const damaged(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(Load(target, damaged, GetParam(), older), ErrorCode::Ok) << cut;
        // Ends the test if the object was replaced, because the pointer would then refer to a
        // destroyed one and the next line reads through it.
        ASSERT_EQ(&target.Section<AudioSettings>(), before) << cut;
        EXPECT_EQ(before->volume, 0.75f) << cut;
        EXPECT_EQ(target.UnknownSectionCount(), 1u) << cut;
        EXPECT_EQ(target.SectionCount(), 2u) << cut;
    }
}

TEST_P(SettingsFormTests, RandomDamageNeverCrashes)
{
    Build build(true);
    Settings original(core::DefaultAllocator());
    FillAll(original);
    Bytes const stored = Save(original, GetParam());
    // A fixed seed gives the same damage on each run, so a round that fails can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round)
    {
        Bytes damaged = stored;
        // Two random positions get random bytes. They may coincide or receive the value already
        // there, so some rounds may still load.
        for (int flip = 0; flip < 2; ++flip)
            damaged[random() % damaged.size()] = static_cast<u8>(random());
        Settings target(core::DefaultAllocator());
        // The result of the load is left open. Where it succeeds, the store must also be fit to be
        // saved, which the helper checks.
        if (Load(target, damaged, GetParam(), build) == ErrorCode::Ok)
            Save(target, GetParam());
    }
}

TEST_P(SettingsFormTests, SectionsAreMadeOnceAndFoundWithoutMaking)
{
    Build build(true);
    Settings settings(core::DefaultAllocator());
    // Find gives a null pointer for a section not made yet, while Section creates it on first use
    // and returns the same object after that.
    EXPECT_EQ(settings.Find<AudioSettings>(), nullptr);
    EXPECT_EQ(settings.SectionCount(), 0u) << "Find makes nothing";
    AudioSettings& first = settings.Section<AudioSettings>();
    EXPECT_EQ(&settings.Section<AudioSettings>(), &first);
    EXPECT_EQ(settings.Find<AudioSettings>(), &first);

    Settings other(core::DefaultAllocator());
    other.Section<AudioSettings>().volume = 0.5f;
    ASSERT_EQ(Load(settings, Save(other, GetParam()), GetParam(), build), ErrorCode::Ok);
    // Asks for the section anew. The reference taken above belonged to the object that the load
    // replaced and must not be used after it.
    EXPECT_EQ(settings.Section<AudioSettings>().volume, 0.5f) << "the loaded object takes the place";
}

// Runs each SettingsFormTests case once per form. The names returned by the lambda become part of
// the test names, so they must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothForms, SettingsFormTests, ::testing::Values(Form::Binary, Form::Xml),
                         [](::testing::TestParamInfo<Form> const& info)
                         { return info.param == Form::Binary ? "Binary" : "Xml"; });

TEST(SettingsTests, AnEmptyStoreWritesAnEmptySectionList)
{
    Settings settings(core::DefaultAllocator());
    Bytes const xmlBytes = Save(settings, Form::Xml);
    EXPECT_EQ(std::string(xmlBytes.begin(), xmlBytes.end()),
              "<root>\n\t<array name=\"sections\" count=\"0\"/>\n</root>");
    // Starts with the format version 2 as a little-endian number; the rest is zero, as there are
    // no sections.
    EXPECT_EQ(Save(settings, Form::Binary), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SettingsTests, TheXmlDocumentNamesEachSectionByItsType)
{
    Settings settings(core::DefaultAllocator());
    // Called for its effect: asking for the section creates it, here without entries.
    settings.Section<SaveValues>();
    Bytes const bytes = Save(settings, Form::Xml);
    std::string const text(bytes.begin(), bytes.end());
    std::string const head = "<root>\n"
                             "\t<array name=\"sections\" count=\"1\">\n"
                             "\t\t<object>\n"
                             "\t\t\t<string name=\"typeNamespace\">rtti::foundation::settings</string>\n"
                             "\t\t\t<string name=\"typeName\">SaveValues</string>\n"
                             "\t\t\t<array name=\"dataVersions\" count=\"1\">\n";
    // Compares just the beginning, up to the list of data versions, so the numbers in that list
    // are not fixed by this test.
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Searched for anywhere in the text, as the version list stands between it and the head. An
    // array without elements is written as one self-closing tag.
    EXPECT_NE(text.find("\t\t\t<object name=\"payload\">\n\t\t\t\t<array name=\"values\" count=\"0\"/>"),
              std::string::npos);
}

TEST(SettingsTests, ABinaryDocumentOfAnotherFormatVersionIsRefused)
{
    Build build(true);
    Settings settings(core::DefaultAllocator());
    settings.Section<AudioSettings>().volume = 0.5f;
    // Versions 1 and 3 lie on either side of the supported 2. The last two documents are too short
    // to hold the number at all and are refused with the same code.
    for (Bytes const& bytes : {Bytes{1, 0, 0, 0, 0, 0, 0, 0}, Bytes{3, 0, 0, 0, 0, 0, 0, 0}, Bytes{2, 0}, Bytes{}})
    {
        EXPECT_EQ(Load(settings, bytes, Form::Binary, build), ErrorCode::NotSupported);
        EXPECT_EQ(settings.Section<AudioSettings>().volume, 0.5f);
    }
}

TEST(SettingsTests, AnUnknownBinarySectionIsWrittenBackByteForByte)
{
    Settings original(core::DefaultAllocator());
    original.Section<RenderSettings>().quality = 9;
    Bytes const stored = Save(original, Form::Binary);
    Build older(false);
    Settings carried(core::DefaultAllocator());
    ASSERT_EQ(Load(carried, stored, Form::Binary, older), ErrorCode::Ok);
    // There is one section, so order plays no part and the bytes can be compared directly.
    EXPECT_EQ(Save(carried, Form::Binary), stored);
}

// A document written by hand, read by a build that knows its section, is
// the reference: carried through a build that does not know it, the section
// must read back the same, whatever markup its texts were written with.
TEST(SettingsTests, AHandWrittenXmlSectionReadsTheSameAfterABuildThatDidNotKnowIt)
{
    struct Case
    {
        char const* what;
        char const* value;
    };
    // Each case writes a text in another way that XML allows: entities, numeric references, CDATA,
    // comments inside the value, outer blanks and line breaks.
    Case const cases[] = {
        {"entities", "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;"},
        {"character references", "&#65;&#x263A;&#x1F600;"},
        {"character data", "<![CDATA[<not> & markup]]>"},
        {"character data between text", "a<![CDATA[ & ]]>b"},
        {"only a comment", "<!-- empty -->"},
        {"a comment inside", "be<!-- dropped -->fore"},
        {"spaces at both ends", "  padded\t "},
        {"a line break", "one\ntwo"},
        {"a carriage return as a reference", "one&#13;&#10;two"},
        {"non-ASCII text", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5"},
    };
    // False leaves out RenderSettings alone; the SaveValues section used here is still known.
    Build knowing(false);
    core::TypeRegistry noTypes;
    core::SerializableRegistry noSerializables;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Put together as text, not saved from a store, because the writer would choose its own
        // escapes and the markup under test would be gone.
        std::string const document =
            std::string("<root><array name=\"sections\" count=\"1\"><object>"
                        "<string name=\"typeNamespace\">rtti::foundation::settings</string>"
                        "<string name=\"typeName\">SaveValues</string>"
                        "<array name=\"dataVersions\" count=\"1\"><u64 name=\"type\">8411632324054524523</u64>"
                        "<u32 name=\"version\">1</u32></array>"
                        "<object name=\"payload\"><array name=\"values\" count=\"1\"><object>"
                        "<string name=\"key\">note</string><string name=\"kind\">text</string>"
                        "<string name=\"value\">") +
            c.value + "</string></object></array></object></object></array></root>";
        Bytes const bytes(document.begin(), document.end());

        Settings direct(core::DefaultAllocator());
        ASSERT_EQ(Load(direct, bytes, Form::Xml, knowing), ErrorCode::Ok);
        ASSERT_NE(direct.Find<SaveValues>(), nullptr);
        // The direct reading sets the expectation, so the test demands that both ways agree and
        // does not spell out what each markup means. Utf8Text copies the bytes within the
        // statement.
        std::string const reference = Utf8Text(direct.Find<SaveValues>()->GetText(Utf8("note"), Utf8("?")).View());

        Settings carried(core::DefaultAllocator());
        core::testing::ScriptedStream in;
        in.Fill(bytes);
        LogCapture log;
        // With both registries empty the section stays unread, and its markup has to pass through
        // the save below without a change in meaning.
        ASSERT_EQ(carried.Load(in, FactoryOf(Form::Xml), noTypes, noSerializables), ErrorCode::Ok);
        ASSERT_EQ(carried.UnknownSectionCount(), 1u);
        Settings restored(core::DefaultAllocator());
        ASSERT_EQ(Load(restored, Save(carried, Form::Xml), Form::Xml, knowing), ErrorCode::Ok);
        ASSERT_NE(restored.Find<SaveValues>(), nullptr);
        EXPECT_EQ(Utf8Text(restored.Find<SaveValues>()->GetText(Utf8("note"), Utf8("?")).View()), reference);
    }
}

// What an editor may add around a well-formed document (XML 1.0 allows
// each of these) does not keep its values from reading.
TEST(SettingsTests, AHandEditedXmlDocumentStillReads)
{
    // Starts from a document the program wrote itself, so the cases differ from it only by the
    // edit each one names.
    Settings written(core::DefaultAllocator());
    written.Section<SaveValues>().SetText(Utf8("hero"), Utf8("Ada"));
    written.Section<SaveValues>().SetInt(Utf8("level"), 7);
    Bytes const saved = Save(written, Form::Xml);
    std::string const document(saved.begin(), saved.end());
    std::string crlf;
    std::string apostrophes;
    std::string spaced;
    for (char c : document)
    {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // Replaces each double quote, in attributes and anywhere else. That works because the two
        // saved values contain none; for the same reason the next line can pad each equals sign.
        apostrophes += c == '"' ? '\'' : c;
        spaced += c == '=' ? std::string(" = ") : std::string(1, c);
    }
    struct Case
    {
        char const* what;
        std::string text;
    };
    // The XML declaration may only stand at the very start of a document, so it goes before
    // everything. The other additions are allowed around the root element or inside its tags.
    Case const cases[] = {
        {"a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document},
        {"Windows line ends", crlf},
        {"a comment before the root", "<!-- edited by hand -->\n" + document},
        {"a line break at the end", document + "\n"},
        {"attributes in apostrophes", apostrophes},
        {"blanks around the equals signs", spaced},
    };
    Build build(false);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings loaded(core::DefaultAllocator());
        ASSERT_EQ(Load(loaded, Bytes(c.text.begin(), c.text.end()), Form::Xml, build), ErrorCode::Ok);
        ASSERT_NE(loaded.Find<SaveValues>(), nullptr);
        EXPECT_EQ(Utf8Text(loaded.Find<SaveValues>()->GetText(Utf8("hero"), Utf8("")).View()), "Ada");
        EXPECT_EQ(loaded.Find<SaveValues>()->GetInt(Utf8("level"), 0), 7);
    }
}

// A section of a type this build lacks, edited by hand as users do (Windows
// line ends, comments, a note written between the values, keys no reader
// asks for): carried through loads and saves, it must settle on one text,
// not gain a layer of indentation on every save, and still read as written
// in the build that knows it.
TEST(SettingsTests, AHandEditedUnknownSectionIsSavedTheSameEveryTime)
{
    // The type number is inserted from AudioSettings itself, so the section is recognised later by
    // the build that knows it. Comments, loose text and the extra "comment" key are things no
    // field of the class reads.
    std::string const document =
        "<!-- my saves -->\r\n"
        "<root>\r\n"
        "  <array name=\"sections\" count=\"1\">\r\n"
        "    <object>\r\n"
        "      <string name=\"typeNamespace\">rtti::tests</string>\r\n"
        "      <string name=\"typeName\">AudioSettings</string>\r\n"
        "      <array name=\"dataVersions\" count=\"1\">\r\n"
        "        <u64 name=\"type\">" +
        std::to_string(AudioSettings::StaticType().id) +
        "</u64> <u32 name=\"version\">1</u32>\r\n"
        "      </array>\r\n"
        "      <object name=\"payload\">\r\n"
        "        turned down for the night\r\n"
        "        <f32 name=\"volume\">0.25</f32>\r\n"
        "        <!-- was 1 -->\r\n"
        "        <string name=\"comment\">not a field</string>\r\n"
        "        <bool name=\"muted\">true</bool> then muted\r\n"
        "        <string name=\"device\">  front  </string>\r\n"
        "      </object>\r\n"
        "    </object>\r\n"
        "  </array>\r\n"
        "</root>\r\n";
    core::TypeRegistry noTypes;
    core::SerializableRegistry noSerializables;
    Bytes stored(document.begin(), document.end());
    std::vector<std::string> saves;
    // Each round loads what the last one saved: the first starts from the hand-written text, the
    // second from saves[0] and the third from saves[1].
    for (int round = 0; round < 3; ++round)
    {
        Settings carried(core::DefaultAllocator());
        core::testing::ScriptedStream in;
        in.Fill(stored);
        LogCapture log;
        ASSERT_EQ(carried.Load(in, FactoryOf(Form::Xml), noTypes, noSerializables), ErrorCode::Ok) << round;
        ASSERT_EQ(carried.UnknownSectionCount(), 1u);
        stored = Save(carried, Form::Xml);
        saves.emplace_back(stored.begin(), stored.end());
    }
    // The first save may differ from the hand-written text, in line ends for instance. From then
    // on nothing may change, so indentation that grew by a level per save would fail here.
    EXPECT_EQ(saves[1], saves[0]);
    EXPECT_EQ(saves[2], saves[0]);
    // Loose text between the values belongs to the user and must survive, even though no reader
    // asks for it.
    EXPECT_NE(saves[0].find("turned down for the night"), std::string::npos) << saves[0];

    Build knowing(false);
    Settings restored(core::DefaultAllocator());
    // Reads the document after three passes through the build that lacked the type, so any loss on
    // the way would show in the values.
    ASSERT_EQ(Load(restored, stored, Form::Xml, knowing), ErrorCode::Ok);
    AudioSettings const* audio = restored.Find<AudioSettings>();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->volume, 0.25f);
    EXPECT_TRUE(audio->muted);
    // The blanks inside the element are part of the value and stay, unlike the indentation around
    // the elements.
    EXPECT_EQ(Utf8Text(audio->device), "  front  ");
}

TEST(SettingsTests, ASectionOfAnotherDataVersionFailsTheLoad)
{
    Settings original(core::DefaultAllocator());
    original.Section<AudioSettings>();
    Bytes bytes = Save(original, Form::Xml);
    std::string text(bytes.begin(), bytes.end());
    std::string const version = "<u32 name=\"version\">1</u32>";
    // The document has one section, so the first match is the version to change. If the writer's
    // format changed, the check on the next line would stop the test before replacing anything.
    usize const at = text.find(version);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, version.size(), "<u32 name=\"version\">2</u32>");
    Build build(true);
    Settings target(core::DefaultAllocator());
    // The document now says 2 while AudioSettings declares 1. The type is known, so the section is
    // refused and not carried along as an unknown one.
    EXPECT_EQ(Load(target, Bytes(text.begin(), text.end()), Form::Xml, build), ErrorCode::NotSupported);
    EXPECT_EQ(target.SectionCount(), 0u);
}

// Well-formed XML that fails only in its last section: the sections read
// before it must not have been committed.
TEST(SettingsTests, AnXmlDocumentFailingInItsLastSectionChangesNothing)
{
    Settings original(core::DefaultAllocator());
    FillAll(original);
    original.Section<AudioSettings>().volume = 0.125f;
    Bytes const bytes = Save(original, Form::Xml);
    std::string text(bytes.begin(), bytes.end());
    std::string const version = "<u32 name=\"version\">";
    // The search from the end finds the version in the last section, whichever type that is.
    usize const at = text.rfind(version);
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(text.find(version), at) << "an earlier section must read well";
    usize const value = at + version.size();
    // Replaces the digits up to the next tag, so it works for version 1 as well as 3. None of the
    // types used here is at 99.
    text.replace(value, text.find('<', value) - value, "99");

    Build build(true);
    Settings target(core::DefaultAllocator());
    Build older(false);
    // Loaded from the undamaged document by the build without RenderSettings, so the target starts
    // with two typed sections and one unknown.
    ASSERT_EQ(Load(target, Save(original, Form::Xml), Form::Xml, older), ErrorCode::Ok);
    AudioSettings* audio = &target.Section<AudioSettings>();
    audio->volume = 0.75f;
    SaveValues* save = &target.Section<SaveValues>();
    // The document has level 7 and volume 0.125. The values set here differ from both, so a partly
    // committed load would show.
    save->SetInt(Utf8("level"), 1);

    // This build knows all three types, so the sections before the last can be created and read,
    // and the failure comes late.
    EXPECT_EQ(Load(target, Bytes(text.begin(), text.end()), Form::Xml, build), ErrorCode::NotSupported);
    EXPECT_EQ(&target.Section<AudioSettings>(), audio);
    EXPECT_EQ(audio->volume, 0.75f);
    EXPECT_EQ(&target.Section<SaveValues>(), save);
    EXPECT_EQ(save->GetInt(Utf8("level"), 0), 1);
    // The type is known to the build used for the failed load, so a RenderSettings object here
    // would have come from the refused document.
    EXPECT_EQ(target.Find<RenderSettings>(), nullptr);
    EXPECT_EQ(target.UnknownSectionCount(), 1u) << "the unknown section of the earlier load is kept";
}

TEST(SettingsTests, DamagedXmlFailsAsAnUnreadableFile)
{
    Build build(true);
    Settings target(core::DefaultAllocator());
    for (char const* text :
         {"", "not xml", "<root>", "<root><array name=\"sections\" count=\"1\"></root>", "\xff\xfe<\x00r\x00"})
    {
        std::string const document(text);
        EXPECT_NE(Load(target, Bytes(document.begin(), document.end()), Form::Xml, build), ErrorCode::Ok) << text;
        // Nothing was in the store before, and a failed load must not leave a half-read section
        // behind.
        EXPECT_EQ(target.SectionCount(), 0u);
    }
    // The first section has a full type name, of a type this build lacks. The second has no
    // typeName, and that makes the load fail after the first was already seen.
    std::string const missing = "<root><array name=\"sections\" count=\"2\"><object>"
                                "<string name=\"typeNamespace\">rtti::tests</string>"
                                "<string name=\"typeName\">Nothing</string></object>"
                                "<object><string name=\"typeNamespace\">rtti::tests</string></object></array></root>";
    EXPECT_EQ(Load(target, Bytes(missing.begin(), missing.end()), Form::Xml, build), ErrorCode::NotFound);
    EXPECT_EQ(target.UnknownSectionCount(), 0u) << "the first section is not committed";
}

TEST(SettingsTests, AStreamThatDoesNotTakeTheDocumentFailsTheSave)
{
    Settings settings(core::DefaultAllocator());
    settings.Section<AudioSettings>();
    for (Form form : {Form::Xml, Form::Binary})
    {
        core::testing::ScriptedStream full;
        // The stream takes six bytes in all, less than either form needs: even a binary document
        // without sections is eight bytes long. The save must report the short write as a failure.
        full.acceptBudget = 6;
        EXPECT_EQ(settings.Save(full, FactoryOf(form)), ErrorCode::Internal) << static_cast<int>(form);
    }
}

TEST(SettingsTests, AFactoryWithoutASerializerIsAnInternalFailure)
{
    Build build(true);
    Settings settings(core::DefaultAllocator());
    // Gives back an empty pointer, so there is no context at all. The second factory below gives a
    // context that has no serializer in it. Both have to be checked before anything is used.
    core::SerializerFactory none([](core::IStream&, core::SerializeMode) -> core::UniquePtr<core::SerializerContext>
                                 { return core::UniquePtr<core::SerializerContext>(); });
    core::testing::ScriptedStream stream;
    // The cast to an rvalue reference hands the factory over, so it is not used again after this.
    EXPECT_EQ(settings.Save(stream, static_cast<core::SerializerFactory&&>(none)), ErrorCode::Internal);
    core::SerializerFactory empty(
        [](core::IStream&, core::SerializeMode) -> core::UniquePtr<core::SerializerContext>
        {
            core::IAllocator& allocator = core::DefaultAllocator();
            // The pointer is given the allocator that made the object, so the context is released
            // by the same one.
            return core::UniquePtr<core::SerializerContext>(allocator.New<core::SerializerContext>(), &allocator);
        });
    EXPECT_EQ(settings.Load(stream, static_cast<core::SerializerFactory&&>(empty), build.types, build.serializables),
              ErrorCode::Internal);
}

TEST(SettingsTests, TheChangeCallbackIsKeptUntilReplaced)
{
    int destroyed = 0;
    // A callback that counts its own destruction. Moves into the function object leave empty
    // shells behind, and these must not be counted.
    struct Probe
    {
        int* counter;
        Probe(int* c) : counter(c) {}
        // Takes the counter over and clears it in the source, so of all the objects a move leaves,
        // one still counts.
        Probe(Probe&& other) noexcept : counter(other.counter) { other.counter = nullptr; }
        ~Probe()
        {
            if (counter != nullptr)
                ++*counter;
        }
        void operator()(core::BasicStringView<char8_t>) const {}
    };
    {
        Settings settings(core::DefaultAllocator());
        settings.OnChanged(core::Function<void(core::BasicStringView<char8_t>)>(Probe(&destroyed)));
        // The temporary probe has been destroyed by now, but its counter had moved on into the
        // stored callback, so the count is still 0.
        EXPECT_EQ(destroyed, 0);
        settings.OnChanged(core::Function<void(core::BasicStringView<char8_t>)>(Probe(&destroyed)));
        EXPECT_EQ(destroyed, 1) << "the earlier callback is destroyed";
    }
    // Leaving the block destroyed the settings and with them the second callback, which brings the
    // count from 1 to 2.
    EXPECT_EQ(destroyed, 2);
}

} // namespace
} // namespace foundation::settings
