/*
 * Tests the stored record of a script class and the runtime class built from it. The asset tests
 * write a record into a content database, read it back, compare it field by field and let the
 * factory build the class, once with XML files and once with binary ones. The layout tests need no
 * folder: they compare the serializer's output with bytes put together by hand and look at what a
 * read keeps when the data is cut short. The rest covers lookups in the built class and what the
 * module registers.
 */
#include "Foundation/Content/Content.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Script/Resource/ScriptClass.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace foundation::script
{
namespace
{

using core::ErrorCode;
using core::Guid;
using core::RefPtr;
using core::String;
using foundation::testing::Text;

enum class Form
{
    Xml,
    Binary,
};

// Names the two runs of each parameterized test by their form; without it the test output would
// show only their indices.
std::string FormName(::testing::TestParamInfo<Form> const& info)
{
    return info.param == Form::Xml ? "Xml" : "Binary";
}

// Sets the kind alone and leaves the other fields at their defaults, so the caller fills just the
// field that belongs to the kind.
ScriptPropertyValue Value(ScriptPropertyType kind)
{
    ScriptPropertyValue value;
    value.kind = kind;
    return value;
}

// The property's type and the kind inside its default are separate and need not agree, which the
// deferred property and the layout test make use of. The asset type and the description stay empty
// unless the caller sets them.
ScriptPropertyDesc Property(char8_t const* name, u64 hash, ScriptPropertyType type, ScriptPropertyValue value,
                            bool replicated)
{
    ScriptPropertyDesc property;
    property.name = String(name);
    property.hash = hash;
    property.type = type;
    property.defaultValue = std::move(value);
    property.replicated = replicated;
    return property;
}

// A record that uses every field and every kind of property value.
ScriptClassSource FullRecord()
{
    ScriptClassSource record;
    record.language = String(u8"luau");
    record.className = String(u8"Mover");
    record.sourceName = String(u8"Scripts/Mover.luau");
    record.source = String(u8"local Mover = {}\nreturn Mover\n");
    record.includes.PushBack({String(u8"lib/math"), String(u8"return {}")});
    // An include with an empty source has to come back as an entry of its own, not disappear.
    record.includes.PushBack({String(u8"lib/empty"), String()});
    // Gives the bytes 0xF0 to 0xF4. They lie outside ASCII, so a form that handled them as plain
    // text would show a difference.
    for (int i = 0; i < 5; ++i)
        record.bytecode.PushBack(std::byte(0xF0 + i));

    ScriptPropertyValue speed = Value(ScriptPropertyType::Number);
    speed.number = 2.5;
    record.properties.PushBack(Property(u8"speed", 0x1111, ScriptPropertyType::Number, speed, true));
    ScriptPropertyValue count = Value(ScriptPropertyType::Integer);
    // Integer defaults use the same double field as numbers, so the count is held as -3.0.
    count.number = -3.0;
    record.properties.PushBack(Property(u8"count", 0x2222, ScriptPropertyType::Integer, count, false));
    ScriptPropertyValue flag = Value(ScriptPropertyType::Boolean);
    flag.boolean = true;
    record.properties.PushBack(Property(u8"flag", 0x3333, ScriptPropertyType::Boolean, flag, false));
    ScriptPropertyValue label = Value(ScriptPropertyType::Text);
    // The accented letter takes two bytes in UTF-8, so the round trip covers text whose byte count
    // differs from its letter count.
    label.text = String(u8"héllo");
    record.properties.PushBack(Property(u8"label", 0x4444, ScriptPropertyType::Text, label, false));
    ScriptPropertyValue tint = Value(ScriptPropertyType::Color);
    // None of these has an exact binary value, and the comparison allows no tolerance, so the XML
    // text must carry enough digits to give back the same float.
    tint.color = {0.1f, 0.2f, 0.3f, 0.4f};
    record.properties.PushBack(Property(u8"tint", 0x5555, ScriptPropertyType::Color, tint, true));
    ScriptPropertyValue offset = Value(ScriptPropertyType::Vector);
    offset.vector = {1.0f, -2.0f, 3.5f};
    record.properties.PushBack(Property(u8"offset", 0x6666, ScriptPropertyType::Vector, offset, false));
    ScriptPropertyValue target = Value(ScriptPropertyType::Entity);
    // All sixteen bytes differ, so a swapped or reversed byte would be noticed.
    target.guid = Guid(0x0102030405060708ull, 0x090a0b0c0d0e0f10ull);
    record.properties.PushBack(Property(u8"target", 0x7777, ScriptPropertyType::Entity, target, false));
    ScriptPropertyValue prefab = Value(ScriptPropertyType::Asset);
    prefab.guid = Guid(0xaaull, 0xbbull);
    ScriptPropertyDesc asset = Property(u8"prefab", 0x8888, ScriptPropertyType::Asset, prefab, false);
    asset.assetType = String(u8"Prefab");
    asset.description = String(u8"What is spawned");
    record.properties.PushBack(std::move(asset));
    // A default whose kind defers to the property's type.
    record.properties.PushBack(
        Property(u8"deferred", 0x9999, ScriptPropertyType::Text, Value(ScriptPropertyType::None), false));

    record.handlers.PushBack(String(u8"onStart"));
    record.handlers.PushBack(String(u8"onUpdate"));
    record.usesCoroutines = true;
    return record;
}

// Compares every field whatever the kind, so a field that was not stored must hold the same value
// on both sides, in practice its default. Floating-point fields must match exactly.
void ExpectSameValue(ScriptPropertyValue const& a, ScriptPropertyValue const& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.boolean, b.boolean);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.color.r, b.color.r);
    EXPECT_EQ(a.color.g, b.color.g);
    EXPECT_EQ(a.color.b, b.color.b);
    EXPECT_EQ(a.color.a, b.color.a);
    EXPECT_EQ(a.vector.x, b.vector.x);
    EXPECT_EQ(a.vector.y, b.vector.y);
    EXPECT_EQ(a.vector.z, b.vector.z);
    EXPECT_EQ(a.guid, b.guid);
}

