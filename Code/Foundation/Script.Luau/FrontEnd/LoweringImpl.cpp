/*
 * Turns a parsed chunk into LuaJIT text in one recursive walk over the tree. Statement() and
 * Expression() switch on the node kind and call each other and their helpers, and what they write
 * passes through Emitter, which adds newlines until the output reaches the token's source line.
 * Two small visitors answer questions that a single forward walk cannot: whether a loop mentions
 * `next`, and which locals a nested function assigns. The walk shares a stack of loop labels,
 * counters for generated names and one scratch string, so a Lowerer serves one chunk: Run() sets
 * the root and the bottom stack entry before anything else is written.
 */
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Text/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace foundation::script::luau
{

namespace
{

using core::u32;

constexpr char8_t kReservedPrefix[] = u8"__l_";
// Counts the four characters without the terminator, so memcmp in Name() compares the prefix
// alone.
constexpr core::usize kReservedPrefixLength = 4;

bool IsGoto(StringView name) noexcept
{
    return name == StringView(u8"goto");
}

// Whether a subtree reads or writes any variable named `next`.
class NextFinder final : public AstVisitor
{
public:
    using AstVisitor::Visit;

    // Global and local uses need separate overloads because the parser has already resolved names
    // into two node kinds. Both return false, as neither has children of interest here.
    bool Visit(AstExprGlobal& node) override
    {
        m_found = m_found || node.name == StringView(u8"next");
        return false;
    }
    bool Visit(AstExprLocal& node) override
    {
        m_found = m_found || node.local->name == StringView(u8"next");
        return false;
    }
    // Once a use is found, the answer cannot change, so returning false here stops further
    // descent.
    bool Visit(AstNode&) override { return !m_found; }

    bool Found() const noexcept { return m_found; }

private:
    bool m_found = false;
};

// Covers the whole subtree passed in, so for a loop both the iterated values and the body count,
// including functions nested in them.
bool UsesNext(AstNode& node)
{
    NextFinder finder;
    node.Visit(finder);
    return finder.Found();
}

// The locals that some nested function assigns. A call made between
// reading a compound assignment's target and storing it may rebind them.
class ClosureWrites final : public AstVisitor
{
public:
    // The map belongs to the caller and is only added to, so it must outlive the visitor.
    explicit ClosureWrites(core::HashMap<AstLocal const*, bool>& written) noexcept : m_written(written) {}

    using AstVisitor::Visit;

    // Returns true so that the walk goes on into the values, where a function expression may hold
    // further assignments.
    bool Visit(AstStatAssign& node) override
    {
        for (AstExpr* variable : node.variables)
            Note(*variable);
        return true;
    }
    bool Visit(AstStatCompoundAssign& node) override
    {
        Note(*node.variable);
        return true;
    }
    // `function f() end` stores into `f`, so it rebinds a local just as an assignment does.
    bool Visit(AstStatFunction& node) override
    {
        Note(*node.name);
        return true;
    }

private:
    void Note(AstExpr& target)
    {
        // Only a bare local marked as an upvalue counts. For a target such as `t.x` the cast
        // yields null, because writing a field leaves the local `t` bound to the same table.
        if (auto const* use = target.As<AstExprLocal>(); use != nullptr && use->upvalue)
            m_written.InsertOrAssign(use->local, true);
    }

    core::HashMap<AstLocal const*, bool>& m_written;
};

// Tokens go out one by one, each on the line it came from; a token of line
// 0 is one the lowering adds, and it stays on the current line. Tokens are
// always separated, so "- -" never becomes a comment.
class Emitter
{
public:
    explicit Emitter(core::IAllocator& allocator) : m_out(allocator) {}

    void Put(StringView text, u32 line)
    {
        MoveTo(line);
        // The separator is skipped at the start of the text and right after a newline, so a line
        // begins directly with its token.
        if (!m_out.IsEmpty() && m_out.Data()[m_out.Size() - 1] != u8'\n')
            m_out.PushBack(u8' ');
        m_out.Append(text);
    }

    // Token literals are plain ASCII, so their bytes can be read as char8_t unchanged. The text
    // must be zero-terminated, since no length is passed.
    void Put(char const* text, u32 line) { Put(StringView(reinterpret_cast<char8_t const*>(text)), line); }

    void MoveTo(u32 line)
    {
        while (m_line < line)
        {
            m_out.PushBack(u8'\n');
            ++m_line;
        }
    }

    // Moves the buffer out, so this is the last call on an emitter.
    String Take() { return std::move(m_out); }

private:
    String m_out;
    // Source lines count from 1, which leaves 0 free to mark added tokens.
    u32 m_line = 1;
};

// The tree walk proper. Its methods recurse into each other and write as they go, so nothing
// already written can be changed; whatever decides the shape of a construct has to be known before
// its first token.
class Lowerer
{
public:
    explicit Lowerer(core::IAllocator& allocator)
        : m_emit(allocator), m_scratch(allocator), m_closureWritten(allocator)
    {
    }

    String Run(AstStatBlock& root)
    {
        m_root = &root;
        m_emit.Put("local", 0);
        for (core::usize i = 0; i < kRuntimeHelperCount; ++i)
        {
            m_emit.Put(kRuntimeHelperNames[i], 0);
            m_emit.Put(i + 1 < kRuntimeHelperCount ? "," : "=", 0);
        }
        m_emit.Put("... return function ( ... )", 0);
        // The bottom entry stands for the chunk's own body, outside any loop, and keeps the stack
        // from being empty.
        m_loopLabels.PushBack(0);
        Block(root);
        m_emit.Put("end", 0);
        return m_emit.Take();
    }

private:
    // ---- names and constants ----

    void Name(StringView name, u32 line)
    {
        if (IsGoto(name))
        {
            m_emit.Put("__l_goto", line);
            return;
        }
        // Inserting `u` keeps distinct names distinct: `__l_len` becomes `__l_ulen`, and a user's
        // own `__l_ulen` becomes `__l_uulen`. Generated labels (`__l_c1`) and temporaries
        // (`__l_t1`) are out of reach for the same reason.
        if (name.Size() >= kReservedPrefixLength &&
            std::memcmp(name.Data(), kReservedPrefix, kReservedPrefixLength) == 0)
        {
            // The scratch string is shared with QuotedString(). That works because Put() appends
            // the text to the output before anyone clears the scratch again.
            m_scratch.Clear();
            m_scratch.Append(u8"__l_u");
            m_scratch.Append(name.SubStr(kReservedPrefixLength, name.Size() - kReservedPrefixLength));
            m_emit.Put(m_scratch.View(), line);
            return;
        }
        m_emit.Put(name, line);
    }

    // Rebuilds a literal from the string's decoded bytes, whatever quoting the source used. The
    // loop goes by length, so a zero byte inside the value is kept and comes out as `\000`.
    void QuotedString(StringView value, u32 line)
    {
        m_scratch.Clear();
        m_scratch.PushBack(u8'"');
        for (char8_t c : value)
        {
            if (c == u8'"' || c == u8'\\')
            {
                m_scratch.PushBack(u8'\\');
                m_scratch.PushBack(c);
            }
            else if (c == u8'\n')
            {
                // A raw newline inside the literal would end it and would also add an output line
                // that m_line does not know about.
                m_scratch.Append(u8"\\n");
            }
            else if (c >= 0x20 && c < 0x7F)
            {
                m_scratch.PushBack(c);
            }
            else
            {
                // Three digits always, so a digit that follows is not taken in.
                char8_t digits[5] = {u8'\\', static_cast<char8_t>(u8'0' + c / 100),
                                     static_cast<char8_t>(u8'0' + (c / 10) % 10), static_cast<char8_t>(u8'0' + c % 10),
                                     0};
                // Appends the backslash and three digits, without the closing zero. Byte 9 gives
                // `\009` and byte 226 gives `\226`, so UTF-8 text passes through byte for byte in
                // pure ASCII.
                m_scratch.Append(digits, 4);
            }
        }
        m_scratch.PushBack(u8'"');
        m_emit.Put(m_scratch.View(), line);
    }

    void Number(double value, u32 line)
    {
        // Printf would write `inf`, which Lua reads as a variable name. A literal too large for a
        // double, such as 1e999, reaches this branch, and the parentheses keep the division one
        // operand next to operators like `^`.
        if (std::isinf(value))
        {
            m_emit.Put("( 1 / 0 )", line);
            return;
        }
        char text[40];
        // Below 1e15 a whole double is exact and fits u64, so the cast loses nothing.
        if (value >= 0 && value < 1e15 && value == std::floor(value))
        {
            // Whole numbers, by far the most common, without printf.
            char* end = text + sizeof(text);
            // Digits are filled in from the end of the buffer backwards: 120 stores `0`, `2`, `1`,
            // and the cursor ends on the `1`. The do-while runs once even for zero, which gives
            // `0` rather than an empty token.
            char* cursor = end;
            *--cursor = '\0';
            auto whole = static_cast<core::u64>(value);
            do
            {
                *--cursor = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            m_emit.Put(cursor, line);
            return;
        }
        // 17 significant digits read back as the same double.
        std::snprintf(text, sizeof(text), "%.17g", value);
        m_emit.Put(text, line);
    }

    // ---- expressions ----

    static bool AlwaysTruthy(AstExpr const* expression) noexcept
    {
        // Judges by node kind alone. Zero and the empty string are truthy in Lua, so constants of
        // these kinds qualify whatever their value. A false answer merely means "not known", and
        // IfElse() then picks the boxed form, which is right for any value; a wrong true would let
        // the other branch's value through.
        switch (expression->kind)
        {
        case AstKind::AstExprConstantNumber:
        case AstKind::AstExprConstantString:
        case AstKind::AstExprTable:
        case AstKind::AstExprFunction:
        case AstKind::AstExprInterpString: return true;
        case AstKind::AstExprConstantBool: return static_cast<AstExprConstantBool const*>(expression)->value;
        case AstKind::AstExprGroup:
            return AlwaysTruthy(static_cast<AstExprGroup const*>(expression)->expression);
        default: return false;
        }
    }

    // Adds no parentheses around the items, so a call or `...` in last place still expands to all
    // its values, as in the source. An empty list writes nothing.
    void ExpressionList(AstArray<AstExpr*> const& list)
    {
        for (u32 i = 0; i < list.size; ++i)
        {
            if (i != 0)
                m_emit.Put(",", 0);
            Expression(*list[i]);
        }
    }

    void Expression(AstExpr& expression)
    {
        u32 const line = expression.location.begin.line;
        u32 const endLine = expression.location.end.line;
        switch (expression.kind)
        {
        // Source parentheses are kept because they carry meaning beyond grouping: `( f ( ) )` cuts
        // a call to one value.
        case AstKind::AstExprGroup:
            m_emit.Put("(", line);
            Expression(*static_cast<AstExprGroup&>(expression).expression);
            m_emit.Put(")", endLine);
            return;
        case AstKind::AstExprConstantNil: m_emit.Put("nil", line); return;
        case AstKind::AstExprConstantBool:
            m_emit.Put(static_cast<AstExprConstantBool&>(expression).value ? "true" : "false", line);
            return;
        case AstKind::AstExprConstantNumber: Number(static_cast<AstExprConstantNumber&>(expression).value, line); return;
        case AstKind::AstExprConstantString:
            QuotedString(static_cast<AstExprConstantString&>(expression).value, line);
            return;
        case AstKind::AstExprLocal: Name(static_cast<AstExprLocal&>(expression).local->name, line); return;
        case AstKind::AstExprGlobal: Name(static_cast<AstExprGlobal&>(expression).name, line); return;
        case AstKind::AstExprVarargs: m_emit.Put("...", line); return;
        case AstKind::AstExprCall: Call(static_cast<AstExprCall&>(expression)); return;
        case AstKind::AstExprIndexName:
        {
            auto& node = static_cast<AstExprIndexName&>(expression);
            Expression(*node.expression);
            // The name keeps the line it was written on, so a chain broken over several lines
            // stays broken in the same places.
            Field(node.index, node.indexLocation.begin.line);
            return;
        }
        case AstKind::AstExprIndexExpr:
        {
            auto& node = static_cast<AstExprIndexExpr&>(expression);
            Expression(*node.expression);
            m_emit.Put("[", node.index->location.begin.line);
            Expression(*node.index);
            m_emit.Put("]", endLine);
            return;
        }
        case AstKind::AstExprFunction:
        {
            auto& node = static_cast<AstExprFunction&>(expression);
            m_emit.Put("function", line);
            FunctionBody(node, false);
            return;
        }
        case AstKind::AstExprTable: Table(static_cast<AstExprTable&>(expression)); return;
        case AstKind::AstExprUnary:
        {
            auto& node = static_cast<AstExprUnary&>(expression);
            if (node.op == AstUnaryOp::Len)
            {
                // Luau's `#` honours __len on tables, LuaJIT's does not.
                m_emit.Put("__l_len (", line);
                Expression(*node.expression);
                m_emit.Put(")", 0);
                return;
            }
            // The operand needs no parentheses: an operand that binds looser had them in the
            // source, where they are a group node of their own.
            m_emit.Put(node.op == AstUnaryOp::Not ? "not" : "-", line);
            Expression(*node.expression);
            return;
        }
        case AstKind::AstExprBinary:
        {
            auto& node = static_cast<AstExprBinary&>(expression);
            if (node.op == AstBinaryOp::FloorDiv)
            {
                // As a call, the division is a single operand to whatever surrounds it, and the
                // comma takes the place and line of the operator.
                m_emit.Put("__l_idiv (", line);
                Expression(*node.left);
                m_emit.Put(",", node.opLocation.begin.line);
                Expression(*node.right);
                m_emit.Put(")", 0);
                return;
            }
            // No parentheses: both languages share precedence and
            // associativity, and every form the lowering adds is a call or
            // parenthesised already. Extra levels would make long chains hit
            // LuaJIT's nesting limit.
            Expression(*node.left);
            m_emit.Put(BinaryOpText(node.op), node.opLocation.begin.line);
            Expression(*node.right);
            return;
        }
        case AstKind::AstExprTypeAssertion:
        {
            auto& node = static_cast<AstExprTypeAssertion&>(expression);
            // A cast keeps one value of a call or `...`, like parentheses.
            AstKind const inner = node.expression->kind;
            // `f() :: T` becomes `( f ( ) )`. A cast of a cast needs no second pair, since the
            // inner one has already cut the values down.
            bool const truncate = inner == AstKind::AstExprCall || inner == AstKind::AstExprVarargs;
            if (truncate)
                m_emit.Put("(", line);
            Expression(*node.expression);
            if (truncate)
                m_emit.Put(")", 0);
            return;
        }
        case AstKind::AstExprIfElse: IfElse(static_cast<AstExprIfElse&>(expression)); return;
        case AstKind::AstExprInterpString:
        {
            auto& node = static_cast<AstExprInterpString&>(expression);
            // Without expressions the text is a constant, so no helper call is needed.
            if (node.expressions.size == 0)
            {
                QuotedString(node.strings[0], line);
                return;
            }
            m_emit.Put("__l_interp (", line);
            // Strings and expressions alternate, starting and ending with a string: for pieces
            // "a", "b", "" around x and y the call is `__l_interp ( "a" , x , "b" , y , "" )`. An
            // expression is therefore never the last argument, and a call among them gives exactly
            // one value. There must be at least strings.size - 1 expressions.
            for (u32 i = 0; i < node.strings.size; ++i)
            {
                if (i != 0)
                {
                    m_emit.Put(",", 0);
                    Expression(*node.expressions[i - 1]);
                    m_emit.Put(",", 0);
                }
                QuotedString(node.strings[i], 0);
            }
            m_emit.Put(")", endLine);
            return;
        }
        default: break;
        }
        FOUNDATION_ASSERT_MSG(false, "a statement where an expression belongs");
    }

    // Field names are table keys, so they are not renamed as variables are: `t.__l_x` must still
    // reach the key `__l_x`. For the keyword, `t.goto` becomes `t [ "goto" ]`, which reaches the
    // same key.
    void Field(StringView name, u32 line)
    {
        if (IsGoto(name))
        {
            m_emit.Put("[", line);
            QuotedString(name, line);
            m_emit.Put("]", line);
            return;
        }
        m_emit.Put(".", line);
        m_emit.Put(name, line);
    }

    void Call(AstExprCall& node)
    {
        // The '(' stays on the line of the function: LuaJIT, like Luau,
        // refuses a call whose '(' starts a new line, and `f {...}` or
        // `f "..."` may put their argument on the next one.
        u32 const open = 0;
        u32 const close = node.location.end.line;
        if (node.self)
        {
            // A call with self set has an index-by-name node as its function, which this cast
            // relies on.
            auto& method = static_cast<AstExprIndexName&>(*node.function);
            if (IsGoto(method.index))
            {
                // `o:goto(...)` has no LuaJIT spelling; the helper indexes once.
                m_emit.Put("__l_invoke (", node.location.begin.line);
                Expression(*method.expression);
                m_emit.Put(",", 0);
                QuotedString(method.index, method.indexLocation.begin.line);
                for (AstExpr* argument : node.arguments)
                {
                    m_emit.Put(",", 0);
                    Expression(*argument);
                }
                m_emit.Put(")", close);
                return;
            }
            // The method name is written as it stands, for the same reason as in Field(): it is a
            // key and not a variable.
            Expression(*method.expression);
            m_emit.Put(":", method.indexLocation.begin.line);
            m_emit.Put(method.index, method.indexLocation.begin.line);
        }
        else
        {
            Expression(*node.function);
        }
        m_emit.Put("(", open);
        ExpressionList(node.arguments);
        m_emit.Put(")", close);
    }

    // Items keep their order and their form, because positional items are numbered in sequence and
    // a call in last place spreads over several slots.
    void Table(AstExprTable& node)
    {
        m_emit.Put("{", node.location.begin.line);
        for (u32 i = 0; i < node.items.size; ++i)
        {
            AstTableItem const& item = node.items[i];
            if (i != 0)
                m_emit.Put(",", 0);
            switch (item.kind)
            {
            case AstTableItemKind::List: break;
            case AstTableItemKind::Record:
            {
                // A record key is a constant string node holding an identifier, so it can be
                // written bare, except for the keyword, which takes the bracketed form.
                auto const* key = static_cast<AstExprConstantString const*>(item.key);
                u32 const keyLine = key->location.begin.line;
                if (IsGoto(key->value))
                {
                    m_emit.Put("[", keyLine);
                    QuotedString(key->value, keyLine);
                    m_emit.Put("]", keyLine);
                }
                else
                {
                    m_emit.Put(key->value, keyLine);
                }
                m_emit.Put("=", keyLine);
                break;
            }
            case AstTableItemKind::General:
                m_emit.Put("[", item.key->location.begin.line);
                Expression(*item.key);
                m_emit.Put("] =", 0);
                break;
            }
            Expression(*item.value);
        }
        m_emit.Put("}", node.location.end.line);
    }

    // Only the chosen branch runs, and a falsy result stays falsy: `c and a
    // or b` is exact when `a` cannot be falsy, `not c and b or a` when `b`
    // cannot; otherwise each branch is boxed in a table.
    void IfElse(AstExprIfElse& node)
    {
        u32 const line = node.location.begin.line;
        bool const trueIsTruthy = AlwaysTruthy(node.trueExpr);
        // `if c then 1 else x` gives `( ( c ) and ( 1 ) or ( x ) )`, and `if c then x else 2`
        // gives `( not ( c ) and ( 2 ) or ( x ) )`. The operand after `and` must be the truthy
        // one, or a falsy value there would fall through to the other branch. The inner
        // parentheses also keep a branch to one value.
        if (trueIsTruthy || AlwaysTruthy(node.falseExpr))
        {
            // (c and a or b), or (not c and b or a) with the truthy branch first.
            m_emit.Put(trueIsTruthy ? "( (" : "( not (", line);
            Expression(*node.condition);
            m_emit.Put(") and (", 0);
            Expression(trueIsTruthy ? *node.trueExpr : *node.falseExpr);
            m_emit.Put(") or (", 0);
            Expression(trueIsTruthy ? *node.falseExpr : *node.trueExpr);
            m_emit.Put(") )", 0);
            return;
        }
        // Gives `( ( c ) and { a } or { b } ) [ 1 ]`. A table is truthy even when it holds nil or
        // false, so `or` cannot pick the wrong box, and the index then takes out the first value,
        // nil for an empty box.
        m_emit.Put("( (", line);
        Expression(*node.condition);
        m_emit.Put(") and {", 0);
        Expression(*node.trueExpr);
        m_emit.Put("} or {", 0);
        Expression(*node.falseExpr);
        m_emit.Put("} ) [ 1 ]", 0);
    }

    // Writes everything after the `function` keyword and name. With explicitSelf, `self` is put
    // ahead of the declared parameters; this is for methods written without the `:` that would
    // otherwise supply it.
    void FunctionBody(AstExprFunction& node, bool explicitSelf)
    {
        m_emit.Put("(", node.argumentLocation.begin.line);
        bool first = true;
        if (explicitSelf)
        {
            m_emit.Put("self", 0);
            first = false;
        }
        for (AstLocal* parameter : node.parameters)
        {
            if (!first)
                m_emit.Put(",", 0);
            Name(parameter->name, parameter->location.begin.line);
            first = false;
        }
        if (node.vararg)
        {
            if (!first)
                m_emit.Put(",", 0);
            m_emit.Put("...", node.varargLocation.begin.line);
        }
        m_emit.Put(")", node.argumentLocation.end.line);
        // A new function starts outside any loop, since a goto cannot leave its function. The
        // entry hides the enclosing loop's label until the body is done.
        m_loopLabels.PushBack(0);
        Block(*node.body);
        m_loopLabels.PopBack();
        m_emit.Put("end", node.location.end.line);
    }

    // ---- statements ----

    void Block(AstStatBlock& block)
    {
        for (AstStat* statement : block.body)
            Statement(*statement);
    }

    // Whether a `continue` of the loop whose body holds `statement` is in it.
    static bool HasContinue(AstStat const& statement) noexcept
    {
        // Looks into blocks and if branches but not into nested loops or functions, whose
        // continues belong to them. It must reach every kind of statement through which a continue
        // can still mean this loop; one that is overlooked would leave a goto without its label.
        switch (statement.kind)
        {
        case AstKind::AstStatContinue: return true;
        case AstKind::AstStatBlock:
            for (AstStat const* inner : static_cast<AstStatBlock const&>(statement).body)
            {
                if (HasContinue(*inner))
                    return true;
            }
            return false;
        case AstKind::AstStatIf:
        {
            auto const& node = static_cast<AstStatIf const&>(statement);
            return HasContinue(*node.thenBody) || (node.elseBody != nullptr && HasContinue(*node.elseBody));
        }
        default: return false;
        }
    }

    // A loop body, then the label a `continue` jumps to. In a repeat, the
    // locals after the first statement that continues go into a block of
    // their own, since the jump may not enter their scope; the parser already
    // refused conditions that read them.
    void LoopBody(AstStatBlock& body, u32 endLine, bool repeat)
    {
        // The count is raised before use, so labels start at 1 and 0 can mean "none". It runs on
        // through the whole chunk, which keeps the labels of nested loops apart.
        u32 label = 0;
        if (HasContinue(body))
            label = ++m_labelCount;
        // Pushed even when it is 0, so that the top entry is the innermost loop's.
        m_loopLabels.PushBack(label);
        if (label == 0)
        {
            Block(body);
            m_loopLabels.PopBack();
            return;
        }
        // An index past the last statement means that no inner block is opened.
        u32 wrapFrom = body.body.size;
        if (repeat)
        {
            for (u32 i = 0; i < body.body.size; ++i)
            {
                // For `repeat local a = f() if a then continue end local b = 1 until a` the
                // continue is in statement 1, so wrapping starts at 2: `local b` goes inside `do
                // ... end`, while `a` stays visible to the condition. When the last statement
                // holds the first continue, wrapFrom equals the size and nothing is wrapped.
                if (HasContinue(*body.body[i]))
                {
                    wrapFrom = i + 1;
                    break;
                }
            }
        }
        for (u32 i = 0; i < body.body.size; ++i)
        {
            if (i == wrapFrom)
                m_emit.Put("do", body.body[i]->location.begin.line);
            AstStat& statement = *body.body[i];
            // A label may not follow a `return` or `break` in its block.
            bool const last = i + 1 == body.body.size && wrapFrom >= body.body.size;
            bool const ends = statement.kind == AstKind::AstStatReturn || statement.kind == AstKind::AstStatBreak;
            // A trailing `break` becomes `do break ; end`, with the label after it. If an inner
            // block is open, its own `end` already stands between the two, so `last` is false
            // then.
            if (last && ends)
                m_emit.Put("do", statement.location.begin.line);
            Statement(statement);
            if (last && ends)
                m_emit.Put("end", 0);
        }
        if (wrapFrom < body.body.size)
            m_emit.Put("end", endLine);
        // The label comes after the inner block has closed, so the jump crosses no local declared
        // in there. Its line is that of the loop's `end` or `until`.
        m_emit.Put("::", endLine);
        PutLabel(label);
        m_emit.Put("::", 0);
        m_loopLabels.PopBack();
    }

    void PutLabel(u32 label)
    {
        // Room for the five-character prefix, ten digits of a u32 and the terminator.
        char text[24];
        std::snprintf(text, sizeof(text), "__l_c%u", label);
        m_emit.Put(text, 0);
    }

    // Writes one statement and its closing `;`. Cases that break reach the `;` at the bottom,
    // while those that return leave nothing behind it.
    void Statement(AstStat& statement)
    {
        u32 const line = statement.location.begin.line;
        u32 const endLine = statement.location.end.line;
        switch (statement.kind)
        {
        case AstKind::AstStatBlock:
            m_emit.Put("do", line);
            Block(static_cast<AstStatBlock&>(statement));
            m_emit.Put("end", endLine);
            break;
        case AstKind::AstStatIf: If(static_cast<AstStatIf&>(statement), "if"); break;
        case AstKind::AstStatWhile:
        {
            auto& node = static_cast<AstStatWhile&>(statement);
            m_emit.Put("while", line);
            Expression(*node.condition);
            m_emit.Put("do", node.doLocation.begin.line);
            LoopBody(*node.body, endLine, false);
            m_emit.Put("end", endLine);
            break;
        }
        case AstKind::AstStatRepeat:
        {
            auto& node = static_cast<AstStatRepeat&>(statement);
            m_emit.Put("repeat", line);
            // The condition of a repeat can see the body's locals, which is why this is the one
            // loop that asks for the inner block. In the others the label ends the block, where
            // Lua lets a goto pass local declarations.
            LoopBody(*node.body, node.untilLocation.begin.line, true);
            m_emit.Put("until", node.untilLocation.begin.line);
            Expression(*node.condition);
            break;
        }
        case AstKind::AstStatBreak: m_emit.Put("break", line); break;
        case AstKind::AstStatContinue:
            m_emit.Put("goto", line);
            // The top entry is nonzero here because HasContinue() has already found this statement
            // while LoopBody() set up the loop.
            PutLabel(m_loopLabels.Back());
            break;
        case AstKind::AstStatReturn:
            m_emit.Put("return", line);
            // A returned call gets no parentheses, so it stays a tail call and passes on all its
            // values.
            ExpressionList(static_cast<AstStatReturn&>(statement).list);
            break;
        case AstKind::AstStatExpr: Expression(*static_cast<AstStatExpr&>(statement).expression); break;
        case AstKind::AstStatLocal:
        {
            auto& node = static_cast<AstStatLocal&>(statement);
            m_emit.Put("local", line);
            for (u32 i = 0; i < node.variables.size; ++i)
            {
                if (i != 0)
                    m_emit.Put(",", 0);
                Name(node.variables[i]->name, node.variables[i]->location.begin.line);
            }
            // Without values the `=` must go too, and the variables start as nil.
            if (node.values.size != 0)
            {
                m_emit.Put("=", node.equalsLocation.begin.line);
                ExpressionList(node.values);
            }
            break;
        }
        case AstKind::AstStatFor:
        {
            auto& node = static_cast<AstStatFor&>(statement);
            m_emit.Put("for", line);
            Name(node.variable->name, node.variable->location.begin.line);
            m_emit.Put("=", 0);
            Expression(*node.from);
            m_emit.Put(",", 0);
            Expression(*node.to);
            // Without a step the third part is left out and the loop counts by 1, as in Luau.
            if (node.step != nullptr)
            {
                m_emit.Put(",", 0);
                Expression(*node.step);
            }
            m_emit.Put("do", node.doLocation.begin.line);
            LoopBody(*node.body, endLine, false);
            m_emit.Put("end", endLine);
            break;
        }
        case AstKind::AstStatForIn:
        {
            auto& node = static_cast<AstStatForIn&>(statement);
            // LuaJIT steps a loop over `next` without calling it when the
            // iterator's variable is named `next` (or `pairs`) and the loop
            // has at most two variables; the helper hands it the real
            // `next` for plain tables. The name may shadow no user variable.
            bool const direct = node.variables.size <= 2 && !UsesNext(node);
            // `for k, v in t do` becomes `do local next = __l_iter ; for k , v in next ( t ) do
            // ... end end`. The outer block keeps the local `next` from reaching the statements
            // after the loop.
            if (direct)
                m_emit.Put("do local next = __l_iter ;", line);
            m_emit.Put("for", line);
            for (u32 i = 0; i < node.variables.size; ++i)
            {
                if (i != 0)
                    m_emit.Put(",", 0);
                Name(node.variables[i]->name, node.variables[i]->location.begin.line);
            }
            // A table iterates as with pairs unless it has __iter or __call; an
            // iterator function passes through.
            m_emit.Put("in", node.inLocation.begin.line);
            // With three variables, or with `next` used anywhere in the loop, the helper is called
            // under its own name and no extra block is opened.
            m_emit.Put(direct ? "next (" : "__l_iter (", 0);
            // The whole list goes to the helper, so both `pairs(t)` with its several results and
            // an explicit `f, s, i` arrive complete.
            ExpressionList(node.values);
            m_emit.Put(")", 0);
            m_emit.Put("do", node.doLocation.begin.line);
            LoopBody(*node.body, endLine, false);
            // The direct form has two blocks to close, the loop and the one around it.
            m_emit.Put(direct ? "end end" : "end", endLine);
            break;
        }
        case AstKind::AstStatAssign:
        {
            auto& node = static_cast<AstStatAssign&>(statement);
            ExpressionList(node.variables);
            m_emit.Put("=", 0);
            ExpressionList(node.values);
            break;
        }
        case AstKind::AstStatCompoundAssign: CompoundAssign(static_cast<AstStatCompoundAssign&>(statement)); break;
        case AstKind::AstStatFunction: FunctionStatement(static_cast<AstStatFunction&>(statement)); break;
        case AstKind::AstStatLocalFunction:
        {
            auto& node = static_cast<AstStatLocalFunction&>(statement);
            // `local function` brings the name into scope before the body, so the function can
            // call itself; `local f = function` would not.
            m_emit.Put("local function", line);
            Name(node.name->name, node.name->location.begin.line);
            FunctionBody(*node.function, false);
            break;
        }
        // Nothing is written, not even a `;`. The lines such a declaration took up are made good
        // by the next token, whose MoveTo() catches up.
        case AstKind::AstStatTypeAlias:
        case AstKind::AstStatTypeFunction: return; // types are erased
        default: FOUNDATION_ASSERT_MSG(false, "an expression where a statement belongs"); return;
        }
        // Every statement ends with ';', so no line of the output can be read
        // as continuing the call on the line before.
        m_emit.Put(";", 0);
    }

    // Called again with `elseif` for a chained branch. This keeps the chain flat, so a long one
    // adds no nesting levels to the output.
    void If(AstStatIf& node, char const* keyword)
    {
        m_emit.Put(keyword, node.location.begin.line);
        Expression(*node.condition);
        m_emit.Put("then", node.thenLocation.begin.line);
        Block(*node.thenBody);
        if (node.elseBody != nullptr)
        {
            if (node.elseBody->kind == AstKind::AstStatIf)
            {
                If(static_cast<AstStatIf&>(*node.elseBody), "elseif");
                // The innermost call writes the single `end` that closes the chain, so the outer
                // calls return without one.
                return;
            }
            m_emit.Put("else", node.elseLocation.begin.line);
            Block(static_cast<AstStatBlock&>(*node.elseBody));
        }
        m_emit.Put("end", node.location.end.line);
    }

    // The number is unique within the chunk, so a compound assignment inside a function in another
    // one's operand cannot shadow the outer temporary.
    String NewTemporary()
    {
        return core::Format(u8"__l_t{}", ++m_temporaryCount);
    }

    // Whether a part of a compound target may be read again at the store:
    // constants, and locals no nested function assigns.
    bool IsSimple(AstExpr const& expression)
    {
        switch (expression.kind)
        {
        case AstKind::AstExprLocal:
        {
            // The walk over the whole tree is put off until a compound assignment asks about a
            // local, then kept for the rest of the chunk. It starts at the root because the
            // function that assigns the local may stand anywhere, even further down.
            if (!m_closureWritesKnown)
            {
                ClosureWrites finder(m_closureWritten);
                m_root->Visit(finder);
                m_closureWritesKnown = true;
            }
            // In `t[k] += f()`, `f` may assign `k`; reading `k` again at the store could then hit
            // another slot. Such a local is copied to a temporary first.
            return m_closureWritten.Find(static_cast<AstExprLocal const&>(expression).local) == nullptr;
        }
        case AstKind::AstExprConstantNumber:
        case AstKind::AstExprConstantString:
        case AstKind::AstExprConstantBool:
        case AstKind::AstExprConstantNil: return true;
        // Globals, calls and index chains land here, since a second evaluation could give another
        // value or repeat a side effect.
        default: return false;
        }
    }

    // `t[k] op= v` evaluates `t` and `k` once: into temporaries unless they
    // are locals or constants already.
    void CompoundAssign(AstStatCompoundAssign& node)
    {
        // `a.b[f()] += 1` becomes `do local __l_t1 = a . b ; local __l_t2 = f ( ) ; __l_t1 [
        // __l_t2 ] = __l_t1 [ __l_t2 ] + ( 1 ) ; end`. The object is taken before the key, in
        // source order, and the block limits the temporaries to this statement. If neither part
        // needs one, no block is opened.
        u32 const line = node.location.begin.line;
        AstExpr& target = *node.variable;
        String object;
        String key;
        bool wrapped = false;
        // The first temporary opens the block and later ones join it, so one `end` is enough
        // however many there are.
        auto open = [&]() {
            if (!wrapped)
            {
                m_emit.Put("do local", line);
                wrapped = true;
            }
            else
            {
                m_emit.Put("local", 0);
            }
        };
        if (target.kind == AstKind::AstExprIndexName || target.kind == AstKind::AstExprIndexExpr)
        {
            AstExpr& base = target.kind == AstKind::AstExprIndexName
                                ? *static_cast<AstExprIndexName&>(target).expression
                                : *static_cast<AstExprIndexExpr&>(target).expression;
            if (!IsSimple(base))
            {
                object = NewTemporary();
                open();
                m_emit.Put(object.View(), 0);
                m_emit.Put("=", 0);
                Expression(base);
                m_emit.Put(";", 0);
            }
            if (target.kind == AstKind::AstExprIndexExpr)
            {
                AstExpr& index = *static_cast<AstExprIndexExpr&>(target).index;
                if (!IsSimple(index))
                {
                    key = NewTemporary();
                    open();
                    m_emit.Put(key.View(), 0);
                    m_emit.Put("=", 0);
                    Expression(index);
                    m_emit.Put(";", 0);
                }
            }
        }
        // Writes the target once as the place to store and once as the value to read. An empty
        // object or key string means that this part got no temporary and is written out from the
        // tree again.
        auto targetText = [&]() {
            if (target.kind == AstKind::AstExprIndexName || target.kind == AstKind::AstExprIndexExpr)
            {
                AstExpr& base = target.kind == AstKind::AstExprIndexName
                                    ? *static_cast<AstExprIndexName&>(target).expression
                                    : *static_cast<AstExprIndexExpr&>(target).expression;
                if (object.IsEmpty())
                    Expression(base);
                else
                    m_emit.Put(object.View(), 0);
                if (target.kind == AstKind::AstExprIndexName)
                {
                    Field(static_cast<AstExprIndexName&>(target).index, 0);
                    return;
                }
                m_emit.Put("[", 0);
                if (key.IsEmpty())
                    Expression(*static_cast<AstExprIndexExpr&>(target).index);
                else
                    m_emit.Put(key.View(), 0);
                m_emit.Put("]", 0);
                return;
            }
            Expression(target);
        };
        targetText();
        m_emit.Put("=", node.opLocation.begin.line);
        if (node.op == AstBinaryOp::FloorDiv)
        {
            m_emit.Put("__l_idiv (", 0);
            targetText();
            m_emit.Put(",", 0);
            Expression(*node.value);
            m_emit.Put(")", 0);
        }
        else
        {
            targetText();
            m_emit.Put(BinaryOpText(node.op), 0);
            // The value is one operand in the source but plain text here: `x *= a + b` must become
            // `x = x * ( a + b )`, since without the parentheses `*` would take `a` alone.
            m_emit.Put("(", 0);
            Expression(*node.value);
            m_emit.Put(")", 0);
        }
        if (wrapped)
            m_emit.Put("; end", 0);
    }

    // Follows a name such as `a.b.c` from its last part towards the first. The variable at the
    // root is not checked, because Name() already gives it a spelling LuaJIT accepts.
    static bool NameChainHasGoto(AstExpr const& name) noexcept
    {
        if (name.kind == AstKind::AstExprIndexName)
        {
            auto const& index = static_cast<AstExprIndexName const&>(name);
            return IsGoto(index.index) || NameChainHasGoto(*index.expression);
        }
        return false;
    }

    void FunctionStatement(AstStatFunction& node)
    {
        u32 const line = node.location.begin.line;
        bool const method = node.name->kind == AstKind::AstExprIndexName &&
                            static_cast<AstExprIndexName const&>(*node.name).op == ':';
        // The statement form is used whenever the name allows it.
        if (!NameChainHasGoto(*node.name))
        {
            m_emit.Put("function", line);
            if (method)
            {
                auto& index = static_cast<AstExprIndexName&>(*node.name);
                Expression(*index.expression);
                m_emit.Put(":", index.indexLocation.begin.line);
                m_emit.Put(index.index, index.indexLocation.begin.line);
            }
            else
            {
                Expression(*node.name);
            }
            // The `:` written above makes LuaJIT declare `self`, so it must not be listed again.
            FunctionBody(*node.function, false);
            return;
        }
        // A `goto` in the name has no LuaJIT spelling as a function
        // statement; the assignment form indexes with a string.
        Expression(*node.name);
        m_emit.Put("= function", line);
        // `function a.goto:m(x)` becomes `a [ "goto" ] . m = function ( self , x ) ... end`. An
        // assignment has no `:`, so a method has to name its `self` here.
        FunctionBody(*node.function, method);
    }

    Emitter m_emit;
    // Valid only until the next Name() or QuotedString() call, both of which clear it before use.
    String m_scratch;
    core::Array<u32> m_loopLabels; // per enclosing loop: its label, 0 when no continue needs one
    u32 m_labelCount = 0;
    u32 m_temporaryCount = 0;
    // Not owned; set by Run() and needed by IsSimple(), which walks the tree again from the top.
    AstStatBlock* m_root = nullptr;
    core::HashMap<AstLocal const*, bool> m_closureWritten; // filled at the first compound target with a local part
    // A flag of its own, because an empty map is also a valid result of the walk.
    bool m_closureWritesKnown = false;
};

} // namespace

// Builds a fresh Lowerer for the call, so label and temporary numbers start over with each chunk.
// The tree is walked but not changed by the code here.
String Lower(AstStatBlock& root, core::IAllocator& allocator)
{
    Lowerer lowerer(allocator);
    return lowerer.Run(root);
}

} // namespace foundation::script::luau
