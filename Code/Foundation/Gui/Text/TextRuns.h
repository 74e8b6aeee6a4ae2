#pragma once
// GUI text held as styled runs, and the square-bracket markup that builds
// them ([b]bold[/b], [color=#ff0000]red[/color], [icon=path] ...). The parser
// never fails: what it cannot read stays as literal text, with a diagnostic.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

// Bits of TextRun::effectMask.
inline constexpr core::u8 kRunOutline = 1;
inline constexpr core::u8 kRunShadow = 2;
inline constexpr core::u8 kRunGlow = 4;

// A stretch of text in one style, or an inline icon. Absent optionals leave
// the text object's own setting in force.
struct TextRun
{
    core::String text;
    // Image path or SVG data URL; non-empty makes an icon run.
    core::String icon;
    core::Optional<core::String> fontFamily;
    core::Optional<core::f32> size;
    core::Optional<core::Color> color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    core::String link;
    vg::TextEffects effects;
    core::u8 effectMask = 0;

    bool IsIcon() const { return !icon.IsEmpty(); }
    bool IsPlain() const;
    // Style alone, text aside; never for an icon.
    bool SameStyle(TextRun const& other) const;
    // `base` with the parts this run sets replaced.
    vg::TextEffects EffectsOver(vg::TextEffects const& base) const;
};

struct TextMarkupDiagnostic
{
    // Of the '[' that opens the offending tag.
    core::u64 offset = 0;
    core::String message;
};

struct TextDocument
{
    core::Array<TextRun> runs;
    core::Array<TextMarkupDiagnostic> diagnostics;

    // Each array's buffer changes hands and no element moves. A member added
    // above must be swapped here too.
    void Swap(TextDocument& other) noexcept
    {
        runs.Swap(other.runs);
        diagnostics.Swap(other.diagnostics);
    }

    static TextDocument Plain(core::StringView text);
    // Runs joined, an icon standing as U+FFFC.
    core::String PlainText() const;
};

using ColorResolver = core::Function<core::Optional<core::Color>(core::StringView)>;

bool IsSvgDataUrl(core::StringView text);

namespace detail
{

struct MarkupFrame
{
    core::String tag;
    // The complete style inside the tag; text and icon empty.
    TextRun style;
};

// One parse of one source; the source and resolver outlive it.
class TextMarkupParser
{
public:
    TextMarkupParser(core::StringView source, ColorResolver const* colorResolver);

    TextDocument Parse();

private:
    bool Apply(core::StringView tag, core::u64 offset);
    bool Close(core::StringView name, core::u64 offset);
    bool ApplyEffect(core::StringView name, core::StringView value, TextRun& style) const;
    void Flush();
    TextRun Current() const;
    core::Optional<core::Color> ParseMarkupColor(core::StringView text) const;
    void Diagnose(core::u64 offset, char const* message);
    bool Reject(core::u64 offset, char const* message);

    core::StringView m_source;
    ColorResolver const* m_colorResolver = nullptr;
    core::Array<TextRun> m_runs;
    core::Array<TextMarkupDiagnostic> m_diagnostics;
    core::Array<MarkupFrame> m_frames;
    core::String m_pending;
};

} // namespace detail

} // namespace foundation::gui
