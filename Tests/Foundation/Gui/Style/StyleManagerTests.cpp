/*
 * Runs StyleManager over small widget trees and checks how much it restyles after a change, what
 * it caches and forgets, which selectors make one widget depend on another, and what ends up in
 * the nodes. Most tests call ApplyTree for a first full pass, change something, call it again and
 * read LastRestyleCount or the node's layout; a change shows only after that second pass. MenuTree
 * is the usual tree, and its six widgets, root included, are the 6 in the counts. Destroying a
 * widget takes two steps: removing it from its parent and dropping the test's own reference.
 */
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Nodes/FrameStats.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Profiler/Profiler.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

StyleSheet ManagerSheet(char const* text)
{
    return CSSParser::Parse(View(text), u8"test", nullptr);
}

// A root with the element table handles come from and frame statistics.
class StyledRoot : public UIWidget
{
public:
    StyledRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    ElementTable* GetElementTable() override { return table.Get(); }
    FrameStats* GetFrameStats() override { return &stats; }

    core::RefPtr<ElementTable> table;
    // The restyled count adds up over passes, so after two passes it holds the sum of both.
    FrameStats stats;
};

// The parent keeps the child alive by itself, so a caller may drop the returned reference, as some
// do. Children are appended, so the order of calls is the sibling order that selectors see.
core::RefPtr<UIWidget> Styled(Node& parent, char const* tag, char const* classes = "")
{
    core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    widget->SetTag(View(tag));
    widget->AddClasses(View(classes));
    parent.AddChild(widget.Get());
    return widget;
}

// Loads nothing. It serves as a provider with an address of its own, to tell setting the same one
// again from setting another.
class NoResources final : public IResourceProvider
{
public:
    NoResources() : IResourceProvider(core::DefaultAllocator()) {}
    image::ImageData const* LoadImage(StringView) override { return nullptr; }
    bool LoadText(StringView, core::String&) override { return false; }
    vg::svg::SVGDocument const* LoadSvg(StringView) override { return nullptr; }
};

// The counterpart of NoResources for fonts: it has no family, and only its identity matters.
class NoFonts final : public fonts::IFontService
{
public:
    fonts::CachedFont* GetFont(float) override { return nullptr; }
    fonts::CachedFont* GetFont(StringView, float) override { return nullptr; }
    image::ImageData* GetAtlasTexture(fonts::CachedFont*) override { return nullptr; }
    image::ImageData* GetAtlasTexture(StringView, float) override { return nullptr; }
    void ReleaseFont(fonts::CachedFont*) override {}
    StringView DefaultFontFamily() const override { return u8""; }
    bool HasFamily(StringView) const override { return false; }
};

// Hands out one block, again once it is given back, so that a new widget
// takes the address of a destroyed one.
class OneBlock final : public core::IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        // Gives out null while the block is taken or when the request does not fit. The caller
        // must therefore check the widget it made before using it.
        if (used || size > sizeof(block) || alignment > 64)
            return nullptr;
        used = true;
        return block;
    }
    void Free(void* pointer) override
    {
        // Any other pointer, null included, is ignored.
        if (pointer == block)
            used = false;
    }

    // Aligned to 64, the largest alignment Allocate accepts.
    alignas(64) unsigned char block[8192];
    bool used = false;
};

// All other members keep their defaults, so two calls with the same size give equal contexts.
MediaContext Screen(f32 width, f32 height)
{
    MediaContext media;
    media.width = width;
    media.height = height;
    return media;
}

f32 WidthOf(Node const& node)
{
    // -1 stands for a width that is not in points, such as auto, so an unstyled width cannot be
    // mistaken for a styled 0.
    return node.GetLayoutStyle().width.unit == LayoutUnit::Points ? node.GetLayoutStyle().width.value : -1.0f;
}

// root > menu.menu > three item.item, root > other
struct MenuTree
{
    // Members are initialised in the order they are declared, and each line uses the ones above
    // it, so root and menu must stay before their children. The item order also matters: a, b, c
    // is what the sibling selectors in the tests count on.
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    core::RefPtr<UIWidget> menu = Styled(*root, "menu", "menu");
    core::RefPtr<UIWidget> items[3] = {Styled(*menu, "item", "item a"), Styled(*menu, "item", "item b"),
                                       Styled(*menu, "item", "item c")};
    core::RefPtr<UIWidget> other = Styled(*root, "other", "other");
};

