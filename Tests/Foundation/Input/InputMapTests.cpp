// The stored form of input maps in both serializer forms.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Input/InputMap.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::input
{
namespace
{

using namespace input::testing;
using shell::GamepadAxis;
using shell::GamepadButton;
using shell::KeyCode;

// The parameter of the suite below. Each test with it runs once per form.
enum class Form
{
    Binary,
    Xml,
};

char const* FormName(Form form)
{
    return form == Form::Binary ? "binary" : "xml";
}

core::SerializerFactory FactoryOf(Form form)
{
    return form == Form::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
}

// Takes the map by non-const reference because SerializeInputMap serves both directions and Load
// has it fill the map. The payload is checked and flushed into the stream before the bytes are
// taken.
std::string Store(Form form, InputMap& map)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Write);
    SerializeInputMap(*context->serializer, map);
    EXPECT_TRUE(context->serializer->IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> bytes = stream.Bytes();
    // Copies the bytes out, since the span refers to the stream, which ends with this function.
    // The explicit size keeps the zero bytes of the binary form.
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// Returns the status without expecting Ok, so that tests of refused and damaged input can use it
// too. Whatever was read before an error stays in map.
core::ErrorCode Load(Form form, std::string const& bytes, InputMap& map)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, and reading from there would find nothing.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Read);
    SerializeInputMap(*context->serializer, map);
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

using foundation::testing::Text;

// Floats are compared exactly: a stored value must come back as the same float, also through the
// text of the XML form.
void ExpectSameBinding(Binding const& a, Binding const& b)
{
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.modifiers, b.modifiers);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.deadZone, b.deadZone);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.invert, b.invert);
    EXPECT_EQ(a.normalize, b.normalize);
    EXPECT_EQ(a.negX, b.negX);
    EXPECT_EQ(a.posX, b.posX);
    EXPECT_EQ(a.negY, b.negY);
    EXPECT_EQ(a.posY, b.posY);
    EXPECT_EQ(a.regionX, b.regionX);
    EXPECT_EQ(a.regionY, b.regionY);
    EXPECT_EQ(a.regionW, b.regionW);
    EXPECT_EQ(a.regionH, b.regionH);
    EXPECT_EQ(a.stickRadius, b.stickRadius);
}

// The sizes are asserted before the elements are indexed, because a shorter b would be read past
// its end. A failed assert leaves only this function, and the calling test goes on.
void ExpectSameMap(InputMap const& a, InputMap const& b)
{
    ASSERT_EQ(a.sets.Size(), b.sets.Size());
    for (usize s = 0; s < a.sets.Size(); ++s)
    {
        ActionSet const& x = a.sets[s];
        ActionSet const& y = b.sets[s];
        EXPECT_EQ(Text(x.name), Text(y.name));
        EXPECT_EQ(x.priority, y.priority);
        ASSERT_EQ(x.actions.Size(), y.actions.Size());
        for (usize i = 0; i < x.actions.Size(); ++i)
        {
            Action const& p = x.actions[i];
            Action const& q = y.actions[i];
            EXPECT_EQ(Text(p.name), Text(q.name));
            EXPECT_EQ(p.kind, q.kind);
            EXPECT_EQ(p.sensitivity, q.sensitivity);
            EXPECT_EQ(p.gravity, q.gravity);
            EXPECT_EQ(p.snap, q.snap);
            EXPECT_EQ(p.responseExponent, q.responseExponent);
            EXPECT_EQ(p.timeScale, q.timeScale);
            EXPECT_EQ(p.interaction, q.interaction);
            EXPECT_EQ(p.interactionSeconds, q.interactionSeconds);
            ASSERT_EQ(p.bindings.Size(), q.bindings.Size());
            for (usize k = 0; k < p.bindings.Size(); ++k)
                ExpectSameBinding(p.bindings[k], q.bindings[k]);
        }
    }
}

