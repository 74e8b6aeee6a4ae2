#pragma once
// The reflected type through which the scripts of the behaviour suites tell
// the test what they saw: static methods that append to one journal.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.Facades/Entity.h"

#include <string>
#include <vector>

namespace engine::script::testing
{

struct ProbeEntry
{
    std::string what;
    double number = 0.0;
    // The entity's name for `entity`.
    std::string text;
    foundation::core::Float3 vector{0.0f, 0.0f, 0.0f};
};

class Probe final : public foundation::core::Object
{
public:
    // "Probe" in "rtti::scripttest", based on Object, with the four methods.
    static foundation::core::TypeInfo const& StaticType();
    foundation::core::TypeInfo const& GetType() const override { return StaticType(); }

    static void note(foundation::core::String what);
    static void number(foundation::core::String what, double value);
    static void entity(foundation::core::String what, foundation::script::Entity who);
    static void vector(foundation::core::String what, foundation::core::Float3 value);

    static std::vector<ProbeEntry>& Entries();
    // The `what` of every entry, in order.
    static std::vector<std::string> Whats();
    // The numbers reported under `what`, in order.
    static std::vector<double> Numbers(std::string const& what);
    static std::size_t Count(std::string const& what);
};

// Enters Probe in the global type registry, once.
void RegisterProbe();

} // namespace engine::script::testing