TEST(StyleManager, SettingsRestyleTheTreeOnlyWhenTheyChange)
{
    struct Case
    {
        char const* what;
        char const* sheet;
        // Runs between the two passes, after the first has cleared all marks.
        std::function<void(StyleManager&, MenuTree&)> change;
        // Widgets restyled by the second pass: 0 for none, 6 for the whole tree.
        u32 restyled;
    };
    // Static, so that the lambdas below can use them without capturing. There are two of each
    // because the manager is expected to notice another object, not another content.
    static NoResources resources;
    static NoResources otherResources;
    static NoFonts fontService;
    static NoFonts otherFonts;
    // Starts from the same 800 by 600 context as the first pass, so the edited member is the only
    // difference the manager can see.
    auto const media = [](std::function<void(MediaContext&)> edit) {
        return [edit](StyleManager& m, MenuTree&) {
            MediaContext context = Screen(800, 600);
            edit(context);
            m.SetMediaContext(context);
        };
    };
    // Repeating a setting costs nothing. A size or input kind counts only if something reads it: a
    // width of 700 keeps (min-width: 600px) true and restyles nothing, while 400 flips it and
    // restyles all six. A viewport length in a sheet restyles the whole tree, one in an inline
    // style only its own widget. Providers, fonts, the colour scheme and a new sheet restyle
    // everything, even when no rule is there to use them.
    Case const cases[] = {
        {"the same provider", "", [](StyleManager& m, MenuTree&) { m.SetResourceProvider(&resources); }, 0},
        {"another provider", "", [](StyleManager& m, MenuTree&) { m.SetResourceProvider(&otherResources); }, 6},
        {"the same font service", "", [](StyleManager& m, MenuTree&) { m.SetFontService(&fontService); }, 0},
        {"another font service", "", [](StyleManager& m, MenuTree&) { m.SetFontService(&otherFonts); }, 6},
        {"the resolution", "", media([](MediaContext& c) { c.resolution = 192.0f; }), 6},
        {"the contrast", "", media([](MediaContext& c) { c.contrast = ContrastPreference::More; }), 6},
        {"reduced motion", "", media([](MediaContext& c) { c.reducedMotion = true; }), 6},
        {"the input kind no query reads", "", media([](MediaContext& c) { c.inputKind = InputKind::Pad; }), 0},
        {"the input kind a query reads", "@media (input: pad) { .item { width: 1px } }",
         media([](MediaContext& c) { c.inputKind = InputKind::Pad; }), 6},
        {"nothing", ".item { width: 1px }", [](StyleManager&, MenuTree&) {}, 0},
        {"the same root font size", "", [](StyleManager& m, MenuTree&) { m.SetRootFontSize(16.0f); }, 0},
        {"another root font size", "", [](StyleManager& m, MenuTree&) { m.SetRootFontSize(12.0f); }, 6},
        {"the same media", "", [](StyleManager& m, MenuTree&) { m.SetMediaContext(Screen(800, 600)); }, 0},
        {"a new sheet", "", [](StyleManager& m, MenuTree&) { m.SetStyleSheet(ManagerSheet("")); }, 6},
        {"a size no rule reads", ".item { width: 1px }",
         [](StyleManager& m, MenuTree&) { m.SetMediaContext(Screen(400, 600)); }, 0},
        {"a size an inline style reads", "",
         [](StyleManager& m, MenuTree& t) {
             t.other->SetInlineStyle(u8"width", u8"50vw");
             // Setting the inline style marks the widget by itself. The mark is cleared here so
             // that the one restyle counted comes from the size change alone.
             t.other->ClearStyleDirty();
             m.SetMediaContext(Screen(400, 600));
         },
         1},
        {"a size a sheet's viewport length reads", ".item { width: 10vh }",
         [](StyleManager& m, MenuTree&) { m.SetMediaContext(Screen(800, 300)); }, 6},
        {"a size that flips a media query", "@media (min-width: 600px) { .item { width: 1px } }",
         [](StyleManager& m, MenuTree&) { m.SetMediaContext(Screen(400, 600)); }, 6},
        {"a size that keeps every query", "@media (min-width: 600px) { .item { width: 1px } }",
         [](StyleManager& m, MenuTree&) { m.SetMediaContext(Screen(700, 600)); }, 0},
        {"the colour scheme", "", [](StyleManager& m, MenuTree&) {
             MediaContext dark = Screen(800, 600);
             dark.darkScheme = true;
             m.SetMediaContext(dark);
         },
         6},
    };
    for (Case const& c : cases)
    {
        MenuTree tree;
        StyleManager manager(ManagerSheet(c.sheet));
        // These three are set before the first pass and match the baseline of the table, so cases
        // that set the same value again really change nothing.
        manager.SetMediaContext(Screen(800, 600));
        manager.SetResourceProvider(&resources);
        manager.SetFontService(&fontService);
        manager.ApplyTree(*tree.root);
        // A first pass styles every widget and caches a style for each, whatever the sheet holds.
        EXPECT_EQ(manager.LastRestyleCount(), 6u) << c.what;
        EXPECT_EQ(manager.CachedWidgetCount(), 6u) << c.what;
        c.change(manager, tree);
        manager.ApplyTree(*tree.root);
        EXPECT_EQ(manager.LastRestyleCount(), c.restyled) << c.what;
        // Six from the first pass plus those of the second.
        EXPECT_EQ(tree.root->stats.restyled, 6u + c.restyled) << c.what;
    }

    // A size change no rule reads waits for the viewport readers of the next
    // pass; the frame statistics tell the count.
    MenuTree tree;
    StyleManager manager;
    manager.ApplyTree(*tree.root);
    // The sheet is empty and no media query can flip, so the change is only noted and does not
    // mark the tree.
    manager.SetMediaContext(Screen(300, 200));
    EXPECT_FALSE(manager.IsAllDirty());
    EXPECT_TRUE(manager.IsViewportChanged());
    // No second pass has run yet, so the text still tells of the first one.
    std::string const described = Text(tree.root->stats.Describe().View());
    EXPECT_NE(described.find(" us (6 restyled)"), std::string::npos) << described;
}

