#pragma once
// What a source must not hold before the library compiles it, and what a
// source the library stopped on most likely held.
//
// Before any build: brackets nested deeper than kMaxNestingDepth, since the
// library's parser and compiler recurse on the thread's stack for each
// level and a deep enough source overflows it.
//
// After a build the library ended inside (AngelScriptTrialBuild.h), the
// constructs below name the line to report. They are judged by name without
// the types the compiler resolves, so they only explain a stop and never
// refuse a source by themselves:
//   - a class name of 100 characters or more (enum and interface names
//     of any length build);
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
// Far beyond what a written script nests, and far below a depth whose
// recursion fills a thread's stack in the sanitizer build.
inline constexpr core::u32 kMaxNestingDepth = 256;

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

// The first "(", "[" or "{" (outside comments and string literals) nested
// deeper than kMaxNestingDepth.
SourceRefusal FindExcessNesting(core::StringView source);

// The first refused construct of the source (outside comments and string
// literals), judged with the names the module's sources declare; the
// engine's own functions are asked of `engine`.
SourceRefusal FindRefusedConstruct(core::StringView source, DeclaredNames const& declared, EngineVoidNames engine);

} // namespace foundation::script::angelscript
