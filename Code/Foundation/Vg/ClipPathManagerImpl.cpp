/*
 * Keeps nested stencil references: each push saves the current one, raises it by one and fills the
 * path into the batch under it; a pop brings the saved one back and leaves the batch as it is.
 */
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Tessellation.h"

namespace foundation::vg
{

void ClipPathManager::PushClipPath(Path const& path, FillRule rule, VGBatch& batch, f32 tolerance)
{
    m_savedRefs.PushBack(i32(m_stencilRef));
    ++m_stencilRef;
    u32 const first = u32(batch.m_indices.Size());
    FillTessellator::Tessellate(path, rule, Color::White, false, batch.m_vertices, batch.m_indices, tolerance, 0.75f);
    u32 const count = u32(batch.m_indices.Size()) - first;
    // A path that gives no triangles adds no command, yet its level stays raised so that the
    // matching PopClip still pairs up.
    if (count == 0)
        return;
    VGCommand command;
    command.first = first;
    command.count = count;
    command.texture = -1;
    command.clipMode = 2;
    command.stencilRef = m_stencilRef;
    batch.m_commands.PushBack(command);
}

void ClipPathManager::PopClip() noexcept
{
    // A pop without a push settles at reference 0.
    if (m_savedRefs.IsEmpty())
    {
        m_stencilRef = 0;
        return;
    }
    m_stencilRef = u32(m_savedRefs.Back());
    m_savedRefs.PopBack();
}

void ClipPathManager::Clear() noexcept
{
    m_savedRefs.Clear();
    m_stencilRef = 0;
}

} // namespace foundation::vg
