// The markup loader: document errors, the attribute rules in their order,
// bindings, translations, item bindings, row templates and diagnostics.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Xml/Document.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// A styled container with a two-way number, and a record of row templates.
class MarkupTestPanel : public UIWidget
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<MarkupTestPanel> builder("MarkupTestPanel", "rtti::test", &UIWidget::StaticType());
            builder.creator = core::TypeBuilder<MarkupTestPanel>::Creator();
            builder.Attribute("element", core::String(u8"TestPanel"));
            builder.AccessorProperty<&MarkupTestPanel::GetLevel, &MarkupTestPanel::SetLevel>("level")
                .PropAttribute("twoWay", true);
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    bool SetMarkupTemplate(core::StringView type, core::StringView markup) override
    {
        templates.push_back({Text(type), Text(markup)});
        return true;
    }
    f32 GetLevel() const { return level.Get(); }
    void SetLevel(f32 value) { level.Set(value); }

    Property<f32> level;
    std::vector<std::pair<std::string, std::string>> templates;
};

// A node that is not styled.
class MarkupTestPlain : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<MarkupTestPlain> builder("MarkupTestPlain", "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<MarkupTestPlain>::Creator();
            builder.Attribute("element", core::String(u8"TestPlain"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

struct MarkupFixture
{
    MarkupFixture()
    {
        RegisterGuiElements();
        ElementTypes::Register(MarkupTestPanel::StaticType());
        ElementTypes::Register(MarkupTestPlain::StaticType());
        loader.SetDiagnostics(&diagnostics);
    }
    core::RefPtr<Node> Load(char const* text)
    {
        diagnostics.Clear();
        return loader.LoadFromString(core::StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text)));
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (GuiDiagnostic const& diagnostic : diagnostics)
            out.push_back(std::to_string(diagnostic.line) + (diagnostic.severity == GuiDiagnostic::Severity::Error
                                                                 ? " E "
                                                                 : " W ") +
                          Text(diagnostic.message.View()));
        return out;
    }

    ElementSet elements = ElementSet::All();
    MarkupLoader loader{elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f}};
    core::Array<GuiDiagnostic> diagnostics;
};

Label* MarkupLabelAt(Node& parent, u64 index)
{
    return static_cast<Label*>(parent.GetChildAt(index));
}

TEST(MarkupDocument, RefusedDocumentsGiveOneErrorAndNoNode)
{
    MarkupFixture f;
    struct Case
    {
        char const* text;
        u32 line;
        char const* message;
    };
    Case const cases[] = {
        {"", 0, nullptr},
        {"<!-- only a comment -->", 0, nullptr},
        {"<TestPanel>\n<Label>\n</TestPanel>", 3, "the markup does not parse: "},
        {"<TestPanel/><TestPanel/>", 1, "the markup does not parse: "},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(f.Load(c.text));
        ASSERT_EQ(f.diagnostics.Size(), 1u);
        EXPECT_EQ(f.diagnostics[0].severity, GuiDiagnostic::Severity::Error);
        std::string const message = Text(f.diagnostics[0].message.View());
        if (c.message != nullptr)
        {
            EXPECT_EQ(f.diagnostics[0].line, c.line);
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
            EXPECT_GT(message.size(), std::strlen(c.message));
        }
        else
        {
            EXPECT_TRUE(message == "the markup has no element" || message.rfind("the markup does not parse: ", 0) == 0)
                << message;
        }
    }
    // The declaration and comments before the root are skipped.
    EXPECT_TRUE(f.Load("<?xml version=\"1.0\"?><!-- c --><TestPanel/>"));
    EXPECT_TRUE(f.diagnostics.IsEmpty());
    // A root tag that names nothing: a warning only.
    EXPECT_FALSE(f.Load("<Nothing><Label/></Nothing>"));
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"1 W no element <Nothing>; it and what it holds are left out"});
}

// The parser takes 512 levels with content and a 513th empty element; one
// more level with content is refused at the line of its start tag.
TEST(MarkupDocument, NestingUpToTheParsersLimitBuildsEveryLevel)
{
    MarkupFixture f;
    auto nested = [](int levels, char const* innermost)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<Panel class=\"level\">\n";
        text += innermost;
        for (int i = 0; i < levels; ++i)
            text += "</Panel>";
        return text;
    };
    std::string const deepest = nested(512, "<Label text=\"leaf\"/>");
    core::RefPtr<Node> root = f.Load(deepest.c_str());
    ASSERT_TRUE(root);
    EXPECT_TRUE(f.diagnostics.IsEmpty());
    Node* node = root.Get();
    int levels = 1;
    while (node->ChildCount() == 1)
    {
        node = node->GetChildAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, 513);
    ASSERT_EQ(&node->GetType(), &Label::StaticType());
    EXPECT_EQ(Text(static_cast<Label*>(node)->GetText()), "leaf");

    std::string const tooDeep = nested(513, "");
    EXPECT_FALSE(f.Load(tooDeep.c_str()));
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"513 E the markup does not parse: Elements are nested too deep"});
}

TEST(MarkupDocument, WithoutAListMessagesAreLoggedAsWarnings)
{
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{});
    foundation::testing::LogCapture log;
    EXPECT_FALSE(loader.LoadFromString(u8"<Label/>\n<Label/>"));
    EXPECT_TRUE(loader.LoadFromString(u8"<Label\n glow-ish=\"1\"/>"));
    std::vector<std::string> const lines = log.Messages(core::LogLevel::Warning, "GUI");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("markup: the markup does not parse: ", 0), 0u);
    EXPECT_EQ(lines[1], "markup: <Label> has no attribute or style property 'glow-ish'");
}

TEST(MarkupElements, UnknownTagsAreLeftOutWithTheirSubtreeAndTextIsIgnored)
{
    MarkupFixture f;
    core::RefPtr<Node> root = f.Load("<TestPanel>\n"
                                     "  <Lable text=\"a\"><Label text=\"inner\"/></Lable>\n"
                                     "  <Label text=\"b\">ignored text<![CDATA[more]]><!-- c --></Label>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->ChildCount(), 1u);
    EXPECT_EQ(Text(MarkupLabelAt(*root, 0)->GetText()), "b");
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"2 W no element <Lable>; it and what it holds are left out"});
}

TEST(MarkupAttributes, ValuesReachTheLabelByTheRules)
{
    MarkupFixture f;
    struct Case
    {
        char const* value;
        char const* text;
    };
    // Without a data model and without an item list.
    Case const cases[] = {
        {"plain", "plain"},
        {"@@escaped", "@escaped"},
        {"@", "@"},
        {"@@", "@"},
        {"{{points}}", "{{points}}"},
        {"{{item.name}}", "{{item.name}}"},
        {"Score: {{ points }}", "Score: {{ points }}"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        std::string const text = std::string("<Label text=\"") + c.value + "\"/>";
        core::RefPtr<Node> label = f.Load(text.c_str());
        ASSERT_TRUE(label);
        EXPECT_EQ(Text(static_cast<Label&>(*label).GetText()), c.text);
        EXPECT_TRUE(f.diagnostics.IsEmpty());
    }
    // A value that cannot be a translation ("for" is not translatable) goes on unchanged.
    core::RefPtr<Node> label = f.Load("<Label for=\"@target\" rich=\"true\"/>");
    ASSERT_TRUE(label);
    EXPECT_EQ(Text(static_cast<Label&>(*label).GetFor()), "@target");
    EXPECT_TRUE(f.diagnostics.IsEmpty());
}

TEST(MarkupAttributes, IdClassAndStyleNames)
{
    MarkupFixture f;
    core::RefPtr<Node> root = f.Load("<TestPanel id=\"main\" class=\" a\tb \" opacity=\"0.5\" margin=\"4px\"\n"
                                     "  nav-prev=\"back\" bogus=\"1\">\n"
                                     "  <TestPlain id=\"x\" class=\"y\"/>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root) << (f.Messages().empty() ? "" : f.Messages()[0]);
    auto& panel = static_cast<MarkupTestPanel&>(*root);
    EXPECT_EQ(Text(panel.GetId()), "main");
    EXPECT_TRUE(panel.HasClass(u8"a"));
    EXPECT_TRUE(panel.HasClass(u8"b"));
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.5f);
    EXPECT_EQ(Text(panel.GetNavPrevious()), "back");
    // Unknown names are reported and still kept as inline declarations.
    std::vector<std::string> inlineNames;
    for (InlineStyleDeclaration const& declaration : panel.GetInlineStyle())
        inlineNames.push_back(Text(declaration.Name.View()));
    EXPECT_EQ(inlineNames, (std::vector<std::string>{"opacity", "margin", "nav-prev", "bogus"}));
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"2 W <TestPanel> has no attribute or style property 'bogus'"});
    ASSERT_EQ(root->ChildCount(), 1u);
}