// Every field away from its default, beside records left at their defaults.
InputMap FullMap()
{
    // The float 0.2 has a long decimal expansion, so stickRadius also checks that the XML text
    // keeps enough digits. Normalize is set to false because its default is true.
    Binding odd;
    odd.source = BindingSource::TouchStick;
    odd.code = 7;
    odd.modifiers = 0x203;
    odd.device = 3;
    odd.deadZone = 0.25f;
    odd.scale = -2.5f;
    odd.invert = true;
    odd.normalize = false;
    odd.negX = 4;
    odd.posX = 1;
    odd.negY = 19;
    odd.posY = 23;
    odd.regionX = 0.125f;
    odd.regionY = 0.5f;
    odd.regionW = 0.375f;
    odd.regionH = 0.25f;
    odd.stickRadius = 0.2f;

    Action axis = MakeAction("Steer", {odd, PadAxis(GamepadAxis::LeftX, 1), Binding{}});
    axis.kind = 2;
    axis.sensitivity = 3.0f;
    axis.gravity = 6.0f;
    axis.snap = true;
    axis.responseExponent = 2.0f;
    axis.timeScale = true;
    axis.interaction = 3;
    axis.interactionSeconds = 0.25f;

    // The last two sets cover a record with an empty name, a negative priority and no actions, and
    // one that was never filled in.
    return MakeMap({MakeSet("Driving", 5, {axis, MakeAction("Horn", {KeyBinding(KeyCode::H)}), Action{}}),
                    MakeSet("", -3, {}), ActionSet{}});
}

class InputMapForms : public ::testing::TestWithParam<Form>
{
};

// Both maps are compared in full, so a field left out of the stored form shows up as a default in
// the map read back.
TEST_P(InputMapForms, EveryFieldRoundTrips)
{
    InputMap written = FullMap();
    std::string const bytes = Store(GetParam(), written);
    InputMap read;
    ASSERT_EQ(Load(GetParam(), bytes, read), core::ErrorCode::Ok);
    ExpectSameMap(written, read);
}