TEST(StyleManager, APassIsAProfilerScope)
{
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    // Taken while the frame is open, since the record is looked up by this number once the frame
    // has ended.
    u64 const frame = profiler.CurrentFrameNumber();
    MenuTree tree;
    StyleManager manager;
    manager.ApplyTree(*tree.root);
    profiler.EndFrame();
    int scopes = 0;
    // A missing record leaves the count at 0, which fails the check below.
    if (profiler::FrameRecord const* record = profiler.Frame(frame))
        for (profiler::ThreadFrame const& thread : record->threads)
            for (profiler::ScopeEvent const& event : thread.events)
                scopes += Text(profiler.NameOf(event.nameId)) == "GUI.Style" ? 1 : 0;
    // Repeated until the profiler reports that it is no longer armed. It is shared by the whole
    // process, and tests that run later would otherwise be recorded too.
    while (profiler.Armed())
        profiler.Disarm();
    // One scope for the whole pass, not one for each of the six widgets.
    EXPECT_EQ(scopes, 1);
}

TEST(StyleManager, AWidgetAtADestroyedOnesAddressStartsFresh)
{
    // Declared first and so destroyed last, after every widget that lives in it.
    OneBlock block;
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    StyleManager manager(ManagerSheet(".a { width: 1px } .b { --tone: 2 }"));
    core::RefPtr<UIWidget> first = core::MakeRef<UIWidget>(block);
    ASSERT_TRUE(first);
    first->AddClasses(u8"a");
    root->AddChild(first.Get());
    manager.ApplyTree(*root);
    // Kept for the comparison below only; the widget it points to is gone by then.
    Node const* const address = first.Get();
    ASSERT_NE(manager.CachedStyle(*first), nullptr);
    // Both references must go. While either remains the block stays in use, and the next
    // allocation would return null.
    root->RemoveChild(first.Get());
    first = nullptr;

    core::RefPtr<UIWidget> second = core::MakeRef<UIWidget>(block);
    ASSERT_TRUE(second);
    // Without the same address the rest would prove nothing.
    ASSERT_EQ(second.Get(), address);
    // A cache that went by address alone would return the style of the destroyed widget here.
    EXPECT_EQ(manager.CachedStyle(*second), nullptr);
    second->AddClasses(u8"b");
    root->AddChild(second.Get());
    manager.ApplyTree(*root);
    ResolvedStyle const* style = manager.CachedStyle(*second);
    ASSERT_NE(style, nullptr);
    // The old widget had a width from .a. Finding none shows that the new style did not start from
    // the old record.
    EXPECT_EQ(Text(style->Get(u8"width", u8"<none>")), "<none>");
    EXPECT_EQ(Text(style->Get(u8"--tone", u8"<none>")), "2");
    // The root and the second widget. The record of the first does not linger beside them.
    EXPECT_EQ(manager.OwnerCount(), 2u);
    root->RemoveChild(second.Get());
}

