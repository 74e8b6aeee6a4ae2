#pragma once
// The layer a drag opens over a root: it fills the root and holds the drag
// preview and the drop hint at free positions.
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

class DragLayer : public Node
{
public:
    struct Placed
    {
        // Owned as a child of the layer.
        Node* node = nullptr;
        core::Float2 position{0.0f, 0.0f};
    };

    DragLayer() = default;
    ~DragLayer() override;

    // "DragLayer" in "rtti::gui", base Node.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Adds an entry for a child that has none.
    void Place(Node& node, core::Float2 position);
    core::Span<Placed const> GetPlaced() const { return core::Span<Placed const>(m_placed.Data(), m_placed.Size()); }

    void OnLayout() override;
    void OnChildrenChanged() override;

private:
    bool HoldsChild(Node const* node) const;

    Array<Placed> m_placed;
};

} // namespace foundation::gui
