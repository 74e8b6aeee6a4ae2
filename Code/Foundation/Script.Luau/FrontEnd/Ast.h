#pragma once
// The syntax tree of a Luau chunk. Positions are 1-based lines and columns
// (columns count bytes). Names are resolved while parsing: a name bound by a
// visible local is an AstExprLocal, any other an AstExprGlobal.
#include "Foundation/Script.Luau/FrontEnd/AstArena.h"

namespace foundation::script::luau
{

struct Position
{
    core::u32 line = 0;
    core::u32 column = 0;

    friend bool operator==(Position a, Position b) noexcept { return a.line == b.line && a.column == b.column; }
    friend bool operator<(Position a, Position b) noexcept
    {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    }
};

struct Location
{
    Position begin;
    Position end; // just past the last byte
};

#define FOUNDATION_LUAU_AST_EXPRESSIONS(X)                                                                             \
    X(AstExprGroup)                                                                                                    \
    X(AstExprConstantNil)                                                                                              \
    X(AstExprConstantBool)                                                                                             \
    X(AstExprConstantNumber)                                                                                           \
    X(AstExprConstantString)                                                                                           \
    X(AstExprLocal)                                                                                                    \
    X(AstExprGlobal)                                                                                                   \
    X(AstExprVarargs)                                                                                                  \
    X(AstExprCall)                                                                                                     \
    X(AstExprIndexName)                                                                                                \
    X(AstExprIndexExpr)                                                                                                \
    X(AstExprFunction)                                                                                                 \
    X(AstExprTable)                                                                                                    \
    X(AstExprUnary)                                                                                                    \
    X(AstExprBinary)                                                                                                   \
    X(AstExprTypeAssertion)                                                                                            \
    X(AstExprIfElse)                                                                                                   \
    X(AstExprInterpString)

#define FOUNDATION_LUAU_AST_STATEMENTS(X)                                                                              \
    X(AstStatBlock)                                                                                                    \
    X(AstStatIf)                                                                                                       \
    X(AstStatWhile)                                                                                                    \
    X(AstStatRepeat)                                                                                                   \
    X(AstStatBreak)                                                                                                    \
    X(AstStatContinue)                                                                                                 \
    X(AstStatReturn)                                                                                                   \
    X(AstStatExpr)                                                                                                     \
    X(AstStatLocal)                                                                                                    \
    X(AstStatFor)                                                                                                      \
    X(AstStatForIn)                                                                                                    \
    X(AstStatAssign)                                                                                                   \
    X(AstStatCompoundAssign)                                                                                           \
    X(AstStatFunction)                                                                                                 \
    X(AstStatLocalFunction)                                                                                            \
    X(AstStatTypeAlias)                                                                                                \
    X(AstStatTypeFunction)

enum class AstKind : core::u8
{
#define FOUNDATION_LUAU_AST_KIND(Name) Name,
    FOUNDATION_LUAU_AST_EXPRESSIONS(FOUNDATION_LUAU_AST_KIND) FOUNDATION_LUAU_AST_STATEMENTS(FOUNDATION_LUAU_AST_KIND)
#undef FOUNDATION_LUAU_AST_KIND
        AstType,
};

class AstVisitor;

struct AstNode
{
    AstKind kind;
    Location location;

    AstNode(AstKind nodeKind, Location const& nodeLocation) noexcept : kind(nodeKind), location(nodeLocation) {}

    // Offers this node to the visitor and, when it answers true, its
    // children in source order.
    void Visit(AstVisitor& visitor);

    template <class T>
    T* As() noexcept
    {
        return kind == T::kKind ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    T const* As() const noexcept
    {
        return kind == T::kKind ? static_cast<T const*>(this) : nullptr;
    }

    bool IsExpression() const noexcept { return kind <= AstKind::AstExprInterpString; }
    bool IsStatement() const noexcept { return kind >= AstKind::AstStatBlock && kind < AstKind::AstType; }
};

struct AstExpr : AstNode
{
    using AstNode::AstNode;
};

struct AstStat : AstNode
{
    using AstNode::AstNode;
};

// Type annotations have one node shape; the lowering drops them all.
enum class AstTypeForm : core::u8
{
    Reference,     // name, optional prefix ("module.Name"), generic arguments as children
    Table,         // properties as children (a Property each), array type {T} as one Indexer child
    Property,      // name, its type as the only child; `read`/`write` in access
    Indexer,       // [key type]: value type, as two children
    Function,      // generics, parameter types then return types (split at `split`)
    Union,         // A | B | ... and T? (with a nil Reference)
    Intersection,  // A & B & ...
    Singleton,     // "text", true or false: name holds the text
    Typeof,        // typeof(expression)
    Group,         // (T)
    Pack,          // (A, B, ...T) in a return or argument position
    VariadicPack,  // ...T
    GenericPack,   // T...
    Error,
};

struct AstType : AstNode
{
    static constexpr AstKind kKind = AstKind::AstType;

