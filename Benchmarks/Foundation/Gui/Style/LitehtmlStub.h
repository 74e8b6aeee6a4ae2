/*
 * Answers litehtml's callbacks with fixed values, so a document can be created and styled without
 * a window, fonts or images. The drawing, loading and event callbacks have empty bodies, while the
 * rest report a constant 800 by 600 screen and a default font. The object holds no state of its
 * own, so one container can serve several documents in turn. It has to outlive the documents
 * created with its address.
 */
#pragma once
// The container litehtml's documents need, for benchmarks that set the GUI's
// style code beside litehtml: it draws nothing and measures nothing.
#include <litehtml/litehtml.h>

namespace quoravel::bench
{

class StubContainer final : public litehtml::document_container
{
public:
    // Gives out handle 0 for every font and leaves the metrics as the caller passed them.
    litehtml::uint_ptr create_font(litehtml::tchar_t const*, int, int, litehtml::font_style, unsigned int,
                                   litehtml::font_metrics*) override
    {
        return 0;
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(litehtml::tchar_t const*, litehtml::uint_ptr) override { return 0; }
    void draw_text(litehtml::uint_ptr, litehtml::tchar_t const*, litehtml::uint_ptr, litehtml::web_color,
                   litehtml::position const&) override
    {
    }
    // Points and pixels are taken as equal, so 12pt becomes 12 pixels.
    int pt_to_px(int pt) const override { return pt; }
    int get_default_font_size() const override { return 16; }
    litehtml::tchar_t const* get_default_font_name() const override { return "sans"; }
    void draw_list_marker(litehtml::uint_ptr, litehtml::list_marker const&) override {}
    void load_image(litehtml::tchar_t const*, litehtml::tchar_t const*, bool) override {}
    void get_image_size(litehtml::tchar_t const*, litehtml::tchar_t const*, litehtml::size&) override {}
    void draw_background(litehtml::uint_ptr, litehtml::background_paint const&) override {}
    void draw_borders(litehtml::uint_ptr, litehtml::borders const&, litehtml::position const&, bool) override {}
    void set_caption(litehtml::tchar_t const*) override {}
    void set_base_url(litehtml::tchar_t const*) override {}
    void link(std::shared_ptr<litehtml::document> const&, litehtml::element::ptr const&) override {}
    void on_anchor_click(litehtml::tchar_t const*, litehtml::element::ptr const&) override {}
    void set_cursor(litehtml::tchar_t const*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, litehtml::tstring const&, litehtml::tstring&) override {}
    void set_clip(litehtml::position const&, litehtml::border_radiuses const&, bool, bool) override {}
    void del_clip() override {}
    // The same size as in the media features below; change both together, or layout and media
    // queries disagree.
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, 800, 600); }
    std::shared_ptr<litehtml::element> create_element(litehtml::tchar_t const*, litehtml::string_map const&,
                                                      std::shared_ptr<litehtml::document> const&) override
    {
        // A null result makes litehtml create its own element for the tag.
        return nullptr;
    }
    // Decides which @media conditions hold: at 800 by 600 a min-width of 600px matches, portrait
    // orientation does not, and 96 dpi is 1dppx, short of 2dppx.
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 800;
        media.height = media.device_height = 600;
        media.color = 8;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }
};

} // namespace quoravel::bench
