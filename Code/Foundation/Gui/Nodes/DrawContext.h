#pragma once
// What is handed down the node tree while it is drawn: the vector context,
// the picture baker, culling, the frame number, the optional recorders of
// redrawn and damaged rectangles, and node counters.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Gui/Nodes/LayoutStyle.h"
#include "Foundation/Gui/Nodes/Transform2D.h"

namespace foundation::vg
{
class VGContext;
}

namespace foundation::gui
{

class IPictureBaker;
class DrawReplay;

class DrawContext
{
public:
    DrawContext(vg::VGContext& vg, float dpiScale) : m_vg(vg), m_dpiScale(dpiScale) {}

    vg::VGContext& VG() const { return m_vg; }
    float DpiScale() const { return m_dpiScale; }
    void SetPictureBaker(IPictureBaker* baker) { m_baker = baker; }
    IPictureBaker* PictureBaker() const { return m_baker; }

    void PushClip(Rect const& rect);
    void PopClip();
    void PushOpacity(float opacity);
    void PopOpacity();
    void Save();
    void Restore();

    // The area scale from GUI units to device pixels.
    float DeviceScale() const;
    // The new transform applies first.
    void ConcatTransform(Transform2D const& t);
    // Bounds of the rectangle's corners under the current transform.
    Rect DeviceRect(Rect const& rect) const;

    // How far past the clip a rectangle still counts as visible.
    static constexpr float CullMargin = 32.0f;
    // With culling on, whether the rectangle grown by CullMargin reaches the clip.
    bool IsVisible(Rect const& rect) const;
    bool GetVisibleBounds(Rect& out) const;

    void SetCulling(bool culling) { m_culling = culling; }
    bool IsCulling() const { return m_culling; }
    void SetFrame(u32 frame) { m_frame = frame; }
    u32 Frame() const { return m_frame; }

    void SetRedrawRecorder(core::Array<Rect>* recorder) { m_redraws = recorder; }
    bool RecordsRedraws() const { return m_redraws != nullptr; }
    void RecordRedraw(Rect const& rect)
    {
        if (m_redraws != nullptr)
            m_redraws->PushBack(rect);
    }
    void SetDamageRecorder(core::Array<Rect>* recorder) { m_damage = recorder; }
    bool RecordsDamage() const { return m_damage != nullptr; }
    void RecordDamage(Rect const& rect)
    {
        if (m_damage != nullptr)
            m_damage->PushBack(rect);
    }

    // The root's kept frame, for unchanged subtrees to copy from; null draws everything.
    void SetReplay(DrawReplay* replay) { m_replay = replay; }
    DrawReplay* Replay() const { return m_replay; }

    void CountDrawn() { ++m_drawn; }
    void CountCulled() { ++m_culled; }
    i32 NodesDrawn() const { return m_drawn; }
    i32 NodesCulled() const { return m_culled; }
    void AddCounts(i32 drawn, i32 culled)
    {
        m_drawn += drawn;
        m_culled += culled;
    }

private:
    vg::VGContext& m_vg;
    float m_dpiScale;
    IPictureBaker* m_baker = nullptr;
    i32 m_drawn = 0;
    i32 m_culled = 0;
    bool m_culling = true;
    u32 m_frame = 0;
    core::Array<Rect>* m_redraws = nullptr;
    core::Array<Rect>* m_damage = nullptr;
    DrawReplay* m_replay = nullptr;
};

} // namespace foundation::gui