TEST(MarkupAttributes, IsStyleNameTable)
{
    RegisterGuiElements();
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    struct Case
    {
        char const* name;
        char const* value;
        bool withNode;
        bool expected;
    };
    Case const cases[] = {
        {"opacity", "1", false, true},
        {"--a", "1", false, true},
        {"--", "1", false, false},
        {"margin", "4px", false, true},
        {"nav-prev", "x", true, true},
        {"nav-prev", "x", false, false},
        {"bogus", "1", true, false},
        {"text", "1", true, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::StringView const name(reinterpret_cast<char8_t const*>(c.name), std::strlen(c.name));
        core::StringView const value(reinterpret_cast<char8_t const*>(c.value), std::strlen(c.value));
        EXPECT_EQ(MarkupLoader::IsStyleName(c.withNode ? widget.Get() : nullptr, name, value), c.expected);
    }
}

TEST(MarkupTemplates, SplitItemTestsAndFindFrom)
{
    struct Case
    {
        char const* text;
        bool ok;
        char const* parts;
    };
    // Parts as "[literal]" and "{expression}".
    Case const cases[] = {
        {"", true, ""},
        {"abc", true, "[abc]"},
        {"{{x}}", true, "{x}"},
        {"Score: {{ points }}!", true, "[Score: ]{points}[!]"},
        {"{{a}}{{b}}", true, "{a}{b}"},
        {"}} {", true, "[}} {]"},
        {"a{{  }}", false, "[a]"},
        {"a{{x", false, "[a]"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        core::Array<MarkupTemplatePart> parts;
        core::StringView const text(reinterpret_cast<char8_t const*>(c.text), std::strlen(c.text));
        EXPECT_EQ(MarkupLoader::SplitTemplate(text, parts), c.ok);
        std::string joined;
        for (MarkupTemplatePart const& part : parts)
            joined += (part.isExpression ? "{" : "[") + Text(part.text.View()) + (part.isExpression ? "}" : "]");
        EXPECT_EQ(joined, c.parts);
    }
    EXPECT_TRUE(MarkupLoader::IsItemTemplate(u8"x {{item.name}}"));
    EXPECT_TRUE(MarkupLoader::IsItemTemplate(u8"{{ index }}"));
    EXPECT_FALSE(MarkupLoader::IsItemTemplate(u8"{{  item}}"));
    // A plain substring test: "{{items" counts.
    EXPECT_TRUE(MarkupLoader::IsItemTemplate(u8"{{items}"));
    EXPECT_FALSE(MarkupLoader::IsItemTemplate(u8"{ {item}}"));
    EXPECT_EQ(MarkupLoader::FindFrom(u8"abcabc", u8"bc", 2), 4u);
    EXPECT_EQ(MarkupLoader::FindFrom(u8"abc", u8"x", 0), 3u);
    EXPECT_EQ(MarkupLoader::FindFrom(u8"abc", u8"", 2), 2u);
    EXPECT_EQ(MarkupLoader::FindFrom(u8"ab", u8"abc", 0), 2u);

    Node::TranslationArgument const entry = MarkupLoader::TranslationArgumentOf(u8" {{ n }} ");
    EXPECT_TRUE(entry.entry);
    EXPECT_EQ(Text(entry.text.View()), "n");
    Node::TranslationArgument const literal = MarkupLoader::TranslationArgumentOf(u8" {{}} ");
    EXPECT_FALSE(literal.entry);
    EXPECT_EQ(Text(literal.text.View()), "{{}}");
}

TEST(MarkupBindings, TemplatesComposeTheirEntriesAndFollowEachOne)
{
    // Expected texts written out by hand for a = 1, b = "x" and then for
    // a = 22, b = "yz".
    struct Case
    {
        char const* text;
        char const* before;
        char const* after;
    };
    Case const cases[] = {
        {"{{a}}", "1", "22"},
        {"{{  a }}", "1", "22"},
        {"Score: {{a}}", "Score: 1", "Score: 22"},
        {"{{a}} points", "1 points", "22 points"},
        {"{{a}}{{b}}", "1x", "22yz"},
        {"<{{ b }}|{{a}}|{{b}}>", "<x|1|x>", "<yz|22|yz>"},
        {"{{a}}}}", "1}}", "22}}"},
        {"}}{{b}}", "}}x", "}}yz"},
        {"{ {{a}} }", "{ 1 }", "{ 22 }"},
        // The first closing pair ends the entry, so its key holds braces.
        {"{{a{{b}}", "", ""},
        {"{{a}} {{c", "{{a}} {{c", "{{a}} {{c"},
        {"{{b}} {{ }}", "{{b}} {{ }}", "{{b}} {{ }}"},
        // A first run past a short string's inline room, and runs after an
        // entry that gave nothing (e is empty).
        {"A first literal past the inline room: {{a}} and {{b}}", "A first literal past the inline room: 1 and x",
         "A first literal past the inline room: 22 and yz"},
        {"{{e}}after {{a}}", "after 1", "after 22"},
        {"{{e}}{{e}}{{b}}.", "x.", "yz."},
    };
    MarkupFixture f;
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"a", core::Variant::From<i32>(1));
    model->Set(u8"b", core::Variant::From(core::String(u8"x")));
    model->Set(u8"e", core::Variant::From(core::String()));
    f.loader.SetDataModel(model);
    std::string document = "<TestPanel>";
    for (Case const& c : cases)
    {
        std::string escaped;
        for (char const* p = c.text; *p != 0; ++p)
            escaped += *p == '<' ? std::string("&lt;") : *p == '>' ? std::string("&gt;") : std::string(1, *p);
        document += "<Label text=\"" + escaped + "\"/>";
    }
    document += "</TestPanel>";
    core::RefPtr<Node> root = f.Load(document.c_str());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->ChildCount(), std::size(cases));
    for (u64 i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Text(MarkupLabelAt(*root, i)->GetText()), cases[i].before) << cases[i].text;
    model->Set(u8"a", core::Variant::From<i32>(22));
    model->Set(u8"b", core::Variant::From(core::String(u8"yz")));
    for (u64 i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Text(MarkupLabelAt(*root, i)->GetText()), cases[i].after) << cases[i].text;
    // A key no template reads leaves every label's text alone.
    model->Set(u8"c", core::Variant::From<i32>(9));
    EXPECT_EQ(Text(MarkupLabelAt(*root, 10)->GetText()), "{{a}} {{c");
}

// A template on a text property and on a number property: the loaded nodes
// follow the model as nodes bound by hand through a boxed getter do, the
// number taking the composed text by conversion.
TEST(MarkupBindings, TemplatesOnTextAndNumberPropertiesMatchBoxedBindings)
{
    MarkupFixture f;
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"a", core::Variant::From<i32>(1));
    f.loader.SetDataModel(model);
    core::RefPtr<Node> root = f.Load("<TestPanel level=\"{{a}}.5\"><Label text=\"{{a}}.5\"/></TestPanel>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->ChildCount(), 1u);
    auto& panel = static_cast<MarkupTestPanel&>(*root);
    Label& label = *MarkupLabelAt(*root, 0);

    auto composed = [&] {
        std::string const text = std::to_string(*static_cast<i32 const*>(model->Get(u8"a").Data())) + ".5";
        return core::Variant::From(core::String(reinterpret_cast<char8_t const*>(text.c_str())));
    };
    auto panelByHand = core::MakeRef<MarkupTestPanel>(core::DefaultAllocator());
    auto labelByHand = core::MakeRef<Label>(core::DefaultAllocator());
    ASSERT_TRUE(panelByHand->BindProperty(u8"level", composed));
    ASSERT_TRUE(labelByHand->BindProperty(u8"text", composed));
    for (i32 const a : {1, 22, -3})
    {
        SCOPED_TRACE(a);
        model->Set(u8"a", core::Variant::From<i32>(a));
        EXPECT_EQ(panel.level.Peek(), panelByHand->level.Peek());
        EXPECT_EQ(panel.level.Peek(), static_cast<f32>(a) + (a < 0 ? -0.5f : 0.5f));
        EXPECT_EQ(Text(label.GetText()), Text(labelByHand->GetText()));
        EXPECT_EQ(Text(label.GetText()), std::to_string(a) + ".5");
    }
    EXPECT_EQ(panel.BindingCount(), 1u);
    EXPECT_EQ(label.BindingCount(), 1u);
    EXPECT_TRUE(f.diagnostics.IsEmpty());
}

