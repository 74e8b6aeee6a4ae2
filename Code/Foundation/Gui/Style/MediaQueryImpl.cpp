/*
 * Turns the text of a media condition into a list of queries and tests that list against a
 * MediaContext. Parse splits the text at commas, ParseQuery reads the words and parentheses of one
 * piece, and ParseFeature turns a parenthesis into a kind number with a value. Evaluation follows
 * the same levels: one matching query is enough, but within a query all features must hold. The
 * kind numbers join the two halves, so the tables and the switch in EvaluateFeature have to change
 * together.
 */
#include "Foundation/Gui/Style/MediaQuery.h"

namespace foundation::gui
{

namespace
{

// suffix must not exceed the size of the text, or the unsigned subtraction wraps around.
// ParseResolution checks the length before each call.
Optional<f32> NumberBefore(StringView text, usize suffix)
{
    return ParseLength(core::Trim(text.SubStr(0, text.Size() - suffix)));
}

// One accepted pair of name and value. Rows with the same name are its alternatives, and two rows
// may share a kind, as the bare prefers-reduced-motion and its reduce form do.
struct DiscreteFeature
{
    char8_t const* name;
    // Null for the bare form.
    char8_t const* value;
    u32 kind;
};

constexpr DiscreteFeature kDiscrete[] = {
    {u8"orientation", u8"portrait", 9},
    {u8"orientation", u8"landscape", 10},
    {u8"prefers-color-scheme", u8"dark", 11},
    {u8"prefers-color-scheme", u8"light", 12},
    {u8"prefers-contrast", u8"more", 13},
    {u8"prefers-contrast", u8"less", 14},
    {u8"prefers-contrast", u8"no-preference", 15},
    {u8"prefers-contrast", nullptr, 16},
    {u8"prefers-reduced-motion", nullptr, 17},
    {u8"prefers-reduced-motion", u8"reduce", 17},
    {u8"prefers-reduced-motion", u8"no-preference", 18},
    {u8"input", u8"pointer", 19},
    {u8"input", u8"keyboard", 20},
    {u8"input", u8"pad", 21},
};

// The position in this list is the feature kind, 0 to 8, so entries cannot be reordered freely.
// ParseFeature also relies on the resolution names starting at 6.
constexpr char8_t const* kRangeNames[] = {
    u8"min-width",      u8"max-width",      u8"min-height", u8"max-height", u8"width",
    u8"height",         u8"min-resolution", u8"max-resolution", u8"resolution",
};

} // namespace

// Only commas outside parentheses split the text. Empty pieces are dropped, so two commas in a row
// add no query.
void MediaQuery::Parse(StringView text)
{
    usize start = 0;
    u32 depth = 0;
    // Runs one step past the last character, so that the final piece is closed without a comma
    // after it.
    for (usize i = 0; i <= text.Size(); ++i)
    {
        if (i < text.Size())
        {
            char8_t const unit = text[i];
            if (unit == u8'(')
                ++depth;
            else if (unit == u8')' && depth > 0)
                --depth;
            if (unit != u8',' || depth != 0)
                continue;
        }
        StringView const piece = core::Trim(text.SubStr(start, i - start));
        start = i + 1;
        if (!piece.IsEmpty())
            m_queries.PushBack(ParseQuery(piece));
    }
}

// The words and, only, all and screen are accepted without effect, since features are joined by
// and in any case. The word not flips the whole query wherever it stands. Any other word sets
// never, and reading goes on.
MediaQuery::Query MediaQuery::ParseQuery(StringView text)
{
    Query query;
    usize i = 0;
    while (i < text.Size())
    {
        if (text[i] == u8' ')
        {
            ++i;
            continue;
        }
        if (text[i] == u8'(')
        {
            usize end = i + 1;
            // A feature ends at the first closing parenthesis, or at the end of the text if there
            // is none.
            while (end < text.Size() && text[end] != u8')')
                ++end;
            if (!ParseFeature(text.SubStr(i + 1, end - i - 1), query.features))
                query.never = true;
            i = end < text.Size() ? end + 1 : end;
            continue;
        }
        usize end = i;
        while (end < text.Size() && text[end] != u8' ' && text[end] != u8'(')
            ++end;
        StringView const word = text.SubStr(i, end - i);
        if (word == StringView(u8"not"))
            query.negated = true;
        else if (!(word == StringView(u8"and")) && !(word == StringView(u8"only")) && !(word == StringView(u8"all")) &&
                 !(word == StringView(u8"screen")))
            query.never = true;
        i = end;
    }
    return query;
}

// Adds one feature on success and leaves out unchanged on failure. For min-width: 600px the split
// at the first colon gives kind 0 with the parsed length. An empty value after the colon counts as
// the bare form.
bool MediaQuery::ParseFeature(StringView text, Array<MediaFeature>& out)
{
    StringView name = core::Trim(text);
    StringView value;
    bool hasValue = false;
    for (usize i = 0; i < text.Size(); ++i)
        if (text[i] == u8':')
        {
            name = core::Trim(text.SubStr(0, i));
            value = core::Trim(text.SubStr(i + 1, text.Size() - i - 1));
            hasValue = !value.IsEmpty();
            break;
        }
    bool discreteName = false;
    for (DiscreteFeature const& feature : kDiscrete)
    {
        if (!(name == StringView(feature.name)))
            continue;
        discreteName = true;
        if (feature.value == nullptr ? !hasValue : (hasValue && value == StringView(feature.value)))
        {
            out.PushBack(MediaFeature{feature.kind, 0.0f});
            return true;
        }
    }
    // A discrete name with an unknown value ends here, and so does a range name without a value,
    // as in (width).
    if (discreteName || !hasValue)
        return false;
    for (u32 kind = 0; kind < 9; ++kind)
    {
        if (!(name == StringView(kRangeNames[kind])))
            continue;
        Optional<f32> const number = kind >= 6 ? ParseResolution(value) : ParseLength(value);
        if (!number)
            return false;
        out.PushBack(MediaFeature{kind, *number});
        return true;
    }
    return false;
}

// Gives dots per inch at 96 per x or dppx: 2dppx becomes 192, while 96dpi stays 96. dppx has to be
// tried before x, because it ends in x too.
Optional<f32> MediaQuery::ParseResolution(StringView text)
{
    if (text.Size() >= 5 && detail::EndsWith(text, u8"dppx"))
    {
        Optional<f32> const number = NumberBefore(text, 4);
        if (number)
            return Optional<f32>(*number * 96.0f);
    }
    if (text.Size() >= 4 && detail::EndsWith(text, u8"dpi"))
        return NumberBefore(text, 3);
    if (text.Size() <= 1)
        return Optional<f32>();
    if (!detail::EndsWith(text, u8"x"))
        return Optional<f32>();
    Optional<f32> const number = NumberBefore(text, 1);
    if (!number)
        return Optional<f32>();
    return Optional<f32>(*number * 96.0f);
}

// The plain width, height and resolution kinds need exact equality. Kinds from 9 on do not use the
// value.
bool MediaQuery::EvaluateFeature(MediaFeature const& feature, MediaContext const& context)
{
    f32 const value = feature.value;
    switch (feature.kind)
    {
    case 0:
        return context.width >= value;
    case 1:
        return context.width <= value;
    case 2:
        return context.height >= value;
    case 3:
        return context.height <= value;
    case 4:
        return context.width == value;
    case 5:
        return context.height == value;
    case 6:
        return context.resolution >= value;
    case 7:
        return context.resolution <= value;
    case 8:
        return context.resolution == value;
    // A square root counts as portrait, since landscape needs strictly more width than height.
    case 9:
        return context.height >= context.width;
    case 10:
        return context.width > context.height;
    case 11:
        return context.darkScheme;
    case 12:
        return !context.darkScheme;
    case 13:
        return context.contrast == ContrastPreference::More;
    case 14:
        return context.contrast == ContrastPreference::Less;
    case 15:
        return context.contrast == ContrastPreference::NoPreference;
    case 16:
        return context.contrast != ContrastPreference::NoPreference;
    case 17:
        return context.reducedMotion;
    case 18:
        return !context.reducedMotion;
    case 19:
        return context.inputKind == InputKind::Pointer;
    case 20:
        return context.inputKind == InputKind::Keyboard;
    case 21:
        return context.inputKind == InputKind::Pad;
    default:
        return true;
    }
}

bool MediaQuery::EvaluateQuery(Query const& query, MediaContext const& context)
{
    // Tested before the negation, otherwise not in front of something unreadable would match.
    if (query.never)
        return false;
    // Starts true, so a query without features holds: screen matches, and not all does not.
    bool result = true;
    for (MediaFeature const& feature : query.features)
        result = result && EvaluateFeature(feature, context);
    return query.negated ? !result : result;
}

bool MediaQuery::Evaluate(MediaContext const& context) const
{
    // No queries means no condition, so the rules apply.
    if (m_queries.IsEmpty())
        return true;
    for (Query const& query : m_queries)
        if (EvaluateQuery(query, context))
            return true;
    return false;
}

u64 MediaQuery::FeatureCount() const
{
    u64 count = 0;
    for (Query const& query : m_queries)
        count += query.features.Size();
    return count;
}

} // namespace foundation::gui
