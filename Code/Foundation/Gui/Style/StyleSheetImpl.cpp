/*
 * Adds rules to a sheet, looks up rules and keyframes, turns sprite names into image regions and
 * merges imported sheets. ResolveSprites picks values with HasUrl and lets RewriteSprites build
 * the new text, with FindSprite looking up each url argument. The methods here that change the
 * rules clear m_indexBuilt, so that the index is built anew on its next use.
 */
#include "Foundation/Gui/Style/StyleSheet.h"

namespace foundation::gui
{

namespace
{

// Spares values without a url the copy that RewriteSprites builds. Adding 4 to i, not subtracting
// it from the size, avoids a wrap on short values.
bool HasUrl(StringView value)
{
    for (usize i = 0; i + 4 <= value.Size(); ++i)
        if (value.SubStr(i, 4) == StringView(u8"url("))
            return true;
    return false;
}

struct FoundSprite
{
    Spritesheet const* sheet = nullptr;
    Sprite const* sprite = nullptr;
};

// The first sprite of that name wins, in sheet order. The pointers lead into `sheets` and last no
// longer than it does.
FoundSprite FindSprite(core::Span<Spritesheet const> sheets, StringView name)
{
    for (Spritesheet const& sheet : sheets)
        for (Sprite const& sprite : sheet.sprites)
            if (sprite.name.View() == name)
                return FoundSprite{&sheet, &sprite};
    return FoundSprite();
}

void AppendFloat(String& out, f32 value)
{
    char buffer[48];
    usize const length = core::detail::FloatToChars(buffer, sizeof(buffer), value);
    out.Append(reinterpret_cast<char8_t const*>(buffer), length);
}

// The value with its sprite references rewritten; false when none was.
bool RewriteSprites(StringView value, core::Span<Spritesheet const> sheets, String& out)
{
    bool replaced = false;
    usize p = 0;
    while (p < value.Size())
    {
        if (p + 4 > value.Size() || !(value.SubStr(p, 4) == StringView(u8"url(")))
        {
            out.PushBack(value[p]);
            ++p;
            continue;
        }
        usize e = p + 4;
        while (e < value.Size() && value[e] != u8')')
            ++e;
        StringView argument = core::Trim(value.SubStr(p + 4, e - p - 4));
        if (argument.Size() > 1 && (argument[0] == u8'\'' || argument[0] == u8'"') &&
            argument[argument.Size() - 1] == argument[0])
            argument = argument.SubStr(1, argument.Size() - 2);
        FoundSprite const found = FindSprite(sheets, argument);
        if (found.sprite != nullptr)
        {
            out.Append(StringView(u8"url("));
            out.Append(found.sheet->image.View());
            out.Append(StringView(u8"#xywh="));
            AppendFloat(out, found.sprite->x);
            out.PushBack(u8',');
            AppendFloat(out, found.sprite->y);
            out.PushBack(u8',');
            AppendFloat(out, found.sprite->width);
            out.PushBack(u8',');
            AppendFloat(out, found.sprite->height);
            replaced = true;
        }
        else
        {
            // An unknown name is copied as written, with its quotes and blanks.
            out.Append(value.SubStr(p, e - p));
        }
        // Stops at the closing byte, not past it: the next round copies it as plain text, which
        // closes both kinds of url.
        p = e;
    }
    return replaced;
}

} // namespace

void StyleSheet::AddRule(StyleRule rule)
{
    m_rules.PushBack(std::move(rule));
    m_indexBuilt = false;
}

// Compares addresses, not contents. The lookup leaves the index flag as it is.
StyleRule* StyleSheet::MutableRule(StyleRule const* rule)
{
    for (StyleRule& own : m_rules)
        if (&own == rule)
            return &own;
    return nullptr;
}

// The first of that name wins, so a sheet's own keyframes hide the imported ones that
// PrependImported appends.
Keyframes const* StyleSheet::FindKeyframes(StringView name) const
{
    for (Keyframes const& keyframes : m_keyframes)
        if (keyframes.name.View() == name)
            return &keyframes;
    return nullptr;
}

void StyleSheet::ResolveSprites(core::Span<Spritesheet const> sheets)
{
    for (StyleRule& rule : m_rules)
    {
        // SetProperty keeps positions, so indices stay valid while it runs.
        for (usize i = 0; i < rule.PropertyCount(); ++i)
        {
            StyleProperty const& property = rule.Properties()[i];
            if (!HasUrl(property.value.View()))
                continue;
            // RewriteSprites appends, so each property starts with an empty string.
            String rewritten;
            if (!RewriteSprites(property.value.View(), sheets, rewritten))
                continue;
            // Copied because `property` refers into the rule that SetProperty is about to change.
            String const name = property.name;
            rule.SetProperty(name.View(), rewritten.View(), property.important);
        }
    }
    m_indexBuilt = false;
}

void StyleSheet::PrependImported(StyleSheet imported)
{
    // With 3 imported rules, own rule 0 moves to position 3, and earlier pointers to this sheet's
    // rules no longer hold. After several calls the sheet imported last stands in front.
    for (StyleRule& rule : m_rules)
        imported.m_rules.PushBack(std::move(rule));
    m_rules = std::move(imported.m_rules);
    for (Keyframes& keyframes : imported.m_keyframes)
        m_keyframes.PushBack(std::move(keyframes));
    for (FontFaceRule& face : imported.m_fontFaces)
        m_fontFaces.PushBack(std::move(face));
    for (Spritesheet& sheet : imported.m_spritesheets)
        m_spritesheets.PushBack(std::move(sheet));
    m_indexBuilt = false;
}

} // namespace foundation::gui
