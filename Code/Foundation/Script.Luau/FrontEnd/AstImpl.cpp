/*
 * Walks a syntax tree by switching on a node's kind, casting it to its concrete type and calling
 * the matching visitor overload. The visitor's answer decides whether the walk goes on into the
 * children, which come back through the same switch by way of the small Walk helpers. Overloads
 * that a visitor leaves alone fall back from concrete type to expression or statement, then to the
 * plain node. The operator spellings are kept here as well.
 */
#include "Foundation/Script.Luau/FrontEnd/Ast.h"

namespace foundation::script::luau
{

// Returns string literals, so the caller frees nothing. A value outside the enum gives "?" rather
// than null.
char const* BinaryOpText(AstBinaryOp op) noexcept
{
    switch (op)
    {
    case AstBinaryOp::Add: return "+";
    case AstBinaryOp::Sub: return "-";
    case AstBinaryOp::Mul: return "*";
    case AstBinaryOp::Div: return "/";
    case AstBinaryOp::FloorDiv: return "//";
    case AstBinaryOp::Mod: return "%";
    case AstBinaryOp::Pow: return "^";
    case AstBinaryOp::Concat: return "..";
    case AstBinaryOp::CompareNe: return "~=";
    case AstBinaryOp::CompareEq: return "==";
    case AstBinaryOp::CompareLt: return "<";
    case AstBinaryOp::CompareLe: return "<=";
    case AstBinaryOp::CompareGt: return ">";
    case AstBinaryOp::CompareGe: return ">=";
    case AstBinaryOp::And: return "and";
    case AstBinaryOp::Or: return "or";
    }
    return "?";
}

bool AstVisitor::Visit(AstNode&)
{
    return true;
}

// The cast picks the next wider overload; without it the call would resolve to this same function
// and recurse forever. The call is virtual, so an override of Visit(AstNode&) also receives
// expressions that no narrower override has taken.
bool AstVisitor::Visit(AstExpr& node)
{
    return Visit(static_cast<AstNode&>(node));
}

bool AstVisitor::Visit(AstStat& node)
{
    return Visit(static_cast<AstNode&>(node));
}

// Unlike expressions and statements, types are not forwarded to Visit(AstNode&), so a visitor that
// overrides just that overload never hears of them.
bool AstVisitor::Visit(AstType&)
{
    return false;
}

// The kind lists generate one default per node. For an untouched visitor, an AstExprBinary goes to
// Visit(AstExpr&), then Visit(AstNode&), which answers true. A kind added to a list gets its
// enumerator, declaration and default from the macros, but its case in AstNode::Visit is written
// by hand.
#define FOUNDATION_LUAU_VISIT_EXPR(Name)                                                                               \
    bool AstVisitor::Visit(Name& node) { return Visit(static_cast<AstExpr&>(node)); }
#define FOUNDATION_LUAU_VISIT_STAT(Name)                                                                               \
    bool AstVisitor::Visit(Name& node) { return Visit(static_cast<AstStat&>(node)); }
FOUNDATION_LUAU_AST_EXPRESSIONS(FOUNDATION_LUAU_VISIT_EXPR)
FOUNDATION_LUAU_AST_STATEMENTS(FOUNDATION_LUAU_VISIT_STAT)
#undef FOUNDATION_LUAU_VISIT_EXPR
#undef FOUNDATION_LUAU_VISIT_STAT

namespace
{

// Optional children, such as a missing else branch or loop step, are null and are skipped here, so
// the cases below need no checks of their own.
void Walk(AstNode* node, AstVisitor& visitor)
{
    if (node != nullptr)
        node->Visit(visitor);
}

// A template because arrays of different node pointer types do not convert to one another. An
// empty array has equal begin and end and visits nothing.
template <class T>
void WalkAll(AstArray<T*> const& nodes, AstVisitor& visitor)
{
    for (T* node : nodes)
        Walk(node, visitor);
}

// An AstLocal is not a node, so the visitor is offered its annotation but never the local itself.
// A visitor that tracks declarations reads them from the owning statement or function.
void WalkTypes(AstLocal const* local, AstVisitor& visitor)
{
    if (local != nullptr && local->annotation != nullptr)
        local->annotation->Visit(visitor);
}

// Attributes and the implicit self are not nodes and are passed over; a visitor finds them on the
// function node. The signature's types come before the body, as in the source.
void WalkFunction(AstExprFunction& function, AstVisitor& visitor)
{
    for (AstGenericName const& generic : function.generics)
        Walk(generic.defaultType, visitor);
    for (AstLocal* parameter : function.parameters)
        WalkTypes(parameter, visitor);
    Walk(function.varargAnnotation, visitor);
    Walk(function.returnAnnotation, visitor);
    Walk(function.body, visitor);
}

} // namespace

// The downcasts rely on `kind` matching the concrete type, which the node constructors set. A
// parent is offered before its children and there is no call on the way out, so a visitor that
// must act after the children can visit them itself and answer false. Recursion goes as deep as
// the tree.
void AstNode::Visit(AstVisitor& visitor)
{
    switch (kind)
    {
    case AstKind::AstExprGroup:
    {
        auto& node = static_cast<AstExprGroup&>(*this);
        if (visitor.Visit(node))
            Walk(node.expression, visitor);
        return;
    }
    // Leaf nodes have no children, so the visitor's answer is ignored.
    case AstKind::AstExprConstantNil: visitor.Visit(static_cast<AstExprConstantNil&>(*this)); return;
    case AstKind::AstExprConstantBool: visitor.Visit(static_cast<AstExprConstantBool&>(*this)); return;
    case AstKind::AstExprConstantNumber: visitor.Visit(static_cast<AstExprConstantNumber&>(*this)); return;
    case AstKind::AstExprConstantString: visitor.Visit(static_cast<AstExprConstantString&>(*this)); return;
    case AstKind::AstExprLocal: visitor.Visit(static_cast<AstExprLocal&>(*this)); return;
    case AstKind::AstExprGlobal: visitor.Visit(static_cast<AstExprGlobal&>(*this)); return;
    case AstKind::AstExprVarargs: visitor.Visit(static_cast<AstExprVarargs&>(*this)); return;
    case AstKind::AstExprCall:
    {
        auto& node = static_cast<AstExprCall&>(*this);
        if (visitor.Visit(node))
        {
            // For `a:b(x)` the order is the call, the AstExprIndexName, `a`, then `x`.
            Walk(node.function, visitor);
            WalkAll(node.arguments, visitor);
        }
        return;
    }
    case AstKind::AstExprIndexName:
    {
        auto& node = static_cast<AstExprIndexName&>(*this);
        // The index is plain text, not a node. For `a.b.c` the walk meets the `.c` access first,
        // then `.b`, then `a`.
        if (visitor.Visit(node))
            Walk(node.expression, visitor);
        return;
    }
    case AstKind::AstExprIndexExpr:
    {
        auto& node = static_cast<AstExprIndexExpr&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.expression, visitor);
            Walk(node.index, visitor);
        }
        return;
    }
    case AstKind::AstExprFunction:
    {
        auto& node = static_cast<AstExprFunction&>(*this);
        if (visitor.Visit(node))
            WalkFunction(node, visitor);
        return;
    }
    case AstKind::AstExprTable:
    {
        auto& node = static_cast<AstExprTable&>(*this);
        if (visitor.Visit(node))
        {
            for (AstTableItem const& item : node.items)
            {
                // List items have a null key, which Walk skips. Record names are string constant
                // nodes, so `{x = 1, 2}` offers "x", 1 and 2, and a visitor collecting strings
                // sees "x" too.
                Walk(item.key, visitor);
                Walk(item.value, visitor);
            }
        }
        return;
    }
    case AstKind::AstExprUnary:
    {
        auto& node = static_cast<AstExprUnary&>(*this);
        if (visitor.Visit(node))
            Walk(node.expression, visitor);
        return;
    }
    case AstKind::AstExprBinary:
    {
        auto& node = static_cast<AstExprBinary&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.left, visitor);
            Walk(node.right, visitor);
        }
        return;
    }
    case AstKind::AstExprTypeAssertion:
    {
        auto& node = static_cast<AstExprTypeAssertion&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.expression, visitor);
            Walk(node.annotation, visitor);
        }
        return;
    }
    case AstKind::AstExprIfElse:
    {
        auto& node = static_cast<AstExprIfElse&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.condition, visitor);
            Walk(node.trueExpr, visitor);
            Walk(node.falseExpr, visitor);
        }
        return;
    }
    case AstKind::AstExprInterpString:
    {
        auto& node = static_cast<AstExprInterpString&>(*this);
        if (visitor.Visit(node))
            WalkAll(node.expressions, visitor);
        return;
    }
    case AstKind::AstStatBlock:
    {
        auto& node = static_cast<AstStatBlock&>(*this);
        if (visitor.Visit(node))
            WalkAll(node.body, visitor);
        return;
    }
    case AstKind::AstStatIf:
    {
        auto& node = static_cast<AstStatIf&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.condition, visitor);
            Walk(node.thenBody, visitor);
            // The else part may be a block or a nested AstStatIf, and its kind selects the case.
            // For `if a ... elseif b ... else ... end` the order is `a`, its block, the nested if,
            // `b`, its block, then the last block.
            Walk(node.elseBody, visitor);
        }
        return;
    }
    case AstKind::AstStatWhile:
    {
        auto& node = static_cast<AstStatWhile&>(*this);
        if (visitor.Visit(node))
        {
            Walk(node.condition, visitor);
            Walk(node.body, visitor);
        }
        return;
    }
    case AstKind::AstStatRepeat:
    {
        auto& node = static_cast<AstStatRepeat&>(*this);
        if (visitor.Visit(node))
        {
            // The body goes before the condition, which matches the source and lets a visitor meet
            // the body's locals before an `until` that may use them.
            Walk(node.body, visitor);
            Walk(node.condition, visitor);
        }
        return;
    }
    case AstKind::AstStatBreak: visitor.Visit(static_cast<AstStatBreak&>(*this)); return;
    case AstKind::AstStatContinue: visitor.Visit(static_cast<AstStatContinue&>(*this)); return;
    case AstKind::AstStatReturn:
    {
        auto& node = static_cast<AstStatReturn&>(*this);
        if (visitor.Visit(node))
            WalkAll(node.list, visitor);
        return;
    }
    case AstKind::AstStatExpr:
    {
        auto& node = static_cast<AstStatExpr&>(*this);
        if (visitor.Visit(node))
            Walk(node.expression, visitor);
        return;
    }
    case AstKind::AstStatLocal:
    {
        auto& node = static_cast<AstStatLocal&>(*this);
        if (visitor.Visit(node))
        {
            // All annotations come before any value: `local a: T, b: U = f()` gives T, U, then the
            // call.
            for (AstLocal* variable : node.variables)
                WalkTypes(variable, visitor);
            WalkAll(node.values, visitor);
        }
        return;
    }
    case AstKind::AstStatFor:
    {
        auto& node = static_cast<AstStatFor&>(*this);
        if (visitor.Visit(node))
        {
            WalkTypes(node.variable, visitor);
            Walk(node.from, visitor);
            Walk(node.to, visitor);
            Walk(node.step, visitor);
            Walk(node.body, visitor);
        }
        return;
    }
    case AstKind::AstStatForIn:
    {
        auto& node = static_cast<AstStatForIn&>(*this);
        if (visitor.Visit(node))
        {
            for (AstLocal* variable : node.variables)
                WalkTypes(variable, visitor);
            WalkAll(node.values, visitor);
            Walk(node.body, visitor);
        }
        return;
    }
    case AstKind::AstStatAssign:
    {
        auto& node = static_cast<AstStatAssign&>(*this);
        if (visitor.Visit(node))
        {
            // Targets reach the same overloads as values that are read, so a visitor that must
            // tell writes from reads has to do so at the assignment node.
            WalkAll(node.variables, visitor);
            WalkAll(node.values, visitor);
        }
        return;
    }
    case AstKind::AstStatCompoundAssign:
    {
        auto& node = static_cast<AstStatCompoundAssign&>(*this);
        if (visitor.Visit(node))
        {
            // The target is offered once, although the statement both reads and writes it.
            Walk(node.variable, visitor);
            Walk(node.value, visitor);
        }
        return;
    }
    case AstKind::AstStatFunction:
    {
        auto& node = static_cast<AstStatFunction&>(*this);
        if (visitor.Visit(node))
        {
            // The name is an expression here, so it is offered like any other global, local or
            // index access.
            Walk(node.name, visitor);
            Walk(node.function, visitor);
        }
        return;
    }
    case AstKind::AstStatLocalFunction:
    {
        auto& node = static_cast<AstStatLocalFunction&>(*this);
        // The name is an AstLocal, so only the function is walked.
        if (visitor.Visit(node))
            Walk(node.function, visitor);
        return;
    }
    case AstKind::AstStatTypeAlias:
    {
        auto& node = static_cast<AstStatTypeAlias&>(*this);
        if (visitor.Visit(node))
        {
            for (AstGenericName const& generic : node.generics)
                Walk(generic.defaultType, visitor);
            Walk(node.type, visitor);
        }
        return;
    }
    case AstKind::AstStatTypeFunction:
    {
        auto& node = static_cast<AstStatTypeFunction&>(*this);
        if (visitor.Visit(node))
            Walk(node.body, visitor);
        return;
    }
    case AstKind::AstType:
    {
        auto& node = static_cast<AstType&>(*this);
        if (visitor.Visit(node))
        {
            // Reached only by a visitor whose Visit(AstType&) answers true. That also holds for
            // the expression inside a `typeof`, which other visitors never see.
            WalkAll(node.children, visitor);
            Walk(node.expression, visitor);
        }
        return;
    }
    }
}

} // namespace foundation::script::luau
