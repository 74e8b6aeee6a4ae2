/*
 * Recursive-descent parsing of Luau source into an arena-allocated tree, resolving names to
 * locals, upvalues or globals as they are read. The lexer supplies tokens on demand, with one
 * token of lookahead past the current one; blocks call statements, which call expressions and
 * types. Stacks of locals, functions, loops and repeat conditions mirror the nesting at the
 * current token, so the moment a local is pushed or popped decides what a name means. A failed
 * step records the first error and returns null or false, which callers pass up until the public
 * entry returns that error without a tree.
 */
#include "Foundation/Script.Luau/FrontEnd/Parser.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Luau/FrontEnd/Lexer.h"

#include <cstring>

namespace foundation::script::luau
{

namespace
{

using core::u32;

// Lets contextual keywords be written as plain literals: the bytes are viewed as char8_t, the
// character type StringView takes here.
bool SameText(StringView a, char const* b) noexcept
{
    return a == StringView(reinterpret_cast<char8_t const*>(b));
}

// How strongly an operator holds its two sides. ParseExpression takes an operator while `left`
// exceeds its current limit, then reads the right operand with `right` as the new limit.
struct BinaryPriority
{
    u32 left;
    u32 right;
};

// Higher binds tighter; a right priority below the left one makes the
// operator right-associative.
BinaryPriority PriorityOf(AstBinaryOp op) noexcept
{
    switch (op)
    {
    case AstBinaryOp::Add:
    // Equal priorities group to the left: in a - b - c the right operand is read with limit 6, the
    // second minus has 6, not more, so b returns alone and the result is (a - b) - c.
    case AstBinaryOp::Sub: return {6, 6};
    case AstBinaryOp::Mul:
    case AstBinaryOp::Div:
    case AstBinaryOp::FloorDiv:
    case AstBinaryOp::Mod: return {7, 7};
    // In a ^ b ^ c the right operand is read with limit 9 and the second caret has 10, so it is
    // taken there: a ^ (b ^ c).
    case AstBinaryOp::Pow: return {10, 9};
    case AstBinaryOp::Concat: return {5, 4};
    case AstBinaryOp::CompareNe:
    case AstBinaryOp::CompareEq:
    case AstBinaryOp::CompareLt:
    case AstBinaryOp::CompareLe:
    case AstBinaryOp::CompareGt:
    case AstBinaryOp::CompareGe: return {3, 3};
    case AstBinaryOp::And: return {2, 2};
    case AstBinaryOp::Or: return {1, 1};
    }
    // Priority 0 does not exceed even the lowest limit, 0, so a value without a case above would
    // end the expression instead of being read as an operator.
    return {0, 0};
}

// Sits between the multiplicative operators (7) and the power operator (10), so -a ^ b is -(a ^ b)
// while -a * b is (-a) * b.
constexpr u32 kUnaryPriority = 8;

// Writes `op` on success and leaves it untouched on false, so a caller must test the result before
// reading it; ParseExpression does so by short-circuit.
bool BinaryOpOf(TokenKind kind, AstBinaryOp& op) noexcept
{
    switch (kind)
    {
    case TokenKind::Plus: op = AstBinaryOp::Add; return true;
    case TokenKind::Minus: op = AstBinaryOp::Sub; return true;
    case TokenKind::Star: op = AstBinaryOp::Mul; return true;
    case TokenKind::Slash: op = AstBinaryOp::Div; return true;
    case TokenKind::DoubleSlash: op = AstBinaryOp::FloorDiv; return true;
    case TokenKind::Percent: op = AstBinaryOp::Mod; return true;
    case TokenKind::Caret: op = AstBinaryOp::Pow; return true;
    case TokenKind::Concat: op = AstBinaryOp::Concat; return true;
    case TokenKind::NotEqual: op = AstBinaryOp::CompareNe; return true;
    case TokenKind::Equal: op = AstBinaryOp::CompareEq; return true;
    case TokenKind::Less: op = AstBinaryOp::CompareLt; return true;
    case TokenKind::LessEqual: op = AstBinaryOp::CompareLe; return true;
    case TokenKind::Greater: op = AstBinaryOp::CompareGt; return true;
    case TokenKind::GreaterEqual: op = AstBinaryOp::CompareGe; return true;
    case TokenKind::And: op = AstBinaryOp::And; return true;
    case TokenKind::Or: op = AstBinaryOp::Or; return true;
    default: return false;
    }
}

// Yields the plain operator behind a compound assignment, so `a += b` gives Add. As with
// BinaryOpOf, `op` holds nothing useful when the result is false.
bool CompoundOpOf(TokenKind kind, AstBinaryOp& op) noexcept
{
    switch (kind)
    {
    case TokenKind::PlusAssign: op = AstBinaryOp::Add; return true;
    case TokenKind::MinusAssign: op = AstBinaryOp::Sub; return true;
    case TokenKind::StarAssign: op = AstBinaryOp::Mul; return true;
    case TokenKind::SlashAssign: op = AstBinaryOp::Div; return true;
    case TokenKind::DoubleSlashAssign: op = AstBinaryOp::FloorDiv; return true;
    case TokenKind::PercentAssign: op = AstBinaryOp::Mod; return true;
    case TokenKind::CaretAssign: op = AstBinaryOp::Pow; return true;
    case TokenKind::ConcatAssign: op = AstBinaryOp::Concat; return true;
    default: return false;
    }
}

// What `goto` and `::` read as in the languages Luau is often confused with
// gets a message that says so.
bool IsAssignable(AstExpr const* expression) noexcept
{
    // Parentheses and calls fail this test: (a) = 1 is refused because the target is a group node,
    // and f() = 1 because it is a call.
    return expression->kind == AstKind::AstExprLocal || expression->kind == AstKind::AstExprGlobal ||
           expression->kind == AstKind::AstExprIndexName || expression->kind == AstKind::AstExprIndexExpr;
}

// Holds the whole state of one parse. The failure flag is not reset and the lexer moves forward,
// so an object serves one Run and Parser::Parse builds a new one per source.
class ParserImpl
{
public:
    // The arena is kept by reference and must outlive the parser and the tree; the options are
    // copied.
    ParserImpl(StringView source, AstArena& arena, ParseOptions const& options)
        : m_lexer(source, arena), m_arena(arena), m_options(options)
    {
    }

    // Parses the whole source as the body of an implicit outermost function, then hands back
    // either the root or the recorded error.
    ParseResult Run()
    {
        ParseResult result;
        // The first token is loaded straight from the lexer instead of through Advance, so
        // m_previousEnd keeps its starting value until a token is really consumed.
        m_current = m_lexer.Next();
        // The main chunk is function depth 0, has no enclosing loops and accepts `...`. The entry
        // must exist before parsing begins, since CurrentFunction reads the back of the stack.
        m_functions.PushBack(FunctionState{0, 0, true});
        AstStatBlock* root = ParseBlock();
        // A block also stops at `end`, `else`, `until` or a lexer error. At the top level nothing
        // can consume those, so a stray `end` is reported here as unexpected input.
        if (root != nullptr && !Check(TokenKind::Eof))
            FailExpected(u8"<eof>", u8"");
        // The flag decides rather than `root`, because the check just above can fail after a root
        // was built; that tree is then withheld.
        if (m_failed)
        {
            result.errors.PushBack(std::move(m_error));
            return result;
        }
        result.root = root;
        return result;
    }

private:
    // What the parser must know about a function whose body it is inside. Entries are stacked, the
    // innermost at the back.
    struct FunctionState
    {
        // 0 for the main chunk and one more for each enclosing function body; comparing it with a
        // local's functionDepth tells an upvalue from a plain local.
        u32 depth;
        // Loops below this index belong to outer functions, so `break` and `continue` must not
        // reach them.
        u32 loopBase; // m_loops size when the function began
        // Tells whether `...` may be used as an expression. A nested function does not inherit it.
        bool vararg;
    };

    // Records the first `continue` aimed at this loop. ParseRepeat reads it once the body ends;
    // the other loops discard it.
    struct LoopState
    {
        bool hasContinue = false;
        Position firstContinue;
    };

    // While a repeat's condition is parsed: locals of its body declared
    // after the first `continue` are not initialised when the condition runs.
    struct RepeatCondition
    {
        // Half-open range of m_locals indexes covering the body's own locals: bodyMark is the
        // stack size before the body, conditionMark the size when the condition starts.
        u32 bodyMark;
        u32 conditionMark;
        Position firstContinue;
    };

    // Counts one level of recursion for as long as the object lives. The caller must test Ok()
    // before going deeper and return null when it is false.
    class DepthGuard
    {
    public:
        explicit DepthGuard(ParserImpl& parser) noexcept : m_parser(parser)
        {
            ++m_parser.m_depth;
            ++m_parser.m_pathLength;
        }
        // Undoes the constructor on every exit, including the one taken when Ok() was false,
        // because the counting happened before the test.
        ~DepthGuard()
        {
            --m_parser.m_depth;
            --m_parser.m_pathLength;
        }
        DepthGuard(DepthGuard const&) = delete;
        DepthGuard& operator=(DepthGuard const&) = delete;

        // False (and the error recorded) when the nesting is too deep.
        bool Ok()
        {
            // Two limits apply: depth bounds the parser's own recursion, path length also includes
            // the links that ChainGuard adds. With the default depth of 200, a top-level `local v
            // = x` reaches 4 (block, statement, expression, suffixed expression) and a pair of
            // parentheses adds 2, so 98 pairs pass and 99 do not.
            if (m_parser.m_depth <= m_parser.m_options.maxDepth &&
                m_parser.m_pathLength <= m_parser.m_options.maxPathLength)
                return true;
            m_parser.Fail(m_parser.m_current.location,
                          String(u8"Exceeded allowed recursion depth; simplify your expression to make the code "
                                 u8"compile"));
            return false;
        }

    private:
        ParserImpl& m_parser;
    };

    // Each link of a chain (a + b + c, a.b.c) deepens the tree by one.
    class ChainGuard
    {
    public:
        explicit ChainGuard(ParserImpl& parser) noexcept : m_parser(parser) {}
        // Gives back the links of this chain, so that a sibling expression starts from the same
        // path length as this one did.
        ~ChainGuard() { m_parser.m_pathLength -= m_links; }
        ChainGuard(ChainGuard const&) = delete;
        ChainGuard& operator=(ChainGuard const&) = delete;

        // Counts first and tests afterwards; the failing link is therefore included in m_links and
        // the destructor still restores the exact count. The parser's own recursion does not grow
        // with a chain, hence no change to m_depth.
        bool Link()
        {
            ++m_links;
            ++m_parser.m_pathLength;
            if (m_parser.m_pathLength <= m_parser.m_options.maxPathLength)
                return true;
            m_parser.FailChain();
            return false;
        }