    AstTypeForm form;
    StringView name;
    StringView prefix;
    StringView access;
    AstArray<AstType*> children;
    core::u32 split = 0;
    AstExpr* expression = nullptr;

    AstType(Location const& where, AstTypeForm typeForm) noexcept : AstNode(kKind, where), form(typeForm) {}
};

struct AstGenericName
{
    StringView name;
    Location location;
    bool pack = false;
    AstType* defaultType = nullptr;
};

// A local variable, shared by its declaration and every use.
struct AstLocal
{
    StringView name;
    Location location;
    AstLocal* shadow = nullptr;       // the local of the same name that this one hides
    core::u32 functionDepth = 0;      // nesting of functions at the declaration
    core::u32 loopDepth = 0;          // nesting of loops within that function
    AstType* annotation = nullptr;
};

#define FOUNDATION_LUAU_NODE(Name, Base)                                                                               \
    static constexpr AstKind kKind = AstKind::Name;                                                                    \
    explicit Name(Location const& where) noexcept : Base(kKind, where) {}

struct AstExprGroup : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprGroup, AstExpr)
    AstExpr* expression = nullptr;
};

struct AstExprConstantNil : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprConstantNil, AstExpr)
};

struct AstExprConstantBool : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprConstantBool, AstExpr)
    bool value = false;
};

struct AstExprConstantNumber : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprConstantNumber, AstExpr)
    double value = 0.0;
};

// The decoded bytes (escapes applied), NUL-terminated in the arena.
struct AstExprConstantString : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprConstantString, AstExpr)
    StringView value;
};

struct AstExprLocal : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprLocal, AstExpr)
    AstLocal* local = nullptr;
    bool upvalue = false; // declared in an enclosing function
};

struct AstExprGlobal : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprGlobal, AstExpr)
    StringView name;
};

struct AstExprVarargs : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprVarargs, AstExpr)
};

struct AstExprCall : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprCall, AstExpr)
    AstExpr* function = nullptr; // an AstExprIndexName with op ':' for a method call
    AstArray<AstExpr*> arguments;
    bool self = false;
    Location argumentLocation;
};

struct AstExprIndexName : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprIndexName, AstExpr)
    AstExpr* expression = nullptr;
    StringView index;
    Location indexLocation;
    char op = '.';
};

struct AstExprIndexExpr : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprIndexExpr, AstExpr)
    AstExpr* expression = nullptr;
    AstExpr* index = nullptr;
};

struct AstAttribute
{
    StringView name;
    Location location;
};

struct AstExprFunction : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprFunction, AstExpr)
    AstArray<AstAttribute> attributes;
    AstArray<AstGenericName> generics;
    AstLocal* self = nullptr; // the implicit `self` of `function a:b()`
    AstArray<AstLocal*> parameters;
    bool vararg = false;
    Location varargLocation;
    AstType* varargAnnotation = nullptr;
    AstType* returnAnnotation = nullptr;
    struct AstStatBlock* body = nullptr;
    StringView debugName;
    Location argumentLocation; // from '(' to ')'
};

enum class AstTableItemKind : core::u8
{
    List,   // value
    Record, // name = value
    General // [key] = value
};

struct AstTableItem
{
    AstTableItemKind kind = AstTableItemKind::List;
    AstExpr* key = nullptr; // an AstExprConstantString for records
    AstExpr* value = nullptr;
};

struct AstExprTable : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprTable, AstExpr)
    AstArray<AstTableItem> items;
};

enum class AstUnaryOp : core::u8
{
    Not,
    Minus,
    Len,
};

struct AstExprUnary : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprUnary, AstExpr)
    AstUnaryOp op = AstUnaryOp::Not;
    AstExpr* expression = nullptr;
};

enum class AstBinaryOp : core::u8
{
    Add,
    Sub,
    Mul,
    Div,
    FloorDiv,
    Mod,
    Pow,
    Concat,
    CompareNe,
    CompareEq,
    CompareLt,
    CompareLe,
    CompareGt,
    CompareGe,
    And,
    Or,
};

// The operator's text as written ("//", "~=", "and").
char const* BinaryOpText(AstBinaryOp op) noexcept;

struct AstExprBinary : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprBinary, AstExpr)
    AstBinaryOp op = AstBinaryOp::Add;
    AstExpr* left = nullptr;
    AstExpr* right = nullptr;
    Location opLocation;
};

struct AstExprTypeAssertion : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprTypeAssertion, AstExpr)
    AstExpr* expression = nullptr;
    AstType* annotation = nullptr;
};

