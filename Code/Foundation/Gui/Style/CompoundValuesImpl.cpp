// Readers of the list and record style values: shadows, text effects,
// transforms and their origin, background layers and gradients, filters,
// transition and animation lists; settling gradient stops and composing
// transforms.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

bool IsNone(StringView text)
{
    return core::Trim(text) == StringView(u8"none");
}

Optional<f32> Number(StringView text)
{
    return ParseLength(core::Trim(text));
}

StringView WithoutQuotes(StringView text)
{
    if (text.Size() > 1 && (text[0] == u8'\'' || text[0] == u8'"') && text[text.Size() - 1] == text[0])
        return text.SubStr(1, text.Size() - 2);
    return text;
}

enum class TransformSlot : u8
{
    None,
    X,
    Y,
    AngleX,
    AngleY,
    ScaleX,
    ScaleY,
};

struct TransformForm
{
    char8_t const* name;
    TransformKind kind;
    TransformSlot first;
    // None: one argument only.
    TransformSlot second;
};

// One argument alone of "scale" scales both axes; of the others it leaves the second slot as it is.
constexpr TransformForm kTransformForms[] = {
    {u8"translate", TransformKind::Translate, TransformSlot::X, TransformSlot::Y},
    {u8"translateX", TransformKind::Translate, TransformSlot::X, TransformSlot::None},
    {u8"translateY", TransformKind::Translate, TransformSlot::Y, TransformSlot::None},
    {u8"rotate", TransformKind::Rotate, TransformSlot::AngleX, TransformSlot::None},
    {u8"scale", TransformKind::Scale, TransformSlot::ScaleX, TransformSlot::ScaleY},
    {u8"scaleX", TransformKind::Scale, TransformSlot::ScaleX, TransformSlot::None},
    {u8"scaleY", TransformKind::Scale, TransformSlot::ScaleY, TransformSlot::None},
    {u8"skew", TransformKind::Skew, TransformSlot::AngleX, TransformSlot::AngleY},
    {u8"skewX", TransformKind::Skew, TransformSlot::AngleX, TransformSlot::None},
    {u8"skewY", TransformKind::Skew, TransformSlot::AngleY, TransformSlot::None},
};

bool ReadTransformSlot(StringView text, TransformSlot slot, TransformFunction& out)
{
    if (slot == TransformSlot::X || slot == TransformSlot::Y)
    {
        Optional<LengthValue> const value = ParseLengthValue(text);
        if (value)
            (slot == TransformSlot::X ? out.x : out.y) = *value;
        return value.HasValue();
    }
    bool const isAngle = slot == TransformSlot::AngleX || slot == TransformSlot::AngleY;
    Optional<f32> const value = isAngle ? ParseAngle(text) : Number(text);
    if (!value)
        return false;
    f32* const targets[] = {nullptr, nullptr, nullptr, &out.angleX, &out.angleY, &out.scaleX, &out.scaleY};
    *targets[static_cast<usize>(slot)] = *value;
    return true;
}

// Reads the arguments of one transform function; false fails the list.
bool ReadTransform(StringView name, Array<StringView> const& args, TransformFunction& out)
{
    usize const n = args.Size();
    if (name == StringView(u8"matrix"))
    {
        out.kind = TransformKind::Matrix;
        if (n != 6)
            return false;
        for (usize i = 0; i < 6; ++i)
        {
            Optional<f32> const value = Number(args[i]);
            if (!value)
                return false;
            out.matrix[i] = *value;
        }
        return true;
    }
    for (TransformForm const& form : kTransformForms)
    {
        if (!(name == StringView(form.name)))
            continue;
        out.kind = form.kind;
        usize const most = form.second == TransformSlot::None ? 1 : 2;
        if (n < 1 || n > most || !ReadTransformSlot(args[0], form.first, out))
            return false;
        if (n == 2)
            return ReadTransformSlot(args[1], form.second, out);
        if (form.kind == TransformKind::Scale && form.second != TransformSlot::None)
            out.scaleY = out.scaleX;
        return true;
    }
    return false;
}

// A length of a translation in pixels of the box side.
f32 TranslationPixels(LengthValue const& length, f32 side)
{
    if (length.unit == LengthUnit::Percent)
        return side * length.value / 100.0f;
    if (length.unit == LengthUnit::Calc)
        return length.terms[static_cast<usize>(LengthUnit::Px)] +
               side * length.terms[static_cast<usize>(LengthUnit::Percent)] / 100.0f;
    return length.value;
}

