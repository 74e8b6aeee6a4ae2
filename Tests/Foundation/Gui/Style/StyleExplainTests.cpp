/*
 * Checks how StyleManager explains where a widget's property value came from, and how editing a
 * reported rule restyles the tree. Each test builds an ExplainScene, whose constructor installs
 * the sheet and styles a panel with one label in it, and then queries the label with
 * ExplainProperty. Changes to inline styles or sheets are followed by another ApplyTree before
 * their effect is read.
 */
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleAnimation.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

struct ExplainScene
{
    explicit ExplainScene(char const* css)
    {
        styles.SetStyleSheet(CSSParser::Parse(View(css), u8"document.css", nullptr));
        parent = core::MakeRef<UIWidget>(core::DefaultAllocator());
        parent->SetTag(u8"panel");
        root->AddChild(parent.Get());
        child = core::MakeRef<UIWidget>(core::DefaultAllocator());
        child->SetTag(u8"label");
        parent->AddChild(child.Get());
        styles.ApplyTree(*root);
    }

    // Members are initialized in declaration order, so the context has to stay above the root that
    // is constructed from it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    StyleManager styles;
    core::RefPtr<UIWidget> parent;
    core::RefPtr<UIWidget> child;
};

TEST(StyleExplain, InlineOverRuleListsBothWithTheInlineFirst)
{
    ExplainScene scene("label { color: red; }");
    scene.child->SetInlineStyle(u8"color", u8"blue");
    scene.styles.ApplyTree(*scene.root);
    StyleExplanation const color = scene.styles.ExplainProperty(*scene.child, u8"color");
    // Origin codes as these tests show them: 1 declared on the widget, 2 inherited, 3 set directly
    // through the widget's setter, 4 nothing found.
    EXPECT_EQ(color.origin, 1);
    ASSERT_EQ(color.declarations.Size(), 2u);
    EXPECT_TRUE(color.declarations[0].inlined);
    EXPECT_EQ(Text(color.declarations[0].sheet.View()), "inline");
    EXPECT_EQ(Text(color.declarations[1].sheet.View()), "document.css");
    EXPECT_EQ(Text(color.declarations[1].selector.View()), "label");
    EXPECT_EQ(color.declarations[1].line, 1u);
    EXPECT_EQ(Text(color.value.View()), Text(scene.styles.CachedStyle(*scene.child)->Get(u8"color", u8"")));
}

TEST(StyleExplain, PinnedInheritedAndNothing)
{
    ExplainScene scene("panel { font-size: 20px; } label { opacity: 0.5; }");
    // Setting the alpha in code overrides the sheet: no value is reported, but the losing rule is
    // still listed.
    scene.child->SetAlpha(0.25f);
    StyleExplanation const opacity = scene.styles.ExplainProperty(*scene.child, u8"opacity");
    EXPECT_EQ(opacity.origin, 3);
    EXPECT_TRUE(opacity.value.IsEmpty());
    ASSERT_EQ(opacity.declarations.Size(), 1u);
    EXPECT_NE(opacity.declarations[0].rule, nullptr);

    StyleExplanation const size = scene.styles.ExplainProperty(*scene.child, u8"font-size");
    EXPECT_EQ(size.origin, 2);
    EXPECT_EQ(size.inheritedFrom, scene.parent.Get());
    EXPECT_EQ(Text(size.value.View()), "20px");

    StyleExplanation const nothing = scene.styles.ExplainProperty(*scene.child, u8"letter-spacing");
    EXPECT_EQ(nothing.origin, 4);
    EXPECT_TRUE(nothing.value.IsEmpty());
    EXPECT_TRUE(nothing.declarations.IsEmpty());
}

TEST(StyleExplain, EditingASubtreeSheetRuleForcesAFullPass)
{
    ExplainScene scene("label { color: red; }");
    ASSERT_TRUE(scene.styles.SetSubtreeSheet(*scene.parent, CSSParser::Parse(View("label { opacity: 0.5; }"),
                                                                               u8"panel.css", nullptr)));
    scene.styles.ApplyTree(*scene.root);
    StyleExplanation const opacity = scene.styles.ExplainProperty(*scene.child, u8"opacity");
    ASSERT_EQ(opacity.declarations.Size(), 1u);
    EXPECT_EQ(Text(opacity.declarations[0].sheet.View()), "panel.css");
    // Confirms that the pass left nothing dirty, so the flag seen after the edit can come only
    // from the edit.
    EXPECT_FALSE(scene.styles.IsAllDirty());
    // The rule pointer from the explanation identifies what to edit; the new value reaches the
    // widget with the next ApplyTree.
    EXPECT_TRUE(scene.styles.EditDeclaration(opacity.declarations[0].rule, u8"opacity", u8"0.75"));
    EXPECT_TRUE(scene.styles.IsAllDirty());
    scene.styles.ApplyTree(*scene.root);
    EXPECT_FLOAT_EQ(scene.child->GetAlpha(), 0.75f);
    StyleSheet foreign = CSSParser::Parse(View("label { color: red; }"), u8"other.css", nullptr);
    // A rule from a sheet the manager does not hold is refused, even with the same selector as one
    // it does.
    EXPECT_FALSE(scene.styles.EditDeclaration(&foreign.Rules()[0], u8"color", u8"blue"));
}

TEST(StyleExplain, AnimatedWhileATransitionOfThePropertyRuns)
{
    ExplainScene scene("label { opacity: 1; transition: opacity 1s; }");
    // The constructor already applied opacity 1, so this change to 0 starts the one-second
    // transition. The test advances no time, so it is still running when queried.
    scene.child->SetInlineStyle(u8"opacity", u8"0");
    scene.styles.ApplyTree(*scene.root);
    EXPECT_TRUE(scene.styles.ExplainProperty(*scene.child, u8"opacity").animated);
    EXPECT_FALSE(scene.styles.ExplainProperty(*scene.child, u8"color").animated);
}

} // namespace
