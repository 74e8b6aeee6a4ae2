#pragma once
// A node that logs its hooks and damage and lets tests set the state that
// layout, scrolling and scene roots own.
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Context.h"
#include "GuiTestSupport.h"

#include <functional>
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
    void OnDraw(DrawContext& ctx, Rect const&) override
    {
        ++draws;
        if (onDraw)
            onDraw(ctx);
    }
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

    bool IndexStale() const { return m_childIndexStale; }
    u64 PendingIndexChanges() const { return m_childIndexChanged.Size(); }

    std::string const& Name() const { return m_name; }

    std::function<void(DrawContext&)> onDraw;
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

// An array of the batch as its bytes, for frames held to each other exactly.
template <class T>
std::vector<unsigned char> BatchBytes(core::Array<T> const& values)
{
    auto const* data = reinterpret_cast<unsigned char const*>(values.Data());
    return std::vector<unsigned char>(data, data + values.Size() * sizeof(T));
}

// What one frame of a tree leaves: the batch's bytes and the boxes a test lists.
struct DrawnFrame
{
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> boxVertices;
    std::vector<u32> indices;
    std::vector<float> boxes;

    bool operator==(DrawnFrame const&) const = default;
};

// The batch's part of a DrawnFrame; the boxes are left to the test.
inline DrawnFrame DrawnFrameOf(vg::VGBatch const& batch)
{
    return DrawnFrame{BatchBytes(batch.m_vertices), BatchBytes(batch.m_boxVertices),
                      std::vector<u32>(batch.m_indices.begin(), batch.m_indices.end()), {}};
}

// Bounds of the batch's vertices of one colour (antialiasing fringe
// included); empty when none has it.
inline Rect InkOf(vg::VGBatch& batch, core::Color color)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (vg::VGVertex const& v : batch.m_vertices)
    {
        if (!NearColor(v.color, color))
            continue;
        x0 = core::Min(x0, v.position.x);
        y0 = core::Min(y0, v.position.y);
        x1 = core::Max(x1, v.position.x);
        y1 = core::Max(y1, v.position.y);
    }
    return x1 < x0 ? Rect() : Rect(x0, y0, x1 - x0, y1 - y0);
}

// A vector context with analytic boxes and layers on, and a drawing context
// over it at DPI scale 1.
struct DrawFixture
{
    DrawFixture()
    {
        vg.SetAnalyticBoxes(true);
        vg.SetLayers(true);
    }
    vg::VGBatch& Batch() { return vg.GetBatch(); }
    u64 Boxes() { return Batch().m_boxVertices.Size() / 6; }
    bool HasMode(vg::VGDrawMode mode)
    {
        for (vg::VGCommand const& command : Batch().m_commands)
        {
            if (command.drawMode == mode)
                return true;
        }
        return false;
    }

    vg::VGContext vg;
    DrawContext ctx{vg, 1.0f};
};

// Answers from one atlas page and one skin image, and records the requests.
class FakeBaker final : public IPictureBaker
{
public:
    struct Request
    {
        u32 width;
        u32 height;
        bool tinted;
    };

    Region AtlasRegion(vg::svg::SVGDocument const&, u32 width, u32 height, bool tinted) override
    {
        atlasRequests.push_back({width, height, tinted});
        if (!ready)
            return {};
        return {true, &page, Rect(8.0f, 16.0f, static_cast<float>(width), static_cast<float>(height))};
    }
    image::ImageData const* Baked(vg::svg::SVGDocument const&, u32 width, u32 height) override
    {
        bakedRequests.push_back({width, height, false});
        return ready ? &skin : nullptr;
    }
    u64 Generation() const override { return 1; }

    bool ready = true;
    image::ImageDataRef page{1024, 1024, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb};
    image::ImageDataRef skin{64, 64, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb};
    std::vector<Request> atlasRequests;
    std::vector<Request> bakedRequests;
};

} // namespace foundation::gui::testing
