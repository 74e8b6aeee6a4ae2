/*
 * Prepares a view for rendering and turns its scene's records into a sorted draw list. Bind sets
 * the scene, camera and sizes that BuildDrawList reads, so it comes first. The list holds pointers
 * to the scene's records, which must outlive it. Views come from a pool that grows on demand and
 * reuses its objects.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"

#include <utility>

namespace foundation::render
{

void RenderView::Bind(ExtractedScene const& scene, ViewCamera const& camera, ViewSettings const& settings,
                      rhi::TextureView* target, rhi::TextureFormat format, u32 targetWidth, u32 targetHeight)
{
    m_scene = &scene;
    m_camera = camera;
    m_settings = settings;
    m_sampleCount = settings.msaaSamples >= 2 ? settings.msaaSamples : 1;
    m_target = target;
    m_targetFormat = format;
    m_width = m_outputWidth = targetWidth;
    m_height = m_outputHeight = targetHeight;

    if (settings.viewportWidth == 0)
    {
        m_viewportX = 0;
        m_viewportY = 0;
        m_viewportWidth = targetWidth;
    }
    else
    {
        m_viewportX = settings.viewportX;
        m_viewportY = settings.viewportY;
        m_viewportWidth = settings.viewportWidth;
    }
    // Height falls back separately: width 800 with height 0 spans the target's full height, while
    // width 0 also discards the requested offset.
    m_viewportHeight = settings.viewportHeight != 0 ? settings.viewportHeight : targetHeight;
    m_outputViewportX = m_viewportX;
    m_outputViewportY = m_viewportY;
    m_outputViewportWidth = m_viewportWidth;
    m_outputViewportHeight = m_viewportHeight;

    SceneSize const& size = settings.sceneSize;
    // When scaled, the view takes the scene's size and a viewport at the origin, while the
    // m_output members saved above keep the target's. A 1280 x 720 scene on a 1920 x 1080 target
    // gives m_width 1280 and m_outputWidth 1920.
    m_scaled = size.IsSet() && (size.width != m_viewportWidth || size.height != m_viewportHeight || size.IsCropped() ||
                                size.IsTurned());
    if (m_scaled)
    {
        m_width = size.width;
        m_height = size.height;
        m_viewportX = 0;
        m_viewportY = 0;
        m_viewportWidth = size.width;
        m_viewportHeight = size.height;
    }
    m_drawList.Clear();
    m_drawListRenderer = kMixedRenderers;
}

void RenderView::BuildDrawList(core::Array<DrawItem>& scratch, bool cull)
{
    m_drawList.Clear();
    m_drawListRenderer = kMixedRenderers;
    m_sceneItemCount = 0;
    m_culledCount = 0;
    if (m_scene == nullptr)
        return;

    f32 const invFar = m_camera.farDistance > 0.0f ? 1.0f / m_camera.farDistance : 1.0f;
    core::BoundingFrustum frustum;
    if (cull)
        frustum.SetMatrix(m_camera.ViewProjection());
    core::Float4x4 const& v = m_camera.view;
    // Points are row vectors, so view depth needs only the third column, with the translation in
    // row 3.
    f32 const m02 = v(0, 2), m12 = v(1, 2), m22 = v(2, 2), m32 = v(3, 2);
    CategoryRegistry const& categories = Categories();

    Span<RenderData* const> const items = m_scene->Items();
    m_drawList.Reserve(items.Size());
    // Means no record kept yet. Ids 5, 5 end as 5; ids 5, 7, 5 end as kMixedRenderers, since a
    // mixed value never reverts. Culled records have no say.
    constexpr u32 kUnset = kMixedRenderers + 1;
    u32 renderer = kUnset;
    for (RenderData const* record : items)
    {
        if (record == nullptr)
            continue;
        ++m_sceneItemCount;
        Float3 const c = record->boundsCenter;
        if (cull &&
            core::Contains(frustum, core::BoundingSphere(c, record->boundsRadius)) == core::Containment::Outside)
        {
            ++m_culledCount;
            continue;
        }
        f32 const viewZ = c.x * m02 + c.y * m12 + c.z * m22 + m32;
        SortMode const mode = categories.Sort(record->category);
        u64 const key = MakeDrawKey(record->category, mode, record->sortKey, DrawKeyDepth(viewZ, invFar, mode));
        m_drawList.PushBack(DrawItem{key, record});
        // The id shares the category's line of the header.
        if (record->rendererId != renderer)
            renderer = renderer == kUnset ? record->rendererId : kMixedRenderers;
    }
    m_drawListRenderer = renderer == kUnset ? kMixedRenderers : renderer;
    RadixSortDrawItems(m_drawList, scratch);
}

void RenderView::ApplyProjectionJitter(f32 jx, f32 jy) noexcept
{
    core::Float4x4& p = m_camera.projection;
    // A nonzero p(3, 3) marks an orthographic projection, where the offset goes into the
    // translation. In perspective it is multiplied by view z, so the divide by w cancels the
    // depth. Calls accumulate until Bind copies the camera again.
    if (p(3, 3) != 0.0f)
    {
        p(3, 0) -= jx;
        p(3, 1) -= jy;
    }
    else
    {
        p(2, 0) += jx;
        p(2, 1) += jy;
    }
}

RenderView& RenderViewPool::Acquire()
{
    // Growing the array moves only the owning pointers, so references handed out earlier stay
    // valid. Nothing is reset here; Bind must follow.
    if (m_activeCount == m_views.Size())
    {
        core::UniquePtr<RenderView> view = core::MakeUnique<RenderView>(*m_allocator, *m_allocator);
        FOUNDATION_ASSERT_MSG(view.Get() != nullptr, "RenderView allocation failed");
        m_views.PushBack(std::move(view));
    }
    return *m_views[m_activeCount++];
}

} // namespace foundation::render
