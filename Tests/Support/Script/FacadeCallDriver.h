#pragma once
// What the facade suite asks of a script back end: a manager, and a way to
// make one facade call from script code of a context and to hand back what
// the script got. Each back end supplies a driver, so that the same cases
// run through every language.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Script/Script.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation::script::testing
{

// A static call on the script type `type`, or with a receiver a call on that
// value. Arguments are of the parameters' exact types.
struct FacadeCall
{
    std::string type;
    std::string method;
    std::vector<core::Variant> args;
    core::Variant receiver;
};

class IFacadeCallDriver
{
public:
    virtual ~IFacadeCallDriver() = default;

    // A manager that has bound nothing yet.
    virtual core::RefPtr<IScriptManager> CreateManager(core::IAllocator& allocator) = 0;
    // Loads into the context what Run needs, once per context.
    virtual core::ErrorCode Prepare(IScriptContext& context) = 0;
    // The call made by script code of the context; an error when the script
    // call failed (InvalidArgument for arguments the method refused).
    virtual core::Result<core::Variant, core::ErrorCode> Run(IScriptContext& context, FacadeCall const& call) = 0;
};

struct FacadeBackend
{
    std::string name;
    std::function<std::unique_ptr<IFacadeCallDriver>()> make;
    // False for a language with one number type: a script cannot hand an
    // int where an int64 is asked for, its number simply becomes one.
    bool typedNumbers = true;
};

// The tests' own back end.
FacadeBackend TestFacadeBackend();

} // namespace foundation::script::testing
