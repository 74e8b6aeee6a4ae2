#pragma once
// The small arithmetic a number field accepts: numbers with an optional
// decimal point, + - * /, unary signs and parentheses, evaluated while
// parsed in 64-bit floating point. Failure clears `ok` and never raises.
#include "Foundation/Core/Base.h"

namespace foundation::gui::detail
{

using core::f64;
using core::u32;
using core::usize;

struct ExpressionParser
{
    // Deeper nesting of parentheses and signs clears `ok`: a pasted run of
    // opening parentheses or minus signs cannot exhaust the stack.
    static constexpr u32 kMaxDepth = 256;

    char8_t const* text = nullptr;
    usize length = 0;
    usize position = 0;
    bool ok = true;
    u32 depth = 0;

    // The entry point; afterwards the caller reads `ok` and `position`.
    f64 Sum();
    f64 Product();
    f64 Primary();
    // Over spaces and tabs.
    void Skip();

    // The whole text as one expression: false unless `ok`, the text is not
    // empty and only spaces and tabs follow the sum.
    static bool Evaluate(char8_t const* text, usize length, f64& out);
};

} // namespace foundation::gui::detail
