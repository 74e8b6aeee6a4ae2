#pragma once
// Position, scale, rotation, their fixed points and an extra transform, with
// the local matrix they make cached until one of them changes.
#include "Foundation/Gui/Nodes/Transform2D.h"

namespace foundation::gui
{

class Transformable
{
public:
    virtual ~Transformable() = default;

    // Inline: layout moves many nodes through here.
    virtual void SetPosition(core::Float2 position)
    {
        m_position = position;
        MarkDirty();
    }
    virtual void SetRotation(float radians);
    virtual void SetScale(core::Float2 scale);
    virtual void SetScaleOrigin(core::Float2 origin);
    virtual void SetRotationOrigin(core::Float2 origin);

    void SetScale(float x, float y) { SetScale(core::Float2(x, y)); }
    void SetExtraTransform(Transform2D const& transform, core::Float2 origin);
    Transform2D const& GetExtraTransform() const { return m_extraTransform; }

    core::Float2 GetPosition() const { return m_position; }
    float GetRotation() const { return m_rotation; }
    core::Float2 GetScale() const { return m_scale; }
    core::Float2 GetScaleOrigin() const { return m_scaleOrigin; }
    core::Float2 GetRotationOrigin() const { return m_rotationOrigin; }

    void Move(core::Float2 delta) { SetPosition(core::Float2(m_position.x + delta.x, m_position.y + delta.y)); }
    void Rotate(float radians) { SetRotation(m_rotation + radians); }
    void Scale(core::Float2 factor) { SetScale(core::Float2(m_scale.x * factor.x, m_scale.y * factor.y)); }

    void MarkDirty()
    {
        ++SceneChangeCount();
        m_transformDirty = true;
        m_inverseDirty = true;
    }

    // The extra transform applies first (about its origin), then rotation,
    // then scale, each about its own origin, and the position last.
    // Inline while clean: the node tree reads it once per node drawn.
    Transform2D const& GetTransform() const { return m_transformDirty ? BuildTransform() : m_transform; }
    Transform2D const& GetInverseTransform() const;
    // Counts, on the main thread, changes of what puts nodes on screen and
    // makes them take focus: these transforms, and through Node sizes, scroll
    // offsets, child order, visibility, display, enabled, inert, leaving,
    // focusability, clipping, the top layer and ids. A reader that keeps
    // screen rectangles compares it to know when they are stale.
    static core::u64& SceneChangeCount();

protected:
    core::Float2 m_position{0.0f, 0.0f};
    core::Float2 m_scale{1.0f, 1.0f};
    core::Float2 m_scaleOrigin{0.0f, 0.0f};
    core::Float2 m_rotationOrigin{0.0f, 0.0f};
    float m_rotation = 0.0f;
    mutable Transform2D m_transform;
    mutable Transform2D m_inverseTransform;
    mutable bool m_transformDirty = true;
    mutable bool m_inverseDirty = true;
    Transform2D m_extraTransform;
    core::Float2 m_extraOrigin{0.0f, 0.0f};

private:
    Transform2D const& BuildTransform() const;
};

} // namespace foundation::gui
