/*
 * Turns style-sheet text into a StyleSheet in one forward pass over views of a comment-free copy.
 * Parse blanks the comments, builds the table of line starts and hands the text to ParseBlock,
 * which splits it into at-rules and rules and calls itself for the body of an @media. Declaration
 * bodies, whether of a rule, a keyframe stop, a font face or a spritesheet, are all read by
 * ParseDeclList. The scanners at the top return the size of the text when they find nothing, so an
 * unclosed block runs to the end. Diagnostics need views into the text of the Source, because
 * lines are worked out from pointer distance.
 */
#include "Foundation/Gui/Style/CssParser.h"

#include "Foundation/Core/Text/Format.h"

#include <limits>

namespace foundation::gui
{

namespace
{

// The half-open range from `from` to `to`. `to` must not be below `from`, as the unsigned
// difference would wrap.
StringView Slice(StringView text, usize from, usize to)
{
    return text.SubStr(from, to - from);
}

StringView Rest(StringView text, usize from)
{
    return text.SubStr(from, text.Size() - from);
}

// Two bytes are the least: a lone quote would otherwise count as both its own opening and closing,
// and the length Unquote computes would wrap.
bool EnclosedInQuotes(StringView text)
{
    return text.Size() >= 2 && (text[0] == u8'"' || text[0] == u8'\'') && text[text.Size() - 1] == text[0];
}

StringView Unquote(StringView text)
{
    return EnclosedInQuotes(text) ? text.SubStr(1, text.Size() - 2) : text;
}

// Just past the quoted run that opens at `start`; a backslash skips the byte
// after it, and a run with no end reaches the end of the text.
usize SkipQuoted(StringView text, usize start)
{
    char8_t const quote = text[start];
    usize i = start + 1;
    while (i < text.Size())
    {
        if (text[i] == u8'\\')
        {
            i += 2;
            continue;
        }
        if (text[i] == quote)
            return i + 1;
        ++i;
    }
    // A backslash as the last byte leaves i one past the end, so the size is returned and not i.
    return text.Size();
}

// The first byte from `from`, outside quoted runs, for which `stop` (shown
// every such byte in order) answers true; the size of the text when none.
template <typename Stop>
usize ScanOutsideQuotes(StringView text, usize from, Stop stop)
{
    usize i = from;
    while (i < text.Size())
    {
        char8_t const unit = text[i];
        if (unit == u8'"' || unit == u8'\'')
        {
            i = SkipQuoted(text, i);
            continue;
        }
        if (stop(unit))
            return i;
        ++i;
    }
    return text.Size();
}

// The first delimiter from `from` outside quoted runs and parentheses.
template <typename Predicate>
usize FindOutside(StringView text, usize from, Predicate isDelimiter)
{
    u32 depth = 0;
    // The lambda keeps its depth between calls, which works because the scan shows it the unquoted
    // bytes in order. A ")" with nothing open leaves the depth at 0, while a "(" that is never
    // closed hides every later delimiter. In "url(a;b);" the first ";" is passed over and the
    // second is found.
    return ScanOutsideQuotes(text, from, [&](char8_t unit) {
        if (unit == u8'(')
            ++depth;
        else if (unit == u8')' && depth > 0)
            --depth;
        else if (depth == 0 && isDelimiter(unit))
            return true;
        return false;
    });
}

// The "}" that closes a block opened just before `from`, counting braces
// outside quoted runs (parentheses do not count here).
usize MatchingBrace(StringView text, usize from)
{
    u32 depth = 1;
    // The depth starts at 1 for the brace already consumed, so the scan stops the moment it
    // reaches 0 and cannot count below it. From just inside "{a{}b}" the inner pair goes 2, 1 and
    // the last brace gives 0.
    return ScanOutsideQuotes(text, from, [&](char8_t unit) {
        if (unit == u8'{')
            ++depth;
        else if (unit == u8'}' && --depth == 0)
            return true;
        return false;
    });
}

// Formats only when someone listens: without a list a parse pays nothing.
template <typename Argument>
void Report(CSSParser::Source const& source, StringView where,
            core::BasicFormatString<std::type_identity_t<Argument>> pattern, Argument const& argument)
{
    if (source.diagnostics != nullptr)
        source.Skipped(where, core::Format(pattern, argument));
}

} // namespace

String StripComments(StringView text)
{
    String out(text);
    usize i = 0;
    while (i < out.Size())
    {
        char8_t const unit = out[i];
        if (unit == u8'"' || unit == u8'\'')
        {
            i = SkipQuoted(out.View(), i);
            continue;
        }
        if (unit == u8'/' && i + 1 < out.Size() && out[i + 1] == u8'*')
        {
            usize end = out.Size();
            for (usize j = i + 2; j + 1 < out.Size(); ++j)
                if (out[j] == u8'*' && out[j + 1] == u8'/')
                {
                    end = j + 2;
                    break;
                }
            for (usize j = i; j < end; ++j)
                if (out[j] != u8'\n')
                    out[j] = u8' ';
            i = end;
            continue;
        }
        ++i;
    }
    return out;
}

// The 1-based line of the first non-blank byte of `where`, which must be a view into `text`.
// Skipping blanks matters for declarations: a piece cut after a ";" usually begins with the line
// feed before the next one and would be placed a line too early.
u32 CSSParser::Source::LineOf(StringView where) const
{
    usize offset = static_cast<usize>(where.Data() - text.Data());
    usize i = 0;
    while (i < where.Size() && detail::IsBlankByte(where[i]))
        ++i;
    offset += i;
    usize low = 0;
    usize high = lineStarts.Size();
    // The last line start not above the offset; the table starts with 0.
    while (high - low > 1)
    {
        usize const middle = low + (high - low) / 2;
        if (lineStarts[middle] <= offset)
            low = middle;
        else
            high = middle;
    }
    return static_cast<u32>(low + 1);
}

void CSSParser::Source::Skipped(StringView where, String message) const
{
    if (diagnostics == nullptr)
        return;
    GuiDiagnostic diagnostic;
    diagnostic.severity = GuiDiagnostic::Severity::Warning;
    diagnostic.line = LineOf(where);
    diagnostic.message = std::move(message);
    diagnostics->PushBack(std::move(diagnostic));
}

StyleSheet CSSParser::Parse(StringView text, StringView name, Array<GuiDiagnostic>* diagnostics)
{
    // Must outlive ParseBlock: source.text and every slice taken during the parse point into this
    // copy. Since blanking keeps each offset, line numbers counted here hold for the caller's text
    // too.
    String const stripped = StripComments(text);
    StyleSheet sheet;
    sheet.SetName(name);
    Source source;
    source.text = stripped.View();
    source.diagnostics = diagnostics;
    source.lineStarts.PushBack(0);
    for (usize i = 0; i < stripped.Size(); ++i)
        if (stripped[i] == u8'\n')
            source.lineStarts.PushBack(i + 1);
    ParseBlock(sheet, source, source.text, MediaQuery(), 0);
    return sheet;
}

// Each turn of the loop consumes one at-rule, one rule or one stray run and sets `i` just past its
// last delimiter. When that delimiter is missing, `i` ends up beyond the size and the blank check
// at the top returns.
void CSSParser::ParseBlock(StyleSheet& sheet, Source const& source, StringView text, MediaQuery const& media,
                           unsigned depth)
{
    usize i = 0;
    for (;;)
    {
        while (i < text.Size() && detail::IsBlankByte(text[i]))
            ++i;
        if (i >= text.Size())
            return;
        if (text[i] == u8'@')
        {
            // The first ";" or "{" decides the form of the at-rule: a statement such as @import,
            // or one with a block.
            usize const end = FindOutside(text, i, [](char8_t unit) { return unit == u8';' || unit == u8'{'; });
            if (end >= text.Size())
                return;
            StringView const prelude = core::Trim(Slice(text, i, end));
            if (text[end] == u8';')
            {
                StringView path;
                // At least one byte must follow the seven of "@import". An empty path falls
                // through to the same report as an unknown statement.
                if (prelude.Size() >= 8 && detail::StartsWith(prelude, u8"@import"))
                    path = ImportPath(Rest(prelude, 7));
                if (!path.IsEmpty())
                    sheet.AddImport(path);
                else
                    Report(source, prelude, u8"an at-rule it does not read: {}", prelude);
                i = end + 1;
                continue;
            }
            // Braces are counted here because the body of @media or @keyframes holds blocks of its
            // own; stopping at the first "}" would cut it after its first inner rule.
            usize const close = MatchingBrace(text, end + 1);
            StringView const body = Slice(text, end + 1, close);
            if (IsMedia(prelude))
            {
                // Bounds the recursion. The top level is depth 0, so sixteen nested @media are
                // read, and a seventeenth, met at depth 16, is reported and its whole body
                // skipped.
                if (depth >= kMaxMediaNesting)
                    Report(source, prelude, u8"@media nested more than {} deep", kMaxMediaNesting);
                else
                    ParseBlock(sheet, source, body, MediaQuery(core::Trim(Rest(prelude, 6))), depth + 1);
            }
            else if (IsKeyframes(prelude))
            {
                ParseKeyframes(source, sheet, core::Trim(Rest(prelude, 10)), body);
            }
            else if (prelude == StringView(u8"@font-face"))
            {
                ParseFontFace(source, sheet, body);
            }
            else if (prelude.Size() >= 14 && detail::StartsWith(prelude, u8"@spritesheet "))
            {
                ParseSpritesheet(source, sheet, core::Trim(Rest(prelude, 13)), body);
            }
            else
            {
                Report(source, prelude, u8"an at-rule it does not read: {}", prelude);
            }
            i = close + 1;
            continue;
        }
        usize const open = FindOutside(text, i, [](char8_t unit) { return unit == u8'{' || unit == u8'}'; });
        // Either the text ran out or a "}" came before any "{". Only the run up to and including
        // that brace is dropped, so the next rule is still read.
        if (open >= text.Size() || text[open] == u8'}')
        {
            StringView const stray = Slice(text, i, open);
            Report(source, stray, u8"text with no rule block: {}", core::Trim(stray));
            i = open + 1;
            continue;
        }
        StringView const selectorText = Slice(text, i, open);
        // The first "}" outside quotes and parentheses ends a rule, as rule blocks do not nest. An
        // unclosed rule is reported but still emitted with the declarations up to the end of the
        // text.
        usize const close = FindOutside(text, open + 1, [](char8_t unit) { return unit == u8'}'; });
        if (close >= text.Size())
            Report(source, selectorText, u8"the rule for {} is not closed", core::Trim(selectorText));
        EmitRules(source, sheet, source.LineOf(selectorText), selectorText, Slice(text, open + 1, close), media);
        i = close + 1;
    }
}

// Adds one rule per selector of the comma list, each with its own copy of the declarations and the
// same line: ".a, .b { color: red }" becomes two rules in the order written.
void CSSParser::EmitRules(Source const& source, StyleSheet& sheet, unsigned line, StringView selectorText,
                          StringView body, MediaQuery const& media)
{
    for (StringView const piece : StyleSelector::SplitList(selectorText))
    {
        StyleRule rule(piece);
        rule.SetSource(piece, line);
        // Only reported: a rule whose selector can never match is still filled and added like the
        // others.
        if (rule.Selector().IsNever())
            Report(source, selectorText,
                   u8"the selector {} matches nothing (a pseudo-class or function it does not know, or a typo)",
                   piece);
        ApplyDeclarations(source, rule, body);
        // A rule outside @media keeps the query it was constructed with. Otherwise it gets its own
        // copy, since `media` is shared by every rule of the block.
        if (!media.IsEmpty())
            rule.SetMedia(MediaQuery(media));
        sheet.AddRule(std::move(rule));
    }
}

void CSSParser::ApplyDeclarations(Source const& source, StyleRule& rule, StringView body)
{
    for (StyleProperty& property : ParseDeclList(source, body))
        rule.SetProperty(std::move(property));
}

// Cuts the body at each ";" outside quotes and parentheses, then at the first colon of the piece.
// Properties come back in source order, duplicates included, so precedence is left to the caller.
Array<StyleProperty> CSSParser::ParseDeclList(Source const& source, StringView body)
{
    Array<StyleProperty> properties;
    usize start = 0;
    // `<=` admits one last empty piece when the body ends in ";", which is then ignored as blank.
    // After a piece that reaches the end, start is size + 1 and the loop stops.
    while (start <= body.Size())
    {
        usize const end = FindOutside(body, start, [](char8_t unit) { return unit == u8';'; });
        StringView const piece = Slice(body, start, end);
        start = end + 1;
        // Only the first colon separates, so a value may contain more of them, as in "src:
        // url(a:b)".
        int const colon = FindChar(piece, u8':');
        if (colon < 0)
        {
            StringView const trimmed = core::Trim(piece);
            if (!trimmed.IsEmpty())
                Report(source, piece, u8"a declaration with no colon: {}", trimmed);
            continue;
        }
        StringView const name = core::Trim(piece.SubStr(0, static_cast<usize>(colon)));
        StringView value = core::Trim(Rest(piece, static_cast<usize>(colon) + 1));
        bool important = false;
        // The mark is ten bytes long. "red !important" has 14, which leaves "red " and, once
        // trimmed, "red".
        if (value.Size() >= 10 && detail::EndsWith(value, u8"!important"))
        {
            important = true;
            value = core::Trim(value.SubStr(0, value.Size() - 10));
        }
        // A piece with nothing before its colon is dropped, while one with nothing after it is
        // kept with an empty value.
        if (!name.IsEmpty())
            properties.PushBack(StyleProperty(name, value, important));
    }
    return properties;
}

// Takes the path out of url(...), a quoted string or a bare word, as a view into `text`. Whatever
// follows the closing parenthesis or quote is ignored, so "a.css" in quotes followed by screen
// gives a.css. A missing closer lets the path run to the end.
StringView CSSParser::ImportPath(StringView text)
{
    text = core::Trim(text);
    if (text.Size() >= 6 && detail::StartsWith(text, u8"url("))
    {
        usize end = 4;
        while (end < text.Size() && text[end] != u8')')
            ++end;
        StringView const inside = core::Trim(Slice(text, 4, end));
        return inside.Size() > 1 ? Unquote(inside) : inside;
    }
    if (!text.IsEmpty() && (text[0] == u8'"' || text[0] == u8'\''))
    {
        usize end = 1;
        while (end < text.Size() && text[end] != text[0])
            ++end;
        return Slice(text, 1, end);
    }
    return text.Size() > 1 ? Unquote(text) : text;
}

// Reads "offsets { declarations }" groups until no "{" is left. Stops are kept in source order,
// not sorted by offset, and the set is added even when it has none.
void CSSParser::ParseKeyframes(Source const& source, StyleSheet& sheet, StringView name, StringView body)
{
    Keyframes keyframes;
    keyframes.name = String(name);
    usize i = 0;
    for (;;)
    {
        while (i < body.Size() && detail::IsBlankByte(body[i]))
            ++i;
        usize const open = FindOutside(body, i, [](char8_t unit) { return unit == u8'{'; });
        if (open >= body.Size())
            break;
        StringView const stopSelector = Slice(body, i, open);
        usize const close = FindOutside(body, open + 1, [](char8_t unit) { return unit == u8'}'; });
        StringView const declarations = Slice(body, open + 1, close);
        usize start = 0;
        while (start <= stopSelector.Size())
        {
            // The index is relative to the rest of the selector, hence start is added back. "0%,
            // 50% { ... }" yields two stops, each with its own parse of the same declarations; an
            // offset that does not read is skipped while its neighbours stay.
            int const comma = FindChar(Rest(stopSelector, start), u8',');
            usize const end = comma < 0 ? stopSelector.Size() : start + static_cast<usize>(comma);
            f32 offset = 0.0f;
            if (ParseKeyframeOffset(core::Trim(Slice(stopSelector, start, end)), offset))
            {
                KeyframeStop stop;
                stop.offset = offset;
                stop.properties = ParseDeclList(source, declarations);
                keyframes.stops.PushBack(std::move(stop));
            }
            start = end + 1;
        }
        i = close + 1;
        if (i > body.Size())
            break;
    }
    sheet.AddKeyframes(std::move(keyframes));
}

// Gives the offset as a fraction, and leaves `out` untouched on failure. The percent sign is
// optional, a sign or an exponent is refused, and values above 100 are not clamped: "150%" gives
// 1.5.
bool CSSParser::ParseKeyframeOffset(StringView text, float& out)
{
    if (text.IsEmpty())
        return false;
    if (text == StringView(u8"from"))
    {
        out = 0.0f;
        return true;
    }
    if (text == StringView(u8"to"))
    {
        out = 1.0f;
        return true;
    }
    if (text[text.Size() - 1] == u8'%')
        text = text.SubStr(0, text.Size() - 1);
    if (text.IsEmpty())
        return false;
    f64 value = 0.0;
    f64 scale = 1.0;
    bool point = false;
    bool digit = false;
    for (char8_t unit : text)
    {
        if (unit == u8'.')
        {
            point = true;
            continue;
        }
        if (unit < u8'0' || unit > u8'9')
            return false;
        digit = true;
        // For "12.5%" the digits before the point build 12, then scale becomes 0.1 and adds 0.5;
        // the final factor 0.01 turns 12.5 into 0.125.
        if (!point)
        {
            value = value * 10.0 + static_cast<f64>(unit - u8'0');
        }
        else
        {
            scale *= 0.1;
            value += static_cast<f64>(unit - u8'0') * scale;
        }
    }
    // Refuses a lone ".", which passes the loop without giving a number.
    if (!digit)
        return false;
    // Forty digits leave the range of f32; an infinite offset would reach
    // the animation's interpolation.
    if (!(value <= static_cast<f64>(std::numeric_limits<f32>::max())))
        return false;
    // The cast has to follow the range test, as converting an f64 beyond the range of f32 is
    // undefined behaviour.
    f32 const offset = static_cast<f32>(value) * 0.01f;
    out = offset;
    return true;
}

// Later declarations overwrite earlier ones of the same name, and unknown names are ignored. The
// face is added only if both family and source end up non-empty; the other fields may keep their
// defaults.
void CSSParser::ParseFontFace(Source const& source, StyleSheet& sheet, StringView body)
{
    FontFaceRule face;
    for (StyleProperty const& property : ParseDeclList(source, body))
    {
        StringView const name = property.name.View();
        StringView const value = core::Trim(property.value.View());
        if (name == StringView(u8"font-family"))
        {
            face.family = String(value.Size() > 1 && EnclosedInQuotes(value) ? core::Trim(Unquote(value)) : value);
        }
        else if (name == StringView(u8"src"))
        {
            // Keeps the first entry of the list alone: up to and including a ")", or up to a ",".
            // Both "url(a.ttf) format(x)" and "url(a.ttf), url(b.ttf)" are cut to "url(a.ttf)".
            usize end = value.Size();
            for (usize i = 0; i < value.Size(); ++i)
                if (value[i] == u8')' || value[i] == u8',')
                {
                    end = value[i] == u8')' ? i + 1 : i;
                    break;
                }
            // Hides the parameter of the same name until the end of this branch.
            StringView source = core::Trim(value.SubStr(0, end));
            if (source.Size() >= 5 && detail::StartsWith(source, u8"url(") && detail::EndsWith(source, u8")"))
                source = core::Trim(Slice(source, 4, source.Size() - 1));
            face.source = String(Unquote(source));
        }
        else if (name == StringView(u8"font-weight"))
        {
            if (value.IsEmpty())
                continue;
            if (value == StringView(u8"bold"))
            {
                face.weight = 700;
                continue;
            }
            f64 weight = 0.0;
            char const* first = reinterpret_cast<char const*>(value.Data());
            // The range test makes the cast to u16 fit; a fraction is cut off, so 650.7 is stored
            // as 650. Text that does not read as a number from 1 to 1000 leaves the weight as it
            // was.
            if (core::detail::FloatFromChars(first, first + value.Size(), weight) && weight >= 1.0 && weight <= 1000.0)
                face.weight = static_cast<u16>(weight);
        }
        else if (name == StringView(u8"font-style"))
        {
            // Any value starting with "oblique", with or without an angle, counts as italic.
            // Everything else sets 0, so a later "normal" undoes an earlier "italic".
            face.style = value == StringView(u8"italic") || (value.Size() >= 7 && detail::StartsWith(value, u8"oblique")) ? 1 : 0;
        }
    }
    if (!face.family.IsEmpty() && !face.source.IsEmpty())
        sheet.AddFontFace(std::move(face));
}

// Here a property name other than src is the name of a sprite and its value holds four numbers, as
// in "hero: 0 16 32px 32px". Without an image the whole sheet is dropped, sprites included.
void CSSParser::ParseSpritesheet(Source const& source, StyleSheet& sheet, StringView name, StringView body)
{
    Spritesheet spritesheet;
    spritesheet.name = String(name);
    for (StyleProperty const& property : ParseDeclList(source, body))
    {
        StringView const value = core::Trim(property.value.View());
        if (property.name.View() == StringView(u8"src"))
        {
            StringView image = value;
            if (image.Size() > 5 && detail::StartsWith(image, u8"url(") && detail::EndsWith(image, u8")"))
                image = core::Trim(Slice(image, 4, image.Size() - 1));
            spritesheet.image = String(Unquote(image));
            continue;
        }
        f32 numbers[4] = {};
        usize count = 0;
        usize start = 0;
        // Stops at four numbers, which also keeps the writes inside the array; further words are
        // ignored.
        while (start <= value.Size() && count < 4)
        {
            int const space = FindChar(Rest(value, start), u8' ');
            usize const end = space < 0 ? value.Size() : start + static_cast<usize>(space);
            StringView word = Slice(value, start, end);
            start = end + 1;
            // Two spaces in a row produce an empty word, which must not count as a number.
            if (word.IsEmpty())
                continue;
            if (word.Size() >= 3 && detail::EndsWith(word, u8"px"))
                word = word.SubStr(0, word.Size() - 2);
            Optional<f32> const number = ParseLength(core::Trim(word));
            // A word that does not read as a length is passed over without using up a slot.
            if (number)
                numbers[count++] = *number;
        }
        // A sprite with fewer than four numbers is left out, and the rest of the sheet is kept.
        if (count == 4)
            spritesheet.sprites.PushBack(Sprite{property.name, numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    if (!spritesheet.image.IsEmpty())
        sheet.AddSpritesheet(std::move(spritesheet));
}

// A prefix test only; ParseBlock relies on its six bytes when it cuts the query off the prelude.
bool CSSParser::IsMedia(StringView text)
{
    return text.Size() >= 6 && detail::StartsWith(text, u8"@media");
}

// As with IsMedia, the ten bytes matched are the ones ParseBlock removes to get the name. A
// vendor-prefixed spelling such as "@-webkit-keyframes" does not match and is reported as unread.
bool CSSParser::IsKeyframes(StringView text)
{
    return text.Size() >= 10 && detail::StartsWith(text, u8"@keyframes");
}

// Unlike FindOutside this also looks inside quotes and parentheses. The index counts from the
// start of the view passed in, and -1 means absent, so callers test the sign before converting to
// usize.
int CSSParser::FindChar(StringView text, char8_t c)
{
    for (usize i = 0; i < text.Size(); ++i)
        if (text[i] == c)
            return static_cast<int>(i);
    return -1;
}

} // namespace foundation::gui