void MultiplyRight(Transform2D& m, f32 const (&n)[6])
{
    Transform2D const o = m;
    m.a = o.a * n[0] + o.c * n[1];
    m.b = o.b * n[0] + o.d * n[1];
    m.c = o.a * n[2] + o.c * n[3];
    m.d = o.b * n[2] + o.d * n[3];
    m.e = o.a * n[4] + o.c * n[5] + o.e;
    m.f = o.b * n[4] + o.d * n[5] + o.f;
}

} // namespace

Optional<Array<ShadowValue>> ParseShadows(StringView text)
{
    Array<ShadowValue> shadows;
    if (IsNone(text))
        return Optional<Array<ShadowValue>>(std::move(shadows));
    for (StringView const piece : SplitTopLevel(text, u8','))
    {
        ShadowValue shadow;
        LengthValue* const lengths[4] = {&shadow.offsetX, &shadow.offsetY, &shadow.blur, &shadow.spread};
        usize lengthCount = 0;
        bool colored = false;
        for (StringView const word : SplitTopLevel(piece, u8' '))
        {
            if (word == StringView(u8"inset"))
            {
                shadow.inset = true;
                continue;
            }
            if (Optional<LengthValue> const length = ParseLengthValue(word))
            {
                if (lengthCount == 4)
                    return Optional<Array<ShadowValue>>();
                *lengths[lengthCount++] = *length;
                continue;
            }
            Optional<Color> const color = ParseColor(word);
            if (!color || colored)
                return Optional<Array<ShadowValue>>();
            shadow.color = *color;
            colored = true;
        }
        if (lengthCount < 2 || (lengthCount >= 3 && shadow.blur.value < 0.0f))
            return Optional<Array<ShadowValue>>();
        shadows.PushBack(shadow);
    }
    return Optional<Array<ShadowValue>>(std::move(shadows));
}

Optional<Array<ShadowValue>> ParseTextEffectShadow(StringView text, bool outline)
{
    Array<ShadowValue> effects;
    if (IsNone(text))
        return Optional<Array<ShadowValue>>(std::move(effects));
    ShadowValue effect;
    effect.color = outline ? Color(0.0f, 0.0f, 0.0f, 1.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f);
    bool sized = false;
    bool colored = false;
    for (StringView const word : SplitTopLevel(text, u8' '))
    {
        if (!sized)
        {
            if (Optional<LengthValue> const length = ParseLengthValue(word))
            {
                if (length->value < 0.0f)
                    return Optional<Array<ShadowValue>>();
                (outline ? effect.spread : effect.blur) = *length;
                sized = true;
                continue;
            }
        }
        Optional<Color> const color = ParseColor(word);
        if (!color || colored)
            return Optional<Array<ShadowValue>>();
        effect.color = *color;
        colored = true;
    }
    if (!sized)
        return Optional<Array<ShadowValue>>();
    effects.PushBack(effect);
    return Optional<Array<ShadowValue>>(std::move(effects));
}

Optional<Array<TransformFunction>> ParseTransforms(StringView text)
{
    Array<TransformFunction> list;
    if (IsNone(text))
        return Optional<Array<TransformFunction>>(std::move(list));
    for (StringView const piece : SplitTopLevel(text, u8' '))
    {
        StringView name;
        StringView arguments;
        if (!SplitFunction(piece, name, arguments))
            return Optional<Array<TransformFunction>>();
        TransformFunction function;
        if (!ReadTransform(name, SplitTopLevel(arguments, u8','), function))
            return Optional<Array<TransformFunction>>();
        list.PushBack(function);
    }
    return Optional<Array<TransformFunction>>(std::move(list));
}