TEST(MarkupBindings, ABindingRunsForEachKeyItReadsInTheModelsWriteOrder)
{
    // A hand-built label bound through the public API beside the loaded one:
    // both see the same sequence of texts as the model changes.
    MarkupFixture f;
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"a", core::Variant::From<i32>(1));
    model->Set(u8"b", core::Variant::From<i32>(2));
    f.loader.SetDataModel(model);
    core::RefPtr<Node> loaded = f.Load("<Label text=\"{{a}}-{{b}}\"/>");
    ASSERT_TRUE(loaded);
    auto byHand = core::MakeRef<Label>(core::DefaultAllocator());
    std::vector<std::string> seen;
    ASSERT_TRUE(byHand->BindProperty(u8"text", [&] {
        std::string text = std::to_string(*static_cast<i32 const*>(model->Get(u8"a").Data())) + "-" +
                           std::to_string(*static_cast<i32 const*>(model->Get(u8"b").Data()));
        seen.push_back(text);
        return core::Variant::From(core::String(reinterpret_cast<char8_t const*>(text.c_str())));
    }));
    std::vector<std::string> loadedTexts{Text(static_cast<Label&>(*loaded).GetText())};
    model->Set(u8"a", core::Variant::From<i32>(5));
    loadedTexts.push_back(Text(static_cast<Label&>(*loaded).GetText()));
    model->Set(u8"b", core::Variant::From<i32>(6));
    loadedTexts.push_back(Text(static_cast<Label&>(*loaded).GetText()));
    model->Set(u8"b", core::Variant::From<i32>(6));
    loadedTexts.push_back(Text(static_cast<Label&>(*loaded).GetText()));
    std::vector<std::string> const expected{"1-2", "5-2", "5-6", "5-6"};
    EXPECT_EQ(loadedTexts, expected);
    EXPECT_EQ(seen, (std::vector<std::string>{"1-2", "5-2", "5-6"}));
    EXPECT_EQ(Text(byHand->GetText()), "5-6");
    EXPECT_EQ(loaded->BindingCount(), 1u);
}

TEST(MarkupBindings, DataBindingsFollowTheModel)
{
    MarkupFixture f;
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"points", core::Variant::From<i32>(3));
    model->Set(u8"level", core::Variant::From<f64>(2.0));
    f.loader.SetDataModel(model);
    core::RefPtr<Node> root = f.Load("<TestPanel level=\"{{level}}\">\n"
                                     "  <Label text=\"Score: {{ points }}\"/>\n"
                                     "  <Label text=\"{{points}}\"/>\n"
                                     "  <Label text=\"{{ }}\"/>\n"
                                     "  <Label text=\"{{points\"/>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->ChildCount(), 4u);
    auto& panel = static_cast<MarkupTestPanel&>(*root);
    EXPECT_FLOAT_EQ(panel.level.Peek(), 2.0f);
    EXPECT_EQ(Text(MarkupLabelAt(*root, 0)->GetText()), "Score: 3");
    EXPECT_EQ(Text(MarkupLabelAt(*root, 1)->GetText()), "3");
    // A template that does not split falls through to the literal text.
    EXPECT_EQ(Text(MarkupLabelAt(*root, 2)->GetText()), "{{ }}");
    EXPECT_EQ(Text(MarkupLabelAt(*root, 3)->GetText()), "{{points");
    EXPECT_TRUE(f.diagnostics.IsEmpty());

    model->Set(u8"points", core::Variant::From<i32>(4));
    EXPECT_EQ(Text(MarkupLabelAt(*root, 0)->GetText()), "Score: 4");
    EXPECT_EQ(Text(MarkupLabelAt(*root, 1)->GetText()), "4");
    // The two-way property writes back; the label's text binds one way.
    EXPECT_EQ(panel.BindingCount(), 2u);
    EXPECT_EQ(MarkupLabelAt(*root, 1)->BindingCount(), 1u);
    EXPECT_EQ(MarkupLabelAt(*root, 0)->BindingCount(), 1u);
    panel.SetLevel(7.0f);
    f64 level = 0.0;
    ASSERT_TRUE(detail::NumberOf(model->Peek(u8"level"), level));
    EXPECT_EQ(level, 7.0);
}

TEST(MarkupBindings, ItemBindingsOnlyWithAListAndTheyKeepTheirNode)
{
    MarkupFixture f;
    core::Array<ItemBinding> bindings;
    f.loader.SetItemBindings(&bindings);
    core::RefPtr<Node> root = f.Load("<TestPanel>\n"
                                     "  <Label text=\"#{{ index }}: {{item.name}}\" rich=\"{{  item}}\"/>\n"
                                     "  <Label text=\"{{ item\"/>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    ASSERT_EQ(bindings.Size(), 1u);
    EXPECT_EQ(bindings[0].node.Get(), root->GetChildAt(0));
    EXPECT_EQ(Text(bindings[0].attribute.View()), "text");
    ASSERT_EQ(bindings[0].parts.Size(), 4u);
    EXPECT_TRUE(bindings[0].parts[1].isExpression);
    EXPECT_EQ(Text(bindings[0].parts[1].text.View()), "index");
    EXPECT_EQ(Text(bindings[0].parts[3].text.View()), "item.name");
    // The failed split went on to the label's own attribute.
    EXPECT_EQ(Text(MarkupLabelAt(*root, 1)->GetText()), "{{ item");
    EXPECT_TRUE(f.diagnostics.IsEmpty());

    // The row's node is destroyed and its tree dropped: re-applying the
    // binding still reaches a live node.
    root->GetChildAt(0)->Destroy();
    root.Reset();
    MarkupLoader::ApplyAttribute(*bindings[0].node, bindings[0].attribute, u8"#1: Ann");
    EXPECT_EQ(Text(static_cast<Label&>(*bindings[0].node).GetText()), "#1: Ann");
    // Nothing happens on a node that is not styled.
    auto plain = core::MakeRef<MarkupTestPlain>(core::DefaultAllocator());
    MarkupLoader::ApplyAttribute(*plain, u8"opacity", u8"0.5");
    EXPECT_FLOAT_EQ(plain->GetAlpha(), 1.0f);
    // Refused by the label, the attribute becomes an inline declaration.
    MarkupLoader::ApplyAttribute(*bindings[0].node, u8"opacity", u8"0.25");
    ASSERT_EQ(static_cast<Label&>(*bindings[0].node).GetInlineStyle().Size(), 1u);

    // Without a list (and a model) the same value is an ordinary one.
    f.loader.SetItemBindings(nullptr);
    core::RefPtr<Node> label = f.Load("<Label text=\"{{item}}\"/>");
    ASSERT_TRUE(label);
    EXPECT_EQ(Text(static_cast<Label&>(*label).GetText()), "{{item}}");
    EXPECT_EQ(bindings.Size(), 1u);
}

TEST(MarkupTranslations, CompanionsBelongToTheirTranslation)
{
    MarkupFixture f;
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto scene = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    i18n::StringTable table;
    table.SetPlural(u8"score", u8"en", i18n::PluralCategory::One, u8"{0} point");
    table.SetPlural(u8"score", u8"en", i18n::PluralCategory::Other, u8"{0} points");
    ASSERT_TRUE(table.SetPluralRule(u8"en", u8"one: n = 1", nullptr));
    table.Set(u8"greet", u8"en", u8"{0} meets {1} and {2}.");
    i18n::Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(u8"en");
    context->SetLocalization(&localization);
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"points", core::Variant::From<i32>(1));
    model->Set(u8"who", core::Variant::From(core::String(u8"Ann")));
    f.loader.SetDataModel(model);

    core::RefPtr<Node> root = f.Load("<TestPanel>\n"
                                     "  <Label text=\"@score\" text-count=\"{{points}}\"/>\n"
                                     "  <Label text=\"@greet\" text-args=\" {{ who }} , Bob,\"/>\n"
                                     "  <Label text=\"plain\"\n text-count=\"3\"/>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    scene->AddChild(root.Get());
    context->GetEffectScheduler().Drain();
    Label* const counted = MarkupLabelAt(*root, 0);
    ASSERT_NE(counted->TranslationKey(u8"text"), nullptr);
    EXPECT_EQ(Text(counted->TranslationKey(u8"text")->View()), "score");
    EXPECT_EQ(Text(counted->GetText()), "1 point");
    model->Set(u8"points", core::Variant::From<i32>(5));
    context->GetEffectScheduler().Drain();
    EXPECT_EQ(Text(counted->GetText()), "5 points");
    // Entry, literal and the trailing empty argument.
    EXPECT_EQ(Text(MarkupLabelAt(*root, 1)->GetText()), "Ann meets Bob and .");
    // Beside a value that is no translation the companion is just an attribute.
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"5 W <Label> has no attribute or style property 'text-count'"});

    context->SetLocalization(nullptr);
}

