// Key strings and key matching. ParseKeystroke of the 43 default text-editing
// key strings beside libxkbcommon's xkb_keysym_from_name on the same key
// names (the peer reads the key name alone, without modifier words).
// Keymap::Match of a bound keystroke against the GUI context's defaults plus
// 200 bindings under four cumulative key-context layers beside a HashMap
// lookup of the keystroke (the floor).
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "PeerRatio.h"

#include <string>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// The default key strings and the keysym names of their keys.
struct KeymapBenchKey
{
    char const* keys;
    char const* keysym;
};

// Each pair names one key in two spellings, such as "pageup" and "Prior". The keysym spelling must
// match in case too, because the lookup below runs without the case-insensitive flag. Repeats such
// as "enter" are separate entries and count towards the total.
constexpr KeymapBenchKey kKeymapBenchKeys[] = {
    {"left", "Left"}, {"right", "Right"}, {"ctrl-left", "Left"}, {"ctrl-right", "Right"}, {"home", "Home"},
    {"end", "End"}, {"ctrl-home", "Home"}, {"ctrl-end", "End"}, {"shift-left", "Left"}, {"shift-right", "Right"},
    {"ctrl-shift-left", "Left"}, {"ctrl-shift-right", "Right"}, {"shift-home", "Home"}, {"shift-end", "End"},
    {"ctrl-shift-home", "Home"}, {"ctrl-shift-end", "End"}, {"ctrl-a", "a"}, {"shift-backspace", "BackSpace"},
    {"backspace", "BackSpace"}, {"delete", "Delete"}, {"ctrl-backspace", "BackSpace"}, {"ctrl-delete", "Delete"},
    {"ctrl-z", "z"}, {"ctrl-shift-z", "z"}, {"ctrl-y", "y"}, {"shift-delete", "Delete"}, {"ctrl-x", "x"},
    {"ctrl-insert", "Insert"}, {"ctrl-c", "c"}, {"shift-insert", "Insert"}, {"ctrl-v", "v"}, {"up", "Up"},
    {"down", "Down"}, {"pageup", "Prior"}, {"pagedown", "Next"}, {"shift-up", "Up"}, {"shift-down", "Down"},
    {"shift-pageup", "Prior"}, {"shift-pagedown", "Next"}, {"enter", "Return"}, {"shift-enter", "Return"},
    {"enter", "Return"}, {"ctrl-enter", "Return"},
};
// Both parsing cases compare against a literal 43, so an entry added or removed has to change this
// number, the two checks and the registered names together.
static_assert(sizeof(kKeymapBenchKeys) / sizeof(kKeymapBenchKeys[0]) == 43);

void ParseKeystrokes_Quoravel(benchmark::State& state)
{
    u32 parsed = 0;
    for (auto _ : state)
        for (KeymapBenchKey const& key : kKeymapBenchKeys)
        {
            // The table holds char strings while StringView takes char8_t; the keys are plain
            // ASCII, so the bytes read the same either way.
            Optional<Keystroke> const k = ParseKeystroke(core::StringView(reinterpret_cast<char8_t const*>(key.keys)));
            parsed += k ? 1u : 0u;
            benchmark::DoNotOptimize(k);
        }
    // A failed parse turns the case into an error instead of a time for unfinished work. Both
    // sides are u32 and wrap alike: after 100,000,000 passes each would be 4,300,000,000 -
    // 4,294,967,296 = 5,032,704, so a long run does not fail the check.
    if (parsed != 43u * static_cast<u32>(state.iterations()))
        state.SkipWithError("a default key string did not parse");
}
BENCHMARK(ParseKeystrokes_Quoravel)->Name("ParseKeystroke43/Quoravel")->Unit(benchmark::kNanosecond);

void ParseKeystrokes_Xkb(benchmark::State& state)
{
    u32 found = 0;
    for (auto _ : state)
        for (KeymapBenchKey const& key : kKeymapBenchKeys)
        {
            xkb_keysym_t const sym = xkb_keysym_from_name(key.keysym, XKB_KEYSYM_NO_FLAGS);
            found += sym != XKB_KEY_NoSymbol ? 1u : 0u;
            benchmark::DoNotOptimize(sym);
        }
    if (found != 43u * static_cast<u32>(state.iterations()))
        state.SkipWithError("a keysym name was not found");
}
BENCHMARK(ParseKeystrokes_Xkb)->Name("ParseKeystroke43/libxkbcommon")->Unit(benchmark::kNanosecond);

constexpr int kKeymapBenchExtra = 200;