    private:
        ParserImpl& m_parser;
        u32 m_links = 0;
    };

    // ---- tokens ----

    void Advance()
    {
        // Must be saved before the token is replaced: Make uses it as the end of a finished node,
        // and ParseCall uses it to notice a line break.
        m_previousEnd = m_current.location.end;
        // A token already peeked is used up first; asking the lexer again here would lose it.
        if (m_hasLookahead)
        {
            m_current = m_lookahead;
            m_hasLookahead = false;
        }
        else
        {
            m_current = m_lexer.Next();
        }
    }

    // Peeks one token past the current one without consuming anything. The reference is to a
    // single slot, so it shows a different token once Advance and another peek have happened.
    Token const& Lookahead()
    {
        if (!m_hasLookahead)
        {
            m_lookahead = m_lexer.Next();
            m_hasLookahead = true;
        }
        return m_lookahead;
    }

    bool Check(TokenKind kind) const noexcept { return m_current.kind == kind; }

    bool Accept(TokenKind kind)
    {
        if (!Check(kind))
            return false;
        Advance();
        return true;
    }

    // For words such as `type`, `export`, `continue` or `read`, which arrive as ordinary names and
    // act as keywords only in certain positions.
    bool CheckName(char const* text) const noexcept
    {
        return m_current.kind == TokenKind::Name && SameText(m_current.text, text);
    }

    // ---- errors ----

    std::nullptr_t Fail(Location const& location, String message)
    {
        // The first error wins. Callers may report again while unwinding without replacing the
        // real cause. The nullptr result lets a caller write `return Fail(...)` for whichever node
        // pointer it returns.
        if (!m_failed)
        {
            m_failed = true;
            m_error.location = location;
            m_error.message = std::move(message);
        }
        return nullptr;
    }

    // A lexer error at the current token wins over what the parser expected.
    std::nullptr_t FailExpected(StringView expected, StringView context)
    {
        // An Error token carries the lexer's message in its text, which says more than "got
        // something else" would.
        if (m_current.kind == TokenKind::Error)
            return Fail(m_current.location, String(m_current.text));
        String const got = DescribeToken(m_current);
        // An empty context drops the "when parsing" part, for places where the expected text
        // already explains itself.
        if (context.IsEmpty())
            return Fail(m_current.location, core::Format(u8"Expected {}, got {}", expected, got.View()));
        return Fail(m_current.location,
                    core::Format(u8"Expected {} when parsing {}, got {}", expected, context, got.View()));
    }

    // Reports at the current token; when ParseExpression calls Link, that is the operator which
    // went past the limit.
    std::nullptr_t FailChain()
    {
        return Fail(m_current.location,
                    String(u8"Exceeded allowed recursion depth; simplify your expression to make the code compile"));
    }

    // Consumes the token or records an error, leaving the current token in place on failure. The
    // message text is built only once the match has failed.
    bool Expect(TokenKind kind, StringView context)
    {
        if (Accept(kind))
            return true;
        String const expected = core::Format(u8"'{}'", reinterpret_cast<char8_t const*>(TokenKindText(kind)));
        FailExpected(expected, context);
        return false;
    }

    // The closing token of a construct that began at `opening`.
    bool ExpectMatch(TokenKind closing, char const* openingText, Position opening)
    {
        // `opening` matters for the message alone. The match itself is a plain token test, so
        // nesting is kept right by the call structure and not here.
        if (Accept(closing))
            return true;
        if (m_current.kind == TokenKind::Error)
        {
            Fail(m_current.location, String(m_current.text));
            return false;
        }
        String const got = DescribeToken(m_current);
        char8_t const* closingText = reinterpret_cast<char8_t const*>(TokenKindText(closing));
        char8_t const* opened = reinterpret_cast<char8_t const*>(openingText);
        // Names the column when both ends share a line and the line otherwise: for `f(1` followed
        // by a token two lines down, the message points back to the line of the parenthesis.
        if (opening.line == m_current.location.begin.line)
            Fail(m_current.location, core::Format(u8"Expected '{}' (to close '{}' at column {}), got {}", closingText,
                                                  opened, opening.column, got.View()));
        else
            Fail(m_current.location, core::Format(u8"Expected '{}' (to close '{}' at line {}), got {}", closingText,
                                                  opened, opening.line, got.View()));
        return false;
    }

    // Fills `name` on success and leaves it untouched on failure, so callers must stop when this
    // returns false.
    bool ExpectName(StringView context, Token& name)
    {
        if (Check(TokenKind::Name))
        {
            name = m_current;
            // The tree must not point into the source, so the text is copied to the arena before
            // it is stored in a node.
            name.text = m_arena.Copy(m_current.text);
            Advance();
            return true;
        }
        FailExpected(u8"identifier", context);
        return false;
    }

    // ---- nodes ----

    template <class T>
    T* Make(Position begin)
    {
        // The node ends where the last consumed token ended. It must therefore be called after the
        // construct's final token is consumed; earlier, the location would stop short.
        return m_arena.New<T>(Location{begin, m_previousEnd});
    }

    template <class T>
    AstArray<T> CopyArray(core::Array<T> const& items)
    {
        AstArray<T> result;
        // An empty list costs no arena memory and returns a default AstArray, which callers read
        // through `size`.
        if (items.IsEmpty())
            return result;
        result.data = static_cast<T*>(m_arena.Allocate(sizeof(T) * items.Size(), alignof(T)));
        // The elements are copied as raw bytes, so T has to be trivially copyable, such as a
        // pointer or a plain struct. An element type that owned memory would break here.
        std::memcpy(static_cast<void*>(result.data), items.Data(), sizeof(T) * items.Size());
        result.size = static_cast<u32>(items.Size());
        return result;
    }

    // ---- scopes ----

    FunctionState& CurrentFunction() { return m_functions.Back(); }

    // Finds the visible local of that name, or null when the name must be global. `index`, when
    // given, receives its slot in m_locals and stays untouched if nothing is found.
    AstLocal* FindLocal(StringView name, u32* index = nullptr) const
    {
        // Searching from the top finds the innermost declaration first. The loop counts from
        // Size() down to 1 and uses i - 1, so the unsigned counter does not wrap at zero.
        for (core::usize i = m_locals.Size(); i > 0; --i)
        {
            AstLocal* local = m_locals[i - 1];
            if (local->name == name)
            {
                if (index != nullptr)
                    *index = static_cast<u32>(i - 1);
                return local;
            }
        }
        return nullptr;
    }

    // Creates the local without making it visible; PushLocal does that. The two are separate so
    // that initialisers and annotations can be read before the name takes effect.
    AstLocal* NewLocal(Token const& name, AstType* annotation)
    {
        AstLocal* local = m_arena.New<AstLocal>();
        local->name = name.text;
        local->location = name.location;
        local->functionDepth = CurrentFunction().depth;
        // Loops counted inside the current function alone: with 3 open loops of which 2 lie
        // outside the function, the depth is 3 - 2 = 1. A for loop's variables are made before its
        // loop is pushed, so they get the depth outside it.
        local->loopDepth = static_cast<u32>(m_loops.Size() - CurrentFunction().loopBase);
        local->annotation = annotation;
        return local;
    }

    void PushLocal(AstLocal* local)
    {
        // The lookup has to precede the push, or the local would be recorded as shadowing itself.
        // It is null when no earlier local of that name is visible.
        local->shadow = FindLocal(local->name);
        m_locals.PushBack(local);
    }

    // Ends a scope by cutting the stack back to a size saved earlier. The nodes stay in the arena,
    // since the tree still refers to them.
    void PopLocals(core::usize mark)
    {
        while (m_locals.Size() > mark)
            m_locals.PopBack();
    }

    AstExpr* ResolveName(Token const& name)
    {
        u32 index = 0;
        AstLocal* local = FindLocal(name.text, &index);
        if (local == nullptr)
        {
            // A name without a visible local is taken as a global, so an unknown name is not an
            // error at this stage.
            auto* global = m_arena.New<AstExprGlobal>(name.location);
            global->name = name.text;
            return global;
        }
        for (RepeatCondition const& condition : m_repeatConditions)
        {
            // In `repeat local a = 1 if c then continue end local b = 2 until b`, as a whole
            // chunk, the marks are 0 and 2. `b` has index 1 and lies after the `continue`, so it
            // is refused; `a` has index 0 but lies before it and passes.
            if (index >= condition.bodyMark && index < condition.conditionMark &&
                condition.firstContinue < local->location.begin)
            {
                return Fail(name.location,
                            core::Format(u8"Local {} used in the repeat..until condition is undefined because "
                                         u8"continue statement on line {} jumps over it",
                                         local->name, condition.firstContinue.line));
            }
        }
        auto* use = m_arena.New<AstExprLocal>(name.location);
        use->local = local;
        // FindLocal sees only open scopes, so a different depth means the local belongs to an
        // enclosing function. A local of depth 0 used inside a function of depth 1 is an upvalue.
        use->upvalue = local->functionDepth != CurrentFunction().depth;
        return use;
    }

    // ---- blocks and statements ----

    bool BlockFollows() const noexcept
    {
        // Tokens that end a block without being consumed; the caller checks that it got the one it
        // needs. Error is included so that the caller's check reports the lexer's message.
        switch (m_current.kind)
        {
        case TokenKind::Eof:
        case TokenKind::Error:
        case TokenKind::Else:
        case TokenKind::ElseIf:
        case TokenKind::End:
        case TokenKind::Until: return true;
        default: return false;
        }
    }

    // `continue` is a statement only where nothing else could follow it.
    bool AtContinueStatement()
    {
        // Since `continue` is an ordinary name in Luau, `continue = 1` and `continue()` must still
        // parse as expression statements; the token after it decides.
        if (!CheckName("continue"))
            return false;
        switch (Lookahead().kind)
        {
        case TokenKind::Eof:
        case TokenKind::Else:
        case TokenKind::ElseIf:
        case TokenKind::End:
        case TokenKind::Until:
        case TokenKind::Semicolon: return true;
        default: return false;
        }
    }

