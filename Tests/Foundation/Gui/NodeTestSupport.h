#pragma once
// A node that logs its hooks and damage and lets tests set the state that
// layout, scrolling and scene roots own.
#include "Foundation/Gui/Node.h"
#include "GuiTestSupport.h"

#include <string>
#include <vector>

namespace foundation::gui::testing
{

class TestNode : public Node
{
public:
    explicit TestNode(std::string name = {}, std::vector<std::string>* log = nullptr) : m_name(std::move(name)), m_log(log)
    {
    }

    void OnParentChange() override { Note("parent " + m_name); }
    void OnChildrenChanged() override { Note("children " + m_name); }
    void AddDamage(Rect const& rect) override { damage.push_back(rect); }
    ElementTable* GetElementTable() override { return table != nullptr ? table : Node::GetElementTable(); }
    u32 GetLastDrawnFrame() const override { return GetParent() == nullptr ? rootFrame : Node::GetLastDrawnFrame(); }
    void OnDraw(DrawContext&, Rect const&) override { ++draws; }
    f32 BaselineAt(core::Float2 size) const override
    {
        return baseline >= 0.0f ? baseline : Node::BaselineAt(size);
    }

    void ClearLayoutFlags()
    {
        m_layoutDirty = false;
        m_layoutDirtyDescendant = false;
    }
    void SetBeingPlaced(bool placed) { m_beingPlaced = placed; }
    void SetScrollState(core::Float2 offset, float pixelScale)
    {
        m_scrollOffset = offset;
        m_pixelScale = pixelScale;
    }
    void SetPercentBase(float width) { m_percentBaseWidth = width; }
    void ClearRedraw()
    {
        m_needsRedraw = false;
        m_subtreeInkValid = false;
    }

    std::string const& Name() const { return m_name; }

    std::vector<Rect> damage;
    ElementTable* table = nullptr;
    u32 rootFrame = 0;
    int draws = 0;
    float baseline = -1.0f;

private:
    void Note(std::string const& text)
    {
        if (m_log != nullptr)
            m_log->push_back(text);
    }

    std::string m_name;
    std::vector<std::string>* m_log;
};

inline core::RefPtr<TestNode> MakeTestNode(std::string name = {}, std::vector<std::string>* log = nullptr)
{
    return core::MakeRef<TestNode>(core::DefaultAllocator(), std::move(name), log);
}

} // namespace foundation::gui::testing
