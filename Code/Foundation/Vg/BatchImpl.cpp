/*
 * Looks up recorded commands and their textures by index, and resets, presizes and tests the
 * batch.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Vg/Batch.h"

namespace foundation::vg
{

VGCommand VGBatch::GetCommand(u64 index) const
{
    FOUNDATION_ASSERT(index < m_commands.Size());
    // Where the assertion does not stop the program, a bad index yields a default command that
    // draws zero indices.
    return index < m_commands.Size() ? m_commands[usize(index)] : VGCommand{};
}

image::ImageData const* VGBatch::GetTextureForCommand(u64 index) const
{
    FOUNDATION_ASSERT(index < m_commands.Size());
    if (index >= m_commands.Size())
        return nullptr;
    i32 const slot = m_commands[usize(index)].texture;
    // A negative slot is a normal case: clip path commands carry -1, as they use no texture.
    if (slot < 0 || usize(slot) >= m_textures.Size())
        return nullptr;
    return m_textures[usize(slot)];
}

void VGBatch::Clear() noexcept
{
    m_vertices.Clear();
    m_indices.Clear();
    m_commands.Clear();
    m_boxVertices.Clear();
    m_layers.Clear();
    m_textures.Clear();
    m_evictedImages.Clear();
}

void VGBatch::Reserve(u64 vertices, u64 indices, u64 commands)
{
    m_vertices.Reserve(usize(vertices));
    m_indices.Reserve(usize(indices));
    m_commands.Reserve(usize(commands));
}

bool VGBatch::IsEmpty() const noexcept
{
    if (m_commands.IsEmpty())
        return true;
    // Triangles count only when both vertices and indices are there; box commands index the box
    // vertices directly, so those count alone.
    if (!m_vertices.IsEmpty() && !m_indices.IsEmpty())
        return false;
    return m_boxVertices.IsEmpty();
}

} // namespace foundation::vg