TEST(StyleManager, SubtreeSheetsComeAfterTheDocumentInnermostLast)
{
    MenuTree tree;
    // All rules in this test have a single class and so the same specificity, which leaves the
    // order of the sheets to decide.
    StyleManager manager(ManagerSheet(".item, .other { width: 1px }"));
    ASSERT_TRUE(manager.SetSubtreeSheet(*tree.menu, ManagerSheet(".item { width: 5px }")));
    // A second sheet for the same widget replaces the first, so the count below is 2, and the 5px
    // never shows.
    ASSERT_TRUE(manager.SetSubtreeSheet(*tree.menu, ManagerSheet(".item { width: 2px }")));
    ASSERT_TRUE(manager.SetSubtreeSheet(*tree.items[1], ManagerSheet(".item { width: 3px }")));
    EXPECT_EQ(manager.SubtreeSheetCount(), 2u);
    manager.ApplyTree(*tree.root);
    // The other widget lies outside the menu and sees only the document's 1px. The first item gets
    // the menu's 2px, the second its own 3px, so a subtree sheet also covers the widget it is set
    // on.
    EXPECT_EQ(WidthOf(*tree.other), 1.0f);
    EXPECT_EQ(WidthOf(*tree.items[0]), 2.0f);
    EXPECT_EQ(WidthOf(*tree.items[1]), 3.0f);

    // A node outside every element table cannot hold one.
    core::RefPtr<UIWidget> loose = core::MakeRef<UIWidget>(core::DefaultAllocator());
    EXPECT_FALSE(manager.SetSubtreeSheet(*loose, ManagerSheet("")));

    manager.RemoveSubtreeSheet(*tree.items[1]);
    manager.ApplyTree(*tree.root);
    // With its own sheet gone the item falls back to the next one outwards, the menu's.
    EXPECT_EQ(WidthOf(*tree.items[1]), 2.0f);

    // A sheet whose root is gone is dropped, and its relations with it.
    ASSERT_TRUE(manager.SetSubtreeSheet(*tree.items[2], ManagerSheet(".x:hover .y { width: 4px }")));
    // Collects what the selectors read without a styling pass, so the states can be checked before
    // the sheet goes.
    manager.LearnRelations();
    EXPECT_EQ(manager.AncestorStates(), StyleState::Hover);
    tree.menu->RemoveChild(tree.items[2].Get());
    // The last reference: from here on the root of that sheet no longer exists, and the next pass
    // must notice it.
    tree.items[2] = nullptr;
    manager.ApplyTree(*tree.root);
    // Only the menu's sheet is left. The hover state came from the dropped one, so it disappears
    // as well.
    EXPECT_EQ(manager.SubtreeSheetCount(), 1u);
    EXPECT_EQ(manager.AncestorStates(), 0u);
}

TEST(StyleManager, SweepForgetsDestroyedWidgets)
{
    MenuTree tree;
    StyleManager manager(ManagerSheet(".item { width: 1px }"));
    manager.ApplyTree(*tree.root);
    EXPECT_EQ(manager.CachedWidgetCount(), 6u);
    tree.menu->RemoveChild(tree.items[0].Get());
    // Removing the widget from the tree is not enough; its record can go only once the widget is
    // destroyed.
    tree.items[0] = nullptr;
    manager.SweepGone();
    EXPECT_EQ(manager.CachedWidgetCount(), 5u);
    EXPECT_EQ(manager.OwnerCount(), 5u);
    // Twice the five survivors is 10, which is below the least value of 256.
    EXPECT_EQ(manager.SweepThreshold(), 256u);
    manager.Clear();
    EXPECT_EQ(manager.CachedWidgetCount(), 0u);

    // Past 256 owners a pass sweeps, and the next sweep waits for twice the
    // survivors, never fewer than 256.
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    std::vector<core::RefPtr<UIWidget>> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Styled(*root, "item", "item"));
    StyleManager busy;
    busy.ApplyTree(*root);
    // 300 items and the root make 301, which is past 256, so this pass swept. All of them
    // survived, and the threshold became 2 * 301 = 602.
    EXPECT_EQ(busy.OwnerCount(), 301u);
    EXPECT_EQ(busy.SweepThreshold(), 602u);
    for (int i = 0; i < 250; ++i)
    {
        // The tree lets go first, while the vector still holds the widget, and the pop then
        // destroys it.
        root->RemoveChild(many.back().Get());
        many.pop_back();
    }
    busy.SweepGone();
    // 50 items and the root remain. Twice 51 is 102, so the threshold goes back to 256.
    EXPECT_EQ(busy.OwnerCount(), 51u);
    EXPECT_EQ(busy.SweepThreshold(), 256u);
}

TEST(StyleManager, EmLengthsResolveAgainstTheParentText)
{
    struct Case
    {
        // 0 stands for a parent without a size of its own.
        f32 parentSize;
        char const* fontSize;
        f32 expected;
    };
    // An em counts against the parent's size, so 2em is 20 under 10. Where the parent has no size,
    // 16 takes its place and 2em is 32. A rem counts against the root font size of 16, so it gives
    // 32 under a parent of 10 as well.
    Case const cases[] = {
        {10.0f, "", 10.0f},       {10.0f, "2em", 20.0f}, {10.0f, "30px", 30.0f},
        {0.0f, "", 16.0f},        {0.0f, "2em", 32.0f},  {10.0f, "2rem", 32.0f},
    };
    for (Case const& c : cases)
    {
        MenuTree tree;
        UINode::TextStyle text;
        text.Size = c.parentSize;
        // Set at the top: styled widgets below inherit the text style.
        tree.root->ChangeTextStyle(text);
        StyleManager manager;
        std::string const rule = std::string(".item { font-size: ") + c.fontSize + " }";
        // An empty entry means no rule at all, not a rule with an empty value, so the inherited
        // size is what gets measured.
        manager.SetStyleSheet(ManagerSheet(*c.fontSize != 0 ? rule.c_str() : ""));
        manager.ApplyTree(*tree.root);
        ResolvedStyle const* style = manager.CachedStyle(*tree.items[0]);
        ASSERT_NE(style, nullptr);
        // This is the size that em lengths in the widget's other properties use, with its own
        // font-size already worked in.
        EXPECT_EQ(manager.ApplyContextFor(*tree.items[0], *style).lengths.fontSize, c.expected)
            << c.parentSize << " " << c.fontSize;
    }
}

