/*
 * Keeps two stores of SVG bakes, both filled in two phases. AtlasRegion and Baked only look a
 * picture up or queue it with a private copy of its document; Record later drops what went unused,
 * draws the queued ones with the baker's own renderer and registers new textures with the target
 * renderers. A clock that advances with each Record is stamped on every picture asked for and
 * drives eviction and repacking. Initialize has to succeed before Record can bake; until then
 * requests just queue. Targets are borrowed, so they have to be removed before they are destroyed.
 */
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <cstring>

namespace foundation::gui
{

namespace
{

// Passes a size and a format but no pixels: the object gives a texture a unique address to be
// registered under.
core::UniquePtr<image::ImageDataRef> PictureKey(core::IAllocator& allocator, u32 width, u32 height)
{
    return core::MakeUnique<image::ImageDataRef>(allocator, width, height, image::PixelFormat::RGBA8,
                                                 image::ImageColorSpace::Srgb);
}

bool HasDraws(vg::renderer::VGRenderSlice const& slice)
{
    // When there is nothing to draw, Bake and BakePage skip the draw but still run the pass for
    // its clear.
    return slice.valid && slice.commandCount > 0;
}

// The same bytes read the other way: sRGB for UNORM and back; Undefined for
// formats without a twin.
rhi::TextureFormat TwinFormat(rhi::TextureFormat format)
{
    // The mapping is its own inverse, so it works whichever of the two formats the texture was
    // created in.
    switch (format)
    {
    case rhi::TextureFormat::RGBA8UnormSrgb:
        return rhi::TextureFormat::RGBA8Unorm;
    case rhi::TextureFormat::RGBA8Unorm:
        return rhi::TextureFormat::RGBA8UnormSrgb;
    case rhi::TextureFormat::BGRA8UnormSrgb:
        return rhi::TextureFormat::BGRA8Unorm;
    case rhi::TextureFormat::BGRA8Unorm:
        return rhi::TextureFormat::BGRA8UnormSrgb;
    default:
        return rhi::TextureFormat::Undefined;
    }
}

// Bit for bit, so that a copy always matches its original (NaN included)
// and a document whose numbers differ at all is another picture.
template <class T>
bool SameBits(T const& a, T const& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Compares the elements, where the general version would compare the span's own pointer and size.
// The size test keeps memcmp off null data.
template <class T>
bool SameBits(core::Span<T const> a, core::Span<T const> b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0);
}

// The payload is compared only when both sides have a value, because an empty optional holds unset
// bytes that a plain memcmp would read.
template <class T>
bool SameBits(core::Optional<T> const& a, core::Optional<T> const& b)
{
    return a.HasValue() == b.HasValue() && (!a.HasValue() || SameBits(*a, *b));
}

// The instance ids of a document's paths, depth first. A path's id is never
// reused and changes whenever its geometry does, so equal ids stand for equal
// geometry without reading the points.
void CollectPathIds(core::Array<vg::svg::SVGElement> const& elements, core::Array<u64>& ids)
{
    for (vg::svg::SVGElement const& element : elements)
    {
        // An element's own path goes before those of its children, the order in which SameElement
        // uses up the ids.
        if (element.path.HasValue())
            ids.PushBack(element.path->InstanceId());
        CollectPathIds(element.children, ids);
    }
}

// Walks the kept ids while two element trees are compared. It is passed by reference through the
// recursion, so siblings and children share one running position.
struct PathCursor
{
    core::Array<u64> const& ids;
    core::usize next = 0;
};

bool SameElements(core::Array<vg::svg::SVGElement> const& a, core::Array<vg::svg::SVGElement> const& b,
                  PathCursor& paths);

// A field added to these types draws differently unless the comparisons and
// the copy below take it too.
static_assert(sizeof(vg::svg::SVGElement) == 368 && sizeof(vg::svg::SVGGradient) == 72 &&
                  sizeof(vg::svg::SVGDocument) == 88,
              "compare and copy every field of the document types");

bool SameElement(vg::svg::SVGElement const& a, vg::svg::SVGElement const& b, PathCursor& paths)
{
    if (a.path.HasValue() != b.path.HasValue())
        return false;
    // Checked against the kept ids and not against b's path, since the ids were taken from the
    // first asker's document. With ids {7, 9} the first path met must be 7 and the second 9; a
    // third path would run past the end and fail.
    if (a.path.HasValue() && (paths.next >= paths.ids.Size() || a.path->InstanceId() != paths.ids[paths.next++]))
        return false;
    return a.type == b.type && SameBits(a.transform, b.transform) && SameBits(a.fill, b.fill) &&
           SameBits(a.stroke, b.stroke) && SameBits(a.strokeWidth, b.strokeWidth) && a.lineCap == b.lineCap &&
           a.lineJoin == b.lineJoin && SameBits(a.opacity, b.opacity) && SameBits(a.textX, b.textX) &&
           SameBits(a.textY, b.textY) && SameBits(a.fontSize, b.fontSize) && a.textAnchor == b.textAnchor &&
           a.bold == b.bold && a.fillGradientId == b.fillGradientId && a.text == b.text &&
           SameElements(a.children, b.children, paths);
}

bool SameElements(core::Array<vg::svg::SVGElement> const& a, core::Array<vg::svg::SVGElement> const& b,
                  PathCursor& paths)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
        if (!SameElement(a[i], b[i], paths))
            return false;
    return true;
}

bool SameGradient(vg::svg::SVGGradient const& a, vg::svg::SVGGradient const& b)
{
    return a.radial == b.radial && SameBits(a.x1, b.x1) && SameBits(a.y1, b.y1) && SameBits(a.x2, b.x2) &&
           SameBits(a.y2, b.y2) && SameBits(a.cx, b.cx) && SameBits(a.cy, b.cy) && SameBits(a.r, b.r) &&
           a.userSpace == b.userSpace && a.spread == b.spread &&
           SameBits(core::Span<vg::GradientStop const>(a.stops.Data(), a.stops.Size()),
                    core::Span<vg::GradientStop const>(b.stops.Data(), b.stops.Size()));
}

// Whether a document draws as the copy taken of another does (whose path ids
// were kept): an address can be reused by another document once the first one
// is freed. Paths count as the same only when they are the very paths asked
// for first; an equal document built anew is baked anew.
bool SameDocument(vg::svg::SVGDocument const& a, vg::svg::SVGDocument const& copy, core::Array<u64> const& pathIds)
{
    PathCursor paths{pathIds};
    // SameElements moves the cursor, so it runs before the last test, which wants every kept id
    // used up.
    if (!SameBits(a.width, copy.width) || !SameBits(a.height, copy.height) ||
        a.gradients.Size() != copy.gradients.Size() || !SameElements(a.elements, copy.elements, paths) ||
        paths.next != pathIds.Size())
        return false;
    // With equal counts and unique keys, finding each key of one table in the other is enough to
    // prove the tables equal.
    for (auto const& entry : a.gradients)
    {
        vg::svg::SVGGradient const* other = copy.gradients.Find(entry.key);
        if (other == nullptr || !SameGradient(entry.value, *other))
            return false;
    }
    return true;
}

// Documents do not copy themselves: their gradient table is a move-only map.
void CopyInto(vg::svg::SVGDocument& copy, core::Array<u64>& pathIds, vg::svg::SVGDocument const& document)
{
    // The ids come from the asker's document because later askers are checked by the ids of their
    // own paths. They are appended, so pathIds has to be empty on entry.
    CollectPathIds(document.elements, pathIds);
    copy.width = document.width;
    copy.height = document.height;
    copy.elements = document.elements;
    copy.gradients.Reserve(document.gradients.Size());
    for (auto const& entry : document.gradients)
        copy.gradients.InsertOrAssign(entry.key, entry.value);
}

} // namespace

