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
