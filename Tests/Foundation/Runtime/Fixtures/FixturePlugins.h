#pragma once
// What the fixture plugins and the plugin tests share: the board service the
// plugins report to, and the names of the types they register.
#include "Foundation/Core/Base.h"

namespace foundation::runtime::fixtures
{

// Offered to the plugins as a service. Contributions go to one of the test's
// registration recorders by channel; events tell what a plugin's code did.
class IFixtureBoard
{
public:
    virtual ~IFixtureBoard() = default;

    virtual void Contribute(core::u32 channel, core::u64 value) = 0;
    virtual void Note(char const* event) = 0;
};

// The namespace of every type the fixture plugins register.
inline constexpr char kFixtureNamespace[] = "rtti::tests::plugins";

} // namespace foundation::runtime::fixtures