void ExpectSameProperties(core::Span<ScriptPropertyDesc const> a, core::Span<ScriptPropertyDesc const> b)
{
    // A size mismatch leaves this function only, before the loop could index past the shorter
    // span; the caller goes on with its own checks.
    ASSERT_EQ(a.Size(), b.Size());
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].hash, b[i].hash);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].assetType, b[i].assetType);
        EXPECT_EQ(a[i].description, b[i].description);
        EXPECT_EQ(a[i].replicated, b[i].replicated);
        ExpectSameValue(a[i].defaultValue, b[i].defaultValue);
    }
}

void ExpectSameRecord(ScriptClassSource const& a, ScriptClassSource const& b)
{
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.className, b.className);
    EXPECT_EQ(a.sourceName, b.sourceName);
    EXPECT_EQ(a.source, b.source);
    ASSERT_EQ(a.includes.Size(), b.includes.Size());
    for (core::usize i = 0; i < a.includes.Size(); ++i)
    {
        EXPECT_EQ(a.includes[i].path, b.includes[i].path);
        EXPECT_EQ(a.includes[i].source, b.includes[i].source);
    }
    // Equal sizes have to be established first, because memcmp reads a's byte count from both
    // arrays.
    ASSERT_EQ(a.bytecode.Size(), b.bytecode.Size());
    EXPECT_EQ(std::memcmp(a.bytecode.Data(), b.bytecode.Data(), a.bytecode.Size()), 0);
    ExpectSameProperties({a.properties.Data(), a.properties.Size()}, {b.properties.Data(), b.properties.Size()});
    ASSERT_EQ(a.handlers.Size(), b.handlers.Size());
    for (core::usize i = 0; i < a.handlers.Size(); ++i)
        EXPECT_EQ(a.handlers[i], b.handlers[i]);
    EXPECT_EQ(a.usesCoroutines, b.usesCoroutines);
}

// Some other stored type, for an envelope that holds something else.
class Unrelated final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Unrelated>("Unrelated", "rtti::scripttest", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("language");
        serializer.Text(text);
    }
    String text = String(u8"angelscript");
};

