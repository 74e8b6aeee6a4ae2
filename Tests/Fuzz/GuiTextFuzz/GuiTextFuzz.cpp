// libFuzzer target of the GUI's text readers. The first byte picks the
// reader, the rest is its text, so that one target (and one share of the
// fuzz budget) serves them all. Beyond "no crash, no sanitizer report" each
// case checks what its reader promises.

#include "Foundation/Gui/CssParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using namespace foundation::gui;

enum Case : std::uint8_t
{
    // Style-sheet text through the parser, its media queries, sprites and
    // import merging.
    CssSheet = 0,
    CaseCount,
};

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void FuzzCssSheet(StringView text)
{
    Array<GuiDiagnostic> diagnostics;
    StyleSheet sheet = CSSParser::Parse(text, u8"fuzz", &diagnostics);
    usize lines = 1;
    for (char8_t unit : text)
        lines += unit == u8'\n' ? 1 : 0;
    for (GuiDiagnostic const& diagnostic : diagnostics)
        Require(diagnostic.line >= 1 && diagnostic.line <= lines && !diagnostic.message.IsEmpty());
    // Without a list the parser must build the same sheet.
    Require(CSSParser::Parse(text, u8"fuzz", nullptr).RuleCount() == sheet.RuleCount());

    MediaContext small;
    small.width = 320.0f;
    small.height = 480.0f;
    MediaContext large;
    large.width = 1920.0f;
    large.height = 1080.0f;
    large.resolution = 192.0f;
    large.darkScheme = true;
    large.contrast = ContrastPreference::More;
    large.reducedMotion = true;
    large.inputKind = InputKind::Pad;
    for (StyleRule const& rule : sheet.Rules())
    {
        Require(rule.Line() >= 1 && rule.Line() <= lines);
        // Values that read are finite, however many digits they hold.
        for (StyleProperty const& property : rule.Properties())
        {
            StringView const value = property.value.View();
            if (Optional<Color> const color = ParseColor(value))
                Require(std::isfinite(color->r) && std::isfinite(color->g) && std::isfinite(color->b) &&
                        std::isfinite(color->a));
            if (Optional<LengthValue> const length = ParseLengthValue(value))
            {
                Require(std::isfinite(length->value));
                for (f32 term : length->terms)
                    Require(std::isfinite(term));
            }
        }
        MediaQuery const& media = rule.Media();
        bool const either = media.Evaluate(small) || media.Evaluate(large);
        Require(!media.IsEmpty() || either);
    }

    Array<Spritesheet> const spritesheets = sheet.Spritesheets();
    sheet.ResolveSprites(core::Span<Spritesheet const>(spritesheets.Data(), spritesheets.Size()));

    StyleSheet receiving = CSSParser::Parse(u8"r { a: b } @keyframes k {}", u8"game", nullptr);
    usize const rules = sheet.RuleCount() + receiving.RuleCount();
    usize const keyframes = sheet.KeyframesCount() + receiving.KeyframesCount();
    receiving.PrependImported(std::move(sheet));
    Require(receiving.RuleCount() == rules && receiving.KeyframesCount() == keyframes);
    Require(receiving.Rules()[rules - 1].SelectorText() == StringView(u8"r"));
    Require(receiving.FindKeyframes(u8"k") == &receiving.AllKeyframes()[0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    StringView const text(reinterpret_cast<char8_t const*>(data + 1), size - 1);
    switch (static_cast<Case>(data[0] % CaseCount))
    {
    case CssSheet:
    default:
        FuzzCssSheet(text);
        break;
    }
    return 0;
}
