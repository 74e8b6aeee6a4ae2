#pragma once
// Debian's library checks its own state with assertions that end the
// process, and its parser and compiler recurse without a bound. No scan of
// the text can tell every source that reaches one without the types the
// compiler resolves, so a module is built once in a child process first: an
// assertion, a crash or a stack overflow there ends only the child, and the
// module is built for real only when the child's build came to its end.
#include "Foundation/Core/Base.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"

namespace foundation::script::angelscript
{

enum class TrialBuild : core::u8
{
    // The library's build ran to its end (built or not).
    Finished,
    // The child ended inside the library.
    Stopped,
    // No child could be made, or it gave no answer in time: nothing is known.
    Unknown,
};

// Builds the module's sections in a child process, with global variables
// left uninitialised there (the child runs no script code), and forgets
// the child's build. The module itself is untouched.
TrialBuild TrialBuildInChild(asIScriptModule* module, core::u32 timeoutMilliseconds);

} // namespace foundation::script::angelscript
