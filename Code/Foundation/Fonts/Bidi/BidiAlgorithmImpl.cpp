#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"

#include <fribidi/fribidi.h>

namespace foundation::fonts
{

namespace
{

// A first-strong isolate is a left-to-right or a right-to-left isolate by the
// first strong character between it and its matching pop, isolates inside
// skipped (rule X5c). FriBidi looks on past the pop, so an isolated number
// before right-to-left text becomes right to left: the isolates are told
// apart here, before FriBidi sees them.
void ResolveFirstStrongIsolates(core::Array<FriBidiCharType>& types, core::usize count)
{
    for (core::usize index = 0; index < count; ++index)
    {
        if (types[index] != FRIBIDI_TYPE_FSI)
            continue;
        FriBidiCharType resolved = FRIBIDI_TYPE_LRI;
        core::usize depth = 0;
        for (core::usize at = index + 1; at < count; ++at)
        {
            FriBidiCharType const type = types[at];
            if (type == FRIBIDI_TYPE_LRI || type == FRIBIDI_TYPE_RLI || type == FRIBIDI_TYPE_FSI)
            {
                ++depth;
            }
            else if (type == FRIBIDI_TYPE_PDI)
            {
                if (depth == 0)
                    break;
                --depth;
            }
            else if (depth == 0 && (type == FRIBIDI_TYPE_LTR || type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL))
            {
                resolved = type == FRIBIDI_TYPE_LTR ? FRIBIDI_TYPE_LRI : FRIBIDI_TYPE_RLI;
                break;
            }
        }
        types[index] = resolved;
    }
}

// FriBidi stands in for SheenBidi. It does not end a paragraph at a paragraph
// separator, so the text is resolved up to and including the first one and
// the rest takes the base level, as a paragraph-at-a-time resolver gives it.
class FriBidiResolver final : public IBidiResolver
{
public:
    void Resolve(core::Span<core::u32 const> codepoints, TextDirection direction, BidiLevels& levels) override
    {
        levels.levels.Clear();
        levels.baseLevel = direction == TextDirection::RightToLeft ? 1 : 0;
        core::usize const count = codepoints.Size();
        if (count == 0 || count > 0x7FFFFFFF)
            return;
        auto const* text = reinterpret_cast<FriBidiChar const*>(codepoints.Data());
        core::Array<FriBidiCharType> types;
        types.Resize(count);
        fribidi_get_bidi_types(text, static_cast<FriBidiStrIndex>(count), types.Data());
        core::usize paragraph = count;
        for (core::usize index = 0; index < count; ++index)
        {
            if (types[index] == FRIBIDI_TYPE_BS)
            {
                paragraph = index + 1;
                break;
            }
        }
        ResolveFirstStrongIsolates(types, paragraph);
        core::Array<FriBidiBracketType> brackets;
        brackets.Resize(paragraph);
        fribidi_get_bracket_types(text, static_cast<FriBidiStrIndex>(paragraph), types.Data(), brackets.Data());
        FriBidiParType base = FRIBIDI_PAR_ON;
        if (direction == TextDirection::LeftToRight)
            base = FRIBIDI_PAR_LTR;
        else if (direction == TextDirection::RightToLeft)
            base = FRIBIDI_PAR_RTL;
        core::Array<FriBidiLevel> resolved;
        resolved.Resize(paragraph);
        if (fribidi_get_par_embedding_levels_ex(types.Data(), brackets.Data(), static_cast<FriBidiStrIndex>(paragraph),
                                                &base, resolved.Data()) == 0)
            return;
        levels.baseLevel = FRIBIDI_IS_RTL(base) ? 1 : 0;
        levels.levels.Reserve(count);
        for (core::usize index = 0; index < count; ++index)
            levels.levels.PushBack(index < paragraph ? static_cast<core::u8>(resolved[index]) : levels.baseLevel);
    }
};

FriBidiResolver& ProcessResolver()
{
    static FriBidiResolver resolver;
    return resolver;
}

} // namespace

void BidiAlgorithm::Install()
{
    BidiResolverFactory::Install(&ProcessResolver());
}

void BidiAlgorithm::Uninstall()
{
    BidiResolverFactory::Remove(&ProcessResolver());
}

bool BidiAlgorithm::IsInstalled()
{
    return BidiResolverFactory::Resolver() == &ProcessResolver();
}

IBidiResolver* BidiAlgorithm::Resolver()
{
    return &ProcessResolver();
}

} // namespace foundation::fonts
