// One GUI-like frame: 2,000 rounded boxes with a one-pixel border and a soft
// shadow, 200 curved paths filled with a three-stop linear gradient, 300
// Roboto labels and 100 scaled images, on a 1280 x 720 view.
//
// The two sides do different work and the ratio says so: the engine records
// the frame into a batch of device-space vertices and draw commands (boxes
// and their shadows as analytic box vertices, the paths flattened and
// triangulated with an anti-aliasing fringe, the labels shaped once and then
// served from the context's cache, every glyph and image a textured quad),
// which a GPU would then rasterise; Cairo rasterises the same frame into a
// 1280 x 720 ARGB image surface on the CPU (its shadows unblurred: an offset
// rounded fill, less work than a blur). The printed ratio is recording
// against rasterising, not a like-for-like race.
#include "../../../Tests/Foundation/Fonts/TrueType/TestFonts.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "PeerRatio.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using vg::Float2;

// Draws one fixed frame with two libraries: RecordFrame_Quoravel into a vertex batch,
// RasteriseFrame_Cairo into an image. TheScene builds the frame once as plain numbers in view
// pixels, y growing downwards, and both benchmarks read that same const object. Each prepares its
// font, picture and gradients before the timed loop, then in every iteration clears its target and
// draws boxes, paths, labels and images in that order, since later shapes cover earlier ones. A
// change to the drawing on one side has to be matched on the other to keep the frames comparable.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBoxes = 2000;
constexpr int kPaths = 200;
constexpr int kLabels = 300;
constexpr int kImages = 100;
constexpr float kLabelSize = 16.0f;
constexpr int kImageSize = 64;

struct Box
{
    float x, y, w, h, radius;
    core::Color fill, border, shadow;
};

// A closed blob of four cubic curves around its centre.
struct Blob
{
    Float2 start;
    // Each row is one cubic: two control points, then the end point, from which the next row
    // starts. The fourth row ends at start, which closes the outline.
    Float2 curves[4][3];
    Float2 from, to;
    core::Color stops[3];
};

struct Scene
{
    std::vector<Box> boxes;
    std::vector<Blob> blobs;
    // labels and labelPositions run in step: index i of one belongs to index i of the other.
    std::vector<std::string> labels;
    std::vector<Float2> labelPositions;
    std::vector<vg::Rectangle> images;
    std::vector<core::u8> pixels;
};

