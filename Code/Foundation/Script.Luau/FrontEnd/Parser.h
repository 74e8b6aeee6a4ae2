#pragma once
// Luau source to syntax tree. Parsing stops at the first syntax error: the
// result then holds that one error and no tree.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script.Luau/FrontEnd/Ast.h"

namespace foundation::script::luau
{

struct ParseError
{
    Location location;
    String message;
};

struct ParseOptions
{
    // Nesting of blocks, expressions and types past which the source is
    // refused rather than risking the native stack.
    core::u32 maxDepth = 200;
    // Nesting plus the operators and suffixes chained at each level (a + b +
    // c, a.b.c, f()()), along any path from the root: the tree is as deep as
    // that, and the walks over it recurse along it.
    core::u32 maxPathLength = 1000;
};

struct ParseResult
{
    AstStatBlock* root = nullptr; // null when there is an error
    core::Array<ParseError> errors;
};

class Parser
{
public:
    // The tree lives in `arena`; nothing of it points into `source`.
    static ParseResult Parse(StringView source, AstArena& arena, ParseOptions const& options = {});
};

} // namespace foundation::script::luau
