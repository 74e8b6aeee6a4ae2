#pragma once
// A node with content of a fixed size, a root pixel scale and a context
// direction, and helpers that build layout trees.
#include "Foundation/Gui/NodeTestSupport.h"

namespace foundation::gui::testing
{

class LayoutBox : public TestNode
{
public:
    core::Float2 MeasureContent(core::Float2 available) override
    {
        ++contentMeasures;
        lastAvailable = available;
        if (ChildCount() != 0)
            return Node::MeasureContent(available);
        return content;
    }
    f32 TopPixelScale() const override { return scale; }
    bool ContextRightToLeft() const override { return rightToLeft; }

    core::Float2 content{0.0f, 0.0f};
    core::Float2 lastAvailable{0.0f, 0.0f};
    float scale = 1.0f;
    bool rightToLeft = false;
    int contentMeasures = 0;
};

inline core::RefPtr<LayoutBox> MakeBox(core::Float2 content = {0.0f, 0.0f})
{
    auto box = core::MakeRef<LayoutBox>(core::DefaultAllocator());
    box->content = content;
    return box;
}

// A child of parent with the style that edit sets up.
template <class Edit>
LayoutBox* AddBox(Node& parent, core::Float2 content, Edit&& edit)
{
    auto box = MakeBox(content);
    LayoutStyle style = box->GetLayoutStyle();
    edit(style);
    box->SetLayoutStyle(style);
    parent.AddChild(box.Get());
    return box.Get();
}

inline LayoutBox* AddBox(Node& parent, core::Float2 content)
{
    return AddBox(parent, content, [](LayoutStyle&) {});
}

template <class Edit>
core::RefPtr<LayoutBox> MakeContainer(float width, float height, Edit&& edit)
{
    auto box = MakeBox();
    LayoutStyle style;
    style.width = LayoutLength::Points(width);
    style.height = LayoutLength::Points(height);
    edit(style);
    box->SetLayoutStyle(style);
    return box;
}

inline Rect BoundsOf(Node const& n)
{
    return Rect(n.GetX(), n.GetY(), n.GetWidth(), n.GetHeight());
}

inline ::testing::AssertionResult SameRect(Rect const& actual, Rect const& expected)
{
    auto near = [](float a, float b) { return a - b <= 1e-3f && b - a <= 1e-3f; };
    if (near(actual.x, expected.x) && near(actual.y, expected.y) && near(actual.width, expected.width) &&
        near(actual.height, expected.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                         << actual.height << "), expected (" << expected.x << ", " << expected.y
                                         << ", " << expected.width << ", " << expected.height << ")";
}

} // namespace foundation::gui::testing
