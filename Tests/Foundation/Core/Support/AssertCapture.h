#pragma once
// Takes failed checks for the duration of a test instead of trapping, and
// remembers what they reported.
#include "Foundation/Core/Debug.h"

#include <string>

namespace foundation::core::testing
{

struct CapturedAssert
{
    int count = 0;
    std::string expression;
    std::string message; // "(null)" when the site gave none
    std::string file;
    int line = 0;
    std::string function;
};

class ScopedAssertCapture
{
public:
    // `stop` is what the handler answers: false lets the check site go on.
    explicit ScopedAssertCapture(bool stop = false) : m_previous(GetAssertHandler())
    {
        State() = CapturedAssert{};
        Stop() = stop;
        SetAssertHandler(&Handle);
    }
    ~ScopedAssertCapture() { SetAssertHandler(m_previous); }

    ScopedAssertCapture(ScopedAssertCapture const&) = delete;
    ScopedAssertCapture& operator=(ScopedAssertCapture const&) = delete;

    CapturedAssert const& Last() const { return State(); }
    int Count() const { return State().count; }

private:
    static CapturedAssert& State()
    {
        static CapturedAssert state;
        return state;
    }
    static bool& Stop()
    {
        static bool stop = false;
        return stop;
    }
    static bool Handle(char const* expression, char const* message, char const* file, int line,
                       char const* function) noexcept
    {
        CapturedAssert& state = State();
        ++state.count;
        state.expression = expression;
        state.message = message != nullptr ? message : "(null)";
        state.file = file;
        state.line = line;
        state.function = function;
        return Stop();
    }

    AssertHandler m_previous;
};

} // namespace foundation::core::testing