// The binary form is two 32-bit numbers with the low byte first: 2 for the version and 0 for the
// count, 8 bytes in all. The length is given to the expected string because its zero bytes would
// otherwise end it after the first character.
TEST_P(InputMapForms, EmptyMapIsVersionTwoWithNoSets)
{
    InputMap empty;
    std::string const bytes = Store(GetParam(), empty);
    if (GetParam() == Form::Binary)
    {
        // "version" then the count of "sets".
        EXPECT_EQ(bytes, std::string("\x02\0\0\0\0\0\0\0", 8));
    }
    else
    {
        EXPECT_NE(bytes.find("<u32 name=\"version\">2</u32>"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("<array name=\"sets\" count=\"0\""), std::string::npos) << bytes;
    }
    // Starts from a filled map, so the read has to remove the sets that were there and not just
    // add none.
    InputMap read = FullMap();
    ASSERT_EQ(Load(GetParam(), bytes, read), core::ErrorCode::Ok);
    EXPECT_TRUE(read.sets.IsEmpty());
}

TEST_P(InputMapForms, OtherVersionsAreRefusedAndLeaveTheMapUntouched)
{
    InputMap empty;
    std::string const stored = Store(GetParam(), empty);
    // Tries the version on either side of 2. In the binary form the version's low byte comes
    // first, so replacing bytes[0] is enough: '3' - '0' is 3. In the XML form the digit between
    // the tags is replaced.
    for (char version : {'1', '3'})
    {
        std::string bytes = stored;
        if (GetParam() == Form::Binary)
            bytes[0] = static_cast<char>(version - '0');
        else
            bytes.replace(bytes.find(">2<") + 1, 1, 1, version);
        InputMap read = FullMap();
        EXPECT_EQ(Load(GetParam(), bytes, read), core::ErrorCode::NotSupported) << version;
        // The version has to be judged before the read clears or changes the sets, or the filled
        // map would not survive the refusal.
        ExpectSameMap(read, FullMap());
    }
}

// The XML form leaves the values of missing keys as they were, so a binding
// whose keys after "source" are gone shows what reading started it from.
TEST(InputMapXml, BindingsMadeByReadingStartFromTheDefaults)
{
    InputMap map = MakeMap({MakeSet("Set", 0, {MakeAction("Act", {Binding{}})})});
    std::string bytes = Store(Form::Xml, map);
    // "source" stays, so that the array still holds the element it counts.
    usize const first = bytes.find("<u32 name=\"code\"");
    // The nearest closing tag after "code" is that of the bindings array, so the cut takes the
    // rest of the one binding and leaves the arrays around it.
    usize const last = bytes.find("</array>", first);
    bytes.erase(first, last - first);
    InputMap read;
    // Missing keys are reported, yet the set, the action and the binding are still created.
    EXPECT_EQ(Load(Form::Xml, bytes, read), core::ErrorCode::NotFound);
    ASSERT_EQ(read.sets.Size(), 1u);
    ASSERT_EQ(read.sets[0].actions.Size(), 1u);
    ASSERT_EQ(read.sets[0].actions[0].bindings.Size(), 1u);
    Binding const& binding = read.sets[0].actions[0].bindings[0];
    // These defaults are not zero, so a binding that started from cleared memory would fail here.
    EXPECT_EQ(binding.device, -1);
    EXPECT_EQ(binding.deadZone, 0.15f);
    EXPECT_EQ(binding.scale, 1.0f);
    EXPECT_TRUE(binding.normalize);
    EXPECT_EQ(binding.regionW, 1.0f);
    EXPECT_EQ(binding.regionH, 1.0f);
    EXPECT_EQ(binding.stickRadius, 0.15f);
}

// A count far beyond the data must end in an error status. Both forms put the damaged set count at
// index 0 and the damaged action count at index 1, which the loop below relies on.
TEST_P(InputMapForms, DamagedArrayCountsFailTheRead)
{
    InputMap map = FullMap();
    std::string const stored = Store(GetParam(), map);
    // The count of "sets", then of the first set's "actions".
    std::vector<std::string> damaged;
    if (GetParam() == Form::Binary)
    {
        std::string sets = stored;
        // The set count follows the 4-byte version, and all bits set makes it 4294967295.
        sets.replace(4, 4, "\xff\xff\xff\xff", 4);
        damaged.push_back(sets);
        std::string actions = stored;
        // "version", the set count, "Driving" as length and bytes, "priority".
        actions.replace(4 + 4 + 4 + 7 + 4, 4, "\x00\x00\x00\xf0", 4);
        damaged.push_back(actions);
    }
    else
    {
        for (char const* key : {"name=\"sets\" count=\"", "name=\"actions\" count=\""})
        {
            std::string bytes = stored;
            // Points at the first digit of the count, and the next quote ends it. The search finds
            // the first match, so for "actions" this is the first set's array.
            usize const at = bytes.find(key) + std::string(key).size();
            bytes.replace(at, bytes.find('"', at) - at, "4000000000");
            damaged.push_back(bytes);
        }
    }
    for (usize index = 0; index < damaged.size(); ++index)
    {
        // Damaged data is a normal failure for the reader, so no assertion may be raised on the
        // way to the error status.
        core::testing::ScopedAssertCapture asserts;
        InputMap read;
        EXPECT_NE(Load(GetParam(), damaged[index], read), core::ErrorCode::Ok);
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last().message;
        if (index == 1)
        {
            // What came before the damaged count was read.
            ASSERT_EQ(read.sets.Size(), 1u);
            EXPECT_EQ(Text(read.sets[0].name), "Driving");
            EXPECT_EQ(read.sets[0].priority, 5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, InputMapForms, ::testing::Values(Form::Binary, Form::Xml),
                         [](::testing::TestParamInfo<Form> const& info) { return FormName(info.param); });

} // namespace
} // namespace foundation::input