TEST(StyleManager, LearnsWhichStateChangesReachBeyondTheWidget)
{
    struct Case
    {
        char const* sheet;
        u32 ancestor;
        u32 sibling;
        // Only the bits named here are required; others may be set as well. An entry of 0
        // therefore checks nothing.
        u32 loose;
        bool structure;
        // How many compound selectors that depend on sibling position have other widgets below
        // them to restyle.
        usize identities;
    };
    // A state on the last compound concerns the widget alone, so it is not recorded. On a compound
    // further left it reaches descendants, and before a + it reaches siblings. A position test on
    // the last compound needs no identity, one above a descendant needs one, and ".a + .b .c"
    // needs two. Hover inside :not() counts as an ancestor state and as a loose one too.
    Case const cases[] = {
        {".item:hover { width: 1px }", 0, 0, 0, false, 0},
        {".menu:hover .item { width: 1px }", StyleState::Hover, 0, 0, false, 0},
        {".menu:focus > .item { width: 1px }", StyleState::Focus, 0, 0, false, 0},
        {".a:hover + .b { width: 1px }", 0, StyleState::Hover, 0, true, 0},
        {".list > .row:first-child { width: 1px }", 0, 0, 0, true, 0},
        {".row:first-child .cell { width: 1px }", 0, 0, 0, true, 1},
        {".a + .b .c { width: 1px }", 0, 0, 0, true, 2},
        {":not(:hover) .x { width: 1px }", StyleState::Hover, 0, StyleState::Hover, false, 0},
    };
    for (Case const& c : cases)
    {
        StyleManager manager(ManagerSheet(c.sheet));
        manager.LearnRelations();
        // Masked so that only the dynamic state bits are compared.
        EXPECT_EQ(manager.AncestorStates() & StyleState::DynamicMask, c.ancestor) << c.sheet;
        EXPECT_EQ(manager.SiblingStates() & StyleState::DynamicMask, c.sibling) << c.sheet;
        EXPECT_EQ(manager.LooseAncestorStates() & c.loose, c.loose) << c.sheet;
        EXPECT_EQ(manager.ReadsStructure(), c.structure) << c.sheet;
        EXPECT_EQ(manager.StructuralIdentities().Size(), c.identities) << c.sheet;
    }

    // Only a widget the state-reading compound could be restyles below.
    MenuTree tree;
    // The tree is never styled here: the questions below are answered from the selectors and from
    // the widget's tag, id and classes.
    StyleManager manager(ManagerSheet(".menu:hover .item { width: 1px }"));
    manager.LearnRelations();
    ASSERT_EQ(manager.AncestorStateReads().Size(), 1u);
    EXPECT_EQ(manager.AncestorStateReads()[0].states, StyleState::Hover);
    // The menu matches although it is not hovered, since the identity leaves the state out.
    EXPECT_TRUE(manager.AncestorStateReads()[0].identity.MatchesIdentity(*tree.menu));
    EXPECT_FALSE(manager.AncestorStateReads()[0].identity.MatchesIdentity(*tree.other));
    // Both must hold: the widget could be the compound that reads the state, and the state is the
    // one it reads. The other widget fails the first condition, focus on the menu the second.
    EXPECT_TRUE(manager.RestylesBelow(*tree.menu, StyleState::Hover));
    EXPECT_FALSE(manager.RestylesBelow(*tree.other, StyleState::Hover));
    EXPECT_FALSE(manager.RestylesBelow(*tree.menu, StyleState::Focus));

    StyleManager structural(ManagerSheet(".row:first-child .cell { width: 1px }"));
    structural.LearnRelations();
    // The new row is added to the tree by this call, and only its class decides: it could be the
    // .row whose position the selector asks for.
    EXPECT_TRUE(structural.HoldsSiblingReads(*Styled(*tree.root, "row", "row")));
    EXPECT_FALSE(structural.HoldsSiblingReads(*tree.other));
}