// A content folder of one form with the script module's factory behind a
// resource manager.
class ScriptClassAssets : public foundation::testing::TempFolderTest, public ::testing::WithParamInterface<Form>
{
protected:
    ScriptClassAssets() : TempFolderTest("script-class") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterScriptResource();
        // The initializer of a local static runs once per process, so this type is registered a
        // single time although SetUp runs for each test and form.
        static bool const unrelated = []
        {
            core::GlobalTypeRegistry().Register(Unrelated::StaticType());
            core::RegisterSerializable<Unrelated>(core::GlobalSerializableRegistry());
            return true;
        }();
        (void)unrelated;
        mount = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(m_folder.c_str())), core::DefaultAllocator());
        // The form chooses the serializer and the file extension together, so the database writes
        // and looks for files of one kind.
        bool const xml = GetParam() == Form::Xml;
        database = std::make_unique<content::ContentDatabase>(
            core::DefaultAllocator(), *mount, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
            xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
        resource::ResourceModule const* const modules[] = {&kScriptResourceModule};
        factories.Create({modules, 1}, core::DefaultAllocator(), resource::NoResourceServices());
        manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, nullptr);
        // Comes last because it needs both the created factories and the manager that will use
        // them to build classes.
        factories.Register(*manager);
    }
    void TearDown() override
    {
        // Takes everything down from the user to the used: first the manager, which was given the
        // factories and the database, then the factories, the database, and the mount the database
        // was built on.
        manager.reset();
        factories.Clear();
        database.reset();
        mount.reset();
        TempFolderTest::TearDown();
    }

    // Creates an instance under the root group with the object's own type and writes the object
    // into it. Failures are recorded without ending the test: null comes back if there is no
    // instance, while a failed write still returns the instance.
    content::Instance* Store(Guid const& id, char8_t const* name, core::ISerializable& object)
    {
        content::Instance* instance = database->RootGroup()->CreateInstanceWithId(id, name, object.GetType());
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr)
        {
            EXPECT_EQ(instance->WriteObject(object), ErrorCode::Ok);
        }
        return instance;
    }

    // Calls a factory directly instead of binding a reference through the manager, so a test sees
    // what Create itself gives, which is null for a record it refuses. The returned pointer holds
    // its own reference, as `built` gives up its one on return.
    RefPtr<ScriptClass> Build(content::Instance& instance)
    {
        ScriptClassFactory factory(core::DefaultAllocator());
        RefPtr<core::Object> built = factory.Create(*manager, instance);
        return RefPtr<ScriptClass>(core::Cast<ScriptClass>(built.Get()));
    }

    std::unique_ptr<vfs::NativeFileSystem> mount;
    std::unique_ptr<content::ContentDatabase> database;
    resource::ResourceFactorySet factories;
    std::unique_ptr<resource::ResourceManager> manager;
};

TEST_P(ScriptClassAssets, RecordRoundTripsAndBuildsTheClass)
{
    ScriptClassSource written = FullRecord();
    Guid const id(0x5c, 0x1a55);
    content::Instance* instance = Store(id, u8"Mover", written);
    ASSERT_NE(instance, nullptr);

    RefPtr<core::ISerializable> read = instance->ReadObject();
    ASSERT_TRUE(read);
    // The type has to be settled before the cast below, which does no check of its own.
    ASSERT_EQ(&read->GetType(), &ScriptClassSource::StaticType());
    ExpectSameRecord(static_cast<ScriptClassSource const&>(*read), written);

    // Through the resource manager, as components bind their class.
    resource::Ref<ScriptClass> reference(id);
    // The reference starts out with the id alone. Bind gives it the manager to resolve the id
    // with, so it has to come before Get.
    reference.Bind(*manager);
    ScriptClass const* built = reference.Get();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(Text(built->Language()), "luau");
    EXPECT_EQ(Text(built->ClassName()), "Mover");
    EXPECT_EQ(Text(built->SourceName()), "Scripts/Mover.luau");
    EXPECT_EQ(built->Source(), written.source.View());
    ASSERT_EQ(built->Includes().Size(), 2u);
    EXPECT_EQ(built->Includes()[1].path, written.includes[1].path);
    ASSERT_EQ(built->Bytecode().Size(), 5u);
    // The last of the five bytes is 0xF0 + 4.
    EXPECT_EQ(built->Bytecode()[4], std::byte(0xF4));
    ExpectSameProperties(built->Properties(), {written.properties.Data(), written.properties.Size()});
    ASSERT_EQ(built->Handlers().Size(), 2u);
    EXPECT_TRUE(built->UsesCoroutines());
    // The profile name is "Script " followed by the class name.
    EXPECT_STREQ(built->ProfileName(), "Script Mover");
}

