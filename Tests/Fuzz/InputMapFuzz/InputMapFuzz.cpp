// libFuzzer target of the input map reader: the input is read as a stored
// map in the binary form and, as a document, in the XML form. Beyond "no
// crash, no sanitizer report", a map that reads back must store and read
// again to the same bytes, and the action runtime must evaluate it over
// devices that report everything held.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/BindingNames.h"
#include "Foundation/Input/InputMap.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Input/ShownBinding.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;

// The trap ends the process at once and, unlike assert, stays in builds with NDEBUG, so a broken
// rule is reported like a crash on that input.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Whatever key code a map names, it counts as held and newly pressed in each frame, so key
// bindings turn active without the harness knowing which keys the input chose.
class HeldKeyboard final : public shell::IKeyboard
{
public:
    bool IsKeyDown(shell::KeyCode) const override { return true; }
    bool IsKeyPressed(shell::KeyCode) const override { return true; }
    bool IsKeyReleased(shell::KeyCode) const override { return false; }
    shell::KeyModifiers Modifiers() const override { return shell::KeyModifiers::LeftShift; }
};

class PushedPad final : public shell::IGamepad
{
public:
    core::i32 Index() const override { return 0; }
    core::BasicStringView<char8_t> Name() const override { return {}; }
    bool Connected() const override { return true; }
    bool IsButtonDown(shell::GamepadButton) const override { return true; }
    bool IsButtonPressed(shell::GamepadButton) const override { return true; }
    bool IsButtonReleased(shell::GamepadButton) const override { return false; }
    // LeftY goes slightly past -1, so the runtime also has to take an axis value just outside the
    // unit range.
    float Axis(shell::GamepadAxis axis) const override { return axis == shell::GamepadAxis::LeftY ? -1.00003f : 1.0f; }
    void SetRumble(float, float, core::u32) override {}
};

class HeldTouch final : public shell::ITouch
{
public:
    core::i32 TouchCount() const override { return 1; }
    bool GetTouchPoint(core::i32 index, shell::TouchPoint& out) const override
    {
        // This agrees with TouchCount: index 0 is the one point there is, and out stays untouched
        // for other indices.
        if (index != 0)
            return false;
        out = shell::TouchPoint{3, m_x, 0.5f, 1.0f, 0.0f, 0.0f};
        return true;
    }
    bool HasTouch() const override { return true; }
    // The jumps are large: 0.5 goes to 0.9, as 0.5 is not above 0.5, then to 0.1, then back to
    // 0.9.
    void Move() { m_x = m_x > 0.5f ? 0.1f : 0.9f; }

private:
    float m_x = 0.5f;
};

// The devices are members, so the pointers handed out are good for as long as this object lives.
// The missing mouse makes the runtime work without one device.
class HeldSource final : public input::IInputSourceProvider
{
public:
    shell::IKeyboard* Keyboard() override { return &m_keyboard; }
    shell::IMouse* Mouse() override { return nullptr; }
    core::i32 GamepadCount() const override { return 1; }
    shell::IGamepad* Gamepad(core::i32 index) override { return index == 0 ? &m_pad : nullptr; }
    shell::ITouch* Touch() override { return &m_touch; }
    void Move() { m_touch.Move(); }

private:
    HeldKeyboard m_keyboard;
    PushedPad m_pad;
    HeldTouch m_touch;
};

// A false result is normal for fuzzed bytes and makes the caller drop the map. A factory that
// yields no serializer is a broken rule and traps.
bool Read(core::SerializerFactory const& factory, std::uint8_t const* data, std::size_t size, input::InputMap& map)
{
    core::MemoryStream stream(core::DefaultAllocator());
    // An empty input may come with a null pointer, so nothing is written then.
    if (size > 0)
        stream.Write(data, size);
    // Writing leaves the position at the end, so without the rewind the serializer would find
    // nothing to read.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Read);
    Require(context && context->serializer != nullptr);
    input::SerializeInputMap(*context->serializer, map);
    return context->serializer->IsPayloadOk();
}

std::vector<std::uint8_t> Write(core::SerializerFactory const& factory, input::InputMap& map)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Write);
    Require(context && context->serializer != nullptr);
    input::SerializeInputMap(*context->serializer, map);
    Require(context->serializer->IsPayloadOk());
    // The flush must come before Bytes, because a serializer may hold its output back until then.
    context->Flush(stream);
    core::Span<std::byte const> bytes = stream.Bytes();
    auto const* first = reinterpret_cast<std::uint8_t const*>(bytes.Data());
    // The bytes are copied out because the stream that holds them ends with this function.
    return std::vector<std::uint8_t>(first, first + bytes.Size());
}

// Storing what was read and reading it back changes nothing.
void CheckStable(core::SerializerFactory const& factory, input::InputMap& map)
{
    // The comparison starts from the first stored form, not from the fuzzed input, since many
    // inputs can mean the same map. Input A gives map M, M gives bytes S, and S read and written
    // again must give S.
    std::vector<std::uint8_t> const stored = Write(factory, map);
    input::InputMap again;
    Require(Read(factory, stored.data(), stored.size(), again));
    Require(Write(factory, again) == stored);
}

// Most results are dropped: the calls are made so that a crash or sanitizer report can show up.
// Just the prompt texts are checked.
void Evaluate(input::InputMap const& map)
{
    input::ActionRuntime runtime;
    runtime.SetMap(map);
    HeldSource source;
    for (int frame = 0; frame < 3; ++frame)
    {
        // The update comes before the move, so the three frames see the touch at 0.5, 0.9 and 0.1.
        // The middle frame lasts half a second, which carries timed behaviour far ahead in one
        // step.
        runtime.Update(source, frame == 1 ? 0.5f : 1.0f / 60.0f);
        source.Move();
    }
    core::String summary;
    runtime.AppendStateSummary(summary);
    for (input::ActionSet const& set : map.sets)
    {
        for (input::Action const& action : set.actions)
        {
            input::ActionRef const ref = runtime.Resolve(action.name);
            runtime.Value2D(ref);
            for (input::Binding const& binding : action.bindings)
                input::DescribeBinding(binding);
            // What a prompt shows, for every kind: a found binding always has a text.
            for (input::InputKind kind : {input::InputKind::Pointer, input::InputKind::Keyboard,
                                          input::InputKind::Gamepad})
                for (core::StringView setName : {set.name.View(), core::StringView()})
                {
                    // Three kinds times two set names make six lookups per action. Finding nothing
                    // is fine, but a binding that is found must have a text.
                    core::Optional<input::Binding> const shown =
                        input::ShownBinding::For(runtime, action.name, setName, kind);
                    if (shown.HasValue())
                        Require(!input::DescribeBinding(shown.Value()).IsEmpty());
                }
        }
        // Sets are pushed inside the loop and not popped, so lookups for later sets run with the
        // earlier ones already exclusive.
        runtime.PushExclusiveSet(set.name);
    }
    // One more update runs with all the sets pushed, a state the frames above never had.
    runtime.Update(source, 1.0f / 60.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::SerializerFactory const binary = core::BinarySerializerFactory();
    core::SerializerFactory const xml = xml::XmlSerializerFactory();
    for (core::SerializerFactory const* factory : {&binary, &xml})
    {
        // Both formats get the same bytes and a fresh map, so a failed read in one leaves nothing
        // behind for the other.
        input::InputMap map;
        if (!Read(*factory, data, size, map))
            continue;
        CheckStable(*factory, map);
        Evaluate(map);
    }
    return 0;
}
