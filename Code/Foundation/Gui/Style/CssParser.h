#pragma once
// Reads style-sheet text into a StyleSheet. It never fails: what it cannot
// use it skips and, only when the caller hands it a list, records there with
// the line it stood on. Without a list nothing is reported anywhere.
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Style/StyleSheet.h"

namespace foundation::gui
{

// A copy of the text with every comment byte but line feeds turned into a
// space, so offsets and line numbers stay those of the input.
String StripComments(StringView text);

class CSSParser
{
public:
    static constexpr u32 kMaxMediaNesting = 16;

    struct Source
    {
        StringView text;
        // 0, then the offset just after every line feed.
        Array<u64> lineStarts;
        Array<GuiDiagnostic>* diagnostics = nullptr;

        u32 LineOf(StringView where) const;
        void Skipped(StringView where, String message) const;
    };

    static StyleSheet Parse(StringView text, StringView name, Array<GuiDiagnostic>* diagnostics);

    static void ParseBlock(StyleSheet& sheet, Source const& source, StringView text, MediaQuery const& media,
                           unsigned depth);
    static void EmitRules(Source const& source, StyleSheet& sheet, unsigned line, StringView selectorText,
                          StringView body, MediaQuery const& media);
    static void ApplyDeclarations(Source const& source, StyleRule& rule, StringView body);
    static Array<StyleProperty> ParseDeclList(Source const& source, StringView body);
    static StringView ImportPath(StringView text);
    static void ParseKeyframes(Source const& source, StyleSheet& sheet, StringView name, StringView body);
    static bool ParseKeyframeOffset(StringView text, float& out);
    static void ParseFontFace(Source const& source, StyleSheet& sheet, StringView body);
    static void ParseSpritesheet(Source const& source, StyleSheet& sheet, StringView name, StringView body);

    static bool IsMedia(StringView text);
    static bool IsKeyframes(StringView text);
    static int FindChar(StringView text, char8_t c);
};

} // namespace foundation::gui