// The image key lives as long as the page, so one registration lasts through repacks.
GpuPictureBaker::AtlasPage::AtlasPage(core::IAllocator& allocator)
    : packer(allocator, kAtlasPageSize, kAtlasPageSize), image(PictureKey(allocator, kAtlasPageSize, kAtlasPageSize))
{
}

GpuPictureBaker::GpuPictureBaker(core::IAllocator& allocator, rhi::Device& device, fonts::IFontService* fonts)
    : m_allocator(allocator), m_device(&device), m_renderer(allocator),
      m_context(core::MakeUnique<vg::VGContext>(allocator, fonts)), m_targets(allocator), m_entries(allocator),
      m_pages(allocator), m_atlasEntries(allocator)
{
}

GpuPictureBaker::~GpuPictureBaker()
{
    Dispose();
}

int GpuPictureBaker::Initialize(PictureBakerSetup const& setup)
{
    if (setup.vertex == nullptr || setup.pixel == nullptr)
        return 2;
    // GuiPassRenderer initialises a second time when its first renderer uses the other blend
    // space. It does so only while nothing is baked, because existing textures would keep the old
    // format.
    if (m_renderer.IsInitialized())
        m_renderer.Dispose();
    vg::renderer::VGTargetConfig config;
    config.samples = 1;
    config.blendSpace = setup.blendSpace;
    int const frames = setup.framesInFlight > 1 ? static_cast<int>(setup.framesInFlight) : 1;
    // The six trailing nulls are the shadow, box, layer and blur shaders, so bakes are drawn
    // without them.
    int const status =
        m_renderer.Initialize(*m_device, *setup.vertex, *setup.pixel, setup.format, frames, setup.distanceField,
                              setup.gradRadial, setup.gradConic, config, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    if (status != 0)
    {
        m_renderer.Dispose();
        return status;
    }
    m_format = setup.format;
    m_context->SetPerPixelGradients(setup.gradRadial != nullptr && setup.gradConic != nullptr);
    return 0;
}

void GpuPictureBaker::SetFontService(fonts::IFontService* fonts)
{
    m_context->SetFontService(fonts);
}

void GpuPictureBaker::AddTarget(vg::renderer::VGRenderer& renderer)
{
    for (vg::renderer::VGRenderer* target : m_targets)
        if (target == &renderer)
            return;
    m_targets.PushBack(&renderer);
    // Textures baked before this renderer joined are registered now; pending ones have no view yet
    // and follow in Bake or BakePage.
    for (core::UniquePtr<Entry> const& entry : m_entries)
        if (entry->view != nullptr)
            renderer.RegisterExternalTexture(entry->image.Get(), ViewFor(renderer, entry->view, entry->twinView));
    for (core::UniquePtr<AtlasPage> const& page : m_pages)
        if (page->view != nullptr)
            renderer.RegisterExternalTexture(page->image.Get(), ViewFor(renderer, page->view, page->twinView));
}

rhi::TextureView* GpuPictureBaker::ViewFor(vg::renderer::VGRenderer const& target, rhi::TextureView* view,
                                           rhi::TextureView* twinView) const
{
    if (twinView == nullptr)
        return view;
    bool const linearTarget = target.TargetConfig().blendSpace == vg::renderer::VGBlendSpace::Linear;
    bool const srgbView = rhi::IsSrgbFormat(view->Desc().format);
    // Linear targets get the sRGB view and encoded ones the UNORM view. A texture baked as
    // RGBA8UnormSrgb gives a linear target its main view and an encoded target the twin; one baked
    // as RGBA8Unorm does the opposite.
    return linearTarget == srgbView ? view : twinView;
}

void GpuPictureBaker::Register(image::ImageData const* image, rhi::TextureView* view, rhi::TextureView* twinView)
{
    for (vg::renderer::VGRenderer* target : m_targets)
        target->RegisterExternalTexture(image, ViewFor(*target, view, twinView));
}

void GpuPictureBaker::Unregister(image::ImageData const* image)
{
    for (vg::renderer::VGRenderer* target : m_targets)
        target->UnregisterExternalTexture(image);
}

void GpuPictureBaker::RemoveTarget(vg::renderer::VGRenderer& renderer)
{
    for (core::usize i = 0; i < m_targets.Size(); ++i)
    {
        if (m_targets[i] != &renderer)
            continue;
        for (core::UniquePtr<Entry> const& entry : m_entries)
            if (entry->view != nullptr)
                renderer.UnregisterExternalTexture(entry->image.Get());
        for (core::UniquePtr<AtlasPage> const& page : m_pages)
            if (page->view != nullptr)
                renderer.UnregisterExternalTexture(page->image.Get());
        m_targets.RemoveAt(i);
        return;
    }
}

IPictureBaker::Region GpuPictureBaker::AtlasRegion(vg::svg::SVGDocument const& document, u32 width, u32 height,
                                                   bool tinted)
{
    Region region;
    // Empty or larger pictures are refused without being queued: 128 by 128 is accepted, 129 by 10
    // is not.
    if (width == 0 || height == 0 || width > kAtlasMaxPicture || height > kAtlasMaxPicture)
        return region;
    for (core::UniquePtr<AtlasEntry> const& entry : m_atlasEntries)
    {
        // The stored address is compared but not dereferenced. SameDocument comes last because it
        // may walk the whole document.
        if (entry->document != &document || entry->width != width || entry->height != height ||
            entry->tinted != tinted || !SameDocument(document, entry->copy, entry->pathIds))
            continue;
        // Asking counts as use even while the bake is pending, which protects the entry from
        // eviction.
        entry->lastUsed = m_clock;
        if (entry->baked)
        {
            region.found = true;
            region.image = m_pages[entry->page]->image.Get();
            region.rect = core::Rectangle(float(entry->x), float(entry->y), float(width), float(height));
        }
        return region;
    }
    core::UniquePtr<AtlasEntry> made = core::MakeUnique<AtlasEntry>(m_allocator);
    made->document = &document;
    CopyInto(made->copy, made->pathIds, document);
    made->width = width;
    made->height = height;
    made->tinted = tinted;
    made->lastUsed = m_clock;
    bool placed = Place(*made);
    // Full pages lead to one repack and a second try. If that fails too the picture is forgotten
    // and a later call starts over, though PackAnew refuses another repack until Record has run.
    if (!placed && PackAnew())
        placed = Place(*made);
    if (placed)
        m_atlasEntries.PushBack(std::move(made));
    return region;
}

image::ImageData const* GpuPictureBaker::Baked(vg::svg::SVGDocument const& document, u32 width, u32 height)
{
    for (core::UniquePtr<Entry> const& entry : m_entries)
    {
        if (entry->document != &document || entry->width != width || entry->height != height ||
            !SameDocument(document, entry->copy, entry->pathIds))
            continue;
        entry->lastUsed = m_clock;
        return entry->view != nullptr ? entry->image.Get() : nullptr;
    }
    core::UniquePtr<Entry> made = core::MakeUnique<Entry>(m_allocator);
    made->document = &document;
    CopyInto(made->copy, made->pathIds, document);
    made->width = width;
    made->height = height;
    made->lastUsed = m_clock;
    made->image = PictureKey(m_allocator, width, height);
    m_entries.PushBack(std::move(made));
    return nullptr;
}

bool GpuPictureBaker::Place(AtlasEntry& entry)
{
    // One extra pixel on each side: a 16 by 16 picture takes an 18 by 18 slot, and in a slot at 0,
    // 0 it is drawn at 1, 1.
    u32 const w = entry.width + 2;
    u32 const h = entry.height + 2;
    // Tries the pages in order. Past the last one it adds a page, or gives up once kMaxPages
    // exist, which is what ends the loop.
    for (core::usize p = 0;; ++p)
    {
        if (p == m_pages.Size())
        {
            if (m_pages.Size() >= kMaxPages)
                return false;
            m_pages.PushBack(core::MakeUnique<AtlasPage>(m_allocator, m_allocator));
        }
        core::Optional<ShelfPacker::Position> const at = m_pages[p]->packer.Place(w, h);
        if (!at)
            continue;
        // One pixel of gutter on every side keeps neighbours out of filtering.
        entry.page = p;
        entry.x = at->x + 1;
        entry.y = at->y + 1;
        entry.baked = false;
        return true;
    }
}

bool GpuPictureBaker::PackAnew()
{
    if (m_repacked)
        return false;
    m_repacked = true;
    ++m_repacks;
    // Textures and registrations stay and only the layout restarts; clearNext makes the next
    // BakePage wipe the old pixels.
    for (core::UniquePtr<AtlasPage>& page : m_pages)
    {
        page->packer.Reset();
        page->clearNext = true;
    }
    // Counting down lets RemoveAt drop an entry without another being skipped.
    for (core::usize i = m_atlasEntries.Size(); i-- > 0;)
    {
        AtlasEntry& entry = *m_atlasEntries[i];
        // At clock 100 a picture last asked for at 40 stays and one from 39 goes. Place resets
        // baked, so each survivor is drawn again at its new spot; one that no longer fits is
        // dropped and has to be asked for anew.
        if (m_clock - entry.lastUsed > kRepackIdleRecords || !Place(entry))
            m_atlasEntries.RemoveAt(i);
    }
    return true;
}

// The three references have to be null on entry, as the clean-up destroys whatever they hold.
// Where the format has a twin, success needs the twin view too. On failure all three are null
// again, so the next Record makes another attempt.
bool GpuPictureBaker::MakeTarget(u32 width, u32 height, char8_t const* label, rhi::Texture*& texture,
                                 rhi::TextureView*& view, rhi::TextureView*& twinView)
{
    rhi::TextureFormat const twin = TwinFormat(m_format);
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(m_format, width, height, 1, label);
    // The second format is declared at creation because the twin view reads the same texture
    // through it.
    desc.alternateViewFormat = twin;
    if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok)
        texture = nullptr;
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = m_format;
    viewDesc.label = label;
    if (texture != nullptr && m_device->CreateTextureView(texture, viewDesc, view) != core::ErrorCode::Ok)
        view = nullptr;
    viewDesc.format = twin;
    if (texture != nullptr && view != nullptr && twin != rhi::TextureFormat::Undefined &&
        m_device->CreateTextureView(texture, viewDesc, twinView) != core::ErrorCode::Ok)
        twinView = nullptr;
    if (texture != nullptr && view != nullptr && (twin == rhi::TextureFormat::Undefined || twinView != nullptr))
        return true;
    if (twinView != nullptr)
        m_device->DestroyTextureView(twinView);
    if (view != nullptr)
        m_device->DestroyTextureView(view);
    if (texture != nullptr)
        m_device->DestroyTexture(texture);
    texture = nullptr;
    view = nullptr;
    twinView = nullptr;
    return false;
}