    // Opens its own scope unless `scoped` is false (a repeat keeps its body's
    // scope open for the condition).
    AstStatBlock* ParseBlock(bool scoped = true)
    {
        // Blocks nest through statements, so they count towards the depth like expressions do.
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        // Taken before the first statement, so that the block's own locals are exactly those above
        // this size at the end.
        core::usize const mark = m_locals.Size();
        core::Array<AstStat*> body;
        while (!BlockFollows())
        {
            bool last = false;
            AstStat* statement = nullptr;
            if (Check(TokenKind::Return))
            {
                statement = ParseReturn();
                // These statements must end their block. Tokens after them are left for the
                // caller, so `return 1 x = 2` fails where the caller wants its closing token.
                last = true;
            }
            else if (Check(TokenKind::Break))
            {
                statement = ParseBreak();
                last = true;
            }
            else if (AtContinueStatement())
            {
                statement = ParseContinue();
                last = true;
            }
            else
            {
                statement = ParseStatement();
            }
            // Locals pushed so far are left on the stack here. That does no harm, because an error
            // ends the whole parse.
            if (statement == nullptr)
                return nullptr;
            body.PushBack(statement);
            // One semicolon may follow a statement. It belongs to no statement, so a semicolon
            // with nothing before it reaches ParseStatement and fails.
            Accept(TokenKind::Semicolon);
            if (last)
                break;
        }
        if (scoped)
            PopLocals(mark);
        AstStatBlock* block = m_arena.New<AstStatBlock>(Location{begin, m_previousEnd});
        // With no statement consumed, m_previousEnd is the end of the token before the block. In
        // `do end` that lies ahead of `begin`, so the location is collapsed to one point.
        if (body.IsEmpty())
            block->location = Location{begin, begin};
        block->body = CopyArray(body);
        return block;
    }

    AstStat* ParseReturn()
    {
        Position const begin = m_current.location.begin;
        Advance();
        core::Array<AstExpr*> list;
        // A bare `return` is recognised by what follows: a block end or a semicolon. Anything else
        // must start a value.
        if (!BlockFollows() && !Check(TokenKind::Semicolon))
        {
            if (!ParseExpressionList(list))
                return nullptr;
        }
        auto* node = Make<AstStatReturn>(begin);
        node->list = CopyArray(list);
        return node;
    }

    AstStat* ParseBreak()
    {
        Position const begin = m_current.location.begin;
        Location const where = m_current.location;
        Advance();
        // Compares with the function's base and not with zero: in `while c do f(function() break
        // end) end` one loop is open, but the inner function's base is also 1, so the `break` is
        // refused.
        if (m_loops.Size() == CurrentFunction().loopBase)
            return Fail(where, String(u8"break statement must be inside a loop"));
        return Make<AstStatBreak>(begin);
    }

    AstStat* ParseContinue()
    {
        Position const begin = m_current.location.begin;
        Location const where = m_current.location;
        Advance();
        if (m_loops.Size() == CurrentFunction().loopBase)
            return Fail(where, String(u8"continue statement must be inside a loop"));
        LoopState& loop = m_loops.Back();
        // Only the first `continue` is kept. A body local declared before it is initialised on
        // each way to the condition, so the earliest position is the strictest one to compare
        // with.
        if (!loop.hasContinue)
        {
            loop.hasContinue = true;
            loop.firstContinue = begin;
        }
        return Make<AstStatContinue>(begin);
    }

    // Picks the statement form from the current token, with one more token for the contextual
    // words. Whatever matches none of them is tried as an assignment or a call.
    AstStat* ParseStatement()
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        switch (m_current.kind)
        {
        case TokenKind::If: return ParseIf();
        case TokenKind::While: return ParseWhile();
        case TokenKind::Do: return ParseDo();
        case TokenKind::For: return ParseFor();
        case TokenKind::Repeat: return ParseRepeat();
        case TokenKind::Function: return ParseFunctionStatement(AstArray<AstAttribute>());
        case TokenKind::Local: return ParseLocal(AstArray<AstAttribute>());
        case TokenKind::Attribute:
        case TokenKind::AtBracket: return ParseAttributedStatement();
        case TokenKind::DoubleColon:
            return Fail(m_current.location, String(u8"Labels are not supported in Luau ('::' starts a type cast)"));
        default: break;
        }
        // `type` opens a declaration only before a name or `function`. In `type(x)` or `type = 5`
        // the next token is neither, so the word falls through to the expression statement.
        if (CheckName("type"))
        {
            TokenKind const next = Lookahead().kind;
            if (next == TokenKind::Name)
                return ParseTypeAlias(m_current.location.begin, false);
            if (next == TokenKind::Function)
                return ParseTypeFunction(m_current.location.begin, false);
        }
        if (CheckName("export") && Lookahead().kind == TokenKind::Name && SameText(Lookahead().text, "type"))
        {
            Position const begin = m_current.location.begin;
            // Steps onto `type`, the token both functions below expect to consume first. `begin`
            // was saved before that, so the node's location includes `export`.
            Advance();
            if (Lookahead().kind == TokenKind::Function)
                return ParseTypeFunction(begin, true);
            return ParseTypeAlias(begin, true);
        }
        // Two names in a row cannot start a valid statement, so this message takes nothing away
        // from code that uses `goto` as a variable name.
        if (CheckName("goto") && Lookahead().kind == TokenKind::Name)
            return Fail(m_current.location, String(u8"goto statements are not supported in Luau"));
        return ParseExpressionStatement();
    }

    // Also parses the `elseif` branches by calling itself: the leading Advance consumes `if` or
    // `elseif` alike.
    AstStat* ParseIf()
    {
        Position const begin = m_current.location.begin;
        Advance();
        AstExpr* condition = ParseExpression();
        if (condition == nullptr)
            return nullptr;
        Location const thenLocation = m_current.location;
        if (!Expect(TokenKind::Then, u8"if statement"))
            return nullptr;
        AstStatBlock* thenBody = ParseBlock();
        if (thenBody == nullptr)
            return nullptr;
        AstStat* elseBody = nullptr;
        Location elseLocation;
        if (Check(TokenKind::ElseIf))
        {
            elseLocation = m_current.location;
            // The call below skips ParseStatement and its guard, so the level has to be counted
            // here; a long run of `elseif` is as deep as it is long.
            DepthGuard guard(*this);
            if (!guard.Ok())
                return nullptr;
            // The nested if starts at `elseif` and ends at the shared `end`.
            elseBody = ParseIf();
            if (elseBody == nullptr)
                return nullptr;
        }
        else
        {
            if (Check(TokenKind::Else))
            {
                elseLocation = m_current.location;
                Advance();
                elseBody = ParseBlock();
                if (elseBody == nullptr)
                    return nullptr;
            }
            // Reached only in the last branch of a chain. The one `end` closes the whole chain,
            // and the outer calls must not ask for another.
            if (!ExpectMatch(TokenKind::End, "if", begin))
                return nullptr;
        }
        auto* node = Make<AstStatIf>(begin);
        node->condition = condition;
        node->thenBody = thenBody;
        node->elseBody = elseBody;
        node->thenLocation = thenLocation;
        node->elseLocation = elseLocation;
        return node;
    }

    // Wraps the block in a loop entry, which is what makes `break` and `continue` legal inside it.
    // The entry is removed on failure as well.
    AstStatBlock* ParseLoopBody()
    {
        m_loops.PushBack(LoopState{});
        AstStatBlock* body = ParseBlock();
        m_loops.PopBack();
        return body;
    }

    AstStat* ParseWhile()
    {
        Position const begin = m_current.location.begin;
        Advance();
        // The condition is read before the loop is entered, so it is not part of the body's scope
        // or loop depth.
        AstExpr* condition = ParseExpression();
        if (condition == nullptr)
            return nullptr;
        Location const doLocation = m_current.location;
        if (!Expect(TokenKind::Do, u8"while loop"))
            return nullptr;
        AstStatBlock* body = ParseLoopBody();
        if (body == nullptr || !ExpectMatch(TokenKind::End, "while", begin))
            return nullptr;
        auto* node = Make<AstStatWhile>(begin);
        node->condition = condition;
        node->body = body;
        node->doLocation = doLocation;
        return node;
    }

    AstStat* ParseDo()
    {
        Position const begin = m_current.location.begin;
        Advance();
        AstStatBlock* body = ParseBlock();
        if (body == nullptr || !ExpectMatch(TokenKind::End, "do", begin))
            return nullptr;
        // ParseBlock covers the statements alone; the location is widened to run from `do` through
        // `end`.
        body->location = Location{begin, m_previousEnd};
        return body;
    }

    // Differs from the other loops in scope: the condition after `until` can see the body's
    // locals, so they are popped after it is parsed.
    AstStat* ParseRepeat()
    {
        Position const begin = m_current.location.begin;
        Advance();
        core::usize const mark = m_locals.Size();
        m_loops.PushBack(LoopState{});
        // The body leaves its locals on the stack for the condition. Nested blocks have popped
        // theirs, so what remains above `mark` is the body's own.
        AstStatBlock* body = ParseBlock(false);
        // Copied before the pop, because the entry is gone afterwards and the `continue` position
        // is still needed.
        LoopState const loop = m_loops.Back();
        m_loops.PopBack();
        if (body == nullptr)
            return nullptr;
        Location const untilLocation = m_current.location;
        if (!ExpectMatch(TokenKind::Until, "repeat", begin))
            return nullptr;
        // Without a `continue` no local can be jumped over and no entry is needed. The list is a
        // stack because a condition may hold a function with another repeat loop inside.
        if (loop.hasContinue)
            m_repeatConditions.PushBack(
                RepeatCondition{static_cast<u32>(mark), static_cast<u32>(m_locals.Size()), loop.firstContinue});
        AstExpr* condition = ParseExpression();
        if (loop.hasContinue)
            m_repeatConditions.PopBack();
        // Runs before the null test, and closes the scope that ParseBlock(false) left open.
        PopLocals(mark);
        if (condition == nullptr)
            return nullptr;
        auto* node = Make<AstStatRepeat>(begin);
        node->body = body;
        node->condition = condition;
        node->untilLocation = untilLocation;
        return node;
    }

    // Reads `name` or `name: Type`. `annotation` is null when no type was written, which is not a
    // failure; the result alone tells success.
    bool ParseBinding(Token& name, AstType*& annotation, StringView context)
    {
        if (!ExpectName(context, name))
            return false;
        annotation = nullptr;
        if (Accept(TokenKind::Colon))
        {
            annotation = ParseType();
            if (annotation == nullptr)
                return false;
        }
        return true;
    }

