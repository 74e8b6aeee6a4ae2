#pragma once
// What a source must not hold before the library compiles it. Debian's
// library checks its own state with assertions that end the process, and
// some invalid sources reach them or a null pointer inside it; each such
// construct is refused here first, with a compile error naming its line:
//   - a script type name of 100 characters or more;
//   - operands of a kind the library's compiler cannot take for the
//     operator: a value that is nothing (a call of a function returning
//     void, or of any object once some opCall returns void) for any binary
//     operator; a string literal for bitwise, shift and identity ("is")
//     operators; a bool literal for those and for ordering; null or a
//     handle made with '@' for arithmetic, bitwise, shift, logical and
//     ordering operators; a number, or a name declared of a primitive
//     type, for identity;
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

// Names the module's sources declare, pointing into the sources: `nothing`
// returns nothing (functions, methods and funcdefs written "void name(",
// and variables of such funcdef types); `plain` is of a primitive type
// (variables and functions written "int name", "const float name", ...).
struct DeclaredNames
{
    core::Array<core::StringView> nothing;
    // With the values of enums.
    core::Array<core::StringView> plain;
    // Arrays of a primitive type: "array<int> name", "int[] name".
    core::Array<core::StringView> plainArrays;
};

void CollectDeclaredNames(core::StringView source, DeclaredNames& names);

// The first refused construct of the source (outside comments and string
// literals), judged with the names the module's sources declare; the
// engine's own functions are asked of `engine`.
SourceRefusal FindRefusedConstruct(core::StringView source, DeclaredNames const& declared, EngineVoidNames engine);

} // namespace foundation::script::angelscript
