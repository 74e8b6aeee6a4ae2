#pragma once
// The timing function of GUI motion and the easing grammar that reads it
// from CSS text, with the text helpers the grammar shares with the style
// sheets' value readers, media queries and transition lists.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::Array;
using core::f32;
using core::f64;
using core::i32;
using core::i64;
using core::Optional;
using core::String;
using core::StringView;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// One timing function: linear, a CSS cubic Bézier, a CSS step function or
// one of thirty named curves (a mode prefix and a family). The default is
// the keyword "ease". Fields a kind does not use keep what they hold.
struct Easing
{
    // 0 linear, 1 cubic Bézier, 2 steps, 3 named curve.
    u8 m_kind = 1;
    f32 m_x1 = 0.25f;
    f32 m_y1 = 0.1f;
    f32 m_x2 = 0.25f;
    f32 m_y2 = 1.0f;
    i32 m_steps = 1;
    // 0 jump-start, 1 jump-end, 2 jump-none, 3 jump-both.
    u8 m_jump = 1;
    // Indices into detail::kEaseFamilyNames and detail::kEaseModePrefixes.
    u8 m_family = 1;
    u8 m_mode = 1;

    // The eased output for linear progress x, clamped into [0, 1] first;
    // curves that overshoot are not clamped after.
    f32 Evaluate(f32 x) const;
    // The Bézier parameter whose x-coordinate is x: Newton, then bisection
    // from t = x when the slope flattens.
    f32 SolveForX(f32 x) const;
    static f32 BezierAt(f32 t, f32 a, f32 b)
    {
        f32 const s = 1.0f - t;
        return 3.0f * s * s * t * a + 3.0f * s * t * t * b + t * t * t;
    }
    static f32 BezierSlope(f32 t, f32 a, f32 b)
    {
        f32 const s = 1.0f - t;
        return 3.0f * s * s * a + 6.0f * s * t * (b - a) + 3.0f * t * t * (1.0f - b);
    }
    // The step function without the "before" flag, x in [0, 1].
    f32 StepAt(f32 x) const;
    f32 NamedAt(f32 x) const;
};

Optional<Easing> ParseEasing(StringView text);
// The named curves alone: a mode prefix immediately followed by a family.
Optional<Easing> ParseNamedEasing(StringView text);
// "name(args)": both trimmed views into `text`.
bool SplitFunction(StringView text, StringView& name, StringView& args);

// Splits at separators outside parentheses and quoted runs; a blank separator
// splits at every byte 9 to 13 and 32. Pieces are trimmed views into `text`,
// empty ones dropped.
Array<StringView> SplitTopLevel(StringView text, char8_t separator);

// The one decimal reading of every GUI number: trimmed, an optional sign,
// digits with an optional "." and fraction, or "." and a fraction; whatever
// follows the number is ignored (a unit, "1e3" reads 1). No value for a text
// without digits, and none for a number too large for an f32: accumulating
// forty digits would otherwise hand infinities on to calc() and colours.
Optional<f32> ParseLength(StringView text);

namespace detail
{

inline constexpr char8_t const* kEaseModePrefixes[3] = {u8"ease-in-", u8"ease-out-", u8"ease-in-out-"};
inline constexpr char8_t const* kEaseFamilyNames[10] = {u8"sine",  u8"quad", u8"cubic", u8"quart",   u8"quint",
                                                        u8"expo",  u8"circ", u8"back",  u8"elastic", u8"bounce"};

// The blank bytes of every GUI text: tab, line feed, vertical tab, form
// feed, carriage return and space.
inline bool IsBlankByte(char8_t unit)
{
    return unit == 32 || (unit >= 9 && unit <= 13);
}

inline bool IsDigitByte(char8_t unit)
{
    return unit >= u8'0' && unit <= u8'9';
}

inline bool StartsWith(StringView text, StringView prefix)
{
    return text.Size() >= prefix.Size() && text.SubStr(0, prefix.Size()) == prefix;
}

inline bool EndsWith(StringView text, StringView suffix)
{
    return text.Size() >= suffix.Size() && text.SubStr(text.Size() - suffix.Size(), suffix.Size()) == suffix;
}

// The number at the start of `text` (not trimmed) by the reading above, and
// how many bytes it took; 0 bytes when there is none.
struct DecimalPrefix
{
    f64 value = 0.0;
    usize length = 0;
};
DecimalPrefix ReadDecimalPrefix(StringView text);

} // namespace detail

} // namespace foundation::gui
