#pragma once
// One style rule: a selector, its declarations in first-appearance order,
// the media query it sits under and where in the source it came from.
#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Style/MediaQuery.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/StyleSelector.h"

namespace foundation::gui
{

struct StyleLonghandValue
{
    String name;
    String text;
    StyleValue value;
};

// One declaration. The cache fields belong to the cascade, which fills
// them through const references the first time it reads the declaration;
// every change of the value clears them. A value with var() or
// currentcolor keeps the expansion of the text it last resolved to.
struct StyleProperty
{
    StyleProperty(StringView propertyName, StringView propertyValue, bool isImportant)
        : name(propertyName), value(propertyValue), important(isImportant)
    {
    }
    StyleProperty(StyleProperty&&) noexcept = default;
    StyleProperty& operator=(StyleProperty&&) noexcept = default;

    String name;
    String value;
    bool important = false;
    mutable bool expansionTried = false;
    mutable bool expansionValid = false;
    mutable Array<StyleLonghandValue> longhands;
    mutable bool substitutedValid = false;
    mutable String substitutedText;
    mutable Array<StyleLonghandValue> substitutedLonghands;
};

class StyleRule
{
public:
    explicit StyleRule(StringView selectorText) : m_selector(selectorText) {}
    explicit StyleRule(StyleSelector selector) : m_selector(std::move(selector)) {}
    StyleRule(StyleRule&&) noexcept = default;
    StyleRule& operator=(StyleRule&&) noexcept = default;

    StyleSelector const& Selector() const { return m_selector; }
    i64 Specificity() const { return m_selector.Specificity(); }

    // The last declaration of a name wins, whatever the importance of the
    // earlier ones, and keeps the position of the first.
    void SetProperty(StringView name, StringView value, bool important);
    // The same, taking the texts of a declaration that is no longer needed.
    void SetProperty(StyleProperty&& property);
    Array<StyleProperty> const& Properties() const { return m_properties; }
    usize PropertyCount() const { return m_properties.Size(); }

    void SetSource(StringView selectorText, u32 line);
    StringView SelectorText() const { return m_selectorText; }
    u32 Line() const { return m_line; }

    void SetMedia(MediaQuery media) { m_media = std::move(media); }
    MediaQuery const& Media() const { return m_media; }

    // The rule's custom declarations put in order into an empty set, made on
    // first use and dropped when a declaration is set; null when the rule
    // declares none, or one a set does not hold (the current-colour slot).
    core::RefPtr<CustomProperties> const& CustomSet() const;

private:
    StyleSelector m_selector;
    Array<StyleProperty> m_properties;
    MediaQuery m_media;
    String m_selectorText;
    mutable core::RefPtr<CustomProperties> m_customSet;
    mutable bool m_customSetKnown = false;
    u32 m_line = 0;
};

} // namespace foundation::gui