TEST(MarkupTemplates, RowTemplatesGoToStyledParentsOnly)
{
    MarkupFixture f;
    core::RefPtr<Node> root = f.Load("<TestPanel>\n"
                                     "  <template type=\"row\"><Label text=\"a\"><Nope/></Label><Label text=\"b\"/></template>\n"
                                     "  <template/>\n"
                                     "  <TestPanel><template><Label text=\"c\"/></template></TestPanel>\n"
                                     "  <TestPlain><template><Label text=\"d\"/></template></TestPlain>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    auto& panel = static_cast<MarkupTestPanel&>(*root);
    ASSERT_EQ(panel.templates.size(), 1u);
    EXPECT_EQ(panel.templates[0].first, "row");
    std::string const& markup = panel.templates[0].second;
    EXPECT_NE(markup.find("text=\"a\""), std::string::npos) << markup;
    EXPECT_NE(markup.find("<Nope"), std::string::npos) << markup;
    EXPECT_EQ(markup.find("text=\"b\""), std::string::npos) << markup;
    // Templates are not children; the inner panel got an empty type.
    ASSERT_EQ(root->ChildCount(), 2u);
    auto& inner = static_cast<MarkupTestPanel&>(*root->GetChildAt(0));
    ASSERT_EQ(inner.templates.size(), 1u);
    EXPECT_EQ(inner.templates[0].first, "");
    EXPECT_EQ(root->GetChildAt(1)->ChildCount(), 0u);
    EXPECT_TRUE(f.diagnostics.IsEmpty());
}

TEST(MarkupDiagnostics, ArriveInDocumentOrder)
{
    MarkupFixture f;
    core::RefPtr<Node> root = f.Load("<TestPanel first=\"1\"\n"
                                     "  second=\"2\">\n"
                                     "  <Label third=\"3\"><Gone/></Label>\n"
                                     "  <Missing/>\n"
                                     "  <TestPlain fourth=\"4\"/>\n"
                                     "</TestPanel>");
    ASSERT_TRUE(root);
    EXPECT_EQ(f.Messages(), (std::vector<std::string>{
                                "1 W <TestPanel> has no attribute or style property 'first'",
                                "2 W <TestPanel> has no attribute or style property 'second'",
                                "3 W <Label> has no attribute or style property 'third'",
                                "3 W no element <Gone>; it and what it holds are left out",
                                "4 W no element <Missing>; it and what it holds are left out",
                                "5 W <TestPlain> has no attribute or style property 'fourth'",
                            }));
}

TEST(MarkupDiagnostics, ASizeThatIsNoFiniteNumberIsReported)
{
    struct Case
    {
        char const* markup;
        char const* message; // empty: nothing reported
    };
    Case const cases[] = {
        {"<Label width=\"NaN\"/>",
         "1 W <Label>'s 'width' is \"NaN\", not a finite number; a size or number was expected"},
        {"<Label\n height=\"-infinitypx\"/>", "2 W <Label>'s 'height' is \"-infinitypx\", not a finite number; a "
                                              "size or number was expected"},
        {"<Label font-size=\" inf% \"/>", "1 W <Label>'s 'font-size' is \" inf% \", not a finite number; a size or "
                                          "number was expected"},
        // Words that only begin like one are not numbers at all.
        {"<Label animation-iteration-count=\"infinite\"/>", ""},
        {"<Label text=\"NaN\"/>", ""},
        {"<Label width=\"10px\"/>", ""},
    };
    for (Case const& c : cases)
    {
        MarkupFixture f;
        EXPECT_TRUE(f.Load(c.markup)) << c.markup;
        std::vector<std::string> const expected =
            *c.message == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        EXPECT_EQ(f.Messages(), expected) << c.markup;
    }
}

// ---- A generated document against a plain walk of its own description ----

// One attribute as written and as the XML reader decodes it; `unknown`
// marks the names no element has, which draw a warning.
struct DescribedAttribute
{
    std::string name;
    std::string raw;
    std::string decoded;
    bool unknown = false;
};

struct DescribedElement
{
    std::string tag;
    std::vector<DescribedAttribute> attributes;
    std::vector<DescribedElement> children;
};

DescribedAttribute Attr(std::string name, std::string raw, std::string decoded = {}, bool unknown = false)
{
    std::string plain = decoded.empty() ? raw : decoded;
    return {std::move(name), std::move(raw), std::move(plain), unknown};
}

// The document, one element or attribute a line, and the line each starts on.
struct WrittenDocument
{
    std::string text;
    std::vector<std::pair<DescribedElement const*, u32>> elementLines;
    std::vector<std::pair<DescribedAttribute const*, u32>> attributeLines;
};

void Write(DescribedElement const& element, WrittenDocument& out, u32& line)
{
    out.elementLines.push_back({&element, line});
    out.text += "<" + element.tag;
    for (DescribedAttribute const& attribute : element.attributes)
    {
        out.text += "\n  ";
        ++line;
        out.attributeLines.push_back({&attribute, line});
        out.text += attribute.name + "=\"" + attribute.raw + "\"";
    }
    out.text += ">\n";
    ++line;
    for (DescribedElement const& child : element.children)
        Write(child, out, line);
    out.text += "</" + element.tag + ">\n";
    ++line;
}

template <class T>
u32 LineOf(std::vector<std::pair<T const*, u32>> const& lines, T const* item)
{
    for (auto const& [entry, line] : lines)
        if (entry == item)
            return line;
    return 0;
}

// The model's values, kept beside it so the reference reads them plainly.
struct PlainModel
{
    std::vector<std::pair<std::string, core::Variant>> values;

    void Set(DataModel& model, std::string const& key, core::Variant value)
    {
        model.Set(View(key), core::Variant(value));
        for (auto& [name, held] : values)
            if (name == key)
            {
                held = std::move(value);
                return;
            }
        values.push_back({key, std::move(value)});
    }

    // Whole numbers below 10^15 in magnitude print as integers, texts as they
    // are; other numbers as the engine prints a double.
    std::string Format(std::string const& key) const
    {
        for (auto const& [name, held] : values)
        {
            if (name != key)
                continue;
            if (held.Is<core::String>())
                return Text(static_cast<core::String const*>(held.Data())->View());
            i64 whole = 0;
            if (held.Is<i32>())
                whole = *static_cast<i32 const*>(held.Data());
            else if (held.Is<i64>())
                whole = *static_cast<i64 const*>(held.Data());
            f64 const x = held.Is<f64>() ? *static_cast<f64 const*>(held.Data()) : static_cast<f64>(whole);
            if (x > -1e15 && x < 1e15 && x == static_cast<f64>(static_cast<i64>(x)))
                return std::to_string(static_cast<i64>(x));
            return Text(core::Format(u8"{}", x).View());
        }
        return {};
    }
};

std::string TrimBlanks(std::string const& text)
{
    usize const first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

// A text's value under the model: each "{{ key }}" replaced by its value,
// and the text unchanged when an entry is left open or names no key.
std::string Compose(std::string const& text, PlainModel const* model)
{
    if (model == nullptr || text.find("{{") == std::string::npos)
        return text;
    std::string out;
    usize position = 0;
    while (position < text.size())
    {
        usize const open = text.find("{{", position);
        if (open == std::string::npos)
        {
            out += text.substr(position);
            break;
        }
        out += text.substr(position, open - position);
        usize const close = text.find("}}", open + 2);
        if (close == std::string::npos)
            return text;
        std::string const key = TrimBlanks(text.substr(open + 2, close - open - 2));
        if (key.empty())
            return text;
        out += model->Format(key);
        position = close + 2;
    }
    return out;
}

bool IsTranslation(std::string const& value)
{
    return value.size() >= 2 && value[0] == '@' && value[1] != '@';
}

// What the tree should hold: a line per node, nested by indentation.
void Expect(DescribedElement const& element, PlainModel const* model, WrittenDocument const& written, std::string& dump,
            std::vector<std::string>& messages, int depth)
{
    core::TypeInfo const* const type = ElementTypes::Find(View(element.tag));
    if (type == nullptr)
    {
        messages.push_back(std::to_string(LineOf(written.elementLines, &element)) + " W no element <" + element.tag +
                           ">; it and what it holds are left out");
        return;
    }
    std::string line = std::string(depth * 2, ' ') + type->name;
    std::string classes;
    for (DescribedAttribute const& attribute : element.attributes)
    {
        std::string value = attribute.decoded;
        bool const translated = IsTranslation(value);
        if (value.size() >= 2 && value.compare(0, 2, "@@") == 0)
            value.erase(0, 1);
        bool unknown = attribute.unknown;
        if (attribute.name == "id")
            line += " #" + value;
        else if (attribute.name == "class")
            classes += " ." + value;
        else if (attribute.name == "text" && !translated)
            line += " text=" + Compose(value, model);
        else if (attribute.name == "level")
        {
            // A level that is no number is refused, and reported as a name
            // nothing takes.
            std::string const number = Compose(value, model);
            char* end = nullptr;
            std::strtod(number.c_str(), &end);
            if (number.empty() || *end != 0)
                unknown = true;
            else
                line += " level=" + number;
        }
        else if (attribute.name == "opacity")
            line += " alpha=" + value;
        if (unknown)
            messages.push_back(std::to_string(LineOf(written.attributeLines, &attribute)) + " W <" + element.tag +
                               "> has no attribute or style property '" + attribute.name + "'");
    }
    for (usize from = 0; (from = classes.find(' ', from + 1)) != std::string::npos;)
        classes.replace(from, 1, " .");
    dump += line + classes + "\n";
    for (DescribedElement const& child : element.children)
        Expect(child, model, written, dump, messages, depth + 1);
}

std::string Number(f32 value)
{
    f32 const whole = static_cast<f32>(static_cast<i64>(value));
    return whole == value ? std::to_string(static_cast<i64>(value)) : Text(core::Format(u8"{}", value).View());
}

// What the tree holds, in the form Expect writes.
void Dump(Node& node, std::string& dump, int depth)
{
    std::string line = std::string(depth * 2, ' ') + node.GetType().name;
    std::string classes;
    if (core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType()))
    {
        auto& widget = static_cast<UIWidget&>(node);
        if (!widget.GetId().IsEmpty())
            line += " #" + Text(widget.GetId());
        for (core::String const& name : widget.Classes())
            classes += " ." + Text(name.View());
    }
    if (core::IsSameOrDerivedFrom(&node.GetType(), Label::StaticType()) &&
        static_cast<Label&>(node).TranslationKey(u8"text") == nullptr && !static_cast<Label&>(node).GetText().IsEmpty())
        line += " text=" + Text(static_cast<Label&>(node).GetText());
    // The panels' level starts at zero; only a bound one moves.
    if (core::IsSameOrDerivedFrom(&node.GetType(), MarkupTestPanel::StaticType()) &&
        static_cast<MarkupTestPanel&>(node).level.Peek() != 0.0f)
        line += " level=" + Number(static_cast<MarkupTestPanel&>(node).level.Peek());
    if (node.GetAlpha() != 1.0f)
        line += " alpha=" + Number(node.GetAlpha());
    dump += line + classes + "\n";
    for (u64 i = 0; i < node.ChildCount(); ++i)
        Dump(*node.GetChildAt(i), dump, depth + 1);
}

DescribedElement LabelWith(std::vector<DescribedAttribute> attributes)
{
    return {"Label", std::move(attributes), {}};
}

// Nested elements with every kind of attribute the loader reads, entities,
// unknown elements and attributes, translation companions and templates
// that repeat (more distinct ones than the loader keeps split) or refuse to
// split.
DescribedElement VariedDocument()
{
    DescribedElement root{"TestPanel", {Attr("id", "root"), Attr("class", "screen main"), Attr("level", "{{ level }}")}, {}};
    DescribedElement group{"TestPanel", {Attr("id", "g&amp;1", "g&1"), Attr("opacity", "0.5")}, {}};
    group.children.push_back(LabelWith({Attr("id", "first"), Attr("class", "cell"), Attr("text", "Score: {{points}}")}));
    group.children.push_back(LabelWith({Attr("text", "Score: {{points}}"), Attr("frobnicate", "1", "", true)}));
    group.children.push_back(
        LabelWith({Attr("text", "{{ name }} has {{points}} &amp; {{neg}} &lt;&#65;&#x42;&gt;", "{{ name }} has {{points}} & {{neg}} <AB>")}));
    group.children.push_back(LabelWith({Attr("text", "{{wide}}|{{big}}|{{ratio}}")}));
    group.children.push_back(LabelWith({Attr("text", "{{ratio}}")}));
    group.children.push_back(LabelWith({Attr("text", "{{name}}")}));
    group.children.push_back(LabelWith({Attr("text", "@@{{points}}")}));
    group.children.push_back(LabelWith({Attr("text", "{{points")}));
    group.children.push_back(LabelWith({Attr("text", "{{ }} {{points}}")}));
    group.children.push_back(LabelWith({Attr("text", "no entry at all")}));
    group.children.push_back(LabelWith({Attr("text", "@greeting"), Attr("text-count", "{{points}}"),
                                        Attr("text-args", "{{name}}, x")}));
    group.children.push_back(LabelWith({Attr("text", "plain"), Attr("text-count", "3", "", true),
                                        Attr("width-args", "1", "", true)}));
    DescribedElement unknown{"Bogus", {Attr("text", "{{points}}")}, {LabelWith({Attr("text", "inside")})}};
    group.children.push_back(unknown);
    root.children.push_back(group);
    DescribedElement rows{"TestPanel", {Attr("class", "rows")}, {}};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10; ++i)
            rows.children.push_back(LabelWith({Attr("text", "T" + std::to_string(i) + ": {{points}} of {{ name }}")}));
    rows.children.push_back({"TestPlain", {Attr("glow", "2", "", true)}, {}});
    root.children.push_back(rows);
    // Class lists of two (the widget's own room), three, and more than a
    // heap block's first eight, with names and ids too long to keep inline.
    DescribedElement classed{"TestPanel", {Attr("class", "pair of")}, {}};
    classed.children.push_back(LabelWith({Attr("id", "an-id-long-enough-to-leave-the-inline-room"),
                                          Attr("class", "c1 a-class-name-long-enough-to-live-on-the-heap c3"),
                                          Attr("text", "{{points}}")}));
    classed.children.push_back(LabelWith(
        {Attr("class", "k1 k2 k3 k4 k5 k6 k7 k8 another-class-name-long-enough-for-the-heap k10 k11 k12 k13 k14 k15 "
                       "k16 k17"),
         Attr("id", "many")}));
    root.children.push_back(classed);
    root.children.push_back(LabelWith({Attr("id", "last"), Attr("text", "Score: {{points}}")}));
    return root;
}

