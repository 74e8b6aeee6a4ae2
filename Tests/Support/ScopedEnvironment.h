#pragma once
// Sets or removes an environment variable for the test's lifetime and puts
// the old value back afterwards.
#include <cstdlib>
#include <string>

namespace foundation::testing
{

class ScopedEnvironment
{
public:
    // A null `value` removes the variable.
    ScopedEnvironment(char const* name, char const* value) : m_name(name)
    {
        if (char const* old = std::getenv(name))
        {
            m_hadValue = true;
            m_oldValue = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    ~ScopedEnvironment()
    {
        if (m_hadValue)
            setenv(m_name.c_str(), m_oldValue.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    std::string m_name;
    std::string m_oldValue;
    bool m_hadValue = false;
};

} // namespace foundation::testing