TEST_P(ScriptClassAssets, AnotherDataVersionGivesNoClass)
{
    ScriptClassSource record = FullRecord();
    // Storing while the shared type record carries another version gives a file of that version.
    // The record serves the whole process, so the real version is put back before Build reads the
    // file and before any other test runs.
    core::TypeInfo& type = core::detail::MutableRecord(ScriptClassSource::StaticType());
    type.dataVersion = 1;
    content::Instance* instance = Store(Guid(0x5c, 1), u8"Old", record);
    type.dataVersion = ScriptClassSource::kDataVersion;
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(Build(*instance));

    // One above the current version, 2: a newer record is refused just like an older one.
    type.dataVersion = 3;
    content::Instance* newer = Store(Guid(0x5c, 3), u8"Newer", record);
    type.dataVersion = ScriptClassSource::kDataVersion;
    EXPECT_FALSE(Build(*newer));

    // The same record builds under the current version, so the two refusals come from the version
    // and not from the contents.
    content::Instance* current = Store(Guid(0x5c, 2), u8"Current", record);
    EXPECT_TRUE(Build(*current));
}

TEST_P(ScriptClassAssets, AnEnvelopeOfAnotherTypeOrNoFileGivesNoClass)
{
    Unrelated other;
    content::Instance* instance = Store(Guid(0x5c, 7), u8"Other", other);
    ASSERT_NE(instance, nullptr);
    // The object itself reads back, so the missing class is due to its type and not to a broken
    // file.
    EXPECT_TRUE(instance->ReadObject());
    EXPECT_FALSE(Build(*instance));

    // This instance has the right type, but no object is ever written to it.
    content::Instance* missing =
        database->RootGroup()->CreateInstanceWithId(Guid(0x5c, 8), u8"Missing", ScriptClassSource::StaticType());
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(Build(*missing));
}

// Runs every TEST_P of the fixture once for each form, so both have to pass the same checks.
INSTANTIATE_TEST_SUITE_P(Forms, ScriptClassAssets, ::testing::Values(Form::Xml, Form::Binary), FormName);

// ---- the binary layout, byte for byte

struct Bytes
{
    std::vector<unsigned char> data;
    void U8(unsigned value) { data.push_back(static_cast<unsigned char>(value)); }
    void U32(core::u32 value)
    {
        // The lowest byte goes first, whatever the byte order of the machine: 1 becomes 01 00 00
        // 00.
        for (int i = 0; i < 4; ++i)
            U8((value >> (8 * i)) & 0xFF);
    }
    void U64(core::u64 value)
    {
        for (int i = 0; i < 8; ++i)
            U8((value >> (8 * i)) & 0xFF);
    }
    void F32(float value)
    {
        core::u32 bits;
        // Takes the bit pattern, not the rounded value: 0.5f is 0x3F000000 and goes out as 00 00
        // 00 3F.
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void F64(double value)
    {
        core::u64 bits;
        // Works as for floats, with eight bytes: 1.5 is 0x3FF8000000000000, so six zero bytes come
        // first, then F8 3F.
        std::memcpy(&bits, &value, 8);
        U64(bits);
    }
    void Str(char const* text)
    {
        // Text is a 32-bit count of bytes and then the bytes, with no terminator: "as" becomes 02
        // 00 00 00 61 73, and an empty text is four zero bytes.
        core::u32 const length = static_cast<core::u32>(std::strlen(text));
        U32(length);
        data.insert(data.end(), text, text + length);
    }
};

// The bytes the binary serializer writes for `write`, and a read of `bytes`
// through `read`; the reading serializer's state is handed back.
template <class Write>
std::vector<unsigned char> BinaryBytes(Write write)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::BinarySerializer serializer(stream, core::SerializeMode::Write);
    write(serializer);
    EXPECT_TRUE(serializer.IsPayloadOk());
    // The span points into the stream, which ends with this function, so the bytes are copied into
    // a vector.
    core::Span<std::byte const> bytes = stream.Bytes();
    auto const* first = reinterpret_cast<unsigned char const*>(bytes.Data());
    return std::vector<unsigned char>(first, first + bytes.Size());
}