struct VariedLoad
{
    core::RefPtr<Node> root;
    std::string dump;
    std::vector<std::string> messages;
};

VariedLoad LoadVaried(MarkupFixture& f, WrittenDocument const& written)
{
    VariedLoad load;
    load.root = f.Load(written.text.c_str());
    if (load.root)
        Dump(*load.root, load.dump, 0);
    load.messages = f.Messages();
    return load;
}

std::string ExpectedDump(DescribedElement const& described, PlainModel const* model, WrittenDocument const& written,
                         std::vector<std::string>* messages = nullptr)
{
    std::string dump;
    std::vector<std::string> scratch;
    Expect(described, model, written, dump, messages != nullptr ? *messages : scratch, 0);
    return dump;
}

void SetVariedValues(PlainModel& plain, DataModel& model, i32 points, char const* name, i64 wide, i64 big, i32 neg,
                     f64 ratio, f64 level)
{
    plain.Set(model, "points", core::Variant::From<i32>(points));
    plain.Set(model, "name", core::Variant::From(core::String(reinterpret_cast<char8_t const*>(name))));
    plain.Set(model, "wide", core::Variant::From<i64>(wide));
    plain.Set(model, "big", core::Variant::From<i64>(big));
    plain.Set(model, "neg", core::Variant::From<i32>(neg));
    plain.Set(model, "ratio", core::Variant::From<f64>(ratio));
    plain.Set(model, "level", core::Variant::From<f64>(level));
}

