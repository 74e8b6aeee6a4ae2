#pragma once
// A named profiler scope from construction to destruction on this thread.
#include "Foundation/Profiler/Profiler.h"

namespace foundation::profiler
{

class ScopedProfile
{
public:
    // The name must live for the whole program: a literal.
    explicit ScopedProfile(char const* name) : m_active(Start(name)) {}
    // A name interned before (InternName): for names that do not live for the
    // whole program.
    explicit ScopedProfile(u32 nameId) : m_active(Start(nameId)) {}
    ~ScopedProfile()
    {
        if (m_active)
            Profiler::Get().EndScope();
    }
    ScopedProfile(ScopedProfile const&) = delete;
    ScopedProfile& operator=(ScopedProfile const&) = delete;

private:
    // Disarmed, a scope costs two loads and no call: many run per drawn node.
    template <typename Name>
    static bool Start(Name name)
    {
        Profiler* const profiler = Profiler::Existing();
        return profiler != nullptr && profiler->Armed() && profiler->BeginScope(name);
    }

    bool m_active;
};

} // namespace foundation::profiler