// The context's defaults, 200 more bindings over four contexts, and four
// cumulative layers as a text field inside a panel inside an editor sees them.
struct KeymapBenchSetup
{
    // Seven modifier prefixes with 26 letters give 182 bindings and the eighth stops after "r",
    // which makes 200 distinct key strings. The contexts rotate with made, so each gets 50.
    // Binding 2 is ctrl-c under the panel context, the same keystroke that the match case looks
    // up.
    KeymapBenchSetup()
    {
        char const* const modifiers[] = {"ctrl-", "alt-", "ctrl-shift-", "alt-shift-", "ctrl-alt-", "super-",
                                         "super-shift-", "ctrl-super-"};
        char const* const contexts[] = {"", "editor", "panel && mode == normal", "textinput && !readonly"};
        Keymap& keymap = context->GetKeymap();
        int made = 0;
        for (int m = 0; m < 8 && made < kKeymapBenchExtra; ++m)
            for (char letter = 'a'; letter <= 'z' && made < kKeymapBenchExtra; ++letter, ++made)
            {
                std::string const keys = std::string(modifiers[m]) + letter;
                std::string const command = "bench." + std::to_string(made);
                keymap.Bind(core::StringView(reinterpret_cast<char8_t const*>(keys.c_str())),
                            core::StringView(reinterpret_cast<char8_t const*>(command.c_str())),
                            core::StringView(reinterpret_cast<char8_t const*>(contexts[made % 4])));
            }
        KeyContextLayer running;
        for (char const* declared : {"workspace", "editor", "panel mode=normal", "textinput"})
        {
            // Declare adds to the same running layer and push_back stores a copy of it, so the
            // first layer knows only "workspace" and the fourth knows all four declarations.
            running.Declare(core::StringView(reinterpret_cast<char8_t const*>(declared)));
            layers.push_back(running);
        }
        // The dereference needs "ctrl-c" to parse; it is also one of the strings that the parsing
        // case checks.
        keystroke = *ParseKeystroke(u8"ctrl-c");
    }

    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    std::vector<KeyContextLayer> layers;
    Keystroke keystroke;
};

void KeymapMatch_Quoravel(benchmark::State& state)
{
    KeymapBenchSetup setup;
    Keymap const& keymap = setup.context->GetKeymap();
    core::Span<KeyContextLayer const> const layers(setup.layers.data(), setup.layers.size());
    core::String command;
    for (auto _ : state)
    {
        // command lives outside the loop, so one string serves every pass and still holds the last
        // match for the check below.
        KeyMatch const match = keymap.Match(core::Span<Keystroke const>(&setup.keystroke, 1), layers, command);
        benchmark::DoNotOptimize(match);
    }
    // Guards the meaning of the time: the context's copy binding has to win over the extra ctrl-c
    // binding made in the setup, so a match that picked the other command is reported as an error.
    if (command.View() != core::StringView(u8"text.copy"))
        state.SkipWithError("ctrl-c did not match the copy binding");
}
BENCHMARK(KeymapMatch_Quoravel)->Name("KeymapMatch/Quoravel")->Unit(benchmark::kNanosecond);

void KeymapMatch_Floor(benchmark::State& state)
{
    KeymapBenchSetup setup;
    core::HashMap<u64, u32> commands;
    // Packs a keystroke into one integer: pad in bit 0, modifiers from bit 1, key from bit 8. For
    // i = 27 the loop below makes key 17 and modifiers 2, so the code is 17 * 256 + 4 = 4356.
    // Modifiers there reach 8 at most, which shifts to 16 and stays clear of the key bits, so the
    // 200 codes are distinct.
    auto code = [](Keystroke const& k) { return (u64(k.key) << 8) | (u64(k.modifiers) << 1) | (k.pad ? 1u : 0u); };
    for (u32 i = 0; i < kKeymapBenchExtra; ++i)
        commands.InsertOrAssign(code(Keystroke{16 + i % 26, i / 26 + 1, false}), i);
    // Assigns over an entry if one of the generated codes happens to equal this one, so the wanted
    // key is present in either case. The value lies outside the 0 to 199 used above.
    commands.InsertOrAssign(code(setup.keystroke), 9999);
    u64 const wanted = code(setup.keystroke);
    for (auto _ : state)
    {
        // A fresh copy passed through DoNotOptimize keeps the compiler from treating the key as
        // known and moving the lookup out of the loop.
        u64 key = wanted;
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(commands.Find(key));
    }
}
BENCHMARK(KeymapMatch_Floor)->Name("KeymapMatch/floor")->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
