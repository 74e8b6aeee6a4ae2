#pragma once
// A glyph array's claim on the drawn-run cache entry of the context that last
// drew it, so that the context need not find the entry by hashing nor compare
// the glyphs again. Whoever holds the glyphs holds the handle beside them and
// resets it whenever it changes them in place; a copied or assigned handle
// starts empty, so a claim never moves to other glyphs.
#include "Foundation/Core/Base.h"

namespace foundation::vg
{

class GlyphRunHandle
{
public:
    GlyphRunHandle() noexcept = default;
    GlyphRunHandle(GlyphRunHandle const&) noexcept {}
    GlyphRunHandle& operator=(GlyphRunHandle const&) noexcept
    {
        Reset();
        return *this;
    }

    void Reset() noexcept { m_context = 0; }
    // For whoever hands a glyph array on to another holder unchanged: the
    // claim goes with the glyphs and `from` is left empty.
    void TakeFrom(GlyphRunHandle& from) noexcept
    {
        m_context = from.m_context;
        m_stamp = from.m_stamp;
        m_slot = from.m_slot;
        m_quadFirst = from.m_quadFirst;
        m_quadCount = from.m_quadCount;
        from.Reset();
    }
    bool IsEmpty() const noexcept { return m_context == 0; }

private:
    friend class VGContext;

    // The context's serial, never reused within a process; 0 for none.
    core::u64 m_context = 0;
    // The entry's fill: a refilled or emptied entry has another.
    core::u64 m_stamp = 0;
    core::u32 m_slot = 0;
    // Where the entry's quads lay when the handle was given: only a hint for
    // asking ahead, as packing the context's quads moves them.
    core::u32 m_quadFirst = 0;
    core::u32 m_quadCount = 0;
};

} // namespace foundation::vg
