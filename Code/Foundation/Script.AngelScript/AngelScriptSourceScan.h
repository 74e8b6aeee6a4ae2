#pragma once
// What a source must not hold before the library compiles it. Debian's
// library checks its own state with assertions that end the process, and
// some invalid sources reach them or a null pointer inside it; each such
// construct is refused here first, with a compile error naming its line:
//   - a script type name of 100 characters or more;
//   - a value that is nothing (a call of a function returning void, or of
//     any object once some opCall returns void) or a string literal as an
//     operand of a bitwise or shift operator (| & ^ << >> >>> and their
//     assignments);
//   - a member without a return type (a constructor, or a misspelt one)
//     marked final or override;
//   - a property accessor without a body outside an interface ("get;").
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::script::angelscript
{

inline constexpr core::u32 kMaxScriptTypeNameLength = 99;

struct SourceRefusal
{
    // 1-based; 0 when the source holds nothing refused.
    core::i32 line = 0;
    core::String text;
};

// Whether a function, method or funcdef the engine binds under `name`
// returns nothing (any one of them, when several share the name).
struct EngineVoidNames
{
    bool (*test)(core::StringView name, void* user) = nullptr;
    void* user = nullptr;
};

// The names a source declares as returning nothing: functions, methods and
// funcdefs written "void name(", and variables of such funcdef types. They
// point into the source.
void CollectVoidNames(core::StringView source, core::Array<core::StringView>& names);

// The first refused construct of the source (outside comments and string
// literals). `voidNames` are the names the module's sources declare as
// returning nothing; the engine's own are asked of `engine`.
SourceRefusal FindRefusedConstruct(core::StringView source, core::Span<core::StringView const> voidNames,
                                   EngineVoidNames engine);

} // namespace foundation::script::angelscript