    AstStat* ParseFor()
    {
        Position const begin = m_current.location.begin;
        Advance();
        Token name;
        AstType* annotation = nullptr;
        if (!ParseBinding(name, annotation, u8"for loop"))
            return nullptr;
        // One binding has been read already; `=` selects the numeric loop, and `,` or `in` the
        // generic one.
        if (Accept(TokenKind::Assign))
        {
            // Bounds and step are parsed before the variable is pushed, so in `for i = i, 10` the
            // second `i` is the outer one.
            AstExpr* from = ParseExpression();
            if (from == nullptr || !Expect(TokenKind::Comma, u8"index range"))
                return nullptr;
            AstExpr* to = ParseExpression();
            if (to == nullptr)
                return nullptr;
            AstExpr* step = nullptr;
            // The step is optional and stays null in the node when absent, leaving its meaning to
            // whoever reads the tree.
            if (Accept(TokenKind::Comma))
            {
                step = ParseExpression();
                if (step == nullptr)
                    return nullptr;
            }
            Location const doLocation = m_current.location;
            if (!Expect(TokenKind::Do, u8"for loop"))
                return nullptr;
            core::usize const mark = m_locals.Size();
            AstLocal* variable = NewLocal(name, annotation);
            // The variable is pushed outside the body's block, so a body local of the same name
            // shadows it instead of sharing its slot.
            PushLocal(variable);
            AstStatBlock* body = ParseLoopBody();
            PopLocals(mark);
            if (body == nullptr || !ExpectMatch(TokenKind::End, "for", begin))
                return nullptr;
            auto* node = Make<AstStatFor>(begin);
            node->variable = variable;
            node->from = from;
            node->to = to;
            node->step = step;
            node->body = body;
            node->doLocation = doLocation;
            return node;
        }

        // The names are held as tokens until `do` is reached. Creating the locals earlier is not
        // needed, and pushing them earlier would let the iterated expressions see them.
        core::Array<Token> names;
        core::Array<AstType*> annotations;
        names.PushBack(name);
        annotations.PushBack(annotation);
        while (Accept(TokenKind::Comma))
        {
            if (!ParseBinding(name, annotation, u8"for loop"))
                return nullptr;
            names.PushBack(name);
            annotations.PushBack(annotation);
        }
        Location const inLocation = m_current.location;
        if (!Expect(TokenKind::In, u8"for loop"))
            return nullptr;
        core::Array<AstExpr*> values;
        if (!ParseExpressionList(values))
            return nullptr;
        Location const doLocation = m_current.location;
        if (!Expect(TokenKind::Do, u8"for loop"))
            return nullptr;
        core::usize const mark = m_locals.Size();
        core::Array<AstLocal*> variables;
        for (core::usize i = 0; i < names.Size(); ++i)
            variables.PushBack(NewLocal(names[i], annotations[i]));
        // Pushed in written order, so for a repeated name the later variable shadows the earlier
        // one.
        for (AstLocal* variable : variables)
            PushLocal(variable);
        AstStatBlock* body = ParseLoopBody();
        PopLocals(mark);
        if (body == nullptr || !ExpectMatch(TokenKind::End, "for", begin))
            return nullptr;
        auto* node = Make<AstStatForIn>(begin);
        node->variables = CopyArray(variables);
        node->values = CopyArray(values);
        node->body = body;
        node->inLocation = inLocation;
        node->doLocation = doLocation;
        return node;
    }

    // Reads a run of attributes in both spellings, `@name` and `@[a, b]`, mixed freely, and
    // appends them in source order.
    bool ParseAttributes(core::Array<AstAttribute>& attributes)
    {
        while (Check(TokenKind::Attribute) || Check(TokenKind::AtBracket))
        {
            if (Check(TokenKind::Attribute))
            {
                attributes.PushBack(AstAttribute{m_arena.Copy(m_current.text), m_current.location});
                Advance();
                continue;
            }
            Position const open = m_current.location.begin;
            Advance();
            for (;;)
            {
                Token name;
                if (!ExpectName(u8"attribute", name))
                    return false;
                // A comma continues the list inside the brackets, so `@[a, b("x")]` gives two
                // attributes; an empty `@[]` fails because a name is required first.
                attributes.PushBack(AstAttribute{name.text, name.location});
                if (Check(TokenKind::LeftParen) || Check(TokenKind::LeftBrace) || Check(TokenKind::String))
                {
                    // Arguments are constants; they are read and dropped.
                    Position const argumentsBegin = m_current.location.begin;
                    core::Array<AstExpr*> ignored;
                    if (!ParseCallArguments(ignored, argumentsBegin))
                        return false;
                }
                if (!Accept(TokenKind::Comma))
                    break;
            }
            if (!ExpectMatch(TokenKind::RightBracket, "@[", open))
                return false;
        }
        return true;
    }

    // Attributes may stand before `function` or `local function`; anything else after them is an
    // error.
    AstStat* ParseAttributedStatement()
    {
        core::Array<AstAttribute> attributes;
        if (!ParseAttributes(attributes))
            return nullptr;
        if (Check(TokenKind::Function))
            return ParseFunctionStatement(CopyArray(attributes));
        // The peek is needed because ParseLocal would consume `local` and could then accept a
        // plain variable declaration.
        if (Check(TokenKind::Local) && Lookahead().kind == TokenKind::Function)
            return ParseLocal(CopyArray(attributes));
        return FailExpected(u8"'function' after the attributes", u8"");
    }

    AstStat* ParseFunctionStatement(AstArray<AstAttribute> attributes)
    {
        // The statement starts at its first attribute, whereas the message about a missing `end`
        // points to the `function` keyword; hence two positions.
        Position const begin = attributes.size != 0 ? attributes[0].location.begin : m_current.location.begin;
        Position const functionKeyword = m_current.location.begin;
        Advance();
        Token name;
        if (!ExpectName(u8"function name", name))
            return nullptr;
        // The first name is looked up like any use: `function f()` assigns to a visible local `f`
        // if there is one, else to the global.
        AstExpr* target = ResolveName(name);
        if (target == nullptr)
            return nullptr;
        StringView debugName = name.text;
        bool method = false;
        // Builds nested index nodes from the left: `function a.b:c()` becomes index c of (index b
        // of a), with `c` as debug name and `method` set.
        while (Check(TokenKind::Dot) || Check(TokenKind::Colon))
        {
            bool const colon = Check(TokenKind::Colon);
            Advance();
            Token field;
            if (!ExpectName(u8"function name", field))
                return nullptr;
            auto* index = Make<AstExprIndexName>(target->location.begin);
            index->expression = target;
            index->index = field.text;
            index->indexLocation = field.location;
            index->op = colon ? ':' : '.';
            target = index;
            debugName = field.text;
            if (colon)
            {
                method = true;
                // A colon must introduce the last part. For `function a:b.c()` the loop stops
                // after `b`, and the function body then fails on the dot where it wants a
                // parenthesis.
                break;
            }
        }
        AstExprFunction* function = ParseFunctionBody(functionKeyword, method, debugName, attributes);
        if (function == nullptr)
            return nullptr;
        auto* node = Make<AstStatFunction>(begin);
        node->name = target;
        node->function = function;
        return node;
    }

    AstStat* ParseLocal(AstArray<AstAttribute> attributes)
    {
        Position const begin = attributes.size != 0 ? attributes[0].location.begin : m_current.location.begin;
        Advance();
        if (Check(TokenKind::Function))
        {
            Position const functionKeyword = m_current.location.begin;
            Advance();
            Token name;
            if (!ExpectName(u8"variable name", name))
                return nullptr;
            AstLocal* local = NewLocal(name, nullptr);
            // Pushed before the body is parsed, so that the function can call itself by name. In
            // `local f = function() ... end` the name is not yet visible inside.
            PushLocal(local);
            AstExprFunction* function = ParseFunctionBody(functionKeyword, false, name.text, attributes);
            if (function == nullptr)
                return nullptr;
            auto* node = Make<AstStatLocalFunction>(begin);
            node->name = local;
            node->function = function;
            return node;
        }
        if (attributes.size != 0)
            return FailExpected(u8"'function' after the attributes", u8"");

        core::Array<Token> names;
        core::Array<AstType*> annotations;
        do
        {
            Token name;
            AstType* annotation = nullptr;
            if (!ParseBinding(name, annotation, u8"local declaration"))
                return nullptr;
            names.PushBack(name);
            annotations.PushBack(annotation);
        } while (Accept(TokenKind::Comma));
        // Values are read before the new locals exist, so in `local x = x` the right-hand `x` is
        // the outer one.
        core::Array<AstExpr*> values;
        Location equalsLocation;
        if (Check(TokenKind::Assign))
        {
            equalsLocation = m_current.location;
            Advance();
            if (!ParseExpressionList(values))
                return nullptr;
        }
        core::Array<AstLocal*> variables;
        // The number of names and values may differ; both lists are stored as written and no
        // balance is checked here.
        for (core::usize i = 0; i < names.Size(); ++i)
            variables.PushBack(NewLocal(names[i], annotations[i]));
        // For `local a, a` the second one is on top, so later uses find it, and its `shadow` is
        // the first.
        for (AstLocal* variable : variables)
            PushLocal(variable);
        auto* node = Make<AstStatLocal>(begin);
        node->variables = CopyArray(variables);
        node->values = CopyArray(values);
        node->equalsLocation = equalsLocation;
        return node;
    }

    // Called with `type` as the current token. `begin` comes from the caller because an exported
    // alias starts one token earlier.
    AstStat* ParseTypeAlias(Position begin, bool exported)
    {
        Advance(); // `type`
        Token name;
        if (!ExpectName(u8"type alias", name))
            return nullptr;
        core::Array<AstGenericName> generics;
        // Alias parameters may have defaults, as in `type A<T = string> = ...`, hence the true
        // argument; functions pass false.
        if (Check(TokenKind::Less) && !ParseGenerics(generics, true))
            return nullptr;
        if (!Expect(TokenKind::Assign, u8"type alias"))
            return nullptr;
        AstType* type = ParseType();
        if (type == nullptr)
            return nullptr;
        auto* node = Make<AstStatTypeAlias>(begin);
        node->name = name.text;
        node->nameLocation = name.location;
        node->generics = CopyArray(generics);
        node->type = type;
        node->exported = exported;
        return node;
    }

    // Called with `type` current and `function` next, which the caller has checked. The body is
    // parsed like that of an ordinary function, without attributes or self.
    AstStat* ParseTypeFunction(Position begin, bool exported)
    {
        Advance(); // `type`
        Position const functionKeyword = m_current.location.begin;
        Advance(); // `function`
        Token name;
        if (!ExpectName(u8"type function", name))
            return nullptr;
        AstExprFunction* body = ParseFunctionBody(functionKeyword, false, name.text, AstArray<AstAttribute>());
        if (body == nullptr)
            return nullptr;
        auto* node = Make<AstStatTypeFunction>(begin);
        node->name = name.text;
        node->nameLocation = name.location;
        node->body = body;
        node->exported = exported;
        return node;
    }

