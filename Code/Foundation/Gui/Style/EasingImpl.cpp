/*
 * Reads CSS timing functions into Easing records, evaluates them, and supplies the splitting and
 * number reading that the value readers share. ParseEasing tries the named curves, then the
 * keywords, then steps() and cubic-bezier(), whose arguments come from SplitFunction and
 * SplitTopLevel. Evaluate clamps the progress and lets m_kind choose between the Bézier, step,
 * named and linear forms. The readers check ranges before they build a record, while the
 * evaluating methods still cope with step counts, families and modes that no reader would produce.
 */
#include "Foundation/Gui/Style/Easing.h"
#include "Foundation/Core/Math/EasingCurves.h"

#include <cmath>
#include <limits>

namespace foundation::gui
{

namespace
{

// Does not check the x values; ParseEasing keeps them in 0 to 1 for text input. The step and
// named-curve fields keep their defaults.
Easing Bezier(f32 x1, f32 y1, f32 x2, f32 y2)
{
    Easing easing;
    easing.m_kind = 1;
    easing.m_x1 = x1;
    easing.m_y1 = y1;
    easing.m_x2 = x2;
    easing.m_y2 = y2;
    return easing;
}

// Unused fields hold the fixed values the grammar gives them.
Easing Plain(u8 kind)
{
    Easing easing = Bezier(0.0f, 0.0f, 1.0f, 1.0f);
    easing.m_kind = kind;
    return easing;
}

Easing Steps(i32 count, u8 jump)
{
    Easing easing = Plain(2);
    easing.m_steps = count;
    easing.m_jump = jump;
    return easing;
}

} // namespace

Optional<Easing> ParseNamedEasing(StringView text)
{
    text = core::Trim(text);
    // Longest prefix first: "ease-in-" is also the start of "ease-in-out-".
    static constexpr u8 kModesByLength[3] = {2, 1, 0};
    for (u8 mode : kModesByLength)
    {
        StringView const prefix(detail::kEaseModePrefixes[mode]);
        if (!detail::StartsWith(text, prefix))
            continue;
        StringView const family = text.SubStr(prefix.Size(), text.Size() - prefix.Size());
        for (u8 index = 0; index < 10; ++index)
            if (family == StringView(detail::kEaseFamilyNames[index]))
            {
                Easing easing = Plain(3);
                easing.m_family = index;
                easing.m_mode = mode;
                return Optional<Easing>(easing);
            }
        // The search can stop at the first prefix that fits. For "ease-in-out-foo" the shorter
        // "ease-in-" would leave "out-foo", which is no family either.
        return Optional<Easing>();
    }
    return Optional<Easing>();
}

// `name` and `args` are written only on success.
bool SplitFunction(StringView text, StringView& name, StringView& args)
{
    text = core::Trim(text);
    usize open = text.Size();
    for (usize i = 0; i < text.Size(); ++i)
        if (text[i] == u8'(')
        {
            open = i;
            break;
        }
    // Testing for a missing "(" first also covers empty text, so the last byte can be read. With
    // "(" found and ")" last, the length below cannot wrap: "steps()" has open 5 and size 7,
    // giving empty arguments.
    if (open == text.Size() || open == 0 || text[text.Size() - 1] != u8')')
        return false;
    name = core::Trim(text.SubStr(0, open));
    args = core::Trim(text.SubStr(open + 1, text.Size() - open - 2));
    return true;
}

Optional<Easing> ParseEasing(StringView text)
{
    text = core::Trim(text);
    // Cannot swallow the keywords: each prefix ends in a hyphen, so "ease-in" and "ease-in-out"
    // name no family and go on to the table below.
    if (Optional<Easing> named = ParseNamedEasing(text))
        return named;
    struct Keyword
    {
        char8_t const* text;
        Easing easing;
    };
    static Keyword const kKeywords[] = {
        {u8"ease", Bezier(0.25f, 0.1f, 0.25f, 1.0f)},  {u8"linear", Plain(0)},
        {u8"ease-in", Bezier(0.42f, 0.0f, 1.0f, 1.0f)}, {u8"ease-out", Bezier(0.0f, 0.0f, 0.58f, 1.0f)},
        {u8"ease-in-out", Bezier(0.42f, 0.0f, 0.58f, 1.0f)}, {u8"step-start", Steps(1, 0)},
        {u8"step-end", Steps(1, 1)},
    };
    for (Keyword const& keyword : kKeywords)
        if (text == StringView(keyword.text))
            return Optional<Easing>(keyword.easing);
    StringView name;
    StringView args;
    if (!SplitFunction(text, name, args))
        return Optional<Easing>();
    Array<StringView> const arguments = SplitTopLevel(args, u8',');
    if (name == StringView(u8"steps") && (arguments.Size() == 1 || arguments.Size() == 2))
    {
        // The count must be whole and at least 1, so "2.5" fails the floor test. The upper test
        // uses 2147483648 because an f32 cannot hold the i32 maximum exactly.
        Optional<f32> const count = ParseLength(arguments[0]);
        // A count past the i32 range would not convert; it fails as a
        // fraction does.
        if (!count || *count < 1.0f || *count != std::floor(*count) || *count >= 2147483648.0f)
            return Optional<Easing>();
        // CSS takes jump-end when steps() names no position.
        u8 jump = 1;
        if (arguments.Size() == 2)
        {
            StringView const position = arguments[1];
            if (position == StringView(u8"start") || position == StringView(u8"jump-start"))
                jump = 0;
            else if (position == StringView(u8"end") || position == StringView(u8"jump-end"))
                jump = 1;
            else if (position == StringView(u8"jump-none"))
                jump = 2;
            else if (position == StringView(u8"jump-both"))
                jump = 3;
            else
                return Optional<Easing>();
        }
        i32 const steps = static_cast<i32>(*count);
        // jump-none rises one time fewer than it has steps, so a single step would never rise.
        if (jump == 2 && steps < 2)
            return Optional<Easing>();
        return Optional<Easing>(Steps(steps, jump));
    }
    if (name == StringView(u8"cubic-bezier") && arguments.Size() == 4)
    {
        f32 values[4];
        for (usize i = 0; i < 4; ++i)
        {
            Optional<f32> const value = ParseLength(arguments[i]);
            if (!value)
                return Optional<Easing>();
            values[i] = *value;
        }
        // Only the x values are limited. That keeps x rising along the curve, which the bisection
        // in SolveForX relies on; the y values may leave 0 to 1 to overshoot.
        if (values[0] < 0.0f || values[0] > 1.0f || values[2] < 0.0f || values[2] > 1.0f)
            return Optional<Easing>();
        return Optional<Easing>(Bezier(values[0], values[1], values[2], values[3]));
    }
    return Optional<Easing>();
}

// One pass that tracks the open quote and the parenthesis depth: "a, f(b, c)" split at commas
// gives "a" and "f(b, c)".
Array<StringView> SplitTopLevel(StringView text, char8_t separator)
{
    Array<StringView> pieces;
    bool const blank = detail::IsBlankByte(separator);
    usize start = 0;
    int depth = 0;
    char8_t quote = 0;
    // Ends the current piece before `end` and starts the next one behind the separator byte.
    auto const cut = [&](usize end) {
        StringView const piece = core::Trim(text.SubStr(start, end - start));
        if (!piece.IsEmpty())
            pieces.PushBack(piece);
        start = end + 1;
    };
    for (usize i = 0; i < text.Size(); ++i)
    {
        char8_t const unit = text[i];
        // Inside quotes only the same quote character matters, so parentheses and separators there
        // neither nest nor cut.
        if (quote != 0)
        {
            if (unit == quote)
                quote = 0;
            continue;
        }
        if (unit == u8'"' || unit == u8'\'')
            quote = unit;
        else if (unit == u8'(')
            ++depth;
        else if (unit == u8')')
            --depth;
        else if (depth == 0 && (blank ? detail::IsBlankByte(unit) : unit == separator))
            cut(i);
    }
    // The last piece has no separator after it and is closed by the end of the text.
    cut(text.Size());
    return pieces;
}

namespace detail
{

DecimalPrefix ReadDecimalPrefix(StringView text)
{
    usize i = 0;
    usize const size = text.Size();
    f64 sign = 1.0;
    if (i < size && (text[i] == u8'+' || text[i] == u8'-'))
    {
        sign = text[i] == u8'-' ? -1.0 : 1.0;
        ++i;
    }
    bool digits = false;
    f64 value = 0.0;
    while (i < size && detail::IsDigitByte(text[i]))
    {
        // Hundreds of digits can take this to infinity in an f64; ParseLength rejects that.
        value = value * 10.0 + static_cast<f64>(text[i] - u8'0');
        digits = true;
        ++i;
    }
    // The dot counts only with a digit behind it: "1." reads 1 and takes one byte, while ".5"
    // needs no digit in front.
    if (i + 1 < size && text[i] == u8'.' && detail::IsDigitByte(text[i + 1]))
    {
        ++i;
        // Digits and power of ten are gathered apart and divided once, so ".25" is 25 / 100 and
        // rounding errors do not pile up digit by digit.
        f64 fraction = 0.0;
        f64 scale = 1.0;
        while (i < size && detail::IsDigitByte(text[i]))
        {
            // Digits past the nineteenth cannot change a double; taking them
            // would overflow both parts of the quotient.
            if (scale < 1e19)
            {
                fraction = fraction * 10.0 + static_cast<f64>(text[i] - u8'0');
                scale *= 10.0;
            }
            ++i;
        }
        value += fraction / scale;
        digits = true;
    }
    // A lone sign has moved `i` already; the default record still reports 0 bytes taken.
    if (!digits)
        return DecimalPrefix();
    return DecimalPrefix{sign * value, i};
}

} // namespace detail

f32 Easing::Evaluate(f32 x) const
{
    // NaN fails both tests and reads as 1, the end of the curve.
    x = x < 0.0f ? 0.0f : (x < 1.0f ? x : 1.0f);
    // A kind outside 1 to 3 is treated as linear.
    switch (m_kind)
    {
    case 3:
        return NamedAt(x);
    case 2:
        return StepAt(x);
    case 1:
        // The curve gives x and y as functions of t, so t is first solved from x and then put into
        // the y polynomial.
        return BezierAt(SolveForX(x), m_y1, m_y2);
    default:
        return x;
    }
}

f32 Easing::SolveForX(f32 x) const
{
    f32 t = x;
    for (int i = 0; i < 8; ++i)
    {
        f32 const error = BezierAt(t, m_x1, m_x2) - x;
        if (std::fabs(error) < 1e-6f)
            return t;
        f32 const slope = BezierSlope(t, m_x1, m_x2);
        // Dividing by a slope this small would throw t far outside the curve.
        if (std::fabs(slope) < 1e-6f)
            break;
        t -= error / slope;
    }
    // Newton gave up or did not settle in eight rounds. Its t may lie outside 0 to 1, so the
    // search starts over from x within the full range.
    f32 lo = 0.0f;
    f32 hi = 1.0f;
    t = x;
    for (int i = 0; i < 32; ++i)
    {
        f32 const b = BezierAt(t, m_x1, m_x2);
        if (std::fabs(b - x) < 1e-6f)
            return t;
        // Correct only while x rises with t: a value below the target means the solution lies
        // above t. The rounds shrink the interval beyond what an f32 near 1 can tell apart, so the
        // final t is good even if the tolerance is never met.
        if (b < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) * 0.5f;
    }
    return t;
}

f32 Easing::StepAt(f32 x) const
{
    // A count of zero or less acts as one step.
    i32 const n = m_steps < 2 ? 1 : m_steps;
    // Worked in f64 and i64 because an f32 cannot hold large counts exactly, and adding one to the
    // largest i32 would overflow.
    f64 const floored = std::floor(static_cast<f64>(n) * static_cast<f64>(x));
    i64 s = static_cast<i64>(floored);
    // These two forms take their first rise at x = 0.
    if (m_jump == 0 || m_jump == 3)
        ++s;
    if ((m_jump == 1 || m_jump == 2) && x >= 1.0f)
        s = n;
    // The number of rises between 0 and 1; the output is s / jumps. For four steps at x = 0.5 the
    // floor is 2: jump-start gives 3/4, jump-end 2/4, jump-none 2/3 and jump-both 3/5.
    i64 jumps = n;
    if (m_jump == 3)
        jumps = static_cast<i64>(n) + 1;
    else if (m_jump == 2)
        jumps = static_cast<i64>(n) - 1;
    // Only a record not made by ParseEasing gets here, with jump-none and one step. It avoids
    // dividing by zero and rises at the very end.
    if (jumps == 0)
        return x >= 1.0f ? 1.0f : 0.0f;
    // s is capped because jump-start and jump-both count one too many at x = 1: four steps with
    // jump-start reach 5 of 4.
    f32 const result = static_cast<f32>(static_cast<f64>(s < jumps ? s : jumps) / static_cast<f64>(jumps));
    return result < 0.0f ? 0.0f : (result > 1.0f ? 1.0f : result);
}

f32 Easing::NamedAt(f32 x) const
{
    using Curve = f32 (*)(f32);
    // Rows follow kEaseFamilyNames and the three columns follow kEaseModePrefixes; changing the
    // order of either list means changing this table.
    static constexpr Curve kCurves[30] = {
        core::EaseInSin,         core::EaseOutSin,         core::EaseInOutSin,
        core::EaseInQuadratic,   core::EaseOutQuadratic,   core::EaseInOutQuadratic,
        core::EaseInCubic,       core::EaseOutCubic,       core::EaseInOutCubic,
        core::EaseInQuartic,     core::EaseOutQuartic,     core::EaseInOutQuartic,
        core::EaseInQuintic,     core::EaseOutQuintic,     core::EaseInOutQuintic,
        core::EaseInExponential, core::EaseOutExponential, core::EaseInOutExponential,
        core::EaseInCircular,    core::EaseOutCircular,    core::EaseInOutCircular,
        core::EaseInBack,        core::EaseOutBack,        core::EaseInOutBack,
        core::EaseInElastic,     core::EaseOutElastic,     core::EaseInOutElastic,
        core::EaseInBounce,      core::EaseOutBounce,      core::EaseInOutBounce,
    };
    // A record no reader made could hold any family or mode: stay in the table.
    if (m_family >= 10 || m_mode >= 3)
        return x;
    // "ease-out-back" has family 7 and mode 1, so it takes entry 7 * 3 + 1 = 22,
    // core::EaseOutBack.
    return kCurves[m_family * 3 + m_mode](x);
}

Optional<f32> ParseLength(StringView text)
{
    detail::DecimalPrefix const number = detail::ReadDecimalPrefix(core::Trim(text));
    if (number.length == 0)
        return Optional<f32>();
    // The range is tested on the f64, before the narrowing cast. The negated form would also turn
    // away a NaN.
    if (!(std::fabs(number.value) <= static_cast<f64>(std::numeric_limits<f32>::max())))
        return Optional<f32>();
    return Optional<f32>(static_cast<f32>(number.value));
}

} // namespace foundation::gui
