/*
 * Walks the tree with a visitor that appends an entry at each global name; the list belongs to
 * ListGlobalUses, and the collector only refers to it.
 */
#include "Foundation/Script.Luau/FrontEnd/GlobalUses.h"

namespace foundation::script::luau
{

namespace
{

class GlobalCollector final : public AstVisitor
{
public:
    using AstVisitor::Visit;

    explicit GlobalCollector(core::Array<GlobalUse>& uses) noexcept : m_uses(uses) {}

    bool Visit(AstExprGlobal& node) override
    {
        // The entry's name is a view, so no text is copied.
        m_uses.PushBack(GlobalUse{node.name, node.location});
        return true;
    }

private:
    core::Array<GlobalUse>& m_uses;
};

} // namespace

core::Array<GlobalUse> ListGlobalUses(AstNode& root)
{
    core::Array<GlobalUse> uses;
    GlobalCollector collector(uses);
    root.Visit(collector);
    return uses;
}

} // namespace foundation::script::luau