TEST(StyleManager, IdentitiesLeaveStatesOut)
{
    struct Case
    {
        char const* selector;
        char const* tag;
        char const* id;
        char const* classes;
        bool matches;
    };
    // The first row meets the tag, the class and the id at once. The next three each break one of
    // them, so each part is shown to be needed. An empty id does not satisfy [id].
    Case const cases[] = {
        {"button.primary[id]:hover .x", "button", "ok", "primary", true},
        {"button.primary[id]:hover .x", "button", "", "primary", false},
        {"button.primary[id]:hover .x", "button", "ok", "", false},
        {"button.primary[id]:hover .x", "label", "ok", "primary", false},
        // No reflected property of that name, so the attribute never matches.
        {"button.primary[disabled]:hover .x", "button", "ok", "primary", false},
    };
    for (Case const& c : cases)
    {
        std::string const rule = std::string(c.selector) + " { width: 1px }";
        StyleManager manager(ManagerSheet(rule.c_str()));
        manager.LearnRelations();
        // Each selector has one compound with a state above its subject, so one read is recorded,
        // and index 0 exists.
        ASSERT_EQ(manager.AncestorStateReads().Size(), 1u) << c.selector;
        core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
        widget->SetTag(View(c.tag));
        widget->SetId(View(c.id));
        widget->AddClasses(View(c.classes));
        // Not hovered: the identity holds no state.
        EXPECT_EQ(manager.AncestorStateReads()[0].identity.MatchesIdentity(*widget), c.matches)
            << c.selector << " on " << c.tag << "#" << c.id << "." << c.classes;
    }
}

