// The document sheet's imports spliced in before its own rules, sprite
// references resolved across the user-agent and document sheets, and the
// sheets' font faces offered to the loader.
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::gui
{

// Imports are spliced first, so the sprite lists below are read from the document sheet as it
// stands afterwards. With no spritesheet in either sheet it stops early, leaving only what the
// import step marked dirty.
void StyleManager::ExpandImports()
{
    m_importsExpanded = true;
    ExpandSheetImports();
    Array<Spritesheet> sprites;
    for (Spritesheet const& sheet : m_userAgentSheet.Spritesheets())
        sprites.PushBack(sheet);
    for (Spritesheet const& sheet : m_styleSheet.Spritesheets())
        sprites.PushBack(sheet);
    if (sprites.IsEmpty())
        return;
    // The span borrows the local array, user-agent entries first, and is valid only until this
    // returns.
    core::Span<Spritesheet const> const all(sprites.Data(), sprites.Size());
    m_userAgentSheet.ResolveSprites(all);
    m_styleSheet.ResolveSprites(all);
    ClearStyleCache();
    m_allDirty = true;
}

void StyleManager::ExpandSheetImports()
{
    if (m_resources == nullptr || m_styleSheet.Imports().IsEmpty())
        return;
    // Starting the chain with the document's own name makes an import that leads back to it count
    // as a cycle.
    Array<String> chain;
    chain.PushBack(String(m_styleSheet.Name()));
    m_importsLoaded = 0;
    ExpandImportsOf(m_styleSheet, chain);
    ClearStyleCache();
    m_allDirty = true;
    // What was learned came from the sheet before the splice, so it is dropped even if no import
    // loaded.
    m_relationsLearned = false;
    m_matchingLearned = false;
}

// The chain holds the names from the document down to this sheet. At the limit of 32, a sheet 31
// levels down (chain size 32) still has its imports read, but one 32 levels down does not.
void StyleManager::ExpandImportsOf(StyleSheet& sheet, Array<String>& chain)
{
    // A sheet imported through many branches is expanded once per branch;
    // depth and total are bounded so a small diamond chain cannot explode.
    if (chain.Size() > kMaxImportDepth)
        return;
    // A copy, because PrependImported changes the sheet during the loop.
    Array<String> const imports = sheet.Imports();
    // Walked backwards because each import goes in front: for a, b the splice of b and then a
    // gives a, b, own rules. If the budget runs out, the earliest listed are the ones skipped.
    for (usize i = imports.Size(); i-- > 0;)
    {
        String const& path = imports[i];
        bool onChain = false;
        for (String const& entry : chain)
            onChain = onChain || entry.View() == path.View();
        if (onChain || m_importsLoaded >= kMaxImports)
            continue;
        // Counted before loading, so a failed load uses up budget too.
        ++m_importsLoaded;
        String text;
        if (!m_resources->LoadText(path.View(), text))
            continue;
        Array<GuiDiagnostic> skipped;
        StyleSheet imported = CSSParser::Parse(text.View(), path.View(), &skipped);
        // A sheet cut short or full of garbage would otherwise lose its rules
        // without a word.
        if (!skipped.IsEmpty())
            core::Logf(core::LogLevel::Warning, u8"GUI",
                       u8"style sheet {}: {} of its parts do not read and are left out; the first, on line {}: {}",
                       m_resources->NameOf(path.View()), skipped.Size(), skipped[0].line, skipped[0].message);
        // The path is on the chain only while its own imports expand, so a sibling may import the
        // same sheet again.
        chain.PushBack(path);
        ExpandImportsOf(imported, chain);
        chain.PopBack();
        sheet.PrependImported(std::move(imported));
    }
}

String StyleManager::FaceName(FontFaceRule const& face)
{
    String name(face.family.View());
    // Out-of-range weights are clamped: 0 becomes 100 and reads as Thin, 1000 becomes 900 and
    // reads as Black. Weight 400 adds no suffix, so family Foo at 700 with a nonzero style gives
    // "Foo Bold Italic".
    u32 const weight = face.weight < 100 ? 100u : (face.weight > 900 ? 900u : face.weight);
    char8_t const* suffix = nullptr;
    if (weight < 150)
        suffix = u8" Thin";
    else if (weight < 250)
        suffix = u8" ExtraLight";
    else if (weight < 350)
        suffix = u8" Light";
    else if (weight < 450)
        suffix = nullptr;
    else if (weight < 550)
        suffix = u8" Medium";
    else if (weight < 650)
        suffix = u8" SemiBold";
    else if (weight < 750)
        suffix = u8" Bold";
    else if (weight < 850)
        suffix = u8" ExtraBold";
    else
        suffix = u8" Black";
    if (suffix != nullptr)
        name.Append(StringView(suffix));
    if (face.style != 0)
        name.Append(StringView(u8" Italic"));
    return name;
}

void StyleManager::LoadFontFaces()
{
    // Set even when there is no loader to offer to.
    m_fontFacesLoaded = true;
    if (!m_fontFaceLoader)
        return;
    auto const offer = [&](StyleSheet const& sheet) {
        for (FontFaceRule const& face : sheet.FontFaces())
        {
            String const name = FaceName(face);
            // Without a font service nothing counts as known, and every face is offered.
            if (m_fonts != nullptr && m_fonts->HasFamily(name.View()))
                continue;
            (void)m_fontFaceLoader(name.View(), face.source.View());
        }
    };
    offer(m_userAgentSheet);
    offer(m_styleSheet);
}

} // namespace foundation::gui
