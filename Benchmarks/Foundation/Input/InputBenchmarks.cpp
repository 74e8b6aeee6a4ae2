// One frame of the action runtime over a map of 256 actions with two key
// bindings each, beside a floor: a plain loop that reads the same key states
// through the same keyboard interface into the same values and down flags,
// without shaping, smoothing, sets or interactions.

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputSource.h"
#include "PeerRatio.h"

#include <array>
#include <vector>

namespace
{

using namespace foundation;

constexpr int kActionCount = 256;

class BenchKeyboard final : public shell::IKeyboard
{
public:
    BenchKeyboard()
    {
        // Every third key held, so that both the held and the idle paths run.
        for (core::u32 key = 1; key < shell::kKeyCodeCount; ++key)
            m_down[key] = key % 3 == 0;
    }
    bool IsKeyDown(shell::KeyCode key) const override { return m_down[static_cast<core::u32>(key)]; }
    bool IsKeyPressed(shell::KeyCode) const override { return false; }
    bool IsKeyReleased(shell::KeyCode) const override { return false; }
    shell::KeyModifiers Modifiers() const override { return shell::KeyModifiers::None; }

private:
    std::array<bool, shell::kKeyCodeCount> m_down{};
};

class BenchSource final : public input::IInputSourceProvider
{
public:
    shell::IKeyboard* Keyboard() override { return &m_keyboard; }
    shell::IMouse* Mouse() override { return nullptr; }
    core::i32 GamepadCount() const override { return 0; }
    shell::IGamepad* Gamepad(core::i32) override { return nullptr; }

private:
    BenchKeyboard m_keyboard;
};

core::u32 FirstKey(int action)
{
    return static_cast<core::u32>(action % 117 + 1);
}

core::u32 SecondKey(int action)
{
    return static_cast<core::u32>((action * 7 + 3) % 117 + 1);
}

input::InputMap BenchMap()
{
    input::InputMap map;
    input::ActionSet& set = map.sets.EmplaceBack();
    set.name = core::String(u8"Gameplay");
    for (int index = 0; index < kActionCount; ++index)
    {
        input::Action& action = set.actions.EmplaceBack();
        action.name = core::Format(u8"Action{}", index);
        for (core::u32 key : {FirstKey(index), SecondKey(index)})
        {
            input::Binding& binding = action.bindings.EmplaceBack();
            binding.source = input::BindingSource::Key;
            binding.code = key;
        }
    }
    return map;
}

void Update_Quoravel(benchmark::State& state)
{
    BenchSource source;
    input::ActionRuntime runtime;
    runtime.SetMap(BenchMap());
    runtime.Update(source, 1.0f / 60.0f);
    input::ActionRef const probe = runtime.Resolve(core::StringView(u8"Action3", 7));
    for (auto _ : state)
    {
        runtime.Update(source, 1.0f / 60.0f);
        benchmark::DoNotOptimize(runtime.IsDown(probe));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActionCount);
}
BENCHMARK(Update_Quoravel)->Name("ActionRuntimeUpdate/Quoravel");

void Update_Floor(benchmark::State& state)
{
    struct Value
    {
        core::Float2 value;
        bool down = false;
    };
    BenchSource source;
    std::vector<core::u32> keys;
    for (int index = 0; index < kActionCount; ++index)
    {
        keys.push_back(FirstKey(index));
        keys.push_back(SecondKey(index));
    }
    std::vector<Value> values(kActionCount);
    for (auto _ : state)
    {
        // Through the interface, as the runtime reads it: the compiler may
        // not see which keyboard this is.
        shell::IKeyboard* keyboard = source.Keyboard();
        benchmark::DoNotOptimize(keyboard);
        for (int index = 0; index < kActionCount; ++index)
        {
            bool const down = keyboard->IsKeyDown(static_cast<shell::KeyCode>(keys[2 * index])) ||
                              keyboard->IsKeyDown(static_cast<shell::KeyCode>(keys[2 * index + 1]));
            values[index].value = core::Float2{down ? 1.0f : 0.0f, 0.0f};
            values[index].down = down;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActionCount);
}
BENCHMARK(Update_Floor)->Name("ActionRuntimeUpdate/Floor");

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
