/*
 * Two separate entry points take one fuzz input each: one reads it as a key string and a
 * predicate, the other as a sequence of one-byte operations with operands. A broken promise ends
 * in a trap, which the fuzzer records together with the input. Both build their keymap or model
 * anew on every call, so no state passes from one input to the next. The UTF-8 check decodes by
 * itself instead of asking the library under test, and the text-field case of the target borrows
 * it along with the clipboard.
 */
#pragma once
// Key-binding and text-editing cases of the GUI fuzz target: keystroke
// texts with their name round trip, context predicates evaluated on fixed
// layers, bindings matched back; and the edit model driven by arbitrary
// bytes, commands and caret moves, keeping caret and anchor in the text, on
// grapheme boundaries after commands, and the text valid UTF-8.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Text/TextEditModel.h"

#include <cstddef>
#include <cstdint>

namespace gui_keys_fuzz
{

using namespace foundation;
using namespace foundation::gui;

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Stricter than a look at the bit patterns: overlong forms, surrogates and values above U+10FFFF
// are refused as well. An empty text is valid.
inline bool ValidUtf8(core::StringView text)
{
    for (core::u64 i = 0; i < text.Size();)
    {
        core::u32 const lead = text[i];
        // A length of 0 marks a byte that cannot start a sequence: a continuation byte (0x80 to
        // 0xBF) or 0xF8 and above.
        core::u64 const length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.Size())
            return false;
        // Strips the length marker from the lead: for three bytes the mask is 0x7F >> 3 = 0x0F.
        core::u32 value = length == 1 ? lead : lead & (0x7F >> length);
        for (core::u64 k = 1; k < length; ++k)
        {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (text[i + k] & 0x3F);
        }
        // Smallest value that needs each length, indexed by length. The pair 0xC0 0x8A decodes to
        // 0x0A, which is below 0x80, and fails as overlong.
        core::u32 const lowest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < lowest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

inline void RunKeyBindings(core::StringView text)
{
    // The first line is a key string, the second a predicate.
    core::u64 cut = 0;
    while (cut < text.Size() && text[cut] != u8'\n')
        ++cut;
    core::StringView const keys = text.SubStr(0, cut);
    core::StringView const context = cut < text.Size() ? text.SubStr(cut + 1, text.Size() - cut - 1) : core::StringView();

    for (core::StringView piece : {keys, context, text})
        if (Optional<Keystroke> const k = ParseKeystroke(piece))
        {
            // Whatever spelling was read, its name must read back as an equal keystroke.
            String const name = KeystrokeName(*k);
            Optional<Keystroke> const back = ParseKeystroke(name.View());
            Check(back.HasValue() && *back == *k);
            KeystrokeText(*k);
        }

    KeyContextLayer outer;
    outer.Declare(u8"workspace mode=insert");
    KeyContextLayer middle = outer;
    middle.Declare(u8"editor textinput");
    KeyContextLayer inner = middle;
    inner.Declare(context);
    KeyContextLayer const layers[3] = {outer, middle, inner};
    core::Span<KeyContextLayer const> const stack(layers, 3);
    for (core::StringView piece : {keys, context})
    {
        ContextPredicate predicate;
        bool const parsed = predicate.Parse(piece);
        // Row 3 is one past the last layer, so evaluation outside the stack is covered too. A
        // predicate that failed to parse holds at no row, an empty one at every row.
        for (usize row = 0; row < 4; ++row)
        {
            bool const holds = predicate.Eval(stack, row);
            Check(parsed || !holds);
            Check(!predicate.IsEmpty() || holds);
        }
    }

    Keymap keymap;
    BindTextEditingKeys(keymap, {});
    usize const before = keymap.BindingCount();
    bool const bound = keymap.Bind(keys, u8"fuzz.command", context);
    Check(keymap.BindingCount() == before + (bound ? 1 : 0));
    if (!bound)
        return;
    Array<Keystroke> chord;
    // Bind accepted the key string, so each piece must read as a keystroke; the dereference relies
    // on that.
    for (core::StringView const piece : SplitTopLevel(keys, u8' '))
        chord.PushBack(*ParseKeystroke(piece));
    core::Span<Keystroke const> const typed(chord.Data(), chord.Size());
    String command;
    KeyMatch const match = keymap.Match(typed, stack, command);
    // The new binding holds at the innermost layer: the chord cannot go unmatched.
    ContextPredicate own;
    own.Parse(context);
    if (own.IsEmpty() || own.Eval(stack, 2))
        Check(match != KeyMatch::NoMatch);
    for (usize depth = 0; depth <= 3; ++depth)
    {
        String whole;
        keymap.MatchWhole(typed, core::Span<KeyContextLayer const>(layers, depth), whole);
    }
    keymap.ShortcutText(u8"fuzz.command", stack);
    // Exactly one, the binding added above: the text-editing bindings must not be touched.
    Check(keymap.UnbindCommand(u8"fuzz.command", context) == 1);
}

struct EditClipboard : IClipboard
{
    bool HasText() const override { return !text.IsEmpty(); }
    core::String GetText() const override { return text; }
    void SetText(core::StringView value) override { text = core::String(value); }
    core::String text;
};

inline void RunEditModel(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return;
    TextEditModel model;
    EditClipboard clipboard;
    // Ends in a malformed pair; pasted unchanged into the model it would fail the UTF-8 check
    // after the step.
    clipboard.text = core::String(u8"pasted\r\ntext \xC0\x8A");
    // Bits 5 and 6 serve twice. For example 0x61 gives a multiline model without filter, a maximum
    // length of 8, no copying and 3 undo entries.
    std::uint8_t const flags = data[0];
    model.SetMultiline((flags & 1) != 0);
    if ((flags & 2) != 0)
        model.SetFilter(InputFilter::Digits());
    model.SetMaxLength((flags >> 2) & 15);
    model.SetCopyAllowed((flags & 64) == 0);
    model.GetUndoStack().SetMaxEntries(flags >> 5);
    std::size_t at = 1;
    // Gives 0 once the bytes run out, so the last step still has defined operands.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    bool raw = false;
    double time = 0.0;
    for (int step = 0; step < 400 && at < size; ++step)
    {
        std::uint8_t const op = next();
        core::u64 const length = model.GetText().Size();
        // Reaches up to two past the end: a text of 5 bytes gets offsets 0 to 7. An empty text
        // uses up no byte here.
        core::u64 const offset = length == 0 ? 0 : next() % (length + 3);
        switch (op % 9)
        {
        case 0:
        case 1:
        {
            std::size_t const n = std::min<std::size_t>(next() % 12, size - at);
            model.Insert(core::StringView(reinterpret_cast<char8_t const*>(data + at), n));
            at += n;
            break;
        }
        case 2:
        case 3:
            model.Run(static_cast<TextEditCommand>(next() % 40), (op & 16) != 0 ? &clipboard : nullptr);
            break;
        case 4:
        {
            // A caller that knows code points, not graphemes.
            core::StringView const text = model.GetText();
            core::u64 point = std::min<core::u64>(offset, text.Size());
            // Backs up to the start of a code point, which may still lie inside a grapheme; that
            // is why the boundary check is suspended afterwards.
            while (point > 0 && point < text.Size() && (text[point] & 0xC0) == 0x80)
                --point;
            model.MoveCaret(offset > text.Size() ? offset : point, (op & 16) != 0, (op & 32) != 0);
            raw = true;
            break;
        }
        case 5:
            model.SetCaret(offset, (op & 16) != 0, (op & 32) != 0);
            break;
        case 6:
            // Both ends are drawn separately, so the range may run backwards or past the text.
            model.Select(TextRange{offset, next() % (length + 3)});
            break;
        case 7:
            time += static_cast<double>(next()) / 64.0;
            model.SetTime(time);
            model.SelectWordAt(offset);
            break;
        default:
            model.SetReadOnly((op & 16) != 0);
            if ((op & 32) != 0)
            {
                // Fresh text without history: no raw caret is left anywhere.
                model.SetText(u8"fresh e\u0301 text\nline");
                raw = false;
            }
            break;
        }
        core::StringView const text = model.GetText();
        Check(model.GetCaret() <= text.Size() && model.GetAnchor() <= text.Size());
        Check(ValidUtf8(text));
        // Snap must return an offset unchanged when it already lies on a boundary.
        bool const onBoundaries = model.Snap(model.GetCaret()) == model.GetCaret() &&
                                  model.Snap(model.GetAnchor()) == model.GetAnchor();
        // A raw caret may come back through undo, so it counts until the
        // history is gone.
        Check(raw || onBoundaries);
    }
}

} // namespace gui_keys_fuzz
