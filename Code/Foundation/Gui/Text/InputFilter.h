#pragma once
// Which typed characters a text field accepts.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Base.h"

namespace foundation::gui
{

enum class InputFilterMode : core::u32
{
    None = 0,
    Digits = 1,
    HexDigits = 2,
    Custom = 3,
};

// A value that carries its predicate with it: the edit model takes it by value.
class InputFilter
{
public:
    static InputFilter Digits();
    static InputFilter HexDigits();

    InputFilterMode Mode() const { return m_mode; }
    void SetMode(InputFilterMode mode) { m_mode = mode; }
    // Replaces (and releases) the previous predicate and switches to Custom.
    void SetCustomFilter(core::Function<bool(char32_t)> filter);
    // An empty predicate, like an unknown mode, accepts everything.
    bool Accept(char32_t codePoint) const;

private:
    InputFilterMode m_mode = InputFilterMode::None;
    core::Function<bool(char32_t)> m_custom;
};

} // namespace foundation::gui