Scene const& TheScene()
{
    static Scene const scene = []
    {
        Scene s;
        for (int i = 0; i < kBoxes; ++i)
        {
            // 50 columns by 40 rows of 22 x 14 boxes.
            float const x = 2.0f + float(i % 50) * 25.6f;
            // The last box, 1999, is in column 49 and row 39, at 1256.4 and 704, so its far corner
            // at 1278.4 and 718 is still inside the view.
            float const y = 2.0f + float(i / 50) * 18.0f;
            float const tone = float(i % 7) / 7.0f;
            s.boxes.push_back({x, y, 22.0f, 14.0f, 4.0f, core::Color{0.9f, 0.9f - tone * 0.3f, 0.95f, 1.0f},
                               core::Color{0.2f, 0.3f, 0.5f, 1.0f}, core::Color{0, 0, 0, 0.3f}});
        }
        for (int i = 0; i < kPaths; ++i)
        {
            float const cx = 30.0f + float(i % 20) * 62.0f;
            float const cy = 40.0f + float(i / 20) * 68.0f;
            float const r = 22.0f + float(i % 5) * 2.0f;
            // At about 0.5523 of the radius, the control points make a cubic follow a quarter
            // circle closely.
            float const k = 0.5523f * r;
            Blob blob;
            blob.start = {cx + r, cy};
            // Each quarter slightly pulled out of round.
            float const pull = 1.0f + float(i % 3) * 0.1f;
            // pull is 1.0, 1.1 or 1.2 and stretches only the first control point of a quarter, so
            // every third blob stays nearly circular.
            blob.curves[0][0] = {cx + r, cy + k * pull};
            blob.curves[0][1] = {cx + k, cy + r};
            blob.curves[0][2] = {cx, cy + r};
            blob.curves[1][0] = {cx - k * pull, cy + r};
            blob.curves[1][1] = {cx - r, cy + k};
            blob.curves[1][2] = {cx - r, cy};
            blob.curves[2][0] = {cx - r, cy - k * pull};
            blob.curves[2][1] = {cx - k, cy - r};
            blob.curves[2][2] = {cx, cy - r};
            blob.curves[3][0] = {cx + k * pull, cy - r};
            blob.curves[3][1] = {cx + r, cy - k};
            blob.curves[3][2] = {cx + r, cy};
            blob.from = {cx - r, cy - r};
            blob.to = {cx + r, cy + r};
            blob.stops[0] = core::Color{1.0f, 0.4f, 0.2f, 1.0f};
            blob.stops[1] = core::Color{0.9f, 0.8f, 0.2f, 0.9f};
            blob.stops[2] = core::Color{0.2f, 0.5f, 1.0f, 1.0f};
            s.blobs.push_back(blob);
        }
        for (int i = 0; i < kLabels; ++i)
        {
            s.labels.push_back("Item " + std::to_string(i) + (i % 3 == 0 ? " settings" : " value"));
            s.labelPositions.push_back({8.0f + float(i % 10) * 127.0f, 20.0f + float(i / 10) * 23.0f});
        }
        for (int i = 0; i < kImages; ++i)
            s.images.push_back({10.0f + float(i % 20) * 63.0f, 380.0f + float(i / 20) * 64.0f, 48.0f, 48.0f});
        s.pixels.resize(kImageSize * kImageSize * 4);
        // A row is 64 x 4 = 256 bytes and the low byte of p * 37 repeats after 256, so the row
        // number p / 256 is added to make neighbouring rows differ: byte 0 is 0, byte 256 is 1.
        for (std::size_t p = 0; p < s.pixels.size(); ++p)
            s.pixels[p] = core::u8((p * 37 + p / 256) & 0xFF);
        // Byte 3 of each pixel is the alpha; at 255 the premultiplied colour Cairo expects equals
        // the plain one, so its side can copy these bytes without multiplying.
        for (std::size_t p = 3; p < s.pixels.size(); p += 4)
            s.pixels[p] = 255;
        return s;
    }();
    return scene;
}