TEST(MarkupTree, AVariedDocumentBuildsWhatAPlainWalkOfItsDescriptionPredicts)
{
    DescribedElement const described = VariedDocument();
    WrittenDocument written;
    u32 line = 1;
    Write(described, written, line);

    // Without a model every value is literal text.
    {
        MarkupFixture f;
        VariedLoad const load = LoadVaried(f, written);
        ASSERT_TRUE(load.root);
        std::vector<std::string> messages;
        EXPECT_EQ(load.dump, ExpectedDump(described, nullptr, written, &messages));
        EXPECT_EQ(load.messages, messages);
    }

    MarkupFixture f;
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    PlainModel plain;
    SetVariedValues(plain, *model, 3, "Ann", 999999999999999, 1000000000000007, -42, 0.25, 2.0);
    f.loader.SetDataModel(model);
    VariedLoad const load = LoadVaried(f, written);
    ASSERT_TRUE(load.root);
    std::vector<std::string> messages;
    EXPECT_EQ(load.dump, ExpectedDump(described, &plain, written, &messages));
    EXPECT_EQ(load.messages, messages);

    // Every binding follows its own entries, also where templates repeat.
    SetVariedValues(plain, *model, -7, "Bo", -999999999999999, -1000000000000000, std::numeric_limits<i32>::min(),
                    1.5, 4.0);
    std::string after;
    Dump(*load.root, after, 0);
    EXPECT_EQ(after, ExpectedDump(described, &plain, written));

    // A second model for the same loader: the new tree reads it, the first
    // tree keeps reading the first model.
    auto other = core::MakeRef<DataModel>(core::DefaultAllocator());
    PlainModel otherPlain;
    SetVariedValues(otherPlain, *other, 11, "Cy", 5, 6, 7, 8.0, 9.0);
    f.loader.SetDataModel(other);
    VariedLoad const second = LoadVaried(f, written);
    ASSERT_TRUE(second.root);
    EXPECT_EQ(second.dump, ExpectedDump(described, &otherPlain, written));
    SetVariedValues(plain, *model, 12345, "Di", 1, 2, 3, 0.5, 1.0);
    std::string firstNow;
    std::string secondNow;
    Dump(*load.root, firstNow, 0);
    Dump(*second.root, secondNow, 0);
    EXPECT_EQ(firstNow, ExpectedDump(described, &plain, written));
    EXPECT_EQ(secondNow, ExpectedDump(described, &otherPlain, written));
}

// Dump's lines with each label's overflow and richness, which bind by their
// css and plain names.
void DumpWithLabelModes(Node& node, std::string& dump)
{
    Dump(node, dump, 0);
    std::vector<Node*> walk{&node};
    while (!walk.empty())
    {
        Node* const at = walk.back();
        walk.pop_back();
        if (core::IsSameOrDerivedFrom(&at->GetType(), Label::StaticType()))
        {
            auto& label = static_cast<Label&>(*at);
            dump += Text(label.GetTextOverflowName().View()) + (label.IsRich() ? " rich\n" : "\n");
        }
        for (u64 i = at->ChildCount(); i > 0; --i)
            walk.push_back(at->GetChildAt(i - 1));
    }
}

// One name bound on elements of different types (some without the
// property), css names, names no element has, and more names than the
// loader keeps: a load gives the tree, values and messages that inflating
// the parsed document outside a load gives, where every name is looked up
// anew.
TEST(MarkupBindings, NamesBoundOnManyTypesMatchInflatingOutsideALoad)
{
    std::string text = "<TestPanel id=\"root\" level=\"{{ level }}\" opacity=\"{{alpha}}\">\n"
                       "<Label id=\"a\" text=\"Score: {{points}}\" level=\"{{ level }}\" text-overflow=\"{{ mode }}\"/>\n"
                       "<TestPanel id=\"p\" level=\"{{level}}\" text=\"{{ name }}\" text-overflow=\"{{mode}}\"/>\n"
                       "<Label text=\"{{name}}\" opacity=\"{{ alpha }}\" rich=\"{{flag}}\"/>\n"
                       "<TestPanel opacity=\"{{alpha}}\" level=\"x {{level}}\" rich=\"{{flag}}\"/>\n";
    for (int i = 0; i < 20; ++i)
        text += "<Label id=\"n" + std::to_string(i) + "\" made" + std::to_string(i) + "=\"{{points}}\" text=\"" +
                std::to_string(i) + " {{points}}\"/>\n";
    text += "<Button text=\"{{name}}\" level=\"{{level}}\" opacity=\"{{ alpha }}\"/>\n"
            "<TestPanel level=\"{{ level }}\"><Label text=\"{{ name }}\" textOverflow=\"{{mode}}\"/></TestPanel>\n"
            "<Label text=\"last {{points}}\" text-overflow=\"{{ mode }}\"/>\n"
            "</TestPanel>\n";
    auto set = [](DataModel& model, i32 points, char const* name, f64 level, f64 alpha, char const* mode, bool flag) {
        model.Set(u8"points", core::Variant::From<i32>(points));
        model.Set(u8"name", core::Variant::From(core::String(reinterpret_cast<char8_t const*>(name))));
        model.Set(u8"level", core::Variant::From<f64>(level));
        model.Set(u8"alpha", core::Variant::From<f64>(alpha));
        model.Set(u8"mode", core::Variant::From(core::String(reinterpret_cast<char8_t const*>(mode))));
        model.Set(u8"flag", core::Variant::From<bool>(flag));
    };
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    set(*model, 3, "Ann", 2.0, 0.5, "ellipsis", false);

    MarkupFixture plain;
    plain.loader.SetDataModel(model);
    xml::XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size())),
              xml::XmlResult::Ok);
    xml::XmlElement* const root = MarkupLoader::FirstElementChild(document);
    ASSERT_NE(root, nullptr);
    plain.diagnostics.Clear();
    core::RefPtr<Node> const expected = plain.loader.Inflate(*root);
    ASSERT_TRUE(expected);
    std::vector<std::string> const expectedMessages = plain.Messages();
    EXPECT_FALSE(expectedMessages.empty());

    MarkupFixture f;
    f.loader.SetDataModel(model);
    // Twice through one loader: what it kept from the first load is not
    // what the second finds.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        core::RefPtr<Node> const loaded = f.Load(text.c_str());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(f.Messages(), expectedMessages);
        std::string want;
        std::string got;
        DumpWithLabelModes(*expected, want);
        DumpWithLabelModes(*loaded, got);
        EXPECT_EQ(got, want);
        // The bindings follow the model to the same properties.
        set(*model, -8 - round, "Bo", 5.0 + round, 0.25, "ellipsis-middle", true);
        want.clear();
        got.clear();
        DumpWithLabelModes(*expected, want);
        DumpWithLabelModes(*loaded, got);
        EXPECT_EQ(got, want);
        EXPECT_NE(got.find("alpha=0.25"), std::string::npos);
        EXPECT_NE(got.find("ellipsis-middle\n"), std::string::npos);
        EXPECT_NE(got.find("clip rich\n"), std::string::npos);
    }
}