    // Reads a suffixed expression first and lets the token after it tell the form: `=` or `,` an
    // assignment, a compound operator an update, and otherwise it must be a call.
    AstStat* ParseExpressionStatement()
    {
        Position const begin = m_current.location.begin;
        // A full expression is not wanted here: for `a + b` this returns `a`, and the statement is
        // then refused as incomplete.
        AstExpr* first = ParseSuffixedExpression();
        if (first == nullptr)
            return nullptr;
        if (Check(TokenKind::Assign) || Check(TokenKind::Comma))
        {
            core::Array<AstExpr*> variables;
            variables.PushBack(first);
            while (Accept(TokenKind::Comma))
            {
                AstExpr* variable = ParseSuffixedExpression();
                if (variable == nullptr)
                    return nullptr;
                variables.PushBack(variable);
            }
            // Checked once the whole target list is read, so the error points to the first
            // unsuitable target, not to the `=`.
            for (AstExpr* variable : variables)
            {
                if (!IsAssignable(variable))
                    return Fail(variable->location, String(u8"Assigned expression must be a variable or a field"));
            }
            if (!Expect(TokenKind::Assign, u8"assignment"))
                return nullptr;
            core::Array<AstExpr*> values;
            if (!ParseExpressionList(values))
                return nullptr;
            auto* node = Make<AstStatAssign>(begin);
            node->variables = CopyArray(variables);
            node->values = CopyArray(values);
            return node;
        }
        AstBinaryOp op;
        // A compound assignment has one target and one value. `a, b += 1` took the branch above on
        // its comma and fails there for want of `=`.
        if (CompoundOpOf(m_current.kind, op))
        {
            if (!IsAssignable(first))
                return Fail(first->location, String(u8"Assigned expression must be a variable or a field"));
            Location const opLocation = m_current.location;
            Advance();
            AstExpr* value = ParseExpression();
            if (value == nullptr)
                return nullptr;
            auto* node = Make<AstStatCompoundAssign>(begin);
            node->op = op;
            node->variable = first;
            node->value = value;
            node->opLocation = opLocation;
            return node;
        }
        // A value that is neither assigned nor called has no use as a statement. A lexer error at
        // the current token is reported first, since it may be why the expression stopped early.
        if (first->kind != AstKind::AstExprCall)
        {
            if (m_current.kind == TokenKind::Error)
                return Fail(m_current.location, String(m_current.text));
            return Fail(first->location, String(u8"Incomplete statement: expected assignment or a function call"));
        }
        auto* node = Make<AstStatExpr>(begin);
        node->expression = first;
        return node;
    }

    // ---- functions ----

    AstExprFunction* ParseFunctionBody(Position functionKeyword, bool method, StringView debugName,
                                       AstArray<AstAttribute> attributes)
    {
        // Shared by statements, local functions, type functions and function expressions. The
        // `function` keyword, and a name if there is one, have been consumed; parsing goes on at
        // the generics or the parameter list.
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = attributes.size != 0 ? attributes[0].location.begin : functionKeyword;
        core::Array<AstGenericName> generics;
        if (Check(TokenKind::Less) && !ParseGenerics(generics, false))
            return nullptr;
        Position const open = m_current.location.begin;
        if (!Expect(TokenKind::LeftParen, u8"function"))
            return nullptr;

        // Saved before `self` and the parameters are pushed, so that the final pop removes them
        // too.
        core::usize const mark = m_locals.Size();
        // Must come before the first NewLocal below, which takes its function depth from the top
        // entry. The present loop count becomes the base that hides the outer loops from the body.
        m_functions.PushBack(FunctionState{CurrentFunction().depth + 1, static_cast<u32>(m_loops.Size()), false});
        // The end is not known yet, so the location starts as a single point and is filled in once
        // `end` has been read.
        auto* function = m_arena.New<AstExprFunction>(Location{begin, begin});
        function->attributes = attributes;
        function->generics = CopyArray(generics);
        function->debugName = debugName;
        if (method)
        {
            // A method's `self` is not in the source; its local gets an empty location at the
            // opening parenthesis. It is pushed first, so a written parameter named `self` would
            // shadow it.
            Token self;
            self.text = m_arena.Copy(u8"self");
            self.location = Location{open, open};
            function->self = NewLocal(self, nullptr);
            PushLocal(function->self);
        }

        core::Array<AstLocal*> parameters;
        bool ok = true;
        if (!Check(TokenKind::RightParen))
        {
            for (;;)
            {
                // `...` must be last: the loop ends after it, so a comma following it fails the
                // check for the closing parenthesis.
                if (Check(TokenKind::Dots))
                {
                    function->vararg = true;
                    function->varargLocation = m_current.location;
                    Advance();
                    if (Accept(TokenKind::Colon))
                    {
                        function->varargAnnotation = ParseTypeOrPack();
                        ok = function->varargAnnotation != nullptr;
                    }
                    break;
                }
                Token name;
                AstType* annotation = nullptr;
                if (!ParseBinding(name, annotation, u8"function parameter"))
                {
                    // Failures from here on set `ok` instead of returning, so that the function
                    // entry and the locals are popped in one place at the end.
                    ok = false;
                    break;
                }
                parameters.PushBack(NewLocal(name, annotation));
                if (!Accept(TokenKind::Comma))
                    break;
            }
        }
        if (ok)
            ok = ExpectMatch(TokenKind::RightParen, "(", open);
        function->argumentLocation = Location{open, m_previousEnd};
        // Parameters become visible after the closing parenthesis: a `typeof(a)` in the type of a
        // later parameter means an outer `a`, while one in the return type means the parameter.
        for (AstLocal* parameter : parameters)
            PushLocal(parameter);
        // Set before the return type and the body are parsed. Until now the entry said false, so
        // `...` inside a `typeof` among the parameters is refused.
        CurrentFunction().vararg = function->vararg;
        if (ok && Accept(TokenKind::Colon))
        {
            function->returnAnnotation = ParseTypeOrPack();
            ok = function->returnAnnotation != nullptr;
        }
        AstStatBlock* body = ok ? ParseBlock() : nullptr;
        // The error names the `function` keyword, not the first attribute, as the thing left open.
        if (body != nullptr && !ExpectMatch(TokenKind::End, "function", functionKeyword))
            body = nullptr;
        // Runs on success and failure alike, to balance the push above. The body's own locals were
        // popped by ParseBlock; what is left above `mark` are the parameters and `self`.
        m_functions.PopBack();
        PopLocals(mark);
        if (body == nullptr)
            return nullptr;
        function->parameters = CopyArray(parameters);
        function->body = body;
        function->location = Location{begin, m_previousEnd};
        return function;
    }

    // ---- expressions ----

    bool ParseExpressionList(core::Array<AstExpr*>& list)
    {
        // At least one expression is required, and a trailing comma is an error because another
        // expression must follow it.
        do
        {
            AstExpr* expression = ParseExpression();
            if (expression == nullptr)
                return false;
            list.PushBack(expression);
        } while (Accept(TokenKind::Comma));
        return true;
    }

    // Precedence climbing: reads one operand, then keeps taking operators whose left priority is
    // above `limit`. The default 0 accepts every binary operator in the table.
    AstExpr* ParseExpression(u32 limit = 0)
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        AstExpr* left = nullptr;
        AstUnaryOp unary;
        bool isUnary = true;
        switch (m_current.kind)
        {
        // `unary` is assigned in these cases alone and read only when isUnary stays true.
        case TokenKind::Not: unary = AstUnaryOp::Not; break;
        case TokenKind::Minus: unary = AstUnaryOp::Minus; break;
        case TokenKind::Hash: unary = AstUnaryOp::Len; break;
        default: isUnary = false; break;
        }
        if (isUnary)
        {
            Advance();
            // The operand stops at operators of priority 8 or less, yet may itself begin with a
            // unary one, so `not -a` nests. A unary after a binary operator, as in a ^ -b, is read
            // by the same path.
            AstExpr* operand = ParseExpression(kUnaryPriority);
            if (operand == nullptr)
                return nullptr;
            auto* node = Make<AstExprUnary>(begin);
            node->op = unary;
            node->expression = operand;
            left = node;
        }
        else
        {
            left = ParseAssertionExpression();
            if (left == nullptr)
                return nullptr;
        }
        AstBinaryOp op;
        // Operators at one level are gathered in a loop, so the depth guard does not see them,
        // though the tree grows by a level for each. a + b + c adds 2 links.
        ChainGuard chain(*this);
        while (BinaryOpOf(m_current.kind, op) && PriorityOf(op).left > limit)
        {
            if (!chain.Link())
                return nullptr;
            Location const opLocation = m_current.location;
            Advance();
            // For a + b * c the right side is read with limit 6; the star has 7 and is taken
            // there, giving a + (b * c). For a * b + c the limit is 7, the plus has 6, and it is
            // left to this loop.
            AstExpr* right = ParseExpression(PriorityOf(op).right);
            if (right == nullptr)
                return nullptr;
            // The new node takes the previous result as its left side, and its location starts at
            // the first operand of the level.
            auto* node = Make<AstExprBinary>(begin);
            node->op = op;
            node->left = left;
            node->right = right;
            node->opLocation = opLocation;
            left = node;
        }
        // These tokens have a meaning in types alone. After a complete expression they would
        // otherwise surface as a vague error in the caller.
        if (Check(TokenKind::Ampersand) || Check(TokenKind::Pipe))
            return Fail(m_current.location,
                        core::Format(u8"Unexpected '{}'; Luau has no bitwise operators (use bit32)",
                                     reinterpret_cast<char8_t const*>(TokenKindText(m_current.kind))));
        return left;
    }

    AstExpr* ParseAssertionExpression()
    {
        Position const begin = m_current.location.begin;
        AstExpr* expression = ParseSimpleExpression();
        if (expression == nullptr)
            return nullptr;
        // A cast binds tighter than the binary and unary operators, as it is applied before
        // ParseExpression looks for them: a + b :: T casts `b`, and -a :: T negates the cast
        // value.
        while (Check(TokenKind::DoubleColon))
        {
            Advance();
            AstType* annotation = ParseType();
            if (annotation == nullptr)
                return nullptr;
            auto* node = Make<AstExprTypeAssertion>(begin);
            node->expression = expression;
            node->annotation = annotation;
            expression = node;
        }
        // Shifts arrive as two tokens. A second `<` or `>` cannot start an operand, so the pair
        // can be refused here with a clearer message than the operand parser would give.
        if (Check(TokenKind::Less) && Lookahead().kind == TokenKind::Less)
            return Fail(m_current.location, String(u8"Unexpected '<<'; Luau has no bitwise operators (use bit32)"));
        if (Check(TokenKind::Greater) && Lookahead().kind == TokenKind::Greater)
            return Fail(m_current.location, String(u8"Unexpected '>>'; Luau has no bitwise operators (use bit32)"));
        return expression;
    }