Optional<LengthPair> ParseTransformOrigin(StringView text)
{
    Array<StringView> const words = SplitTopLevel(text, u8' ');
    if (words.Size() < 1 || words.Size() > 2)
        return Optional<LengthPair>();
    LengthPair origin;
    origin.x = LengthValue{50.0f, LengthUnit::Percent, {}};
    origin.y = LengthValue{50.0f, LengthUnit::Percent, {}};
    bool xSet = false;
    bool ySet = false;
    for (usize index = 0; index < words.Size(); ++index)
    {
        StringView const word = words[index];
        if (word == StringView(u8"left") || word == StringView(u8"right"))
        {
            origin.x = LengthValue{word == StringView(u8"left") ? 0.0f : 100.0f, LengthUnit::Percent, {}};
            xSet = true;
        }
        else if (word == StringView(u8"top") || word == StringView(u8"bottom"))
        {
            origin.y = LengthValue{word == StringView(u8"top") ? 0.0f : 100.0f, LengthUnit::Percent, {}};
            ySet = true;
        }
        else if (!(word == StringView(u8"center")))
        {
            Optional<LengthValue> const length = ParseLengthValue(word);
            if (!length)
                return Optional<LengthPair>();
            // Only the first word may be x; a later length is y.
            if (index == 0 && !xSet)
            {
                origin.x = *length;
                xSet = true;
            }
            else if (!ySet)
            {
                origin.y = *length;
                ySet = true;
            }
            else
            {
                return Optional<LengthPair>();
            }
        }
    }
    return Optional<LengthPair>(origin);
}

Optional<GradientValue> ParseGradient(StringView text)
{
    StringView name;
    StringView arguments;
    if (!SplitFunction(text, name, arguments))
        return Optional<GradientValue>();
    GradientValue gradient;
    if (detail::StartsWith(name, u8"repeating-"))
    {
        gradient.repeating = true;
        name = name.SubStr(10, name.Size() - 10);
    }
    if (name == StringView(u8"linear-gradient"))
        gradient.shape = GradientShape::Linear;
    else if (name == StringView(u8"radial-gradient"))
        gradient.shape = GradientShape::Radial;
    else if (name == StringView(u8"conic-gradient"))
    {
        gradient.shape = GradientShape::Conic;
        gradient.angle = 0.0f;
    }
    else
        return Optional<GradientValue>();
    Array<StringView> const parts = SplitTopLevel(arguments, u8',');
    if (parts.IsEmpty())
        return Optional<GradientValue>();
    usize first = 0;
    Array<StringView> const direction = SplitTopLevel(parts[0], u8' ');
    if (direction.IsEmpty() || !ParseColor(direction[0]))
    {
        first = 1;
        if (gradient.shape == GradientShape::Conic)
        {
            if (direction.Size() != 2 || !(direction[0] == StringView(u8"from")))
                return Optional<GradientValue>();
            Optional<f32> const angle = ParseAngle(direction[1]);
            if (!angle)
                return Optional<GradientValue>();
            gradient.angle = *angle;
        }
        else if (gradient.shape == GradientShape::Linear)
        {
            if (Optional<f32> const angle = ParseAngle(parts[0]))
            {
                gradient.angle = *angle;
            }
            else
            {
                if (direction.Size() < 2 || !(direction[0] == StringView(u8"to")))
                    return Optional<GradientValue>();
                f32 x = 0.0f;
                f32 y = 0.0f;
                for (usize i = 1; i < direction.Size(); ++i)
                {
                    StringView const side = direction[i];
                    if (side == StringView(u8"top"))
                        y = -1.0f;
                    else if (side == StringView(u8"bottom"))
                        y = 1.0f;
                    else if (side == StringView(u8"left"))
                        x = -1.0f;
                    else if (side == StringView(u8"right"))
                        x = 1.0f;
                    else
                        return Optional<GradientValue>();
                }
                if (x == 0.0f && y == 0.0f)
                    return Optional<GradientValue>();
                gradient.angle = std::atan2(x, -y);
            }
        }
    }
    for (usize i = first; i < parts.Size(); ++i)
    {
        Array<StringView> const words = SplitTopLevel(parts[i], u8' ');
        if (words.Size() < 1 || words.Size() > 2)
            return Optional<GradientValue>();
        Optional<Color> const color = ParseColor(words[0]);
        if (!color)
            return Optional<GradientValue>();
        GradientStopValue stop;
        stop.color = *color;
        if (words.Size() == 2)
        {
            Optional<LengthValue> const position = ParseLengthValue(words[1]);
            if (!position || position->unit != LengthUnit::Percent)
                return Optional<GradientValue>();
            stop.position = position->value / 100.0f;
        }
        gradient.stops.PushBack(stop);
    }
    if (gradient.stops.Size() < 2)
        return Optional<GradientValue>();
    return Optional<GradientValue>(std::move(gradient));
}