// `if c then a elseif d then b else e`: an elseif is a nested AstExprIfElse
// in `falseExpr`.
struct AstExprIfElse : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprIfElse, AstExpr)
    AstExpr* condition = nullptr;
    AstExpr* trueExpr = nullptr;
    AstExpr* falseExpr = nullptr;
};

// `strings` has one more entry than `expressions`: text, value, text, ...
struct AstExprInterpString : AstExpr
{
    FOUNDATION_LUAU_NODE(AstExprInterpString, AstExpr)
    AstArray<StringView> strings;
    AstArray<AstExpr*> expressions;
};

struct AstStatBlock : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatBlock, AstStat)
    AstArray<AstStat*> body;
};

// An elseif is a nested AstStatIf as `elseBody`.
struct AstStatIf : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatIf, AstStat)
    AstExpr* condition = nullptr;
    AstStatBlock* thenBody = nullptr;
    AstStat* elseBody = nullptr;
    Location thenLocation;
    Location elseLocation; // of the `else` or `elseif` keyword
};

struct AstStatWhile : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatWhile, AstStat)
    AstExpr* condition = nullptr;
    AstStatBlock* body = nullptr;
    Location doLocation;
};

struct AstStatRepeat : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatRepeat, AstStat)
    AstStatBlock* body = nullptr;
    AstExpr* condition = nullptr;
    Location untilLocation;
};

struct AstStatBreak : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatBreak, AstStat)
};

struct AstStatContinue : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatContinue, AstStat)
};

struct AstStatReturn : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatReturn, AstStat)
    AstArray<AstExpr*> list;
};

struct AstStatExpr : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatExpr, AstStat)
    AstExpr* expression = nullptr;
};

struct AstStatLocal : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatLocal, AstStat)
    AstArray<AstLocal*> variables;
    AstArray<AstExpr*> values;
    Location equalsLocation;
};

struct AstStatFor : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatFor, AstStat)
    AstLocal* variable = nullptr;
    AstExpr* from = nullptr;
    AstExpr* to = nullptr;
    AstExpr* step = nullptr;
    AstStatBlock* body = nullptr;
    Location doLocation;
};

struct AstStatForIn : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatForIn, AstStat)
    AstArray<AstLocal*> variables;
    AstArray<AstExpr*> values;
    AstStatBlock* body = nullptr;
    Location inLocation;
    Location doLocation;
};

struct AstStatAssign : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatAssign, AstStat)
    AstArray<AstExpr*> variables;
    AstArray<AstExpr*> values;
};

// `a op= b`; `op` is never And, Or or a comparison.
struct AstStatCompoundAssign : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatCompoundAssign, AstStat)
    AstBinaryOp op = AstBinaryOp::Add;
    AstExpr* variable = nullptr;
    AstExpr* value = nullptr;
    Location opLocation;
};

struct AstStatFunction : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatFunction, AstStat)
    AstExpr* name = nullptr; // a global, a local or a chain of index names
    AstExprFunction* function = nullptr;
};

struct AstStatLocalFunction : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatLocalFunction, AstStat)
    AstLocal* name = nullptr;
    AstExprFunction* function = nullptr;
};

struct AstStatTypeAlias : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatTypeAlias, AstStat)
    StringView name;
    Location nameLocation;
    AstArray<AstGenericName> generics;
    AstType* type = nullptr;
    bool exported = false;
};

// `type function name(...) ... end`: runs in the type checker only, so the
// lowering drops it like every other type.
struct AstStatTypeFunction : AstStat
{
    FOUNDATION_LUAU_NODE(AstStatTypeFunction, AstStat)
    StringView name;
    Location nameLocation;
    AstExprFunction* body = nullptr;
    bool exported = false;
};

#undef FOUNDATION_LUAU_NODE

// Each overload answers whether to walk into the node's children; by default
// a concrete node goes to Visit(AstExpr&) or Visit(AstStat&), and those to
// Visit(AstNode&), which says true. Types answer false unless overridden, so
// a walk sees only what runs. A visitor overriding one overload writes
// `using AstVisitor::Visit;` to keep the others.
class AstVisitor
{
public:
    virtual ~AstVisitor() = default;

    virtual bool Visit(AstNode& node);
    virtual bool Visit(AstExpr& node);
    virtual bool Visit(AstStat& node);
    virtual bool Visit(AstType& node);

#define FOUNDATION_LUAU_VISIT(Name) virtual bool Visit(Name& node);
    FOUNDATION_LUAU_AST_EXPRESSIONS(FOUNDATION_LUAU_VISIT)
    FOUNDATION_LUAU_AST_STATEMENTS(FOUNDATION_LUAU_VISIT)
#undef FOUNDATION_LUAU_VISIT
};

} // namespace foundation::script::luau
