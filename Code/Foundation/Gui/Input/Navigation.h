#pragma once
// Directional (spatial) navigation between focusable nodes: the search with
// its scopes, the scoring of candidates and the trace of the last search.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

enum class NavDirection : u8
{
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
};

struct NavCandidate
{
    Rect bounds;
    core::String name;
    f32 score = -1.0f;
    // 0 chosen, 1 eligible, 2 rejected by direction, 3 clipped out of view.
    u8 verdict = 1;
};

struct NavTrace
{
    NavDirection direction = NavDirection::Down;
    Rect from;
    core::Array<NavCandidate> candidates;
    bool usedOverride = false;
    bool wrapped = false;
    bool valid = false;
};

// Tab focusable, tree-enabled, tree-visible and not tree-inert.
bool IsNavigableNode(Node const& node);
Node* NavigateFrom(Node& scopeRoot, Node* from, NavDirection direction, NavTrace* trace);
Node* PickInDirection(Node& scope, Node const* from, Rect const& fromRect, NavDirection direction, NavTrace* trace);
// The node itself when navigable, else the entry into it.
Node* FocusTargetOf(Node& node);
// Remembered focus, default focus id, the group's current item, else fallback.
Node* EntryInto(Node& scope, Node* fallback);

namespace detail
{
// Lower is better; -1 when the candidate does not lie in the direction.
float Score(Rect const& from, Rect const& to, NavDirection direction);
void CollectNavigable(Node& node, core::Array<Node*>& out);

// A search scope's navigable nodes in document order with what a search
// reads of them: screen bounds, whether a clipping ancestor hides them,
// their depth below the root and their debug names.
struct NavCandidates
{
    struct Entry
    {
        Node* node = nullptr;
        Rect bounds;
        u32 depth = 0;
        bool hidden = false;
    };
    Node const* scope = nullptr;
    u64 scopeSerial = 0;
    u64 sceneChanges = 0;
    u64 treeMoves = 0;
    u64 lastUse = 0;
    // An ancestor of the scope is hidden: nothing inside is navigable.
    bool unreachable = false;
    bool named = false;
    core::Array<Entry> entries;
    core::Array<core::String> names;
};

// The candidates of the last few scopes searched, rebuilt when the tree,
// the layout or any state they were read from has changed since.
struct NavCandidateCache
{
    static constexpr usize kScopes = 4;
    NavCandidates scopes[kScopes];
    core::Array<Node const*> fromChain;
    u64 uses = 0;
};

// As NavigateFrom, with the candidates taken from the cache when current.
Node* NavigateFromCached(Node& scopeRoot, Node* from, NavDirection direction, NavTrace* trace,
                         NavCandidateCache& cache);
} // namespace detail

} // namespace foundation::gui