template <class Read>
bool ReadBinary(std::vector<unsigned char> const& bytes, Read read)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so without the step back the read would find no
    // data.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    read(serializer);
    // A false result does not undo anything: whatever `read` had filled in by then stays with the
    // caller, which the test of damaged data depends on.
    return serializer.IsPayloadOk();
}

std::vector<unsigned char> WriteBinary(ScriptClassSource& record)
{
    return BinaryBytes([&](core::ISerializer& serializer) { record.Serialize(serializer); });
}

TEST(ScriptClassSourceLayout, BinaryFormIsTheListedSequence)
{
    ScriptClassSource record;
    record.language = String(u8"as");
    record.className = String(u8"C");
    record.sourceName = String(u8"c.as");
    record.source = String(u8"x");
    record.includes.PushBack({String(u8"p"), String(u8"q")});
    record.bytecode.PushBack(std::byte(0xAB));
    record.bytecode.PushBack(std::byte(0xCD));
    ScriptPropertyValue tint = Value(ScriptPropertyType::Color);
    tint.color = {0.5f, 0.25f, 1.0f, 0.0f};
    ScriptPropertyDesc property = Property(u8"t", 0x0102030405060708ull, ScriptPropertyType::Color, tint, true);
    property.assetType = String(u8"A");
    property.description = String(u8"d");
    record.properties.PushBack(std::move(property));
    ScriptPropertyValue speed = Value(ScriptPropertyType::Number);
    speed.number = 1.5;
    record.properties.PushBack(Property(u8"s", 9, ScriptPropertyType::Integer, speed, false));
    record.handlers.PushBack(String(u8"onStart"));
    record.usesCoroutines = true;

    Bytes expected;
    expected.Str("as");
    expected.Str("C");
    expected.Str("c.as");
    expected.Str("x");
    // Each array begins with a 32-bit element count. Here it is one include, followed by its path
    // and its source.
    expected.U32(1);
    expected.Str("p");
    expected.Str("q");
    expected.U32(2);
    expected.U8(0xAB);
    expected.U8(0xCD);
    expected.U32(2);
    expected.Str("t");
    expected.U64(0x0102030405060708ull);
    // The property's type, with 5 for Color. After the asset type comes the default's own kind
    // byte, again 5, and then just the fields of that kind, four floats for a colour. The
    // description and the replicated flag close the property.
    expected.U8(5);
    expected.Str("A");
    expected.U8(5);
    expected.F32(0.5f);
    expected.F32(0.25f);
    expected.F32(1.0f);
    expected.F32(0.0f);
    expected.Str("d");
    expected.U8(1);
    expected.Str("s");
    expected.U64(9);
    // This property is an Integer, 2, while the default's kind is Number, 1. The kind decides what
    // follows, a 64-bit float.
    expected.U8(2);
    expected.Str("");
    expected.U8(1);
    expected.F64(1.5);
    expected.Str("");
    expected.U8(0);
    // The handlers come after the properties, and the coroutine flag is the final byte. The test
    // of damaged data counts back over these two parts to find where a property starts.
    expected.U32(1);
    expected.Str("onStart");
    expected.U8(1);
    EXPECT_EQ(WriteBinary(record), expected.data);
}

// Reads into `start`, a copy, so a caller can pass a filled value and see which fields the read
// leaves alone. Whether the payload was sound is not passed on.
ScriptPropertyValue ReadValue(std::vector<unsigned char> const& bytes, ScriptPropertyValue start = {})
{
    ReadBinary(bytes, [&](core::ISerializer& serializer) { Serialize(serializer, start); });
    return start;
}

