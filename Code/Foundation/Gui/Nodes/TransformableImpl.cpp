/*
 * Turns a node's position, scale, rotation and extra transform into one local matrix and its
 * inverse, built only when read. The setters here store their value and call MarkDirty; the next
 * GetTransform goes through BuildTransform, and GetInverseTransform derives the inverse from that
 * result. Both caches are mutable, so these const readers write to the object.
 */
#include "Foundation/Gui/Nodes/Transformable.h"

namespace foundation::gui
{

Transform2D& Transform2D::Rotate(float radians, float cx, float cy)
{
    *this = *this * Translation(cx, cy);
    Rotate(radians);
    *this = *this * Translation(-cx, -cy);
    return *this;
}

Transform2D Transform2D::GetInverse() const
{
    float const det = a * d - c * b;
    // Scaling(0, 1) has det 0 and would divide by zero below, so it takes this exit.
    if (std::fabs(det) <= 1e-6f)
        return Transform2D{};
    float const ia = d / det;
    float const ib = -b / det;
    float const ic = -c / det;
    float const id = a / det;
    // The translation is the inverted linear part applied to (-e, -f): for Translation(5, 0) it
    // gives (-5, 0).
    return {ia, ib, ic, id, -(e * ia + f * ic), -(e * ib + f * id)};
}

core::u64& Transformable::SceneChangeCount()
{
    static core::u64 changes = 0;
    return changes;
}

void Transformable::SetRotation(float radians)
{
    m_rotation = radians;
    MarkDirty();
}

void Transformable::SetScale(core::Float2 scale)
{
    m_scale = scale;
    MarkDirty();
}

void Transformable::SetScaleOrigin(core::Float2 origin)
{
    m_scaleOrigin = origin;
    MarkDirty();
}

void Transformable::SetRotationOrigin(core::Float2 origin)
{
    m_rotationOrigin = origin;
    MarkDirty();
}

void Transformable::SetExtraTransform(Transform2D const& transform, core::Float2 origin)
{
    m_extraTransform = transform;
    m_extraOrigin = origin;
    MarkDirty();
}

namespace
{

Transform2D About(Transform2D const& m, core::Float2 origin, Transform2D const& step)
{
    return m * Transform2D::Translation(origin.x, origin.y) * step * Transform2D::Translation(-origin.x, -origin.y);
}

} // namespace

Transform2D const& Transformable::BuildTransform() const
{
    // Steps are multiplied on the right, so the last one added acts first on a point.
    Transform2D m = Transform2D::Translation(m_position.x, m_position.y);
    if (m_scale.x != 1.0f || m_scale.y != 1.0f)
        m = About(m, m_scaleOrigin, Transform2D::Scaling(m_scale.x, m_scale.y));
    if (m_rotation != 0.0f)
        m = About(m, m_rotationOrigin, Transform2D{}.Rotate(m_rotation));
    if (!m_extraTransform.IsIdentity())
        m = About(m, m_extraOrigin, m_extraTransform);
    m_transform = m;
    m_transformDirty = false;
    m_inverseDirty = true;
    return m_transform;
}

Transform2D const& Transformable::GetInverseTransform() const
{
    if (m_transformDirty || m_inverseDirty)
    {
        m_inverseTransform = GetTransform().GetInverse();
        // Cleared only after GetTransform, since a rebuild there sets the flag again.
        m_inverseDirty = false;
    }
    return m_inverseTransform;
}

} // namespace foundation::gui
