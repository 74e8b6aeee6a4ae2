/*
 * Keeps a journal of what scripts report and exposes the reporting calls to scripts through
 * reflection. RegisterProbe enters the type in the global registry; from then on each reporting
 * method appends one entry to a single list, and Whats, Numbers and Count read that list back. The
 * list is shared by the whole process and nothing here empties it, so entries from an earlier test
 * remain until a caller clears Entries().
 */
#include "Probe.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Support/StdText.h"

namespace engine::script::testing
{

namespace core = foundation::core;
using foundation::testing::Text;

core::TypeInfo const& Probe::StaticType()
{
    // Static because the function returns a reference into it.
    static core::TypeData const data = core::TypeBuilder<Probe>("Probe", "rtti::scripttest", &core::Object::StaticType())
                                           .Method<&Probe::note>("note", "what")
                                           .Method<&Probe::number>("number", "what", "value")
                                           .Method<&Probe::entity>("entity", "what", "who")
                                           .Method<&Probe::vector>("vector", "what", "value")
                                           .Constructor<>()
                                           .Build();
    return data.info;
}

std::vector<ProbeEntry>& Probe::Entries()
{
    static std::vector<ProbeEntry> entries;
    return entries;
}

void Probe::note(core::String what)
{
    Entries().push_back({Text(what.View())});
}

void Probe::number(core::String what, double value)
{
    Entries().push_back({Text(what.View()), value});
}

void Probe::entity(core::String what, foundation::script::Entity who)
{
    ProbeEntry entry{Text(what.View())};
    // The name is copied now, so the entry stays readable after the entity is gone.
    entry.text = Text(who.name().View());
    Entries().push_back(entry);
}

void Probe::vector(core::String what, core::Float3 value)
{
    ProbeEntry entry{Text(what.View())};
    entry.vector = value;
    Entries().push_back(entry);
}

std::vector<std::string> Probe::Whats()
{
    std::vector<std::string> whats;
    for (ProbeEntry const& entry : Entries())
        whats.push_back(entry.what);
    return whats;
}

std::vector<double> Probe::Numbers(std::string const& what)
{
    std::vector<double> numbers;
    // An entry made by another method under the same text is included too, with its default number
    // 0.
    for (ProbeEntry const& entry : Entries())
        if (entry.what == what)
            numbers.push_back(entry.number);
    return numbers;
}

std::size_t Probe::Count(std::string const& what)
{
    std::size_t count = 0;
    for (ProbeEntry const& entry : Entries())
        count += entry.what == what ? 1 : 0;
    return count;
}

void RegisterProbe()
{
    static bool const once = []
    {
        core::GlobalTypeRegistry().Register(Probe::StaticType());
        return true;
    }();
    (void)once;
}

} // namespace engine::script::testing
