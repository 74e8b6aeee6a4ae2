#pragma once
// A named profiler scope from construction to destruction on this thread.
#include "Foundation/Profiler/Profiler.h"

namespace foundation::profiler
{

class ScopedProfile
{
public:
    // The name must live for the whole program: a literal.
    explicit ScopedProfile(char const* name) : m_profiler(Start(name)) {}
    // A name interned before (InternName): for names that do not live for the
    // whole program.
    explicit ScopedProfile(u32 nameId) : m_profiler(Start(nameId)) {}
    ~ScopedProfile()
    {
        if (m_profiler != nullptr)
            m_profiler->EndScope();
    }
    ScopedProfile(ScopedProfile const&) = delete;
    ScopedProfile& operator=(ScopedProfile const&) = delete;

private:
    // Disarmed, a scope costs two loads and no call: many run per drawn node.
    // The instance that opened the scope closes it, without going through Get().
    template <typename Name>
    static Profiler* Start(Name name)
    {
        Profiler* const profiler = Profiler::Existing();
        return profiler != nullptr && profiler->Armed() && profiler->BeginScope(name) ? profiler : nullptr;
    }

    Profiler* m_profiler;
};

} // namespace foundation::profiler