TEST(MarkupBindings, WholeNumbersFormatAsTheirDecimalDigitsBelowTenToTheFifteenth)
{
    struct Case
    {
        core::Variant value;
        i64 whole;
    };
    Case const cases[] = {
        {core::Variant::From<i32>(0), 0},
        {core::Variant::From<i32>(-1), -1},
        {core::Variant::From<i32>(std::numeric_limits<i32>::min()), std::numeric_limits<i32>::min()},
        {core::Variant::From<i32>(std::numeric_limits<i32>::max()), std::numeric_limits<i32>::max()},
        {core::Variant::From<i64>(0), 0},
        {core::Variant::From<i64>(999999999999999), 999999999999999},
        {core::Variant::From<i64>(-999999999999999), -999999999999999},
        {core::Variant::From<i64>(1000000000000000), 1000000000000000},
        {core::Variant::From<i64>(-1000000000000000), -1000000000000000},
        {core::Variant::From<i64>(std::numeric_limits<i64>::max()), std::numeric_limits<i64>::max()},
        {core::Variant::From<i64>(std::numeric_limits<i64>::min()), std::numeric_limits<i64>::min()},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.whole);
        // Past the bound the value is printed as the double it converts to.
        f64 const x = static_cast<f64>(c.whole);
        std::string const expected =
            x > -1e15 && x < 1e15 ? std::to_string(c.whole) : Text(core::Format(u8"{}", x).View());
        EXPECT_EQ(Text(FormatVariant(c.value).View()), expected);
        // The same number as a double takes the general path to the same text.
        EXPECT_EQ(Text(FormatVariant(core::Variant::From<f64>(x)).View()), expected);
    }
}

// ---- Unstyled captures shared between alike nodes ----

std::string Bits(f32 value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

struct LayoutWriter
{
    std::string& out;
    void Put(f32 v) { out += Bits(v) + ","; }
    void Put(LayoutLength const& v)
    {
        out += std::to_string(int(v.unit)) + ":" + Bits(v.value) + ":" + Bits(v.percent) + ",";
    }
    void Put(GridTrack const& v)
    {
        Put(v.min);
        Put(v.max);
        Put(v.fr);
    }
    void Put(GridPlacement const& v) { out += std::to_string(v.start) + "/" + std::to_string(v.span) + ","; }
    void Put(core::Array<GridTrack> const& v)
    {
        out += "[";
        for (GridTrack const& track : v)
            Put(track);
        out += "]";
    }
    template <class T>
    void Put(T const& v)
    {
        out += std::to_string(static_cast<long long>(v)) + ",";
    }
};

// Every number bit for bit and every other field of the unstyled values and
// text a node holds.
std::string DescribeCaptures(UINode& node, bool styleThem)
{
    std::string out = std::string(node.GetType().name) + (node.HasUnstyledValues() ? " values" : "") +
                      (node.HasUnstyledText() ? " text" : "");
    if (node.HasUnstyledValues())
    {
        Node::UnstyledValues const& values = node.CaptureUnstyledValues();
        LayoutWriter w{out};
        out += " a=";
        w.Put(values.alpha);
        for (f32 side : {values.padding.left, values.padding.top, values.padding.right, values.padding.bottom})
            w.Put(side);
        out +=
            std::string(values.visible ? "v" : "-") + (values.enabled ? "e" : "-") + (values.clipChildren ? "c" : "-");
        LayoutStyle const& layout = values.layoutStyle;
        ForEachLayoutField([&](StyleSlot, auto member) { w.Put(layout.*member); });
        for (Thickness const* t : {&layout.margin, &layout.marginPercent})
            for (f32 side : {t->left, t->top, t->right, t->bottom})
                w.Put(side);
        w.Put(layout.rowGapPercent);
        w.Put(layout.columnGapPercent);
        out += std::to_string(layout.gridAutoRepeat.index) + "x" + std::to_string(layout.gridAutoRepeat.count);
    }
    if (node.HasUnstyledText())
    {
        UINode::TextStyle const& text = node.CaptureUnstyledText();
        LayoutWriter w{out};
        out += " t=";
        for (f32 c :
             {text.Color.r, text.Color.g, text.Color.b, text.Color.a, text.Size, text.LineHeight, text.LetterSpacing})
            w.Put(c);
        out += std::to_string(reinterpret_cast<std::uintptr_t>(text.Font)) + "," + std::to_string(int(text.AlignH)) +
               std::to_string(int(text.AlignV)) + std::to_string(int(text.WhiteSpace)) +
               (text.LineHeightRelative ? "r" : "-") + (text.BreakWords ? "b" : "-") + Text(text.Family.View()) + "|" +
               Text(text.Selection.families.View()) + "|" + std::to_string(text.Selection.weight) +
               (text.Selection.italic ? "i" : "-");
    }
    if (!styleThem)
        return out;
    // What a style and then none leave: the unstyled values put back.
    ResolvedStyle styled;
    styled.Set(View("opacity"), View("0.5"), false);
    styled.Set(View("width"), View("12px"), false);
    styled.Set(View("margin-left"), View("3px"), false);
    styled.Set(View("text-align"), View("right"), false);
    styled.Set(View("letter-spacing"), View("2px"), false);
    LengthContext const lengths{16.0f, 16.0f, 0.0f, 0.0f};
    ResolvedStyle const none;
    for (ResolvedStyle const* style : {static_cast<ResolvedStyle const*>(&styled), &none})
    {
        ApplyStyle(node, *style, nullptr, nullptr, lengths);
        LayoutWriter w{out};
        out += " |";
        w.Put(node.GetAlpha());
        w.Put(node.GetLayoutStyle().width);
        w.Put(node.GetLayoutStyle().margin.left);
        w.Put(node.GetTextStyle().LetterSpacing);
        out += std::to_string(int(node.GetTextStyle().AlignH));
    }
    return out;
}

void DescribeTreeCaptures(Node& node, std::vector<std::string>& out, std::vector<void const*>* blocks,
                          bool styleThem = true)
{
    if (core::IsSameOrDerivedFrom(&node.GetType(), UINode::StaticType()))
    {
        auto& styled = static_cast<UINode&>(node);
        if (blocks != nullptr && styled.HasUnstyledValues())
            blocks->push_back(&styled.CaptureUnstyledValues());
        out.push_back(DescribeCaptures(styled, styleThem));
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
        DescribeTreeCaptures(*node.GetChildAt(i), out, blocks, styleThem);
}

// Every element type, each twice running and then in another order,
// between labels bound to the model, a label given an inline style and
// panels with bound levels: a load gives each node the captures that
// inflating outside a load, where nothing is shared, gives it; some nodes
// do share; and each capture outlives the nodes it was shared with.
TEST(MarkupTree, SharedUnstyledCapturesHoldWhatEachNodeWouldTake)
{
    MarkupFixture f;
    std::vector<std::string> tags;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const&) { tags.push_back(Text(tag)); });
    ASSERT_GE(tags.size(), 10u);
    std::string text = "<TestPanel id=\"root\">\n<Label text=\"a {{points}}\"/>\n<Label text=\"b {{points}}\"/>\n";
    for (std::string const& tag : tags)
        text += "<" + tag + "/>\n<" + tag + " id=\"again\"/>\n";
    for (usize i = 0; i < tags.size(); ++i)
        text += "<" + tags[(i * 7) % tags.size()] + "/>\n<Label text=\"{{points}}\"/>\n";
    text += "<Label text=\"x\" opacity=\"0.25\"/>\n<Label text=\"y\"/>\n<TestPanel level=\"{{level}}\"/>\n"
            "<TestPanel><Label/><Label/><TestPanel/><TestPanel/></TestPanel>\n</TestPanel>\n";
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"points", core::Variant::From<i32>(4));
    model->Set(u8"level", core::Variant::From<f64>(2.0));
    f.loader.SetDataModel(model);

    xml::XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(View(text)), xml::XmlResult::Ok);
    xml::XmlElement* const root = MarkupLoader::FirstElementChild(document);
    ASSERT_NE(root, nullptr);
    core::RefPtr<Node> const expected = f.loader.Inflate(*root);
    ASSERT_TRUE(expected);
    std::vector<void const*> alone;
    std::vector<std::string> want;
    DescribeTreeCaptures(*expected, want, &alone);
    EXPECT_EQ(std::set<void const*>(alone.begin(), alone.end()).size(), alone.size());

    core::RefPtr<Node> const loaded = f.Load(text.c_str());
    ASSERT_TRUE(loaded);
    std::vector<void const*> blocks;
    std::vector<std::string> got;
    DescribeTreeCaptures(*loaded, got, &blocks);
    EXPECT_EQ(got, want);
    // The load's path was taken: fewer blocks than captures.
    usize const distinct = std::set<void const*>(blocks.begin(), blocks.end()).size();
    EXPECT_LT(distinct + 8, blocks.size());

    // Nodes go in an order unlike the one they shared in: the captures left
    // read as before (the sanitizer sees a block freed early or twice).
    core::RefPtr<Node> const again = f.Load(text.c_str());
    ASSERT_TRUE(again);
    std::vector<std::string> captured;
    DescribeTreeCaptures(*again, captured, nullptr, false);
    for (u64 step = 0; again->ChildCount() > 1; ++step)
    {
        u64 const at = (step * 5) % again->ChildCount();
        again->RemoveChild(again->GetChildAt(at));
        std::vector<std::string> now;
        DescribeTreeCaptures(*again, now, nullptr, false);
        for (std::string const& line : now)
            EXPECT_NE(std::find(captured.begin(), captured.end(), line), captured.end()) << line;
    }
}