Optional<Array<BackgroundLayer>> ParseBackgroundLayers(StringView text)
{
    Array<BackgroundLayer> layers;
    if (IsNone(text))
        return Optional<Array<BackgroundLayer>>(std::move(layers));
    for (StringView const piece : SplitTopLevel(text, u8','))
    {
        BackgroundLayer layer;
        StringView name;
        StringView argument;
        if (SplitFunction(piece, name, argument) && name == StringView(u8"url"))
        {
            layer.kind = BackgroundLayerKind::Image;
            layer.image = String(WithoutQuotes(argument));
        }
        else if (Optional<GradientValue> gradient = ParseGradient(piece))
        {
            layer.kind = BackgroundLayerKind::Gradient;
            layer.shape = gradient->shape;
            layer.angle = gradient->angle;
            layer.repeating = gradient->repeating;
            layer.stops = std::move(gradient->stops);
        }
        else if (Optional<Color> const color = ParseColor(piece))
        {
            layer.kind = BackgroundLayerKind::Color;
            layer.color = *color;
        }
        else
        {
            return Optional<Array<BackgroundLayer>>();
        }
        layers.PushBack(std::move(layer));
    }
    return Optional<Array<BackgroundLayer>>(std::move(layers));
}

Optional<Array<FilterFunction>> ParseFilters(StringView text)
{
    Array<FilterFunction> filters;
    if (IsNone(text))
        return Optional<Array<FilterFunction>>(std::move(filters));
    Array<StringView> const pieces = SplitTopLevel(text, u8' ');
    if (pieces.IsEmpty())
        return Optional<Array<FilterFunction>>();
    for (StringView const piece : pieces)
    {
        StringView name;
        StringView argument;
        if (!SplitFunction(piece, name, argument) || !(name == StringView(u8"blur")))
            return Optional<Array<FilterFunction>>();
        FilterFunction filter;
        if (!argument.IsEmpty())
        {
            Optional<LengthValue> const radius = ParseLengthValue(argument);
            if (!radius || radius->value < 0.0f || radius->unit == LengthUnit::Percent)
                return Optional<Array<FilterFunction>>();
            filter.radius = *radius;
        }
        filters.PushBack(filter);
    }
    return Optional<Array<FilterFunction>>(std::move(filters));
}

namespace
{

// Reads a comma list of timed entries: the first time of an entry is its duration, the second its
// delay; every other word goes to readWord, which says whether it named the entry.
template <class Timing, class ReadWord>
Array<Timing> ParseTimedList(StringView text, bool keepUnnamed, ReadWord const& readWord)
{
    Array<Timing> list;
    if (IsNone(text))
        return list;
    for (StringView const piece : SplitTopLevel(text, u8','))
    {
        Timing timing;
        bool timed = false;
        bool named = false;
        for (StringView const word : SplitTopLevel(piece, u8' '))
        {
            if (Optional<f32> const time = ParseTime(word))
            {
                (timed ? timing.m_delay : timing.m_duration) = *time;
                timed = true;
            }
            else
            {
                named = readWord(word, timing, named) || named;
            }
        }
        if (named || keepUnnamed)
            list.PushBack(std::move(timing));
    }
    return list;
}

} // namespace

Array<TransitionSpec> ParseTransitionList(StringView text)
{
    return ParseTimedList<TransitionSpec>(text, true, [](StringView word, TransitionSpec& timing, bool named) {
        if (Optional<Easing> const easing = ParseEasing(word))
        {
            timing.m_easing = *easing;
            return false;
        }
        if (named)
            return false;
        timing.m_property = String(word);
        return true;
    });
}

