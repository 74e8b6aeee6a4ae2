#pragma once
// Embedding levels per code point come from the one installed resolver; the
// shapers and the text layout never compute them themselves. ReorderLine puts
// one line's level runs into visual order.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

namespace foundation::fonts
{

enum class TextDirection : core::u8
{
    // From the first strong character; left to right when there is none.
    Auto = 0,
    LeftToRight = 1,
    RightToLeft = 2,
};

struct BidiLevels
{
    // One per code point of the resolved paragraph, in logical order.
    core::Array<core::u8> levels;
    // Even: left to right; odd: right to left.
    core::u8 baseLevel = 0;
};

struct BidiRun
{
    core::u64 start = 0;
    // Exclusive.
    core::u64 end = 0;
    core::u8 level = 0;

    bool RightToLeft() const { return (level & 1) != 0; }
};

class IBidiResolver
{
public:
    virtual ~IBidiResolver() = default;
    // Usable only when `levels` then has one entry per code point.
    virtual void Resolve(core::Span<core::u32 const> codepoints, TextDirection direction, BidiLevels& levels) = 0;
};

// One process-wide slot; it does not own the resolver.
class BidiResolverFactory
{
public:
    static void Install(IBidiResolver* resolver) { Slot() = resolver; }
    // Only when this resolver is the installed one.
    static void Remove(IBidiResolver* resolver);
    static IBidiResolver* Resolver() { return Slot(); }
    static IBidiResolver*& Slot();
};

// The runs of code points [start, end) in visual order, left to right, in the
// index space of `levels` and `codepoints`. Trailing white space takes the
// paragraph level; characters inside a run are not reordered. No runs unless
// start < end <= the number of levels.
void ReorderLine(BidiLevels const& levels, core::Span<core::u32 const> codepoints, core::u64 start, core::u64 end,
                 core::Array<BidiRun>& runs);

} // namespace foundation::fonts
