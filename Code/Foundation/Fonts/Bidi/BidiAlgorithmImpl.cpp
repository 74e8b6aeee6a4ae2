#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"

#include <fribidi/fribidi.h>

namespace foundation::fonts
{

namespace
{

// A first-strong isolate is a left-to-right or a right-to-left isolate by the
// first strong character between it and its matching pop, isolates inside
// skipped (rule X5c). FriBidi does not stop at the pop and takes the first
// strong character inside the next isolate, so of two isolated values in a
// row the first took the second's direction: the isolates are told apart
// here, before FriBidi sees them.
void ResolveFirstStrongIsolates(core::Array<FriBidiCharType>& types, core::usize count)
{
    // One walk with the open isolates on a stack: a strong character decides
    // the innermost open isolate only, when that one is a first-strong
    // isolate not yet decided; a pop closes the innermost. Scanning ahead
    // from every isolate would be quadratic in a text of many.
    core::Array<core::usize> open;
    for (core::usize index = 0; index < count; ++index)
    {
        FriBidiCharType const type = types[index];
        if (type == FRIBIDI_TYPE_LRI || type == FRIBIDI_TYPE_RLI || type == FRIBIDI_TYPE_FSI)
        {
            open.PushBack(index);
        }
        else if (type == FRIBIDI_TYPE_PDI)
        {
            // A pop with no isolate open matches nothing.
            if (open.IsEmpty())
                continue;
            if (types[open.Back()] == FRIBIDI_TYPE_FSI)
                types[open.Back()] = FRIBIDI_TYPE_LRI;
            open.PopBack();
        }
        else if ((type == FRIBIDI_TYPE_LTR || type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL) &&
                 !open.IsEmpty() && types[open.Back()] == FRIBIDI_TYPE_FSI)
        {
            types[open.Back()] = type == FRIBIDI_TYPE_LTR ? FRIBIDI_TYPE_LRI : FRIBIDI_TYPE_RLI;
        }
    }
    // Without a strong character, and without a pop, left to right.
    for (core::usize const index : open)
    {
        if (types[index] == FRIBIDI_TYPE_FSI)
            types[index] = FRIBIDI_TYPE_LRI;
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
