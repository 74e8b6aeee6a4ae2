/*
 * Turns key chord text into keystrokes and back, parses context predicates into small trees, and
 * picks the command whose binding fits the pressed keys and the focused context stack. Bind feeds
 * chord text through ParseKeystroke and context text through ContextPredicate::Parse, and a
 * binding is stored only when both succeed. At lookup, MatchDepth evaluates a binding's predicate
 * against the layers, outermost first, and its result ranks the bindings that compete. Adding or
 * removing bindings notifies the observers that ShortcutText tracks, so shown hints follow the
 * keymap.
 */
#include "Foundation/Gui/Input/Keymap.h"

namespace foundation::gui
{

namespace
{

// Links a key code to the lower-case word that parsing accepts and to the text shown to users.
// Letters, digits and function keys have no row here; their codes are computed.
struct KeyName
{
    u32 code;
    char8_t const* name;
    char8_t const* display;
};

// Where two rows share a code the first names it.
constexpr KeyName kKeyNames[] = {
    {1, u8"enter", u8"Enter"},
    {1, u8"return", u8"Enter"},
    {2, u8"escape", u8"Esc"},
    {3, u8"backspace", u8"Backspace"},
    {4, u8"tab", u8"Tab"},
    {5, u8"space", u8"Space"},
    {6, u8"delete", u8"Del"},
    {7, u8"insert", u8"Ins"},
    {8, u8"home", u8"Home"},
    {9, u8"end", u8"End"},
    {10, u8"pageup", u8"PgUp"},
    {11, u8"pagedown", u8"PgDn"},
    {12, u8"left", u8"Left"},
    {13, u8"right", u8"Right"},
    {14, u8"up", u8"Up"},
    {15, u8"down", u8"Down"},
    {76, u8"minus", u8"-"},
    {77, u8"equals", u8"="},
    {78, u8"leftbracket", u8"["},
    {79, u8"rightbracket", u8"]"},
    {80, u8"backslash", u8"\\"},
    {81, u8"semicolon", u8";"},
    {82, u8"apostrophe", u8"'"},
    {83, u8"grave", u8"`"},
    {84, u8"comma", u8","},
    {85, u8"period", u8"."},
    {86, u8"slash", u8"/"},
    {87, u8"capslock", u8"Caps Lock"},
    {88, u8"scrolllock", u8"Scroll Lock"},
    {89, u8"numlock", u8"Num Lock"},
    {90, u8"printscreen", u8"Print Screen"},
    {91, u8"pause", u8"Pause"},
    {92, u8"menu", u8"Menu"},
    {117, u8"back", u8"Back"},
    {93, u8"numpad0", u8"Numpad 0"},
    {94, u8"numpad1", u8"Numpad 1"},
    {95, u8"numpad2", u8"Numpad 2"},
    {96, u8"numpad3", u8"Numpad 3"},
    {97, u8"numpad4", u8"Numpad 4"},
    {98, u8"numpad5", u8"Numpad 5"},
    {99, u8"numpad6", u8"Numpad 6"},
    {100, u8"numpad7", u8"Numpad 7"},
    {101, u8"numpad8", u8"Numpad 8"},
    {102, u8"numpad9", u8"Numpad 9"},
    {103, u8"numpaddivide", u8"Numpad /"},
    {104, u8"numpadmultiply", u8"Numpad *"},
    {105, u8"numpadminus", u8"Numpad -"},
    {106, u8"numpadplus", u8"Numpad +"},
    {107, u8"numpadenter", u8"Numpad Enter"},
    {108, u8"numpaddecimal", u8"Numpad ."},
    {109, u8"leftctrl", u8"Left Ctrl"},
    {110, u8"leftshift", u8"Left Shift"},
    {111, u8"leftalt", u8"Left Alt"},
    {112, u8"leftsuper", u8"Left Super"},
    {113, u8"rightctrl", u8"Right Ctrl"},
    {114, u8"rightshift", u8"Right Shift"},
    {115, u8"rightalt", u8"Right Alt"},
    {116, u8"rightsuper", u8"Right Super"},
};

// Indexed by the PadButton value, as is kPadDisplay, so both must keep the enum's order. The bound
// of 8 is repeated in the code that reads them.
constexpr char8_t const* kPadNames[8] = {u8"south", u8"east", u8"west", u8"north",
                                         u8"start", u8"back", u8"lb",   u8"rb"};
constexpr char8_t const* kPadDisplay[8] = {u8"South", u8"East", u8"West", u8"North",
                                           u8"Start", u8"Back", u8"LB",   u8"RB"};

// Tries the table, then a single letter, a single digit, and last a function key. Matching is
// case-sensitive, so "F5" gives nothing, and so does an empty piece.
Optional<u32> KeyCodeNamed(StringView piece)
{
    for (KeyName const& row : kKeyNames)
        if (piece == StringView(row.name))
            return row.code;
    // Letters need the table because their codes do not run in alphabetical order: 'a' is 16, 'b'
    // is 20 and 'v' is 18.
    if (piece.Size() == 1 && piece[0] >= u8'a' && piece[0] <= u8'z')
        return kLetterKeys[piece[0] - u8'a'];
    // Digits are contiguous from 42: '0' is byte 48, and 48 - 6 = 42; '9' gives 51.
    if (piece.Size() == 1 && detail::IsDigitByte(piece[0]))
        return u32(piece[0]) - 6;
    // The size limit leaves one or two digits, so the value cannot overflow. A lone "f" was
    // already taken as a letter above.
    if ((piece.Size() == 2 || piece.Size() == 3) && piece[0] == u8'f')
    {
        u32 value = 0;
        for (usize i = 1; i < piece.Size(); ++i)
        {
            if (!detail::IsDigitByte(piece[i]))
                return {};
            value = value * 10 + u32(piece[i] - u8'0');
        }
        // f1 maps to 52 and f24 to 75; "f0" and "f25" fall through to no key.
        if (value >= 1 && value <= 24)
            return value + 51;
    }
    return {};
}

// Reverses KeyCodeNamed for display, with letters in upper case. A code outside the table,
// letters, digits and function keys appends nothing.
void AppendKeyDisplay(String& out, u32 code)
{
    for (KeyName const& row : kKeyNames)
        if (row.code == code)
        {
            out.Append(StringView(row.display));
            return;
        }
    for (usize i = 0; i < 26; ++i)
        if (kLetterKeys[i] == code)
        {
            char8_t const letter = char8_t(u8'A' + i);
            out.Append(StringView(&letter, 1));
            return;
        }
    if (code >= 42 && code <= 51)
    {
        char8_t const digit = char8_t(code + 6);
        out.Append(StringView(&digit, 1));
        return;
    }
    if (code >= 52 && code <= 75)
    {
        u32 const n = code - 51;
        out.Append(StringView(u8"F"));
        // Both digits are always built and the leading zero is skipped: code 56 gives n = 5,
        // digits "05", and only "5" is appended; code 63 gives "12".
        char8_t const digits[2] = {char8_t(u8'0' + n / 10), char8_t(u8'0' + n % 10)};
        out.Append(n >= 10 ? StringView(digits, 2) : StringView(digits + 1, 1));
    }
}

// Bytes that make up a name or value in a predicate. '-' and '.' belong to words, so "move-mode"
// is one token, while a single '=' is not allowed and makes Tokenize fail.
bool IsPredicateByte(char8_t c)
{
    return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || detail::IsDigitByte(c) || c == u8'_' || c == u8'-' ||
           c == u8'.';
}

} // namespace

Optional<Keystroke> ParseKeystroke(StringView text)
{
    StringView const trimmed = core::Trim(text);
    // Pad names are handled before the split at '-', which would otherwise read "pad" as an
    // unknown modifier. That is also why "ctrl-pad-north" is refused.
    if (trimmed.Size() >= 5 && detail::StartsWith(trimmed, u8"pad-"))
    {
        StringView const rest = trimmed.SubStr(4, trimmed.Size() - 4);
        for (u32 i = 0; i < 8; ++i)
            if (rest == StringView(kPadNames[i]))
                return Keystroke{i, 0, true};
        return {};
    }
    u32 modifiers = 0;
    usize start = 0;
    for (usize i = 0; i < trimmed.Size(); ++i)
    {
        // Each '-' ends a modifier word, and what follows the last one is the key. "ctrl-shift-s"
        // collects Ctrl | Shift = 3 and leaves "s", code 36. Modifiers may come in any order, and
        // the minus key has to be spelled "minus".
        if (trimmed[i] != u8'-')
            continue;
        StringView const word = trimmed.SubStr(start, i - start);
        if (word == StringView(u8"shift"))
            modifiers |= KeyModifier::Shift;
        else if (word == StringView(u8"ctrl"))
            modifiers |= KeyModifier::Ctrl;
        else if (word == StringView(u8"alt"))
            modifiers |= KeyModifier::Alt;
        else if (word == StringView(u8"super"))
            modifiers |= KeyModifier::Super;
        else
            return {};
        start = i + 1;
    }
    // After a trailing '-', as in "ctrl-", this piece is empty and finds no key, so the text is
    // refused.
    Optional<u32> const key = KeyCodeNamed(trimmed.SubStr(start, trimmed.Size() - start));
    if (!key)
        return {};
    return Keystroke{*key, modifiers, false};
}

// Finds the key's name first and adds modifiers only afterwards, so a code without a name gives an
// empty string and not a bare "ctrl-". Each lookup step runs only while the name is still empty.
String KeystrokeName(Keystroke const& keystroke)
{
    String out;
    if (keystroke.pad)
    {
        if (keystroke.key < 8)
        {
            out.Append(StringView(u8"pad-"));
            out.Append(StringView(kPadNames[keystroke.key]));
        }
        return out;
    }
    u32 const code = keystroke.key;
    String name;
    // Stopping at the first row makes the name canonical: "return" parses to code 1, which is
    // written back as "enter".
    for (KeyName const& row : kKeyNames)
        if (row.code == code)
        {
            name = String(StringView(row.name));
            break;
        }
    for (usize i = 0; i < 26 && name.IsEmpty(); ++i)
        if (kLetterKeys[i] == code)
        {
            char8_t const letter = char8_t(u8'a' + i);
            name = String(StringView(&letter, 1));
        }
    if (name.IsEmpty() && code >= 42 && code <= 51)
    {
        char8_t const digit = char8_t(code + 6);
        name = String(StringView(&digit, 1));
    }
    if (name.IsEmpty() && code >= 52 && code <= 75)
    {
        u32 const n = code - 51;
        char8_t const digits[3] = {u8'f', char8_t(u8'0' + n / 10), char8_t(u8'0' + n % 10)};
        name = n >= 10 ? String(StringView(digits, 3)) : String(StringView(u8"f"));
        if (n < 10)
        {
            char8_t const one = char8_t(u8'0' + n);
            name.Append(StringView(&one, 1));
        }
    }
    if (name.IsEmpty())
        return out;
    if ((keystroke.modifiers & KeyModifier::Ctrl) != 0)
        out.Append(StringView(u8"ctrl-"));
    if ((keystroke.modifiers & KeyModifier::Shift) != 0)
        out.Append(StringView(u8"shift-"));
    if ((keystroke.modifiers & KeyModifier::Alt) != 0)
        out.Append(StringView(u8"alt-"));
    if ((keystroke.modifiers & KeyModifier::Super) != 0)
        out.Append(StringView(u8"super-"));
    out.Append(name.View());
    return out;
}

// For display only: Alt comes before Shift here, unlike in KeystrokeName, and the '+' separators
// are not accepted by ParseKeystroke.
String KeystrokeText(Keystroke const& keystroke)
{
    String out;
    if (keystroke.pad)
    {
        out.Append(StringView(u8"Pad "));
        if (keystroke.key < 8)
            out.Append(StringView(kPadDisplay[keystroke.key]));
        return out;
    }
    if ((keystroke.modifiers & KeyModifier::Ctrl) != 0)
        out.Append(StringView(u8"Ctrl+"));
    if ((keystroke.modifiers & KeyModifier::Alt) != 0)
        out.Append(StringView(u8"Alt+"));
    if ((keystroke.modifiers & KeyModifier::Shift) != 0)
        out.Append(StringView(u8"Shift+"));
    if ((keystroke.modifiers & KeyModifier::Super) != 0)
        out.Append(StringView(u8"Super+"));
    AppendKeyDisplay(out, keystroke.key);
    return out;
}

// ---- Key contexts ----

void KeyContextLayer::Declare(StringView text)
{
    for (StringView const piece : SplitTopLevel(text, u8' '))
    {
        StringView name = piece;
        StringView value;
        // Splits at the first '=' only, so "mode=insert" gives "mode" and "insert", and "a=b=c"
        // gives "a" and "b=c". A bare name keeps an empty value, which still counts as declared.
        for (usize i = 0; i < piece.Size(); ++i)
            if (piece[i] == u8'=')
            {
                name = piece.SubStr(0, i);
                value = piece.SubStr(i + 1, piece.Size() - i - 1);
                break;
            }
        bool found = false;
        // m_names and m_values are parallel arrays with unique names. Overwriting in place keeps
        // Find, which stops at the first hit, on the latest value.
        for (usize i = 0; i < m_names.Size() && !found; ++i)
            if (m_names[i].View() == name)
            {
                m_values[i] = String(value);
                found = true;
            }
        if (!found)
        {
            m_names.PushBack(String(name));
            m_values.PushBack(String(value));
        }
    }
}

// The pointer refers into m_values, so a later Declare can change what it points at. A name
// declared without a value yields a pointer to an empty string, not null.
String const* KeyContextLayer::Find(StringView name) const
{
    for (usize i = 0; i < m_names.Size(); ++i)
        if (m_names[i].View() == name)
            return &m_values[i];
    return nullptr;
}

// Splits the text into operators, parentheses and words, and fails on a byte that fits none of
// them, such as a single '&' or '='.
bool ContextPredicate::Tokenize(StringView text)
{
    m_tokens.Clear();
    usize i = 0;
    while (i < text.Size())
    {
        char8_t const c = text[i];
        char8_t const next = i + 1 < text.Size() ? text[i + 1] : char8_t(0);
        if (c == u8' ' || c == u8'\t')
        {
            ++i;
            continue;
        }
        // Two-byte operators are tested before single ones, or "!=" would be split into "!" and a
        // stray '='.
        if ((c == u8'=' && next == u8'=') || (c == u8'!' && next == u8'=') || (c == u8'&' && next == u8'&') ||
            (c == u8'|' && next == u8'|'))
        {
            m_tokens.PushBack(String(text.SubStr(i, 2)));
            i += 2;
            continue;
        }
        if (c == u8'!' || c == u8'(' || c == u8')' || c == u8'>')
        {
            m_tokens.PushBack(String(text.SubStr(i, 1)));
            ++i;
            continue;
        }
        if (!IsPredicateByte(c))
            return false;
        usize const start = i;
        while (i < text.Size() && IsPredicateByte(text[i]))
            ++i;
        m_tokens.PushBack(String(text.SubStr(start, i - start)));
    }
    return true;
}

// Past the last token this is false, so the parse functions can look ahead without a bounds check
// of their own.
bool ContextPredicate::Is(usize at, StringView text) const
{
    return at < m_tokens.Size() && m_tokens[at].View() == text;
}

// Appends a node and returns its index, or -2 when the tree would become too deep. The depth is
// one more than the deeper child's, read from m_depths, which runs parallel to m_nodes. The check
// is needed besides m_nesting because chains grow the tree without nesting the parser: 64 names
// joined by "&&" reach depth 64, and a 65th is refused. This bounds the recursion in EvalNode.
i32 ContextPredicate::Add(PNode node)
{
    // Children come first, so their depths are known.
    u32 depth = 1;
    if (node.left >= 0 && m_depths[usize(node.left)] + 1 > depth)
        depth = m_depths[usize(node.left)] + 1;
    if (node.right >= 0 && m_depths[usize(node.right)] + 1 > depth)
        depth = m_depths[usize(node.right)] + 1;
    if (depth > kMaxDepth)
        return -2;
    m_nodes.PushBack(std::move(node));
    m_depths.PushBack(depth);
    return i32(m_nodes.Size() - 1);
}

// Starts from a clean state, so an object can be parsed again. The grammar is recursive descent,
// loosest operator first: ">", then "||", then "&&", then "!" and comparisons.
bool ContextPredicate::Parse(StringView text)
{
    m_nodes.Clear();
    m_tokens.Clear();
    m_depths.Clear();
    m_root = -1;
    if (core::Trim(text).Size() == 0)
        return true;
    usize at = 0;
    m_nesting = 0;
    i32 const root = Tokenize(text) ? ParseInside(at) : -2;
    m_depths.Clear();
    // Leftover tokens are an error too: "a b" parses "a" and stops at "b". Clearing the nodes
    // leaves no partial tree behind the failed root.
    if (root < 0 || at != m_tokens.Size())
    {
        m_nodes.Clear();
        m_root = -2;
        return false;
    }
    m_root = root;
    return true;
}

// Handles the loosest operator and is also the entry for parenthesised text. Chains group to the
// left: "a > b > c" becomes (a > b) > c. A -2 from Add ends the loop and is passed up as failure.
i32 ContextPredicate::ParseInside(usize& at)
{
    i32 left = ParseOr(at);
    while (left >= 0 && Is(at, u8">"))
    {
        ++at;
        i32 const right = ParseOr(at);
        if (right < 0)
            return -2;
        left = Add(PNode{6, {}, {}, left, right});
    }
    return left;
}

// Binds looser than "&&": "a || b && c" reads as a || (b && c), since each operand is a whole
// ParseAnd result.
i32 ContextPredicate::ParseOr(usize& at)
{
    i32 left = ParseAnd(at);
    while (left >= 0 && Is(at, u8"||"))
    {
        ++at;
        i32 const right = ParseAnd(at);
        if (right < 0)
            return -2;
        left = Add(PNode{5, {}, {}, left, right});
    }
    return left;
}

i32 ContextPredicate::ParseAnd(usize& at)
{
    i32 left = ParseUnary(at);
    while (left >= 0 && Is(at, u8"&&"))
    {
        ++at;
        i32 const right = ParseUnary(at);
        if (right < 0)
            return -2;
        left = Add(PNode{4, {}, {}, left, right});
    }
    return left;
}

// Parses one operand: a negation, a parenthesised predicate, a comparison or a bare name.
// Comparisons are taken here, so "!mode == insert" negates the whole comparison.
i32 ContextPredicate::ParseUnary(usize& at)
{
    if (at >= m_tokens.Size())
        return -2;
    // Scripts hand these texts in: nesting is bounded like the tree.
    if (++m_nesting > kMaxDepth)
        return -2;
    // Lowers the nesting count on every return below, so siblings do not add up: "(a) && (b)"
    // never goes past 2.
    struct Leave
    {
        u32& nesting;
        ~Leave() { --nesting; }
    } const leave{m_nesting};
    // The view stays valid through the recursion because m_tokens is not modified once Tokenize
    // has finished.
    StringView const token = m_tokens[at++].View();
    if (token == StringView(u8"!"))
    {
        i32 const operand = ParseUnary(at);
        return operand < 0 ? -2 : Add(PNode{3, {}, {}, operand, -1});
    }
    if (token == StringView(u8"("))
    {
        i32 const inner = ParseInside(at);
        if (inner < 0 || !Is(at, u8")"))
            return -2;
        ++at;
        // Parentheses leave no node of their own; they only affect grouping, and use up nesting
        // but not tree depth.
        return inner;
    }
    if (token == StringView(u8")") || token == StringView(u8"&&") || token == StringView(u8"||") ||
        token == StringView(u8"==") || token == StringView(u8"!=") || token == StringView(u8">"))
        return -2;
    if (Is(at, u8"==") || Is(at, u8"!="))
    {
        u8 const kind = Is(at, u8"==") ? 1 : 2;
        ++at;
        if (at >= m_tokens.Size())
            return -2;
        StringView const value = m_tokens[at++].View();
        return Add(PNode{kind, String(token), String(value), -1, -1});
    }
    return Add(PNode{0, String(token), {}, -1, -1});
}

// The empty predicate holds even with no layers at all, so this test must come before the row
// check. A failed predicate never holds.
bool ContextPredicate::Eval(core::Span<KeyContextLayer const> layers, usize row) const
{
    if (m_root == -1)
        return true;
    if (m_root < 0 || row >= layers.Size())
        return false;
    return EvalNode(m_root, layers, row);
}

bool ContextPredicate::Eval(KeyContextLayer const& layer) const
{
    return Eval(core::Span<KeyContextLayer const>(&layer, 1), 0);
}

// Evaluates one subtree at a given row. Needs a valid node index and a row inside the span; Eval
// checks both before the first call.
bool ContextPredicate::EvalNode(i32 node, core::Span<KeyContextLayer const> layers, usize row) const
{
    PNode const& n = m_nodes[usize(node)];
    switch (n.kind)
    {
    case 0:
        return layers[row].Find(n.name.View()) != nullptr;
    case 1:
    case 2:
    {
        String const* const value = layers[row].Find(n.name.View());
        // An undeclared name equals nothing, so "mode != insert" holds where "mode" is not
        // declared at all.
        bool const equal = value != nullptr && value->View() == n.value.View();
        return n.kind == 1 ? equal : !equal;
    }
    case 3:
        return !EvalNode(n.left, layers, row);
    case 4:
        return EvalNode(n.left, layers, row) && EvalNode(n.right, layers, row);
    case 5:
        return EvalNode(n.left, layers, row) || EvalNode(n.right, layers, row);
    case 6:
        // "a > b" needs b to hold at this row and a to hold at some row further out where b does
        // not. With layers {editor} and {editor, textinput}, "editor > textinput" holds at row 1,
        // since row 0 has editor without textinput. At row 0 there is nothing outside, so it is
        // false.
        if (row == 0 || !EvalNode(n.right, layers, row))
            return false;
        for (usize r = row; r-- > 0;)
            if (EvalNode(n.left, layers, r) && !EvalNode(n.right, layers, r))
                return true;
        return false;
    default:
        return false;
    }
}

// ---- Keymap ----

bool Keymap::Add(Array<Keystroke> keys, StringView command, StringView context)
{
    KeyBinding binding;
    if (!binding.predicate.Parse(context))
        return false;
    binding.keys = std::move(keys);
    binding.command = String(command);
    binding.context = String(core::Trim(context));
    m_bindings.PushBack(std::move(binding));
    m_observers.Notify();
    return true;
}

// Splits "ctrl-k ctrl-s" into a chord of two keystrokes. The chord is completed before Add is
// called, so one bad piece discards all of it. An empty chord is refused.
bool Keymap::Bind(StringView keys, StringView command, StringView context)
{
    Array<Keystroke> chord;
    for (StringView const piece : SplitTopLevel(keys, u8' '))
    {
        Optional<Keystroke> const keystroke = ParseKeystroke(piece);
        if (!keystroke)
            return false;
        chord.PushBack(*keystroke);
    }
    if (chord.Size() == 0)
        return false;
    return Add(std::move(chord), command, context);
}

bool Keymap::Rebind(StringView keys, StringView command, StringView context)
{
    // Everything is validated before the old bindings are removed, since a failure after
    // UnbindCommand would lose them. The new binding goes to the end of the list, where it wins
    // ties.
    ContextPredicate check;
    if (!check.Parse(context))
        return false;
    usize pieces = 0;
    for (StringView const piece : SplitTopLevel(keys, u8' '))
    {
        if (!ParseKeystroke(piece))
            return false;
        ++pieces;
    }
    if (pieces == 0)
        return false;
    UnbindCommand(command, context);
    return Bind(keys, command, context);
}

// Contexts are compared by text, not meaning: "a&&b" does not remove a binding made with "a && b".
// Returns how many were removed and notifies only if there were any.
usize Keymap::UnbindCommand(StringView command, StringView context)
{
    StringView const trimmed = core::Trim(context);
    usize removed = 0;
    // Walks backwards so that removing an entry does not shift the ones still to be visited.
    for (usize i = m_bindings.Size(); i-- > 0;)
        if (m_bindings[i].command.View() == command && m_bindings[i].context.View() == trimmed)
        {
            m_bindings.RemoveAt(i);
            ++removed;
        }
    if (removed != 0)
        m_observers.Notify();
    return removed;
}

bool Keymap::Bind(Keystroke const& keystroke, StringView command, StringView context)
{
    Array<Keystroke> chord;
    chord.PushBack(keystroke);
    return Add(std::move(chord), command, context);
}

// Starts at the innermost layer, where the predicate must hold, and walks outwards until it stops
// holding. With three layers where only the innermost declares "textinput", that predicate gives
// 2; one that holds in every layer gives 0. A larger result is therefore more specific.
i32 Keymap::MatchDepth(KeyBinding const& binding, core::Span<KeyContextLayer const> layers)
{
    if (binding.predicate.IsEmpty())
        return -1;
    if (layers.Size() == 0 || binding.predicate.IsFailed())
        return -2;
    usize const last = layers.Size() - 1;
    if (!binding.predicate.Eval(layers, last))
        return -2;
    for (usize row = last; row-- > 0;)
        if (!binding.predicate.Eval(layers, row))
            return i32(row + 1);
    return 0;
}

namespace
{

// True when the binding's chord begins with the pressed keys, including when it equals them. No
// pressed keys match every binding.
bool StartsWithKeys(Keymap::KeyBinding const& binding, core::Span<Keystroke const> keys)
{
    if (binding.keys.Size() < keys.Size())
        return false;
    for (usize i = 0; i < keys.Size(); ++i)
        if (!(binding.keys[i] == keys[i]))
            return false;
    return true;
}

} // namespace

// Gathers two facts in one pass: whether a longer applicable chord starts with these keys, and
// which exact binding is best. The command is written only for Whole, and may then be empty.
KeyMatch Keymap::Match(core::Span<Keystroke const> keys, core::Span<KeyContextLayer const> layers,
                       String& command) const
{
    bool prefix = false;
    KeyBinding const* best = nullptr;
    i32 bestDepth = -2;
    for (KeyBinding const& binding : m_bindings)
    {
        if (!StartsWithKeys(binding, keys))
            continue;
        i32 const depth = MatchDepth(binding, layers);
        if (depth == -2)
            continue;
        if (binding.keys.Size() > keys.Size())
            prefix = true;
        else if (best == nullptr || depth >= bestDepth)
        {
            best = &binding;
            bestDepth = depth;
        }
    }
    // An exact binding claims a chord's first keys only with a real predicate.
    bool const whole = best != nullptr && (!prefix || bestDepth >= 0);
    if (whole)
    {
        command = best->command;
        return KeyMatch::Whole;
    }
    return prefix ? KeyMatch::Prefix : KeyMatch::NoMatch;
}

// Ranks exact bindings as Match does but ignores longer chords.
bool Keymap::MatchWhole(core::Span<Keystroke const> keys, core::Span<KeyContextLayer const> layers,
                        String& command) const
{
    KeyBinding const* best = nullptr;
    i32 bestDepth = -2;
    for (KeyBinding const& binding : m_bindings)
    {
        if (binding.keys.Size() != keys.Size() || !StartsWithKeys(binding, keys))
            continue;
        i32 const depth = MatchDepth(binding, layers);
        if (depth != -2 && (best == nullptr || depth >= bestDepth))
        {
            best = &binding;
            bestDepth = depth;
        }
    }
    // The empty command is tested after the choice, not during it, so such a binding hides the
    // shallower or older ones for the same keys instead of letting them through.
    if (best == nullptr || best->command.Size() == 0)
        return false;
    command = best->command;
    return true;
}

String Keymap::ShortcutText(StringView command, core::Span<KeyContextLayer const> layers) const
{
    // Tracked before any return, so a hint for a command that has no binding yet also re-runs once
    // one is added.
    m_observers.Track();
    KeyBinding const* chosen = nullptr;
    i32 bestDepth = -2;
    // Going backwards with a strict ">" below gives the latest binding on equal depth, the same
    // tie rule as Match. Without layers the latest binding of the command is taken whatever its
    // predicate.
    for (usize i = m_bindings.Size(); i-- > 0;)
    {
        KeyBinding const& binding = m_bindings[i];
        if (binding.command.View() != command)
            continue;
        if (layers.Size() == 0)
        {
            chosen = &binding;
            break;
        }
        i32 const depth = MatchDepth(binding, layers);
        if (depth > bestDepth)
        {
            chosen = &binding;
            bestDepth = depth;
        }
    }
    String out;
    if (chosen == nullptr)
        return out;
    for (usize i = 0; i < chosen->keys.Size(); ++i)
    {
        if (i != 0)
            out.Append(StringView(u8" "));
        out.Append(KeystrokeText(chosen->keys[i]).View());
    }
    return out;
}

void BindTextEditingKeys(Keymap& keymap, StringView context)
{
    struct Row
    {
        char8_t const* keys;
        char8_t const* command;
    };
    // Row order matters for hints: the last row for a command is the one ShortcutText picks on a
    // tie, so "text.copy" shows Ctrl+C rather than Ctrl+Ins.
    static constexpr Row kEverywhere[] = {
        {u8"left", u8"text.move-left"},
        {u8"right", u8"text.move-right"},
        {u8"ctrl-left", u8"text.move-word-left"},
        {u8"ctrl-right", u8"text.move-word-right"},
        {u8"home", u8"text.move-line-start"},
        {u8"end", u8"text.move-line-end"},
        {u8"ctrl-home", u8"text.move-document-start"},
        {u8"ctrl-end", u8"text.move-document-end"},
        {u8"shift-left", u8"text.select-left"},
        {u8"shift-right", u8"text.select-right"},
        {u8"ctrl-shift-left", u8"text.select-word-left"},
        {u8"ctrl-shift-right", u8"text.select-word-right"},
        {u8"shift-home", u8"text.select-line-start"},
        {u8"shift-end", u8"text.select-line-end"},
        {u8"ctrl-shift-home", u8"text.select-document-start"},
        {u8"ctrl-shift-end", u8"text.select-document-end"},
        {u8"ctrl-a", u8"text.select-all"},
        {u8"shift-backspace", u8"text.delete-backward"},
        {u8"backspace", u8"text.delete-backward"},
        {u8"delete", u8"text.delete-forward"},
        {u8"ctrl-backspace", u8"text.delete-word-backward"},
        {u8"ctrl-delete", u8"text.delete-word-forward"},
        {u8"ctrl-z", u8"text.undo"},
        {u8"ctrl-shift-z", u8"text.redo"},
        {u8"ctrl-y", u8"text.redo"},
        {u8"shift-delete", u8"text.cut"},
        {u8"ctrl-x", u8"text.cut"},
        {u8"ctrl-insert", u8"text.copy"},
        {u8"ctrl-c", u8"text.copy"},
        {u8"shift-insert", u8"text.paste"},
        {u8"ctrl-v", u8"text.paste"},
    };
    static constexpr Row kMultiline[] = {
        {u8"up", u8"text.move-up"},
        {u8"down", u8"text.move-down"},
        {u8"pageup", u8"text.move-page-up"},
        {u8"pagedown", u8"text.move-page-down"},
        {u8"shift-up", u8"text.select-up"},
        {u8"shift-down", u8"text.select-down"},
        {u8"shift-pageup", u8"text.select-page-up"},
        {u8"shift-pagedown", u8"text.select-page-down"},
        {u8"enter", u8"text.newline"},
        {u8"shift-enter", u8"text.newline"},
    };
    // A given context is used for both tables, so the vertical and newline keys then apply without
    // a "multiline" condition.
    bool const defaults = context.Size() == 0;
    StringView const everywhere = defaults ? StringView(u8"textinput") : context;
    StringView const multiline = defaults ? StringView(u8"textinput && multiline") : context;
    for (Row const& row : kEverywhere)
        keymap.Bind(StringView(row.keys), StringView(row.command), everywhere);
    for (Row const& row : kMultiline)
        keymap.Bind(StringView(row.keys), StringView(row.command), multiline);
    // Submit is bound only with the default contexts. There Enter submits in single-line inputs,
    // while in multiline ones it inserts a newline and Ctrl+Enter submits; the "!multiline"
    // condition keeps the two uses of Enter apart.
    if (!defaults)
        return;
    keymap.Bind(StringView(u8"enter"), StringView(u8"text.submit"), StringView(u8"textinput && !multiline"));
    keymap.Bind(StringView(u8"ctrl-enter"), StringView(u8"text.submit"), StringView(u8"textinput && multiline"));
}

} // namespace foundation::gui