    // Handles constants, tables, functions and other forms that take no suffix directly, such as
    // an index or a call. The remaining cases go to ParseSuffixedExpression.
    AstExpr* ParseSimpleExpression()
    {
        Position const begin = m_current.location.begin;
        switch (m_current.kind)
        {
        case TokenKind::Nil:
            Advance();
            return Make<AstExprConstantNil>(begin);
        case TokenKind::True:
        case TokenKind::False:
        {
            // Read before Advance replaces the current token; the number and string cases save
            // their value for the same reason.
            bool const value = Check(TokenKind::True);
            Advance();
            auto* node = Make<AstExprConstantBool>(begin);
            node->value = value;
            return node;
        }
        case TokenKind::Number:
        {
            double const value = m_current.number;
            Advance();
            auto* node = Make<AstExprConstantNumber>(begin);
            node->value = value;
            return node;
        }
        case TokenKind::String:
        {
            StringView const value = m_current.text;
            Advance();
            auto* node = Make<AstExprConstantString>(begin);
            node->value = value;
            return node;
        }
        case TokenKind::InterpSimple:
        case TokenKind::InterpBegin: return ParseInterpolatedString();
        case TokenKind::Dots:
            // Looks at the innermost function alone: inside `function(...) return function()
            // return ... end end` the inner `...` is refused, as the inner function does not
            // declare it.
            if (!CurrentFunction().vararg)
                return Fail(m_current.location,
                            String(u8"Cannot use '...' outside of a vararg function"));
            Advance();
            return Make<AstExprVarargs>(begin);
        case TokenKind::LeftBrace: return ParseTable();
        case TokenKind::Function:
        {
            Advance();
            // An anonymous function has an empty debug name. Its generics and parameters follow
            // directly after the keyword.
            return ParseFunctionBody(begin, false, StringView(), AstArray<AstAttribute>());
        }
        case TokenKind::Attribute:
        case TokenKind::AtBracket:
        {
            core::Array<AstAttribute> attributes;
            if (!ParseAttributes(attributes))
                return nullptr;
            // Saved before Expect consumes the keyword, since a missing `end` is reported against
            // this position.
            Position const functionKeyword = m_current.location.begin;
            if (!Expect(TokenKind::Function, u8"attributed function"))
                return nullptr;
            return ParseFunctionBody(functionKeyword, false, StringView(), CopyArray(attributes));
        }
        case TokenKind::If: return ParseIfElseExpression();
        default: break;
        }
        return ParseSuffixedExpression();
    }

    AstExpr* ParseIfElseExpression()
    {
        // `elseif` branches call this function directly and not through ParseExpression, so it
        // needs a guard of its own.
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        Advance(); // `if` or `elseif`
        AstExpr* condition = ParseExpression();
        if (condition == nullptr || !Expect(TokenKind::Then, u8"if then else expression"))
            return nullptr;
        AstExpr* trueExpr = ParseExpression();
        if (trueExpr == nullptr)
            return nullptr;
        AstExpr* falseExpr = nullptr;
        if (Check(TokenKind::ElseIf))
        {
            // The nested call consumes the `elseif` and supplies the final `else` value, so the
            // chain becomes if-else nodes nested in falseExpr.
            falseExpr = ParseIfElseExpression();
        }
        else
        {
            // Unlike the statement, the expression must have an `else`, because it has to yield a
            // value in either case; it has no closing `end`.
            if (!Expect(TokenKind::Else, u8"if then else expression"))
                return nullptr;
            falseExpr = ParseExpression();
        }
        if (falseExpr == nullptr)
            return nullptr;
        auto* node = Make<AstExprIfElse>(begin);
        node->condition = condition;
        node->trueExpr = trueExpr;
        node->falseExpr = falseExpr;
        return node;
    }

    // Collects the literal pieces and the expressions between them. There is one more string than
    // there are expressions: `a{x}b{y}c` gives a, b, c and x, y.
    AstExpr* ParseInterpolatedString()
    {
        Position const begin = m_current.location.begin;
        core::Array<StringView> strings;
        core::Array<AstExpr*> expressions;
        strings.PushBack(m_current.text);
        if (Check(TokenKind::InterpSimple))
        {
            // A string without braces is a single token, so the node gets one string and an empty
            // expression list.
            Advance();
        }
        else
        {
            Advance();
            for (;;)
            {
                // A piece arriving where an expression should start means the braces were empty;
                // without this test the error would speak of a missing identifier.
                if (Check(TokenKind::InterpMid) || Check(TokenKind::InterpEnd))
                    return Fail(m_current.location,
                                String(u8"Malformed interpolated string, expected expression inside '{}'"));
                AstExpr* expression = ParseExpression();
                if (expression == nullptr)
                    return nullptr;
                expressions.PushBack(expression);
                if (Check(TokenKind::InterpMid))
                {
                    strings.PushBack(m_current.text);
                    Advance();
                    continue;
                }
                if (Check(TokenKind::InterpEnd))
                {
                    strings.PushBack(m_current.text);
                    Advance();
                    break;
                }
                // Something other than a string piece follows the expression. A lexer error
                // explains it better than the guess about a missing brace, so it is tried first.
                if (Check(TokenKind::Error))
                    return Fail(m_current.location, String(m_current.text));
                return Fail(m_current.location,
                            String(u8"Malformed interpolated string; did you forget to add a '}'?"));
            }
        }
        auto* node = Make<AstExprInterpString>(begin);
        node->strings = CopyArray(strings);
        node->expressions = CopyArray(expressions);
        return node;
    }

    AstExpr* ParsePrimaryExpression()
    {
        Position const begin = m_current.location.begin;
        if (Check(TokenKind::Name))
        {
            Token name = m_current;
            // The token's text is replaced by an arena copy before the lookup, since ResolveName
            // may store it in a global's node.
            name.text = m_arena.Copy(m_current.text);
            Advance();
            return ResolveName(name);
        }
        if (Check(TokenKind::LeftParen))
        {
            Advance();
            AstExpr* inner = ParseExpression();
            if (inner == nullptr || !ExpectMatch(TokenKind::RightParen, "(", begin))
                return nullptr;
            // The parentheses stay in the tree as a node: they make `(a)` unassignable, and in
            // Luau they cut a multi-value call to one value.
            auto* node = Make<AstExprGroup>(begin);
            node->expression = inner;
            return node;
        }
        return FailExpected(u8"identifier", u8"expression");
    }