bool GpuPictureBaker::Bake(rhi::CommandEncoder& encoder, int frameSlot, Entry& entry)
{
    if (!MakeTarget(entry.width, entry.height, u8"picture bake", entry.texture, entry.view, entry.twinView))
        return false;
    vg::VGContext& vg = *m_context;
    vg.Clear();
    vg::svg::SVGRenderer::Render(vg, entry.copy,
                                 core::Rectangle(0.0f, 0.0f, float(entry.width), float(entry.height)), {});
    vg::renderer::VGRenderSlice const slice = m_renderer.Prepare(vg.GetBatch(), frameSlot, entry.width, entry.height);
    encoder.TransitionTexture(entry.texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    rhi::RenderPassDesc desc;
    desc.colorAttachmentCount = 1;
    desc.colorAttachments[0].view = entry.view;
    desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
    desc.colorAttachments[0].clearValue = rhi::ClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    desc.label = u8"picture bake";
    if (rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc))
    {
        if (HasDraws(slice))
            m_renderer.Render(*pass, entry.width, entry.height, frameSlot, slice);
        pass->End();
    }
    encoder.TransitionTexture(entry.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    // The view is set from here on, so Record passes over this entry until it is released.
    Register(entry.image.Get(), entry.view, entry.twinView);
    return true;
}

bool GpuPictureBaker::BakePage(rhi::CommandEncoder& encoder, int frameSlot, u64 p)
{
    AtlasPage& page = *m_pages[p];
    // Decides both the starting state and the registration below: a page texture is made once and
    // reused by later bakes.
    bool const made = page.texture == nullptr;
    if (made && !MakeTarget(kAtlasPageSize, kAtlasPageSize, u8"picture atlas", page.texture, page.view, page.twinView))
        return false;
    vg::VGContext& vg = *m_context;
    vg.Clear();
    // Only new or moved pictures are drawn; those already baked are kept by the Load below.
    for (core::UniquePtr<AtlasEntry> const& entry : m_atlasEntries)
    {
        if (entry->page != p || entry->baked)
            continue;
        core::Rectangle const rect(float(entry->x), float(entry->y), float(entry->width), float(entry->height));
        // Keeps shapes that reach beyond the picture out of the gutter and the neighbours.
        vg.PushClipRect(rect);
        // Tinted pictures are drawn with opaque white as tint and plain ones with none, which is
        // why tinted is part of the lookup in AtlasRegion.
        core::Optional<core::Color> tint;
        if (entry->tinted)
            tint = core::Color{1.0f, 1.0f, 1.0f, 1.0f};
        vg::svg::SVGRenderer::Render(vg, entry->copy, rect, tint);
        vg.PopClip();
    }
    vg::renderer::VGRenderSlice const slice =
        m_renderer.Prepare(vg.GetBatch(), frameSlot, kAtlasPageSize, kAtlasPageSize);
    encoder.TransitionTexture(page.texture, made ? rhi::ResourceState::Undefined : rhi::ResourceState::ShaderRead,
                              rhi::ResourceState::RenderTarget);
    rhi::RenderPassDesc desc;
    desc.colorAttachmentCount = 1;
    desc.colorAttachments[0].view = page.view;
    // A new or repacked page is cleared, since old pixels would sit at outdated places; otherwise
    // Load preserves the pictures baked earlier.
    desc.colorAttachments[0].loadOp = page.clearNext ? rhi::LoadOp::Clear : rhi::LoadOp::Load;
    desc.colorAttachments[0].clearValue = rhi::ClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    desc.label = u8"picture atlas";
    if (rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc))
    {
        if (HasDraws(slice))
            m_renderer.Render(*pass, kAtlasPageSize, kAtlasPageSize, frameSlot, slice);
        pass->End();
    }
    encoder.TransitionTexture(page.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    page.clearNext = false;
    // Later bakes keep the same view, so the targets are told once; renderers added afterwards
    // learn of it in AddTarget.
    if (made)
        Register(page.image.Get(), page.view, page.twinView);
    for (core::UniquePtr<AtlasEntry>& entry : m_atlasEntries)
        if (entry->page == p)
            entry->baked = true;
    return true;
}

bool GpuPictureBaker::Record(rhi::CommandEncoder& encoder, int frameSlot)
{
    // Advanced before eviction, so a picture asked for since the last Record has an age of 1 here
    // and is not dropped before its first chance to bake.
    ++m_clock;
    for (core::usize i = m_entries.Size(); i-- > 0;)
    {
        // An age of 600 stays, 601 goes.
        if (m_clock - m_entries[i]->lastUsed <= kIdleRecords)
            continue;
        Release(*m_entries[i]);
        m_entries.RemoveAt(i);
    }
    // Their page area stays taken until the next repack.
    for (core::usize i = m_atlasEntries.Size(); i-- > 0;)
        if (m_clock - m_atlasEntries[i]->lastUsed > kIdleRecords)
            m_atlasEntries.RemoveAt(i);
    m_repacked = false;

    bool begun = false;
    bool baked = false;
    // Starts the renderer's frame on the first pending bake, so a Record with none leaves the
    // renderer alone and one with several starts it once.
    auto begin = [&]
    {
        if (!begun)
            m_renderer.BeginFrame(frameSlot);
        begun = true;
    };
    for (core::UniquePtr<Entry>& entry : m_entries)
    {
        if (!m_renderer.IsInitialized())
            break;
        if (entry->view != nullptr)
            continue;
        begin();
        // Bake stands left of the operator so that it runs even after an earlier success; the
        // other way round, later pictures would be skipped.
        baked = Bake(encoder, frameSlot, *entry) || baked;
    }
    for (u64 p = 0; p < m_pages.Size() && m_renderer.IsInitialized(); ++p)
    {
        bool pending = false;
        for (core::UniquePtr<AtlasEntry> const& entry : m_atlasEntries)
            pending = pending || (entry->page == p && !entry->baked);
        if (!pending)
            continue;
        begin();
        baked = BakePage(encoder, frameSlot, p) || baked;
    }
    // Counts Records, not pictures: three bakes in one call raise it by 1. Zero means nothing has
    // been baked yet, which RendererFor checks before it changes the bake format.
    if (baked)
        ++m_generation;
    return baked;
}

void GpuPictureBaker::Release(Entry& entry)
{
    // Targets are told before the view is destroyed, so that none keeps a dangling pointer. The
    // null tests let this run on a picture that was never baked.
    if (entry.view != nullptr)
    {
        Unregister(entry.image.Get());
        m_device->DestroyTextureView(entry.view);
    }
    if (entry.twinView != nullptr)
        m_device->DestroyTextureView(entry.twinView);
    if (entry.texture != nullptr)
        m_device->DestroyTexture(entry.texture);
    entry.view = nullptr;
    entry.twinView = nullptr;
    entry.texture = nullptr;
}

// Called from Dispose alone: eviction and repacking leave page textures in place for reuse.
void GpuPictureBaker::Release(AtlasPage& page)
{
    if (page.view != nullptr)
    {
        Unregister(page.image.Get());
        m_device->DestroyTextureView(page.view);
    }
    if (page.twinView != nullptr)
        m_device->DestroyTextureView(page.twinView);
    if (page.texture != nullptr)
        m_device->DestroyTexture(page.texture);
    page.view = nullptr;
    page.twinView = nullptr;
    page.texture = nullptr;
}

// Release reaches the renderers through m_targets, so that list is cleared after the textures, and
// targets still in it have to be alive. A second call, such as the destructor's after an explicit
// Dispose, finds the lists empty.
void GpuPictureBaker::Dispose()
{
    for (core::UniquePtr<Entry>& entry : m_entries)
        Release(*entry);
    m_entries.Clear();
    for (core::UniquePtr<AtlasPage>& page : m_pages)
        Release(*page);
    m_pages.Clear();
    m_atlasEntries.Clear();
    m_targets.Clear();
    if (m_renderer.IsInitialized())
        m_renderer.Dispose();
}

} // namespace foundation::gui
