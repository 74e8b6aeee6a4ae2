/*
 * Builds character filters and tests one code point at a time against the current mode, asking the
 * stored predicate in Custom mode alone.
 */
#include "Foundation/Gui/Text/InputFilter.h"

#include <utility>

namespace foundation::gui
{

InputFilter InputFilter::Digits()
{
    InputFilter filter;
    filter.m_mode = InputFilterMode::Digits;
    return filter;
}

InputFilter InputFilter::HexDigits()
{
    InputFilter filter;
    filter.m_mode = InputFilterMode::HexDigits;
    return filter;
}

// SetMode leaves the predicate in place, so switching back to Custom later uses it again.
void InputFilter::SetCustomFilter(core::Function<bool(char32_t)> filter)
{
    m_custom = std::move(filter);
    m_mode = InputFilterMode::Custom;
}

bool InputFilter::Accept(char32_t codePoint) const
{
    // ASCII digits only: an Arabic-Indic digit such as U+0663 is refused by both built-in modes.
    bool const digit = codePoint >= U'0' && codePoint <= U'9';
    switch (m_mode)
    {
    case InputFilterMode::Digits:
        return digit;
    case InputFilterMode::HexDigits:
        return digit || (codePoint >= U'a' && codePoint <= U'f') || (codePoint >= U'A' && codePoint <= U'F');
    case InputFilterMode::Custom:
        return !m_custom || m_custom(codePoint);
    default:
        return true;
    }
}

} // namespace foundation::gui
