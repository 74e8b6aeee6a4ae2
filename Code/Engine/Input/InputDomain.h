#pragma once
// The input feature's domain record: the script class Input and the input
// map resource module; no scene managers.
namespace engine
{
struct DomainModule;
}

namespace engine::input
{

// "input"; built once.
engine::DomainModule const& InputDomain();

} // namespace engine::input
