#pragma once
// Keystrokes, the key contexts nodes declare, and the keymap that binds key
// chords to command names where a context predicate holds.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Style/Easing.h"

namespace foundation::gui
{

// Modifier bits of a keystroke.
namespace KeyModifier
{
inline constexpr u32 Shift = 1;
inline constexpr u32 Ctrl = 2;
inline constexpr u32 Alt = 4;
inline constexpr u32 Super = 8;
} // namespace KeyModifier

enum class PadButton : u32
{
    South = 0,
    East = 1,
    West = 2,
    North = 3,
    Start = 4,
    Back = 5,
    LB = 6,
    RB = 7,
};

// One key press as bindings see it: a KeyCode (or a PadButton when `pad`)
// and the modifiers held, always 0 for a pad button.
struct Keystroke
{
    u32 key = 0;
    u32 modifiers = 0;
    bool pad = false;

    bool operator==(Keystroke const&) const = default;
};

// The key code of each letter by its offset from 'a'.
inline constexpr u32 kLetterKeys[26] = {16, 20, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                        31, 32, 33, 34, 35, 36, 37, 38, 18, 39, 19, 40, 41};

// "ctrl-shift-s", "f5", "pad-north": lower-case names, modifiers before the key.
Optional<Keystroke> ParseKeystroke(StringView text);
// The canonical name, modifiers as "ctrl-shift-alt-super-"; parsing it gives
// the keystroke back. Empty for a code without a name.
String KeystrokeName(Keystroke const& keystroke);
// The text shortcut hints show: "Ctrl+Shift+S", "Pad North".
String KeystrokeText(Keystroke const& keystroke);

// The names and values one node's key context declares, together with the
// declarations of the context nodes outside it.
class KeyContextLayer
{
public:
    // "textinput multiline", "mode=insert": a redeclared name takes the new value.
    void Declare(StringView text);
    // Null when the name is not declared.
    String const* Find(StringView name) const;

private:
    Array<String> m_names;
    Array<String> m_values;
};

// A condition over key contexts: identifiers, "==" and "!=" against a
// declared value, "!", "&&", "||", ">" (inside) and parentheses. Parsed once
// when a binding is made.
class ContextPredicate
{
public:
    struct PNode
    {
        // 0 name, 1 equals, 2 not-equals, 3 not, 4 and, 5 or, 6 inside.
        u8 kind = 0;
        String name;
        String value;
        i32 left = -1;
        i32 right = -1;
    };

    // Scripts hand predicate texts in: deeper trees are refused.
    static constexpr u32 kMaxDepth = 64;

    // False on a syntax error; blank text gives the empty predicate.
    bool Parse(StringView text);
    // At layer `row` of a stack ordered outermost first.
    bool Eval(core::Span<KeyContextLayer const> layers, usize row) const;
    bool Eval(KeyContextLayer const& layer) const;
    bool EvalNode(i32 node, core::Span<KeyContextLayer const> layers, usize row) const;
    bool IsEmpty() const { return m_root == -1; }
    bool IsFailed() const { return m_root == -2; }

private:
    bool Tokenize(StringView text);
    i32 ParseInside(usize& at);
    i32 ParseOr(usize& at);
    i32 ParseAnd(usize& at);
    i32 ParseUnary(usize& at);
    i32 Add(PNode node);
    bool Is(usize at, StringView text) const;

    // Children before parents.
    Array<PNode> m_nodes;
    Array<String> m_tokens;
    // −1 for the empty predicate, −2 after a failed parse.
    i32 m_root = -1;
    // Only while parsing.
    Array<u32> m_depths;
    u32 m_nesting = 0;
};

enum class KeyMatch : u8
{
    NoMatch = 0,
    Prefix = 1,
    Whole = 2,
};

class Keymap
{
public:
    struct KeyBinding
    {
        Array<Keystroke> keys;
        String command;
        ContextPredicate predicate;
        String context;
    };

    // False, adding nothing, when a keystroke or the predicate does not parse.
    bool Bind(StringView keys, StringView command, StringView context);
    bool Bind(Keystroke const& keystroke, StringView command, StringView context);
    // Replaces the command's bindings in the context; nothing changes when
    // the keys or the predicate do not parse.
    bool Rebind(StringView keys, StringView command, StringView context);
    // The bindings of the command made with this context text (trimmed).
    usize UnbindCommand(StringView command, StringView context);
    usize BindingCount() const { return m_bindings.Size(); }

    KeyMatch Match(core::Span<Keystroke const> keys, core::Span<KeyContextLayer const> layers, String& command) const;
    // Exact chords only; a chord bound to the empty command does not match.
    bool MatchWhole(core::Span<Keystroke const> keys, core::Span<KeyContextLayer const> layers, String& command) const;
    // −1 for the empty predicate, −2 for no match, else how far out the
    // predicate keeps holding: the nearer the focus, the deeper.
    static i32 MatchDepth(KeyBinding const& binding, core::Span<KeyContextLayer const> layers);

    // The display text of the binding picked for the command; tracked, so a
    // binding showing it re-runs when the bindings change.
    String ShortcutText(StringView command) const { return ShortcutText(command, {}); }
    String ShortcutText(StringView command, core::Span<KeyContextLayer const> layers) const;

private:
    bool Add(Array<Keystroke> keys, StringView command, StringView context);

    Array<KeyBinding> m_bindings;
    Observable m_observers;
};

// The text-editing keys under "textinput" (or the given context), the
// vertical and newline keys under "textinput && multiline" and submit.
void BindTextEditingKeys(Keymap& keymap, StringView context);

} // namespace foundation::gui