void RecordFrame_Quoravel(benchmark::State& state)
{
    Scene const& scene = TheScene();
    fonts::TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
    options.pixelHeight = kLabelSize;
    if (service.LoadFont(u8"Roboto",
                         core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(fonts::testing::kRobotoPath)),
                         options) != core::ErrorCode::Ok)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    fonts::CachedFont* const font = service.GetFont(kLabelSize);
    image::OwnedImageData const picture(kImageSize, kImageSize, image::PixelFormat::RGBA8,
                                        core::Span<core::u8 const>(scene.pixels.data(), scene.pixels.size()),
                                        image::ImageColorSpace::Srgb);
    // Paths and fills live in the widgets from frame to frame.
    std::vector<vg::Path> paths;
    std::vector<vg::VGLinearGradientFill> fills;
    // paths[i] and fills[i] both come from blob i, and the timed loop pairs them by index.
    for (Blob const& blob : scene.blobs)
    {
        vg::PathBuilder builder;
        builder.MoveTo(blob.start);
        for (auto const& curve : blob.curves)
            builder.CubicTo(curve[0], curve[1], curve[2]);
        builder.Close();
        paths.push_back(builder.ToPath());
        vg::VGLinearGradientFill fill(blob.from, blob.to);
        fill.AddStop(0.0f, blob.stops[0]);
        fill.AddStop(0.5f, blob.stops[1]);
        fill.AddStop(1.0f, blob.stops[2]);
        fills.push_back(std::move(fill));
    }

    // Declared after the service and the picture, whose addresses it is given, so both are still
    // there when the context and its batch go.
    vg::VGContext context;
    context.SetAnalyticBoxes(true);
    context.SetFontService(&service);
    std::vector<core::BasicStringView<char8_t>> labels;
    for (std::string const& label : scene.labels)
        labels.push_back({reinterpret_cast<char8_t const*>(label.data()), label.size()});
    std::size_t vertices = 0;
    std::size_t commands = 0;
    for (auto _ : state)
    {
        // Starts an empty frame; without it each iteration would add to the batch of the last and
        // the counters would grow.
        context.Clear();
        for (Box const& box : scene.boxes)
        {
            vg::Rectangle const rect{box.x, box.y, box.w, box.h};
            vg::CornerRadii const radii{box.radius, box.radius, box.radius, box.radius};
            context.FillBoxShadow({box.x, box.y + 2.0f, box.w, box.h}, radii, 4.0f, box.shadow, false);
            context.DrawBox(rect, radii, box.fill, vg::BorderWidths{1, 1, 1, 1}, box.border);
        }
        for (std::size_t i = 0; i < paths.size(); ++i)
            context.FillPath(paths[i], fills[i], vg::FillRule::NonZero, true);
        for (std::size_t i = 0; i < labels.size(); ++i)
            context.DrawText(labels[i], font, scene.labelPositions[i], core::Color{0.1f, 0.1f, 0.1f, 1.0f});
        for (vg::Rectangle const& rect : scene.images)
            context.DrawImage(&picture, rect);
        vg::VGBatch& batch = context.GetBatch();
        // Box vertices are kept in an array of their own, so both counts are added. The counters
        // report the last frame recorded.
        vertices = batch.VertexCount() + batch.m_boxVertices.Size();
        commands = batch.CommandCount();
        benchmark::DoNotOptimize(batch.m_vertices.Data());
    }
    state.counters["vertices"] = double(vertices);
    state.counters["commands"] = double(commands);
}
BENCHMARK(RecordFrame_Quoravel)->Name("GuiFrameRecordedVsRasterised/Quoravel")->Unit(benchmark::kMicrosecond);

// Adds a closed outline to the current path, starting at the top right corner. Each arc is a
// quarter turn, and Cairo joins the end of one arc to the start of the next with a straight line,
// which draws the sides. With y downwards, growing angles run clockwise: -90 to 0 degrees is the
// top right corner. r must not exceed half of w or h.
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r)
{
    double const quarter = 3.14159265358979 / 2.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -quarter, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2.0 * quarter);
    cairo_arc(cr, x + r, y + r, r, 2.0 * quarter, 3.0 * quarter);
    cairo_close_path(cr);
}