    // A name or parenthesised expression followed by fields, indexes, method calls and calls,
    // applied from the left. `a.b[1]:c()` is a call whose function is index c of (index 1 of
    // (index b of a)).
    AstExpr* ParseSuffixedExpression()
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        AstExpr* expression = ParsePrimaryExpression();
        if (expression == nullptr)
            return nullptr;
        ChainGuard chain(*this);
        for (bool first = true;; first = false)
        {
            // Counted one turn late: a plain `a` leaves in the first turn with 0 links, while
            // `a.b.c` links in turns two and three, once per suffix already applied.
            if (!first && !chain.Link())
                return nullptr;
            switch (m_current.kind)
            {
            case TokenKind::Dot:
            {
                Advance();
                Token name;
                if (!ExpectName(u8"field name", name))
                    return nullptr;
                // It starts at the head of the chain, so the location spans the whole expression
                // up to this field and not the field alone.
                auto* node = Make<AstExprIndexName>(begin);
                node->expression = expression;
                node->index = name.text;
                node->indexLocation = name.location;
                expression = node;
                continue;
            }
            case TokenKind::LeftBracket:
            {
                Position const open = m_current.location.begin;
                Advance();
                AstExpr* index = ParseExpression();
                if (index == nullptr || !ExpectMatch(TokenKind::RightBracket, "[", open))
                    return nullptr;
                auto* node = Make<AstExprIndexExpr>(begin);
                node->expression = expression;
                node->index = index;
                expression = node;
                continue;
            }
            case TokenKind::Colon:
            {
                Advance();
                Token name;
                if (!ExpectName(u8"method name", name))
                    return nullptr;
                auto* method = Make<AstExprIndexName>(begin);
                method->expression = expression;
                method->index = name.text;
                method->indexLocation = name.location;
                method->op = ':';
                // A method name must be followed by arguments, since `a:b` alone has no value in
                // Luau. Tested here so the message can list the three accepted openings.
                if (!Check(TokenKind::LeftParen) && !Check(TokenKind::LeftBrace) && !Check(TokenKind::String))
                    return FailExpected(u8"'(', '{' or <string>", u8"method call");
                // The callee node keeps the object and the name; the true argument marks that the
                // object is also passed as the first argument.
                expression = ParseCall(begin, method, true);
                if (expression == nullptr)
                    return nullptr;
                continue;
            }
            case TokenKind::LeftParen:
            case TokenKind::LeftBrace:
            case TokenKind::String:
                expression = ParseCall(begin, expression, false);
                if (expression == nullptr)
                    return nullptr;
                continue;
            case TokenKind::InterpSimple:
            case TokenKind::InterpBegin:
                // Refused explicitly, because a plain string literal in this place is a call and
                // the interpolated form could be mistaken for one.
                return Fail(m_current.location, String(u8"Interpolated strings cannot be used alone to call a "
                                                       u8"function. Wrap this in parentheses."));
            default: break;
            }
            // Reached by `break` from the switch, when the current token is no suffix. The suffix
            // cases use `continue` and go round the loop again.
            return expression;
        }
    }

    // Builds one call around `function`. `begin` is the start of the whole chain, and the current
    // token is the opening of the arguments.
    AstExpr* ParseCall(Position begin, AstExpr* function, bool self)
    {
        Position const argumentsBegin = m_current.location.begin;
        // In `a = f` followed by `(g)()` on the next line, the parenthesis could continue the
        // first statement or start a second one. Neither reading is picked. Strings and tables
        // cannot start a statement, so they may stand on a new line.
        if (Check(TokenKind::LeftParen) && m_current.location.begin.line != m_previousEnd.line)
            return Fail(m_current.location,
                        String(u8"Ambiguous syntax: this looks like an argument list for a function call, but could "
                               u8"also be a start of new statement; use ';' to separate statements"));
        core::Array<AstExpr*> arguments;
        if (!ParseCallArguments(arguments, argumentsBegin))
            return nullptr;
        auto* node = Make<AstExprCall>(begin);
        node->function = function;
        node->arguments = CopyArray(arguments);
        node->self = self;
        node->argumentLocation = Location{argumentsBegin, m_previousEnd};
        return node;
    }

    // Appends the arguments of `f(...)`, `f{...}` or `f"..."`. Attributes use it as well, with a
    // list they then drop.
    bool ParseCallArguments(core::Array<AstExpr*>& arguments, Position open)
    {
        if (Check(TokenKind::String))
        {
            // The token's own location is used because Make would end the node at the token before
            // it, which is the last one consumed so far.
            auto* text = m_arena.New<AstExprConstantString>(m_current.location);
            text->value = m_current.text;
            arguments.PushBack(text);
            Advance();
            return true;
        }
        if (Check(TokenKind::LeftBrace))
        {
            AstExpr* table = ParseTable();
            if (table == nullptr)
                return false;
            arguments.PushBack(table);
            return true;
        }
        if (!Expect(TokenKind::LeftParen, u8"function call"))
            return false;
        // `f()` has an empty list, so the closing parenthesis is tested before an expression is
        // demanded.
        if (!Check(TokenKind::RightParen) && !ParseExpressionList(arguments))
            return false;
        return ExpectMatch(TokenKind::RightParen, "(", open);
    }

    AstExpr* ParseTable()
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        Advance(); // `{`
        core::Array<AstTableItem> items;
        while (!Check(TokenKind::RightBrace))
        {
            AstTableItem item;
            if (Check(TokenKind::LeftBracket))
            {
                Position const open = m_current.location.begin;
                Advance();
                item.kind = AstTableItemKind::General;
                // A bracketed key may be an arbitrary expression and needs both the closing
                // bracket and `=` after it.
                item.key = ParseExpression();
                if (item.key == nullptr || !ExpectMatch(TokenKind::RightBracket, "[", open) ||
                    !Expect(TokenKind::Assign, u8"table field"))
                    return nullptr;
                item.value = ParseExpression();
            }
            else if (Check(TokenKind::Name) && Lookahead().kind == TokenKind::Assign)
            {
                // A name is a key only if `=` follows it: `{x = 1}` has the key "x", while `{x}`
                // and `{x + 1}` are positional values. The key is stored as a string constant, as
                // the syntax is short for ["x"] = 1.
                item.kind = AstTableItemKind::Record;
                auto* key = m_arena.New<AstExprConstantString>(m_current.location);
                key->value = m_arena.Copy(m_current.text);
                item.key = key;
                // The first call passes the name and the second the `=`, which the peek has
                // already confirmed.
                Advance();
                Advance();
                item.value = ParseExpression();
            }
            else
            {
                item.value = ParseExpression();
            }
            if (item.value == nullptr)
                return nullptr;
            items.PushBack(item);
            // Comma and semicolon both separate items. The loop test then allows one trailing
            // separator, whereas a missing one ends the loop and must meet the closing brace.
            if (!Accept(TokenKind::Comma) && !Accept(TokenKind::Semicolon))
                break;
        }
        if (!ExpectMatch(TokenKind::RightBrace, "{", begin))
            return nullptr;
        auto* node = Make<AstExprTable>(begin);
        node->items = CopyArray(items);
        return node;
    }

    // ---- types ----

    AstType* MakeType(Position begin, AstTypeForm form)
    {
        // The same location rule as Make: call it after the last token of the type has been
        // consumed.
        return m_arena.New<AstType>(Location{begin, m_previousEnd}, form);
    }

    AstType* NilType(Location const& where)
    {
        // Represents `nil` as a reference by that name. For `T?` the location is the question
        // mark, since no `nil` is written there.
        AstType* type = m_arena.New<AstType>(where, AstTypeForm::Reference);
        type->name = m_arena.Copy(u8"nil");
        return type;
    }

    // Reads `<T, U..., V = Default>` with `<` as the current token. The list cannot be empty,
    // because a name is required first.
    bool ParseGenerics(core::Array<AstGenericName>& generics, bool allowDefaults)
    {
        Position const open = m_current.location.begin;
        Advance(); // `<`
        for (;;)
        {
            Token name;
            if (!ExpectName(u8"generic type list", name))
                return false;
            AstGenericName generic;
            generic.name = name.text;
            generic.location = name.location;
            // Dots after the name make it a pack parameter: `T...` sets the flag, plain `T` leaves
            // it false.
            generic.pack = Accept(TokenKind::Dots);
            if (Check(TokenKind::Assign))
            {
                // Functions and function types take no defaults. Refusing at the `=` avoids a less
                // helpful complaint about a missing `>`.
                if (!allowDefaults)
                {
                    Fail(m_current.location, String(u8"Expected default type after type name"));
                    return false;
                }
                Advance();
                generic.defaultType = ParseTypeOrPack();
                if (generic.defaultType == nullptr)
                    return false;
            }
            generics.PushBack(generic);
            if (!Accept(TokenKind::Comma))
                break;
        }
        return ExpectMatch(TokenKind::Greater, "<", open);
    }

    // A type, or a pack where a function's results or type arguments allow one.
    AstType* ParseTypeOrPack() { return ParseTypeWith(true); }
    // Use this where exactly one type must stand, such as a local's annotation; packs like `...T`
    // are refused there.
    AstType* ParseType() { return ParseTypeWith(false); }

    // Reads one or more simple types joined by `|`, `&` or `?`. The joined types form a flat child
    // list and not a nested tree, and a lone type is returned without a wrapper.
    AstType* ParseTypeWith(bool allowPack)
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        bool leading = false;
        // Serves as "no connective seen yet" until the first `|`, `&` or `?` fixes the form.
        AstTypeForm form = AstTypeForm::Error;
        // Luau allows a connective before the first member, useful for lists with one member to a
        // line. It fixes the form at once.
        if (Check(TokenKind::Pipe) || Check(TokenKind::Ampersand))
        {
            form = Check(TokenKind::Pipe) ? AstTypeForm::Union : AstTypeForm::Intersection;
            leading = true;
            Advance();
        }
        // After a leading connective a pack makes no sense, so it is not offered there.
        AstType* first = ParseSimpleType(allowPack && !leading);
        if (first == nullptr)
            return nullptr;
        // A pack cannot be a member of a union or intersection, so it is returned at once; a `|`
        // or `?` after it is left to the caller.
        if (first->form == AstTypeForm::Pack || first->form == AstTypeForm::VariadicPack ||
            first->form == AstTypeForm::GenericPack)
            return first;
        core::Array<AstType*> parts;
        parts.PushBack(first);
        for (;;)
        {
            if (Check(TokenKind::Question))
            {
                // An intersection takes no `?` directly: for `A & B?` the type ends after `B` and
                // the mark is left for the caller.
                if (form == AstTypeForm::Intersection)
                    break;
                Location const where = m_current.location;
                Advance();
                // `T?` is the union of T and nil. `A | B?` therefore has the children A, B, nil,
                // and `A?` alone has A, nil.
                parts.PushBack(NilType(where));
                form = AstTypeForm::Union;
                continue;
            }
            if (Check(TokenKind::Pipe) || Check(TokenKind::Ampersand))
            {
                AstTypeForm const next = Check(TokenKind::Pipe) ? AstTypeForm::Union : AstTypeForm::Intersection;
                // Union and intersection have no priority between them here, so `A | B & C` needs
                // parentheses. A `?` counts as a union, so `A? & B` is refused too.
                if (form != AstTypeForm::Error && form != next)
                    return Fail(m_current.location, String(u8"Mixing union and intersection types is not allowed; "
                                                           u8"consider wrapping in parentheses."));
                form = next;
                Advance();
                AstType* part = ParseSimpleType(false);
                if (part == nullptr)
                    return nullptr;
                parts.PushBack(part);
                continue;
            }
            break;
        }
        // A leading connective keeps its wrapper: `| A` is a union with one child, while a plain
        // `A` is returned as it is.
        if (parts.Size() == 1 && !leading)
            return first;
        AstType* combined = MakeType(begin, form);
        combined->children = CopyArray(parts);
        return combined;
    }

    // Reads one type without connectives. `allowPack` admits `...T`, `T...` and `(A, B)`, and is
    // false for the members of a union or intersection after the first.
    AstType* ParseSimpleType(bool allowPack)
    {
        DepthGuard guard(*this);
        if (!guard.Ok())
            return nullptr;
        Position const begin = m_current.location.begin;
        switch (m_current.kind)
        {
        case TokenKind::Nil:
        {
            Location const where = m_current.location;
            Advance();
            return NilType(where);
        }
        case TokenKind::True:
        case TokenKind::False:
        {
            // The token is still current, so its location is passed directly; the name has to be
            // chosen before Advance as well.
            AstType* type = m_arena.New<AstType>(m_current.location, AstTypeForm::Singleton);
            type->name = m_arena.Copy(Check(TokenKind::True) ? u8"true" : u8"false");
            Advance();
            return type;
        }
        case TokenKind::String:
        {
            AstType* type = m_arena.New<AstType>(m_current.location, AstTypeForm::Singleton);
            type->name = m_current.text;
            Advance();
            return type;
        }
        case TokenKind::InterpSimple:
        case TokenKind::InterpBegin:
            return Fail(m_current.location, String(u8"Interpolated string literals cannot be used as a type"));
        case TokenKind::LeftBrace: return ParseTableType();
        case TokenKind::LeftParen:
        case TokenKind::Less: return ParseFunctionOrGroupType(allowPack);
        case TokenKind::Function:
            return Fail(m_current.location,
                        String(u8"Using 'function' as a type annotation is not supported, consider replacing with "
                               u8"a function type annotation e.g. '(...any) -> ...any'"));
        case TokenKind::Dots:
        {
            // Breaking out leads to the general "expected type" error at the end, since `...T` is
            // no type where a single one is wanted.
            if (!allowPack)
                break;
            Advance();
            AstType* element = ParseType();
            if (element == nullptr)
                return nullptr;
            AstType* pack = MakeType(begin, AstTypeForm::VariadicPack);
            core::Array<AstType*> children;
            children.PushBack(element);
            pack->children = CopyArray(children);
            return pack;
        }
        case TokenKind::Name:
        {
            // Without the parenthesis `typeof` is read as an ordinary type name. With it, the
            // operand is a real expression, resolved against the locals visible at this point.
            if (CheckName("typeof") && Lookahead().kind == TokenKind::LeftParen)
            {
                Advance();
                Position const open = m_current.location.begin;
                Advance();
                AstExpr* expression = ParseExpression();
                if (expression == nullptr || !ExpectMatch(TokenKind::RightParen, "(", open))
                    return nullptr;
                AstType* type = MakeType(begin, AstTypeForm::Typeof);
                type->expression = expression;
                return type;
            }
            Token name;
            // Cannot fail, as the case label has established that the token is a name; the call is
            // made for the arena copy and the Advance.
            ExpectName(u8"type", name);
            StringView prefix;
            // With a dot the first name turns into the prefix and the second into the type's name,
            // so `M.T` gives prefix M and name T.
            if (Accept(TokenKind::Dot))
            {
                prefix = name.text;
                if (!ExpectName(u8"type name", name))
                    return nullptr;
            }
            // `T...` names a generic pack. A prefixed name is not accepted as one, and neither is
            // a name where packs are not allowed.
            if (allowPack && prefix.IsEmpty() && Check(TokenKind::Dots))
            {
                Advance();
                AstType* pack = MakeType(begin, AstTypeForm::GenericPack);
                pack->name = name.text;
                return pack;
            }
            AstType* type = MakeType(begin, AstTypeForm::Reference);
            type->name = name.text;
            type->prefix = prefix;
            if (Check(TokenKind::Less))
            {
                Position const open = m_current.location.begin;
                Advance();
                core::Array<AstType*> arguments;
                // `T<>` is accepted and leaves the child list empty. Arguments may be packs, so
                // `T<A, (B, C)>` has two children, the second a pack.
                if (!Check(TokenKind::Greater))
                {
                    do
                    {
                        AstType* argument = ParseTypeOrPack();
                        if (argument == nullptr)
                            return nullptr;
                        arguments.PushBack(argument);
                    } while (Accept(TokenKind::Comma));
                }
                if (!ExpectMatch(TokenKind::Greater, "<", open))
                    return nullptr;
                type->children = CopyArray(arguments);
                // The node was made right after the name, so its end is moved past the closing
                // `>`.
                type->location.end = m_previousEnd;
            }
            return type;
        }
        default: break;
        }
        // Also reached by the cases that break out above, such as dots where no pack is allowed.
        return FailExpected(u8"type", u8"type annotation");
    }

    // Reads `{T}`, `{name: T}`, `{[K]: V}` or a mixture of the last two. What follows the brace
    // decides between the array form and the list form before anything more is consumed.
    AstType* ParseTableType()
    {
        Position const begin = m_current.location.begin;
        Advance(); // `{`
        core::Array<AstType*> children;
        // `{T}` is an array of T.
        bool const property = Check(TokenKind::LeftBracket) ||
                              (Check(TokenKind::Name) && (Lookahead().kind == TokenKind::Colon ||
                                                          ((CheckName("read") || CheckName("write")) &&
                                                           (Lookahead().kind == TokenKind::Name ||
                                                            Lookahead().kind == TokenKind::LeftBracket))));
        // `{string}` is an array, since no colon follows the name; `{string: T}` is a property.
        // `{}` goes to the loop below, which does nothing, and gives a table without children.
        if (!Check(TokenKind::RightBrace) && !property)
        {
            Position const elementBegin = m_current.location.begin;
            AstType* element = ParseType();
            // The array form holds one element type and nothing else, so `{A, B}` fails here on
            // the comma.
            if (element == nullptr || !ExpectMatch(TokenKind::RightBrace, "{", begin))
                return nullptr;
            AstType* indexer = MakeType(elementBegin, AstTypeForm::Indexer);
            core::Array<AstType*> pair;
            // The key type `number` is not in the source, so it borrows the element's location.
            // The result has the same shape as that of `{[number]: T}`.
            pair.PushBack(m_arena.New<AstType>(element->location, AstTypeForm::Reference));
            pair[0]->name = m_arena.Copy(u8"number");
            pair.PushBack(element);
            indexer->children = CopyArray(pair);
            children.PushBack(indexer);
            AstType* table = MakeType(begin, AstTypeForm::Table);
            table->children = CopyArray(children);
            return table;
        }
        while (!Check(TokenKind::RightBrace))
        {
            Position const itemBegin = m_current.location.begin;
            StringView access;
            // `read` and `write` are modifiers only before a name or a bracket. In `{read: T}` a
            // colon follows, so `read` is the property's own name and `access` stays empty.
            if ((CheckName("read") || CheckName("write")) &&
                (Lookahead().kind == TokenKind::Name || Lookahead().kind == TokenKind::LeftBracket))
            {
                access = m_arena.Copy(m_current.text);
                Advance();
            }
            if (Check(TokenKind::LeftBracket))
            {
                Position const open = m_current.location.begin;
                Advance();
                AstType* key = ParseType();
                if (key == nullptr || !ExpectMatch(TokenKind::RightBracket, "[", open) ||
                    !Expect(TokenKind::Colon, u8"table type indexer"))
                    return nullptr;
                AstType* value = ParseType();
                if (value == nullptr)
                    return nullptr;
                // An indexer has two children in fixed order, the key type and then the value
                // type.
                AstType* indexer = MakeType(itemBegin, AstTypeForm::Indexer);
                indexer->access = access;
                core::Array<AstType*> pair;
                pair.PushBack(key);
                pair.PushBack(value);
                indexer->children = CopyArray(pair);
                children.PushBack(indexer);
            }
            else
            {
                Token name;
                if (!ExpectName(u8"table type", name) || !Expect(TokenKind::Colon, u8"table type property"))
                    return nullptr;
                AstType* value = ParseType();
                if (value == nullptr)
                    return nullptr;
                // A property has one child, its type, and carries its name itself. It starts at
                // the modifier when one is written.
                AstType* field = MakeType(itemBegin, AstTypeForm::Property);
                field->name = name.text;
                field->access = access;
                core::Array<AstType*> one;
                one.PushBack(value);
                field->children = CopyArray(one);
                children.PushBack(field);
            }
            // The same separator rule as in table expressions: comma or semicolon, with one
            // allowed after the last item.
            if (!Accept(TokenKind::Comma) && !Accept(TokenKind::Semicolon))
                break;
        }
        if (!ExpectMatch(TokenKind::RightBrace, "{", begin))
            return nullptr;
        AstType* table = MakeType(begin, AstTypeForm::Table);
        table->children = CopyArray(children);
        return table;
    }

    // `(A, B) -> R`, `<T>(T) -> T`, `(T)` or, where allowed, the pack `(A, B)`.
    AstType* ParseFunctionOrGroupType(bool allowPack)
    {
        Position const begin = m_current.location.begin;
        core::Array<AstGenericName> generics;
        // Written generics commit to a function type: `<T>(T)` without an arrow is an error
        // further down, not a group.
        bool const generic = Check(TokenKind::Less);
        if (generic && !ParseGenerics(generics, false))
            return nullptr;
        Position const open = m_current.location.begin;
        if (!Expect(TokenKind::LeftParen, u8"function type"))
            return nullptr;
        core::Array<AstType*> parameters;
        bool packTail = false;
        bool named = false;
        if (!Check(TokenKind::RightParen))
        {
            do
            {
                // A parameter name serves the reader of the source and is not stored. It is
                // remembered only as a flag, because a named parameter also commits to a function
                // type.
                if (Check(TokenKind::Name) && Lookahead().kind == TokenKind::Colon)
                {
                    named = true;
                    Advance();
                    Advance();
                }
                AstType* parameter = ParseTypeOrPack();
                if (parameter == nullptr)
                    return nullptr;
                // A pack fills all remaining positions, so the list ends after it. In `(A, ...B,
                // C)` the second comma then fails the check for the closing parenthesis.
                if (parameter->form == AstTypeForm::VariadicPack || parameter->form == AstTypeForm::GenericPack ||
                    parameter->form == AstTypeForm::Pack)
                    packTail = true;
                parameters.PushBack(parameter);
            } while (!packTail && Accept(TokenKind::Comma));
        }
        if (!ExpectMatch(TokenKind::RightParen, "(", open))
            return nullptr;
        // The arrow settles what the parentheses were. Up to here parameters, a group and a pack
        // read the same.
        if (Check(TokenKind::Arrow))
        {
            Advance();
            // The result takes in a following union, so `(A) -> B | C` is a function that returns
            // B | C; parentheses are needed for a union with a function type in front.
            AstType* result = ParseTypeOrPack();
            if (result == nullptr)
                return nullptr;
            AstType* function = MakeType(begin, AstTypeForm::Function);
            // Children are the parameters followed by the result, and `split` marks the border:
            // `(A, B) -> R` has A, B, R and split 2. It must be set before the result is appended.
            function->split = static_cast<core::u32>(parameters.Size());
            parameters.PushBack(result);
            function->children = CopyArray(parameters);
            return function;
        }
        if (generic || named)
            return FailExpected(u8"'->'", u8"function type");
        // One plain type in parentheses is a group even where a pack is allowed, so a return type
        // `(A)` is a single type. `()`, `(A, B)` and `(...A)` go on as packs.
        if (parameters.Size() == 1 && !packTail)
        {
            AstType* group = MakeType(begin, AstTypeForm::Group);
            group->children = CopyArray(parameters);
            return group;
        }
        if (!allowPack)
            return FailExpected(u8"'->' after '(...)'", u8"function type");
        AstType* pack = MakeType(begin, AstTypeForm::Pack);
        pack->children = CopyArray(parameters);
        return pack;
    }

    Lexer m_lexer;
    // Owns the nodes and the copied text, so the tree outlives this parser.
    AstArena& m_arena;
    ParseOptions m_options;
    Token m_current;
    // Holds a token only while m_hasLookahead is true; otherwise it is a leftover.
    Token m_lookahead;
    bool m_hasLookahead = false;
    // End of the last consumed token. The starting value stands for the beginning of the source
    // until the first Advance.
    Position m_previousEnd{1, 1};
    bool m_failed = false;
    ParseError m_error;
    // Raised and lowered by the guards, so both counters describe the path from the root to the
    // current token and not the size of the tree.
    u32 m_depth = 0;
    u32 m_pathLength = 0;
    // The locals visible now, outermost first. Scopes are sizes of this array, so locals must be
    // pushed and popped in strict stack order.
    core::Array<AstLocal*> m_locals;
    // Holds the main chunk's entry from the start of Run, so CurrentFunction is valid throughout
    // the parse.
    core::Array<FunctionState> m_functions;
    // Open loops of all enclosing functions together; loopBase in the current function entry tells
    // where its own begin.
    core::Array<LoopState> m_loops;
    core::Array<RepeatCondition> m_repeatConditions;
};

} // namespace

// Gives one parser to one source. The parser and its stacks go away on return, while the nodes
// stay in `arena` for as long as the caller keeps it.
ParseResult Parser::Parse(StringView source, AstArena& arena, ParseOptions const& options)
{
    ParserImpl parser(source, arena, options);
    return parser.Run();
}

} // namespace foundation::script::luau