Array<AnimationSpec> ParseAnimationList(StringView text)
{
    struct Keyword
    {
        char8_t const* text;
        u8 field; // 0 direction, 1 fill, 2 play state
        u8 value;
    };
    static constexpr Keyword kKeywords[] = {
        {u8"normal", 0, 0},   {u8"reverse", 0, 1},  {u8"alternate", 0, 2}, {u8"alternate-reverse", 0, 3},
        {u8"forwards", 1, 1}, {u8"backwards", 1, 2}, {u8"both", 1, 3},     {u8"running", 2, 0},
        {u8"paused", 2, 1},
    };
    return ParseTimedList<AnimationSpec>(text, false, [](StringView word, AnimationSpec& timing, bool named) {
        if (word == StringView(u8"infinite"))
        {
            timing.m_iterations = -1.0f;
            return false;
        }
        if (detail::IsDigitByte(word[0]) || word[0] == u8'.')
        {
            if (Optional<f32> const count = ParseLength(word))
            {
                timing.m_iterations = *count > 0.0f ? *count : 0.0f;
                return false;
            }
        }
        for (Keyword const& entry : kKeywords)
            if (word == StringView(entry.text))
            {
                (entry.field == 0 ? timing.m_direction : (entry.field == 1 ? timing.m_fill : timing.m_playState)) =
                    entry.value;
                return false;
            }
        if (Optional<Easing> const easing = ParseEasing(word))
        {
            timing.m_easing = *easing;
            return false;
        }
        if (named)
            return false;
        timing.m_name = String(word);
        return true;
    });
}

namespace detail
{

String EasingText(Easing const& easing)
{
    switch (easing.m_kind)
    {
    case 0:
        return String(u8"linear");
    case 1:
        return core::Format(u8"cubic-bezier({}, {}, {}, {})", easing.m_x1, easing.m_y1, easing.m_x2, easing.m_y2);
    case 2:
    {
        char8_t const* const jump = easing.m_jump == 0   ? u8"jump-start"
                                    : easing.m_jump == 1 ? u8"jump-end"
                                    : easing.m_jump == 2 ? u8"jump-none"
                                                         : u8"jump-both";
        return core::Format(u8"steps({}, {})", easing.m_steps, StringView(jump));
    }
    case 3:
        if (easing.m_mode < 3 && easing.m_family < 10)
        {
            String text(kEaseModePrefixes[easing.m_mode]);
            text.Append(StringView(kEaseFamilyNames[easing.m_family]));
            return text;
        }
        return String(u8"ease");
    default:
        return String(u8"ease");
    }
}

} // namespace detail

Array<GradientStopValue> SettleStops(Array<GradientStopValue> const& stops)
{
    Array<GradientStopValue> settled = stops;
    usize const n = settled.Size();
    if (n == 0)
        return settled;
    if (settled[0].position < 0.0f)
        settled[0].position = 0.0f;
    if (n == 1)
        return settled;
    if (settled[n - 1].position < 0.0f)
        settled[n - 1].position = 1.0f;
    for (usize i = 1; i < n; ++i)
        if (settled[i].position >= 0.0f && settled[i - 1].position >= 0.0f &&
            settled[i].position < settled[i - 1].position)
            settled[i].position = settled[i - 1].position;
    usize i = 1;
    while (i < n)
    {
        if (settled[i].position >= 0.0f)
        {
            ++i;
            continue;
        }
        usize end = i;
        while (settled[end].position < 0.0f)
            ++end;
        f32 const p0 = settled[i - 1].position;
        f32 const p1 = settled[end].position;
        usize const count = end - i;
        for (usize k = 1; k <= count; ++k)
            settled[i + k - 1].position =
                p0 + static_cast<f32>(k) * (p1 - p0) / static_cast<f32>(count + 1);
        i = end;
    }
    return settled;
}

Transform2D ComposeTransforms(Array<TransformFunction> const& list, Float2 boxSize)
{
    Transform2D m;
    for (TransformFunction const& function : list)
    {
        switch (function.kind)
        {
        case TransformKind::Translate:
        {
            f32 const tx = TranslationPixels(function.x, boxSize.x);
            f32 const ty = TranslationPixels(function.y, boxSize.y);
            m.e += m.a * tx + m.c * ty;
            m.f += m.b * tx + m.d * ty;
            break;
        }
        case TransformKind::Rotate:
            m.Rotate(function.angleX);
            break;
        case TransformKind::Scale:
            m.a *= function.scaleX;
            m.b *= function.scaleX;
            m.c *= function.scaleY;
            m.d *= function.scaleY;
            break;
        case TransformKind::Skew:
        {
            f32 const kx = std::tan(function.angleX);
            f32 const ky = std::tan(function.angleY);
            Transform2D const o = m;
            m.a = o.a + ky * o.c;
            m.b = o.b + ky * o.d;
            m.c = o.c + kx * o.a;
            m.d = o.d + kx * o.b;
            break;
        }
        case TransformKind::Matrix:
            MultiplyRight(m, function.matrix);
            break;
        }
    }
    return m;
}

} // namespace foundation::gui