// Takes a copy because the same Serialize function serves reading and writing and works on a value
// it may change.
std::vector<unsigned char> WriteValue(ScriptPropertyValue value)
{
    return BinaryBytes([&](core::ISerializer& serializer) { Serialize(serializer, value); });
}

TEST(ScriptPropertyValues, OnlyTheKindsFieldTravels)
{
    ScriptPropertyValue colour = Value(ScriptPropertyType::Color);
    colour.color = {0.1f, 0.7f, 1e-7f, -3.0f};
    // Set although the kind is Color, to show that a field of another kind is left out of the
    // bytes.
    colour.text = String(u8"not stored");
    ScriptPropertyValue const colourBack = ReadValue(WriteValue(colour));
    EXPECT_EQ(colourBack.color.r, 0.1f);
    EXPECT_EQ(colourBack.color.g, 0.7f);
    EXPECT_EQ(colourBack.color.b, 1e-7f);
    EXPECT_EQ(colourBack.color.a, -3.0f);
    EXPECT_TRUE(colourBack.text.IsEmpty());

    ScriptPropertyValue text = Value(ScriptPropertyType::Text);
    text.text = String(u8"words");
    ScriptPropertyValue const textBack = ReadValue(WriteValue(text));
    EXPECT_EQ(Text(textBack.text.View()), "words");
    // A channel that was never read holds 1.0, so this shows that the colour did not travel with
    // the text.
    EXPECT_EQ(textBack.color.r, 1.0f);
    EXPECT_EQ(textBack.color.a, 1.0f);

    // An unknown kind is the kind byte alone.
    ScriptPropertyValue odd = Value(static_cast<ScriptPropertyType>(9));
    odd.number = 4.0;
    odd.boolean = true;
    std::vector<unsigned char> const oddBytes = WriteValue(odd);
    EXPECT_EQ(oddBytes, std::vector<unsigned char>{9});
    ScriptPropertyValue const oddBack = ReadValue(oddBytes);
    EXPECT_EQ(oddBack.kind, static_cast<ScriptPropertyType>(9));
    // The 4.0 and the true flag were not written, so the result equals a fresh value of kind 9.
    ExpectSameValue(oddBack, Value(static_cast<ScriptPropertyType>(9)));

    // Reading keeps the fields the kind does not name.
    ScriptPropertyValue held;
    held.number = 8.0;
    held.text = String(u8"kept");
    // The bytes hold just the Boolean kind and its flag, so number and text can only come from
    // `held`.
    ScriptPropertyValue const merged = ReadValue(WriteValue(Value(ScriptPropertyType::Boolean)), held);
    EXPECT_EQ(merged.number, 8.0);
    EXPECT_EQ(Text(merged.text.View()), "kept");
}

TEST(ScriptClassSourceLayout, DamageInsideAnArrayKeepsTheElementsReadBefore)
{
    ScriptClassSource record = FullRecord();
    std::vector<unsigned char> bytes = WriteBinary(record);
    // Cut inside the fourth property: three survive, the broken one is dropped.
    // The same record with three properties and no handlers ends with the
    // handler count and the flag, where the fourth property begins.
    ScriptClassSource prefix = FullRecord();
    prefix.properties.Resize(3);
    prefix.handlers.Clear();
    // Takes off the four bytes of the zero handler count and the one byte of the flag, which
    // leaves the offset right after the third property. The property count further up is 3 here
    // and 9 in the full record, but takes four bytes in both, so the offset fits either.
    std::size_t const fourthStarts = WriteBinary(prefix).size() - 4 - 1;
    // Three bytes on is still inside the four-byte length of the property's name, so not even the
    // name can be read.
    std::size_t const cut = fourthStarts + 3;
    bytes.resize(cut);
    ScriptClassSource read;
    EXPECT_FALSE(ReadBinary(bytes, [&](core::ISerializer& serializer) { read.Serialize(serializer); }));
    EXPECT_EQ(read.includes.Size(), 2u);
    EXPECT_EQ(read.bytecode.Size(), 5u);
    // The stored count still says 9, but the array ends up with just the properties read in full.
    // The third of them, "flag", keeps its default of true.
    ASSERT_EQ(read.properties.Size(), 3u);
    EXPECT_EQ(read.properties[2].defaultValue.boolean, true);
}