// Hands every block to the default allocator; a loader given it is not
// given the default one, so it parses every document into an XML tree.
class PassingAllocator final : public core::IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override { return core::DefaultAllocator().Allocate(size, alignment); }
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }
};

// The tree, its messages with their lines, and the tree again after the
// model changed, as a loader on `allocator` builds them from `text`.
std::string LoadedWith(core::IAllocator& allocator, std::string const& text)
{
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, allocator, nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::Array<GuiDiagnostic> diagnostics;
    loader.SetDiagnostics(&diagnostics);
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    model->Set(u8"points", core::Variant::From<i32>(3));
    model->Set(u8"name", core::Variant::From(core::String(u8"Ann")));
    model->Set(u8"alpha", core::Variant::From<f64>(0.5));
    model->Set(u8"level", core::Variant::From<f64>(2.0));
    loader.SetDataModel(model);
    core::RefPtr<Node> const root = loader.LoadFromString(View(text));
    std::string out;
    if (root)
        Dump(*root, out, 0);
    for (GuiDiagnostic const& diagnostic : diagnostics)
        out += std::to_string(diagnostic.line) +
               (diagnostic.severity == GuiDiagnostic::Severity::Error ? " E " : " W ") +
               Text(diagnostic.message.View()) + "\n";
    model->Set(u8"points", core::Variant::From<i32>(-8));
    model->Set(u8"alpha", core::Variant::From<f64>(0.25));
    model->Set(u8"level", core::Variant::From<f64>(5.0));
    if (root)
        Dump(*root, out, 0);
    return out;
}

// Markup in plain XML is read from its text without a parsed document; any
// other markup is parsed as before. Either way a load builds what the load
// of a parsed document builds: the same nodes, values, bindings, messages
// and lines, and the same refusals.
TEST(MarkupDocument, TheLoadOfEveryTextBuildsWhatItsParsedDocumentBuilds)
{
    MarkupFixture const registered;
    std::string rows = "<TestPanel id=\"root\" class=\"screen\" opacity=\"{{alpha}}\">\n";
    for (int box = 0; box < 4; ++box)
    {
        rows += " <TestPanel id=\"b" + std::to_string(box) + "\" class=\"box row\" level=\"{{ level }}\">\n";
        for (int i = 0; i < 5; ++i)
        {
            std::string const id = "l" + std::to_string(box * 10 + i);
            rows += "  <Label id=\"" + id + "\" class=\"cell\" text=\"Score: {{points}}\"/>\n";
        }
        rows += " </TestPanel>\n";
    }
    rows += "</TestPanel>\n";
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<TestPanel class=\"d\">";
    deep += "<Label text=\"{{points}}\"/>";
    for (int i = 0; i < 300; ++i)
        deep += "</TestPanel>";
    std::string wide = "<Label";
    for (int i = 0; i < 40; ++i)
        wide += " data-" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    wide += " text=\"{{name}}\"/>";
    std::string const cases[] = {
        rows,
        deep,
        wide,
        // Quotes of both kinds, blanks and tabs around '=' and before '>',
        // attributes on lines of their own, an end tag with blanks.
        "\n\n  <TestPanel\n\tid = 'root'\n  class=\"a  b\tc\"\n>\n<Label text='say \"{{name}}\"' id=\"x\" />\n"
        "<Label\n text=\"{{ points }} of {{name}}\"\n opacity=\"{{alpha}}\"/>\n</TestPanel >\n\n",
        "<Label/>",
        "<Label text=\"{{points}}\"></Label>",
        // Unknown elements, attributes and numbers, each reported at its line.
        "<TestPanel>\n<Bogus a=\"1\">\n<Label/>\n</Bogus>\n<Label\n frobnicate=\"1\"\n width=\"nan\" text=\"x\"/>\n"
        "<TestPlain glow=\"2\"/>\n</TestPanel>",
        // Translations and their companions, escaped at signs, templates that do not split.
        "<TestPanel>\n<Label text=\"@greeting\" text-count=\"{{points}}\" text-args=\"{{name}}, x\"/>\n"
        "<Label text=\"plain\" text-count=\"3\" width-args=\"1\"/>\n<Label text=\"@@{{points}}\"/>\n"
        "<Label text=\"{{points\"/>\n<Label text=\"{{ }} {{points}}\"/>\n<Label text=\">{{name}}>\"/>\n</TestPanel>",
        // What the parser alone reads: a declaration, comments, text, references, bytes
        // past ASCII, carriage returns, tabs in values, a namespace, names beginning
        // with xml, attributes that run together, and a row template.
        "<?xml version=\"1.0\"?>\n<TestPanel>\n<Label text=\"{{points}}\"/>\n</TestPanel>",
        "<TestPanel>\n<!-- c -->\n<Label text=\"{{points}}\"/>\n</TestPanel>",
        "<TestPanel>\ntext\n<Label text=\"{{points}}\"/>\n</TestPanel>",
        "<TestPanel id=\"a&amp;b\">\n<Label text=\"&lt;{{points}}&gt;\"/>\n</TestPanel>",
        "<TestPanel>\n<Label text=\"Gr\xC3\xB6\xC3\x9F"
        "e {{points}}\"/>\n<Bogus/>\n</TestPanel>",
        "<TestPanel>\r\n<Label text=\"{{points}}\"/>\r\n<Bogus/>\r<Bogus/>\n</TestPanel>",
        "<TestPanel>\n<Label text=\"a\tb {{points}}\"/>\n<Bogus/>\n</TestPanel>",
        "<TestPanel xmlns:q=\"urn:q\">\n<Label q:text=\"{{points}}\"/>\n<Bogus/>\n</TestPanel>",
        "<TestPanel>\n<Label xmlText=\"1\" text=\"{{points}}\"/>\n<Bogus/>\n</TestPanel>",
        "<TestPanel>\n<Label id=\"a\"text=\"{{points}}\"/>\n<Bogus/>\n</TestPanel>",
        "<TestPanel>\n<template type=\"row\"><Label text=\"{{item}}\"/></template>\n<Label/>\n</TestPanel>",
        // Refused documents, each at the parser's line.
        "",
        " \n ",
        "<TestPanel>\n<Label/>\n</TestPanel>\n<Label/>",
        "<TestPanel>\n<Label/>\n</TestPanel>\ntext",
        "<TestPanel>\n<Label/>\n</Label>",
        "<TestPanel>\n<Label text=\"a\" text=\"b\"/>\n</TestPanel>",
        "<TestPanel>\n<Label text=\"a<b\"/>\n</TestPanel>",
        "<TestPanel>\n<Label text=\"a/>\n</TestPanel>",
        "<TestPanel>\n<Label text=a/>\n</TestPanel>",
        "<TestPanel>\n<Label text/>\n</TestPanel>",
        "<TestPanel>\n<Label/ >\n</TestPanel>",
        "<TestPanel>\n<Label/>\n",
        "</TestPanel>",
        "<TestPanel>\n<1Label/>\n</TestPanel>",
    };
    PassingAllocator parsing;
    for (std::string const& text : cases)
    {
        SCOPED_TRACE(text.substr(0, 120));
        std::string const parsed = LoadedWith(parsing, text);
        EXPECT_FALSE(parsed.empty());
        EXPECT_EQ(LoadedWith(core::DefaultAllocator(), text), parsed);
    }
}

} // namespace
} // namespace foundation::gui::testing