TEST(StyleManager, TellsViewportLengths)
{
    struct Case
    {
        char const* text;
        bool reads;
    };
    // The unit must come straight after a number, with or without a leading digit before the
    // point. The letters vw as part of a word or after a space do not count, and neither does
    // vmin.
    Case const cases[] = {
        {"50vw", true},     {".5vh", true},   {"calc(10px + 2vw)", true}, {"50vmin", false},
        {"vw-start", false}, {"10px", false}, {"calc(x vw)", false},      {"", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(StyleManager::ReadsViewport(View(c.text)), c.reads) << c.text;
}

TEST(StyleManager, StateChangesRestyleWhatReadsThem)
{
    struct Case
    {
        char const* sheet;
        int hovered; // 0..2 an item, 3 the menu
        u32 restyled;
    };
    // The hovered widget is always restyled itself. The menu's rule adds its three items, which
    // makes 4. A rule for .other adds nothing when the menu is hovered. After ~ both later items
    // follow, which makes 3, and after + only the next one. That holds for the second item too,
    // although it is not .a. With :not(:hover) there is no tag or class to narrow it down, so
    // everything below the menu follows.
    Case const cases[] = {
        {".item:hover { width: 1px }", 0, 1},
        {".menu:hover .item { width: 1px }", 3, 4},
        {".other:hover .item { width: 1px }", 3, 1},
        {".a:hover ~ .item { width: 1px }", 0, 3},
        {".a:hover + .item { width: 1px }", 1, 2},
        {":not(:hover) .item { width: 1px }", 3, 4},
    };
    for (Case const& c : cases)
    {
        MenuTree tree;
        StyleManager manager(ManagerSheet(c.sheet));
        manager.ApplyTree(*tree.root);
        // The cast gives both branches one type, so that target refers to the widget itself.
        Node& target = c.hovered == 3 ? static_cast<Node&>(*tree.menu) : *tree.items[c.hovered];
        target.SetHovered(true);
        manager.ApplyTree(*tree.root);
        EXPECT_EQ(manager.LastRestyleCount(), c.restyled) << c.sheet;
    }

    // What the hover restyled took the rule.
    MenuTree tree;
    // One rule reaches a sibling, the other a descendant, so both ways a hover spreads are checked
    // in one pass.
    StyleManager manager(ManagerSheet(".a:hover + .item { width: 7px } .menu:hover .c { width: 9px }"));
    manager.ApplyTree(*tree.root);
    tree.items[0]->SetHovered(true);
    tree.menu->SetHovered(true);
    manager.ApplyTree(*tree.root);
    // The item after the hovered .a takes 7px. The third item is not next to it and takes only the
    // menu's rule, 9px.
    EXPECT_EQ(WidthOf(*tree.items[1]), 7.0f);
    EXPECT_EQ(WidthOf(*tree.items[2]), 9.0f);

    // Applying to one widget keeps its marks for the next pass, and tells
    // whether what its children inherit changed.
    tree.items[0]->MarkStyleDirty(false);
    // Nothing the children would inherit has changed. The mark stays, so the next ApplyTree still
    // comes to this widget.
    EXPECT_FALSE(manager.ApplyTo(*tree.items[0]));
    EXPECT_TRUE(tree.items[0]->IsStyleDirty());
    // Custom properties are inherited, so setting one on the item changes what its children would
    // see.
    tree.items[0]->SetInlineStyle(u8"--tone", u8"1");
    EXPECT_TRUE(manager.ApplyTo(*tree.items[0]));
}

TEST(StyleManager, AListenerMayRemoveTheWidgetBeingStyled)
{
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    // The reference Styled returned is dropped at once, so the tree holds the only one the test
    // knows of.
    Node* const doomed = Styled(*root, "box", "t").Get();
    int calls = 0;
    // Runs in the middle of the pass, as soon as the enabled value is written, and takes the
    // widget out of the tree while it still has a width to receive. The pass must not rely on the
    // parent to keep the widget alive.
    doomed->AddEventListener(EventType::EnabledChange, [&](Event const&) {
        ++calls;
        root->RemoveChild(doomed);
    });
    StyleManager manager(ManagerSheet(".t { enabled: false; width: 4px }"));
    manager.ApplyTree(*root);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(root->ChildCount(), 0u);
    manager.SweepGone();
    // Only the root is left; the sweep forgot the removed widget.
    EXPECT_EQ(manager.OwnerCount(), 1u);
}

TEST(StyleManager, RearrangedChildrenRestylePositionReaders)
{
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    core::RefPtr<UIWidget> list = Styled(*root, "list", "list");
    core::RefPtr<UIWidget> first = Styled(*list, "row", "row");
    core::RefPtr<UIWidget> cell = Styled(*first, "cell", "cell");
    // The first rule reads the position of an ancestor, the second that of the widget itself, so
    // both must react when the children change.
    StyleManager manager(ManagerSheet(".row:first-child .cell { width: 3px } .list > .row:first-child { width: 5px }"));
    manager.ApplyTree(*root);
    // Being the only row, it is also the first child.
    EXPECT_EQ(WidthOf(*first), 5.0f);
    EXPECT_EQ(WidthOf(*cell), 3.0f);

    core::RefPtr<UIWidget> added = core::MakeRef<UIWidget>(core::DefaultAllocator());
    added->SetTag(u8"row");
    added->AddClasses(u8"row");
    // Put in front of the old row, which stops being the first child without being touched itself.
    list->AddChildAt(added.Get(), 0);
    manager.ApplyTree(*root);
    EXPECT_EQ(WidthOf(*added), 5.0f);
    // -1 from WidthOf: the rule no longer matches, and the width is not in points any more.
    EXPECT_EQ(WidthOf(*first), -1.0f);
    // The cell neither moved nor changed. It lost its width only because the row above it is no
    // longer first, which the manager must work out from the structure.
    EXPECT_EQ(WidthOf(*cell), -1.0f);
}

TEST(StyleManager, WritesTheComputedStyleIntoTheNode)
{
    struct Case
    {
        char const* declarations;
        std::function<bool(UIWidget const&)> holds;
    };
    // The return type is spelled out so that the lambda gives a reference and does not copy the
    // layout on each call.
    auto const layout = [](UIWidget const& w) -> LayoutStyle const& { return w.GetLayoutStyle(); };
    // Percentages and points of a padding are kept apart: calc(10px + 5%) gives 10 in one and 5 in
    // the other. The em width uses the widget's own font size even when that is declared after it,
    // so 2em is 20. Whole numbers are cut towards zero, 2.9 to 2 and -1.5 to -1, and held at the
    // limits of int. In right-to-left text the inline start is the right side. An opacity above 1
    // is stored as written.
    Case const cases[] = {
        {"display: block", [&](UIWidget const& w) { return layout(w).display == Display::Flex; }},
        {"display: grid", [&](UIWidget const& w) { return layout(w).display == Display::Grid; }},
        {"overflow-x: clip", [&](UIWidget const& w) { return layout(w).overflowX == Overflow::Hidden && w.ClipsChildren(); }},
        {"padding-left: 10%", [](UIWidget const& w) {
             return w.GetPaddingPercent().left == 10.0f && w.GetPaddingLengths().left == 0.0f;
         }},
        {"padding-top: calc(10px + 5%)", [](UIWidget const& w) {
             return w.GetPaddingPercent().top == 5.0f && w.GetPaddingLengths().top == 10.0f;
         }},
        {"direction: rtl; margin-inline-start: 4px", [&](UIWidget const& w) {
             return layout(w).margin.right == 4.0f && layout(w).margin.left == 0.0f;
         }},
        {"margin-inline-start: 4px", [&](UIWidget const& w) { return layout(w).margin.left == 4.0f; }},
        {"width: 50%", [&](UIWidget const& w) { return layout(w).width.unit == LayoutUnit::Percent && layout(w).width.value == 50.0f; }},
        {"width: calc(10px + 50%)", [&](UIWidget const& w) {
             return layout(w).width.unit == LayoutUnit::Mixed && layout(w).width.value == 10.0f &&
                    layout(w).width.percent == 50.0f;
         }},
        {"width: 2em; font-size: 10px", [](UIWidget const& w) { return WidthOf(w) == 20.0f; }},
        {"max-width: none", [&](UIWidget const& w) { return layout(w).maxWidth.unit == LayoutUnit::None; }},
        {"order: 2.9", [&](UIWidget const& w) { return layout(w).order == 2; }},
        {"order: -1.5", [&](UIWidget const& w) { return layout(w).order == -1; }},
        {"order: 99999999999", [&](UIWidget const& w) { return layout(w).order == INT_MAX; }},
        {"z-index: -99999999999", [&](UIWidget const& w) { return layout(w).zIndex == INT_MIN; }},
        {"opacity: 1.5", [](UIWidget const& w) { return w.GetAlpha() == 1.5f; }},
        {"visibility: hidden", [](UIWidget const& w) { return !w.IsVisible(); }},
        {"transform: rotate(10deg)", [](UIWidget const& w) {
             return w.IsTransformFromStyle() && w.GetStyleTransforms().Size() == 1;
         }},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
        core::RefPtr<UIWidget> widget = Styled(*root, "box", "t");
        std::string const rule = std::string(".t { ") + c.declarations + " }";
        // A new manager and tree for each case, so no declaration carries over into the next.
        StyleManager manager(ManagerSheet(rule.c_str()));
        manager.ApplyTree(*root);
        EXPECT_TRUE(c.holds(*widget)) << c.declarations;
    }
}

// What a node had before its first styling comes back when a declaration goes away, while a value
// set in code after styling stays.
TEST(StyleManager, DroppedDeclarationsGiveBackTheUnstyledValues)
{
    core::RefPtr<StyledRoot> root = core::MakeRef<StyledRoot>(core::DefaultAllocator());
    core::RefPtr<UIWidget> widget = Styled(*root, "box", "t");
    Thickness padding;
    padding.left = 3.0f;
    widget->SetPadding(padding);
    // Setting the padding in code pins it against the sheet. The pins are released so that the 7px
    // below can take effect and 3 becomes the value to go back to.
    widget->UnpinStyle(StyleSlotSet::Of({1, 2, 3, 4}));
    LayoutStyle unstyled = widget->GetLayoutStyle();
    // Set so that the check further down can show that a row-gap in points leaves the percentage
    // part alone.
    unstyled.rowGapPercent = 10.0f;
    widget->SetLayoutStyle(unstyled);
    // Releases every slot, as writing the layout style in code pins slots as well.
    widget->UnpinStyle(~StyleSlotSet());

    StyleManager manager(ManagerSheet(
        ".t { padding-left: 7px; width: 5px; row-gap: 8px; opacity: 0.5; transform: scale(2); display: grid }"));
    manager.ApplyTree(*root);
    EXPECT_EQ(widget->GetPaddingLengths().left, 7.0f);
    EXPECT_EQ(WidthOf(*widget), 5.0f);
    // Only the points part was declared and written; the 10 percent set before is still there.
    EXPECT_EQ(widget->GetLayoutStyle().rowGap, 8.0f);
    EXPECT_EQ(widget->GetLayoutStyle().rowGapPercent, 10.0f);
    EXPECT_EQ(widget->GetAlpha(), 0.5f);

    // A value set in code pins its slot against later passes.
    widget->SetAlpha(0.25f);
    // Restyling what did not change asks for no layout.
    widget->Arrange(Rect(0, 0, 10, 10));
    // Forces the widget through another pass although neither its sheet nor its classes changed.
    widget->MarkStyleDirty(false);
    manager.ApplyTree(*root);
    EXPECT_FALSE(widget->IsLayoutDirty());
    // The sheet still asks for 0.5, but the pinned slot keeps the value from code.
    EXPECT_EQ(widget->GetAlpha(), 0.25f);

    // Leaves out everything but opacity. That one stays declared, to show that even initial does
    // not get past the pin.
    manager.SetStyleSheet(ManagerSheet(".t { opacity: initial }"));
    manager.ApplyTree(*root);
    // The padding returns to the 3 set in code before styling, not to 0. Width and display return
    // to their unstyled values in the same way.
    EXPECT_EQ(widget->GetPaddingLengths().left, 3.0f);
    EXPECT_EQ(widget->GetLayoutStyle().width.unit, LayoutUnit::Auto);
    EXPECT_EQ(widget->GetLayoutStyle().display, unstyled.display);
    EXPECT_EQ(widget->GetAlpha(), 0.25f);
    // The scale came from the dropped rule, so no transform from the style may remain.
    EXPECT_TRUE(widget->GetStyleTransforms().IsEmpty());
}

} // namespace