TEST(ScriptClassLookups, HandlersAndPropertiesAreFoundExactlyAndFirst)
{
    ScriptClassSource record;
    record.handlers.PushBack(String(u8"onStart"));
    // Both properties get the hash 7, so the lookup has to settle on the one added first.
    record.properties.PushBack(Property(u8"first", 7, ScriptPropertyType::Number, {}, false));
    record.properties.PushBack(Property(u8"second", 7, ScriptPropertyType::Number, {}, false));
    // The class name is still empty here, which is what gives the profile name "Script (module)"
    // below.
    ScriptClass const moduleClass(record);
    EXPECT_TRUE(moduleClass.HasHandler(u8"onStart"));
    // Another case or a trailing space makes a different handler name.
    EXPECT_FALSE(moduleClass.HasHandler(u8"OnStart"));
    EXPECT_FALSE(moduleClass.HasHandler(u8"onstart"));
    EXPECT_FALSE(moduleClass.HasHandler(u8"onStart "));
    ASSERT_NE(moduleClass.FindProperty(7), nullptr);
    EXPECT_EQ(Text(moduleClass.FindProperty(7)->name.View()), "first");
    EXPECT_EQ(moduleClass.FindProperty(8), nullptr);
    EXPECT_STREQ(moduleClass.ProfileName(), "Script (module)");

    record.className = String(u8"Door");
    // The temporary class lives until the comparison is done, so the name it hands out can still
    // be read.
    EXPECT_STREQ(ScriptClass(record).ProfileName(), "Script Door");
}

TEST(ScriptResourceModule, RegistersTheTypesAndOneFactory)
{
    RegisterScriptResource();
    // The addresses are compared, so the registry must hold the very record that StaticType
    // returns and not a copy.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(ScriptClassSource::StaticType().id), &ScriptClassSource::StaticType());
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(ScriptClass::StaticType().id), &ScriptClass::StaticType());
    // The id is computed from these two strings, so renaming the type or its namespace would
    // change it.
    EXPECT_EQ(ScriptClassSource::StaticType().id, core::ComputeTypeId("rtti::script", "ScriptClassSource"));
    // Has to change along with the stored layout, as the factory refuses records of another
    // version; the version test above takes 1 and 3 as its wrong neighbours.
    EXPECT_EQ(ScriptClassSource::StaticType().dataVersion, 2u);
    EXPECT_EQ(ScriptClassSource::StaticType().base, &core::ISerializable::StaticType());
    EXPECT_EQ(ScriptClass::StaticType().base, &core::Object::StaticType());
    // Making an object from the id alone shows that the type is registered for creation too, not
    // only for lookup.
    RefPtr<core::ISerializable> made = core::GlobalSerializableRegistry().Create(ScriptClassSource::StaticType().id);
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetType(), &ScriptClassSource::StaticType());

    EXPECT_EQ(Text(kScriptResourceModule.name), "script");
    ASSERT_EQ(kScriptResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& entry = kScriptResourceModule.Factories()[0];
    // The description names its product and source types before any factory exists. The factory
    // made from it below has to name the same two.
    EXPECT_EQ(entry.productType(), &ScriptClass::StaticType());
    EXPECT_EQ(entry.sourceType(), &ScriptClassSource::StaticType());
    core::UniquePtr<resource::IResourceFactory> factory =
        entry.create(core::DefaultAllocator(), resource::NoResourceServices());
    ASSERT_TRUE(factory);
    EXPECT_EQ(&factory->ProductType(), &ScriptClass::StaticType());
    EXPECT_EQ(&factory->CookedType(), &ScriptClassSource::StaticType());
    EXPECT_FALSE(factory->SupportsAsync());
    EXPECT_FALSE(factory->ReadsAuthoredRecord());
}

} // namespace
} // namespace foundation::script