void RasteriseFrame_Cairo(benchmark::State& state)
{
    Scene const& scene = TheScene();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fonts::testing::kRobotoPath, 0, &face) != 0)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    cairo_font_face_t* const fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    // The face goes with Cairo's last reference to it.
    static cairo_user_data_key_t faceKey;
    // Cairo tells user data apart by the address of the key, hence a static one. The FreeType face
    // has to last as long as fontFace does, since Cairo reads its glyphs from it.
    cairo_font_face_set_user_data(fontFace, &faceKey, face, [](void* f) { FT_Done_Face(FT_Face(f)); });
    cairo_surface_t* const target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* const picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kImageSize, kImageSize);
    // Writing pixels directly needs a flush before and mark_dirty after, or Cairo may work from
    // stale contents.
    cairo_surface_flush(picture);
    unsigned char* const data = cairo_image_surface_get_data(picture);
    int const stride = cairo_image_surface_get_stride(picture);
    // Cairo's rows are stride bytes apart, which may be more than 256, while the scene's are
    // packed; hence the two different row steps.
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize * 4; ++x)
            data[y * stride + x] = scene.pixels[std::size_t(y * kImageSize * 4 + x)];
    cairo_surface_mark_dirty(picture);
    std::vector<cairo_pattern_t*> gradients;
    for (Blob const& blob : scene.blobs)
    {
        cairo_pattern_t* const gradient = cairo_pattern_create_linear(blob.from.x, blob.from.y, blob.to.x, blob.to.y);
        double const offsets[] = {0.0, 0.5, 1.0};
        for (int s = 0; s < 3; ++s)
            cairo_pattern_add_color_stop_rgba(gradient, offsets[s], blob.stops[s].r, blob.stops[s].g, blob.stops[s].b,
                                              blob.stops[s].a);
        gradients.push_back(gradient);
    }

    for (auto _ : state)
    {
        // A new context each frame starts with default state, but the image keeps the previous
        // frame, so it is cleared first and the operator put back to OVER for blending.
        cairo_t* const cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (Box const& box : scene.boxes)
        {
            RoundedRectPath(cr, box.x, box.y + 2.0, box.w, box.h, box.radius);
            cairo_set_source_rgba(cr, box.shadow.r, box.shadow.g, box.shadow.b, box.shadow.a);
            cairo_fill(cr);
            RoundedRectPath(cr, box.x, box.y, box.w, box.h, box.radius);
            cairo_set_source_rgba(cr, box.fill.r, box.fill.g, box.fill.b, box.fill.a);
            cairo_fill(cr);
            // The border inside the box.
            RoundedRectPath(cr, box.x + 0.5, box.y + 0.5, box.w - 1.0, box.h - 1.0, box.radius - 0.5);
            cairo_set_source_rgba(cr, box.border.r, box.border.g, box.border.b, box.border.a);
            // A stroke reaches half its width to either side of the path. Inset by 0.5, the 22 x
            // 14 outline becomes 21 x 13 with radius 3.5, and the line covers exactly the
            // outermost pixel of the box.
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
        for (std::size_t i = 0; i < scene.blobs.size(); ++i)
        {
            Blob const& blob = scene.blobs[i];
            cairo_move_to(cr, blob.start.x, blob.start.y);
            for (auto const& curve : blob.curves)
                cairo_curve_to(cr, curve[0].x, curve[0].y, curve[1].x, curve[1].y, curve[2].x, curve[2].y);
            cairo_close_path(cr);
            cairo_set_source(cr, gradients[i]);
            cairo_fill(cr);
        }
        cairo_set_font_face(cr, fontFace);
        cairo_set_font_size(cr, kLabelSize);
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 1.0);
        for (std::size_t i = 0; i < scene.labels.size(); ++i)
        {
            // The position is the left end of the baseline, so the text stands above y.
            cairo_move_to(cr, scene.labelPositions[i].x, scene.labelPositions[i].y);
            cairo_show_text(cr, scene.labels[i].c_str());
        }
        for (vg::Rectangle const& rect : scene.images)
        {
            // Drawn in picture coordinates under a scale of 48 / 64 = 0.75; the restore keeps move
            // and scale from piling up on the next image.
            cairo_save(cr);
            cairo_translate(cr, rect.x, rect.y);
            cairo_scale(cr, rect.width / kImageSize, rect.height / kImageSize);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_rectangle(cr, 0, 0, kImageSize, kImageSize);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    state.counters["pixels"] = double(kWidth * kHeight);

    for (cairo_pattern_t* gradient : gradients)
        cairo_pattern_destroy(gradient);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(target);
    cairo_font_face_destroy(fontFace);
    // The library stays: Cairo may still hold the face in its font caches.
}
BENCHMARK(RasteriseFrame_Cairo)->Name("GuiFrameRecordedVsRasterised/Cairo")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    TheScene();
    std::printf("GuiFrameRecordedVsRasterised: the engine records a batch for the GPU, Cairo rasterises into a "
                "%d x %d image; the ratio is recording against rasterising.\n",
                kWidth, kHeight);
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
