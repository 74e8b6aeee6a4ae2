/*
 * Builds XML trees, by hand or by parsing, writes them out and compares the bytes with literal
 * text. The fixture gives four layout tests one shared tree, while the other tests make their own
 * documents or drive XmlWriter directly. Where the output must also be readable, the written text
 * goes back through Parse, and the second tree is checked by its values or by writing it again.
 * Expected strings are exact, so a change to indentation, line breaks or escaping shows up here.
 */
#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::xml
{
namespace
{

using testing::Str;
using testing::V;

// The document of the examples: a declaration and r holding c with text t,
// the empty e, and m with mixed content x, b, y.
class XmlWriterExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& allocator = core::DefaultAllocator();
        m_document.AppendChild(allocator.New<XmlDeclaration>(allocator));
        XmlElement* r = m_document.CreateElement(V("r"));
        m_document.AppendChild(r);
        XmlElement* c = m_document.CreateElement(V("c"));
        c->AppendChild(m_document.CreateTextNode(V("t")));
        r->AppendChild(c);
        r->AppendChild(m_document.CreateElement(V("e")));
        XmlElement* m = m_document.CreateElement(V("m"));
        m->AppendChild(m_document.CreateTextNode(V("x")));
        m->AppendChild(m_document.CreateElement(V("b")));
        m->AppendChild(m_document.CreateTextNode(V("y")));
        r->AppendChild(m);
    }

    std::string Write(XmlWriteSettings settings)
    {
        String out;
        m_document.WriteTo(out, settings);
        return Str(out);
    }

    // gtest constructs a new fixture object for each TEST_F, so a test may change this tree
    // without affecting the others.
    XmlDocument m_document{core::DefaultAllocator()};
};

// Holds no line break, since whether one follows depends on the settings. SetUp sets neither
// version nor encoding, so both values printed here are the defaults of XmlDeclaration.
std::string const kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST_F(XmlWriterExample, IndentsWithTabsAndEndsWithoutLineBreak)
{
    // c has a lone text child and stays on one line. m mixes text with an element, so each of its
    // children gets a line at depth 2, which puts line breaks and tabs around x and y.
    std::string const expected = kDeclaration + "\n<r>\n"
                                                "\t<c>t</c>\n"
                                                "\t<e/>\n"
                                                "\t<m>\n"
                                                "\t\tx\n"
                                                "\t\t<b/>\n"
                                                "\t\ty\n"
                                                "\t</m>\n"
                                                "</r>";
    EXPECT_EQ(Write(XmlWriteSettings::Default()), expected);
    String outer;
    m_document.GetOuterXml(outer);
    EXPECT_EQ(Str(outer), expected);
}

TEST_F(XmlWriterExample, CompactPrintsEverythingOnOneLine)
{
    XmlWriteSettings settings;
    // Compact also drops the break after the declaration, and the mixed content of m comes out
    // with no whitespace added.
    settings.compact = true;
    EXPECT_EQ(Write(settings), kDeclaration + "<r><c>t</c><e/><m>x<b/>y</m></r>");
}

TEST_F(XmlWriterExample, WithoutIndentKeepsLineBreaksAtTheFirstColumn)
{
    XmlWriteSettings settings;
    // Removes only the tabs; unlike compact, the line breaks stay.
    settings.indent = false;
    EXPECT_EQ(Write(settings), kDeclaration + "\n<r>\n<c>t</c>\n<e/>\n<m>\nx\n<b/>\ny\n</m>\n</r>");
}

TEST_F(XmlWriterExample, OmitsTheDeclarationWhenAsked)
{
    XmlWriteSettings settings;
    // The break after the declaration goes with it, so the output starts at the r tag. The indent
    // unit repeats once per level: x at depth 2 gets four spaces.
    settings.omitDeclaration = true;
    settings.indentText = V("  ");
    settings.newLine = V("\r\n");
    EXPECT_EQ(Write(settings), "<r>\r\n  <c>t</c>\r\n  <e/>\r\n  <m>\r\n    x\r\n    <b/>\r\n    y\r\n  </m>\r\n</r>");
}

TEST(XmlWriter, WritesNoDeclarationLineForADocumentWithoutOne)
{
    XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(V("<!--lead--><r/>")), XmlResult::Ok);
    String out;
    document.WriteTo(out);
    // Children of the document are not separated from each other.
    EXPECT_EQ(Str(out), "<!--lead--><r/>");
}

TEST(XmlWriter, ShapesSingleChildrenByKind)
{
    struct Case
    {
        char const* input;
        char const* written;
    };
    // A lone text or CDATA child stays between its tags, while a lone comment or instruction moves
    // to a line of its own. Quotes stay raw in text but become entities in an attribute value. In
    // the last case the whitespace around a leaves no extra line.
    Case const cases[] = {
        {"<r><!--c--></r>", "<r>\n\t<!--c-->\n</r>"},
        {"<r><![CDATA[a<b]]></r>", "<r><![CDATA[a<b]]></r>"},
        {"<r><a><?p d?></a></r>", "<r>\n\t<a>\n\t\t<?p d?>\n\t</a>\n</r>"},
        {"<r>a&lt;b&amp;c&gt;d'\"</r>", "<r>a&lt;b&amp;c&gt;d'\"</r>"},
        {"<r a=\"'&quot;\"/>", "<r a=\"&apos;&quot;\"/>"},
        {"<r>\n\t<a/>  </r>", "<r>\n\t<a/>\n</r>"},
    };
    for (Case const& c : cases)
    {
        XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(V(c.input)), XmlResult::Ok) << c.input;
        String out;
        document.WriteTo(out);
        EXPECT_EQ(Str(out), c.written) << c.input;
    }
}

TEST(XmlWriter, EmptyTextChildPrintsInlineOrAsAnIndentedLine)
{
    XmlDocument document(core::DefaultAllocator());
    XmlElement* r = document.CreateElement(V("r"));
    document.AppendChild(r);
    XmlElement* a = document.CreateElement(V("a"));
    r->AppendChild(a);
    // The lone text child keeps a on one line and gives it separate start and end tags, where an
    // element without children would be written as a single tag.
    a->AppendChild(document.CreateTextNode(V("")));
    String out;
    document.WriteTo(out);
    EXPECT_EQ(Str(out), "<r>\n\t<a></a>\n</r>");

    // With b added, a has mixed content, so the empty text now takes its own line: two tabs and
    // nothing after them.
    a->AppendChild(document.CreateElement(V("b")));
    out.Clear();
    document.WriteTo(out);
    EXPECT_EQ(Str(out), "<r>\n\t<a>\n\t\t\n\t\t<b/>\n\t</a>\n</r>");
}

TEST(XmlWriter, IndentsDeepLevelsWithTheFullCount)
{
    XmlDocument document(core::DefaultAllocator());
    // Starting at the document makes the first x the root at depth 0, so the innermost of the 300
    // elements sits at depth 299.
    XmlNode* parent = &document;
    for (int level = 0; level < 300; ++level)
    {
        XmlElement* element = document.CreateElement(V("x"));
        parent->AppendChild(element);
        parent = element;
    }
    // Units of one and three bytes give innermost indents of 299 and 897 bytes.
    for (char const* unit : {"\t", "abc"})
    {
        XmlWriteSettings settings;
        settings.indentText = V(unit);
        String out;
        document.WriteTo(out, settings);
        std::string const text = Str(out);
        std::string repeated;
        for (int level = 0; level < 299; ++level)
            repeated += unit;
        // The leading line break pins the start of the indent, so a longer one cannot match by its
        // tail.
        EXPECT_NE(text.find("\n" + repeated + "<x/>\n"), std::string::npos) << unit;
        // A run of 300 units must not occur on any line, neither before a start tag nor before an
        // end tag.
        EXPECT_EQ(text.find(repeated + unit), std::string::npos) << unit;
    }
}

TEST(XmlWriter, AppendsToALentOutputAndClearsIt)
{
    XmlElement element(core::DefaultAllocator(), V("e"));
    // Text already in the lent string must survive: the writer appends, and Output() shows the
    // whole string, not just the writer's part.
    String lent(V("before:"));
    XmlWriter writer(lent);
    writer.WriteElement(element);
    EXPECT_EQ(Str(lent), "before:<e/>");
    EXPECT_EQ(Str(writer.Output()), "before:<e/>");
    String copy(V(">"));
    // CopyTo appends as well, so the ">" already in the target stays in front.
    writer.CopyTo(copy);
    EXPECT_EQ(Str(copy), ">before:<e/>");
    // Clear empties the lent string completely, including the "before:" that the writer did not
    // write.
    writer.Clear();
    EXPECT_EQ(lent.Size(), 0u);

    XmlWriter own;
    // At depth 0 an indent is no bytes, so only the line break that follows reaches the output.
    own.WriteIndent();
    own.WriteNewLine();
    EXPECT_EQ(Str(own.Output()), "\n");
    XmlWriteSettings compact = own.Settings();
    compact.compact = true;
    // Settings can change between writes. Under compact the second WriteNewLine adds nothing, and
    // the output still holds the single break from before.
    own.SetSettings(compact);
    own.WriteNewLine();
    EXPECT_EQ(Str(own.Output()), "\n");
}

TEST(XmlWriter, EscapesTextAndAttributeValuesDifferently)
{
    String text;
    XmlWriter::EscapeText(V("\t\"'<&>\n"), text);
    EXPECT_EQ(Str(text), "\t\"'&lt;&amp;&gt;\n");
    String value;
    // Tab, line feed and carriage return become character references because an XML parser turns
    // the literal characters in an attribute value into spaces. The two bytes of the non-ASCII
    // letter pass through unchanged.
    XmlWriter::EscapeAttributeValue(V("\t\"'<&>\n\r\xC3\xA9"), value);
    EXPECT_EQ(Str(value), "&#x9;&quot;&apos;&lt;&amp;&gt;&#xA;&#xD;\xC3\xA9");
}

// Escaping looks for the next special byte a block at a time: each special
// byte must be found at every offset of a long text.
TEST(XmlWriter, EscapesSpecialBytesAtEveryOffsetOfLongTexts)
{
    struct Case
    {
        char byte;
        char const* text;
        char const* value;
    };
    Case const cases[] = {{'&', "&amp;", "&amp;"}, {'<', "&lt;", "&lt;"}, {'>', "&gt;", "&gt;"},
                          {'"', "\"", "&quot;"}, {'\'', "'", "&apos;"},  {'\t', "\t", "&#x9;"},
                          {'\n', "\n", "&#xA;"},  {'\r', "\r", "&#xD;"}};
    for (Case const& c : cases)
    {
        // The raw text is 40 bytes at every offset: offset times a, the special byte, then 39 -
        // offset times b. Offsets 0 and 39 put the byte first and last.
        for (usize offset = 0; offset < 40; ++offset)
        {
            std::string const before(offset, 'a');
            std::string const after(39 - offset, 'b');
            std::string const raw = before + c.byte + after;
            String text;
            XmlWriter::EscapeText(V(raw), text);
            EXPECT_EQ(Str(text), before + c.text + after) << c.value << " at " << offset;
            String value;
            XmlWriter::EscapeAttributeValue(V(raw), value);
            EXPECT_EQ(Str(value), before + c.value + after) << c.value << " at " << offset;
        }
    }
}

// The writer gathers output in blocks: output far longer than one, and a
// single text longer than one, must come out whole and in order.
TEST(XmlWriter, WritesOutputLongerThanItsBlocksWhole)
{
    XmlDocument document(core::DefaultAllocator());
    XmlElement* root = document.CreateElement(V("r"));
    document.AppendChild(root);
    std::string expected = "<r>\n";
    // The number makes each line distinct, so a lost, repeated or swapped piece would show. These
    // lines alone come to 28890 bytes: 11 fixed bytes each, plus 6890 digits.
    for (int i = 0; i < 2000; ++i)
    {
        std::string const value = std::to_string(i);
        XmlElement* child = document.CreateElement(V("c"));
        child->SetAttribute(V("n"), V(value));
        root->AppendChild(child);
        expected += "\t<c n=\"" + value + "\"/>\n";
    }
    std::string const longText(10000, 'x');
    XmlElement* holder = document.CreateElement(V("t"));
    // The ampersand forces an escape between two unbroken runs of 10000 bytes.
    holder->AppendChild(document.CreateTextNode(V(longText + "&" + longText)));
    root->AppendChild(holder);
    expected += "\t<t>" + longText + "&amp;" + longText + "</t>\n</r>";

    String out;
    document.WriteTo(out);
    EXPECT_EQ(Str(out), expected);
}

// A writer must never print text that its own parser refuses.
TEST(XmlWriter, SplitsClosingSequencesOutOfCDataCommentsAndInstructions)
{
    XmlDocument document(core::DefaultAllocator());
    XmlElement* r = document.CreateElement(V("r"));
    document.AppendChild(r);
    // The section is split inside the closing sequence: the first ends after "x]]" and the second
    // starts with ">y", so neither contains the full sequence.
    r->AppendChild(document.CreateCDataSection(V("x]]>y")));
    // XML allows neither a double hyphen inside a comment nor a hyphen at its end, so a space goes
    // after the first and the last hyphen.
    r->AppendChild(document.CreateComment(V("a--b-")));
    r->AppendChild(document.CreateProcessingInstruction(V("p"), V("if a?>b ?" "?>")));
    document.AppendChild(document.CreateProcessingInstruction(V("after"), V("?>")));
    String out;
    document.WriteTo(out);
    EXPECT_EQ(Str(out), "<r>\n\t<![CDATA[x]]]]><![CDATA[>y]]>\n\t<!--a- -b- -->\n\t<?p if a? >b ?? >?>\n</r>"
                        "<?after ? >?>");

    XmlDocument reread(core::DefaultAllocator());
    ASSERT_EQ(reread.Parse(out), XmlResult::Ok);
    String text;
    reread.GetInnerText(text);
    // The two sections join again to the original text, so splitting CDATA loses nothing.
    EXPECT_EQ(Str(text), "x]]>y");
    XmlNode const* instruction = reread.RootElement()->LastChild();
    ASSERT_EQ(instruction->NodeType(), XmlNodeType::ProcessingInstruction);
    // The spaces put into instruction data stay after reading: unlike CDATA, the data does not
    // return to its original form.
    EXPECT_EQ(Str(static_cast<XmlProcessingInstruction const*>(instruction)->Data()), "if a? >b ?? >");
    EXPECT_EQ(reread.RootElement()->NextSibling()->NodeType(), XmlNodeType::ProcessingInstruction);
}

TEST(XmlWriter, EscapesDeclarationValuesThatWouldEndTheirQuotes)
{
    XmlDocument document(core::DefaultAllocator());
    // Single quotes let the value hold a raw double quote. The writer encloses values in double
    // quotes, so that character must come out as an entity or it would end the value early.
    ASSERT_EQ(document.Parse(V("<?xml version='1.0' standalone='a\"b&lt;'?><r/>")), XmlResult::Ok);
    EXPECT_EQ(Str(document.Declaration()->Standalone()), "a\"b<");
    String out;
    document.WriteTo(out);
    EXPECT_EQ(Str(out), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"a&quot;b&lt;\"?>\n<r/>");
    XmlDocument reread(core::DefaultAllocator());
    ASSERT_EQ(reread.Parse(out), XmlResult::Ok);
    EXPECT_EQ(Str(reread.Declaration()->Standalone()), "a\"b<");
}

// Parse, write, parse again: the second tree prints exactly as the first.
TEST(XmlRoundTrip, ParseWriteParseGivesTheSameText)
{
    // The first input must stay exactly in the writer's default layout, with tabs, breaks and no
    // final line break, because the last check compares it with its own output. The third has no
    // line breaks and gains them on the first write, so the loop compares the two outputs, not
    // output and input.
    char const* const inputs[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root a=\"1\" b=\"x&#xA;y\">\n"
        "\t<item id=\"7\">text &amp; more</item>\n"
        "\t<empty/>\n"
        "\t<!--note-->\n"
        "\t<nested>\n\t\t<deeper><![CDATA[<raw>]]></deeper>\n\t\t<?proc data?>\n\t</nested>\n</root>",
        "<p:r xmlns:p=\"urn:p\" p:x=\"&apos;&quot;\"><p:c>\xC3\xA9\xE2\x82\xAC</p:c></p:r>",
        "<r><a>1</a><b>2</b><c><d/></c></r>",
    };
    for (char const* input : inputs)
    {
        XmlDocument first(core::DefaultAllocator());
        ASSERT_EQ(first.Parse(V(input)), XmlResult::Ok) << input;
        String once;
        first.WriteTo(once);

        XmlDocument second(core::DefaultAllocator());
        ASSERT_EQ(second.Parse(once), XmlResult::Ok) << Str(once);
        String twice;
        second.WriteTo(twice);
        EXPECT_EQ(Str(once), Str(twice));

        String firstText;
        String secondText;
        first.GetInnerText(firstText);
        second.GetInnerText(secondText);
        // Indentation added by the first write must not come back as text: the third input has to
        // give the same inner text before and after.
        EXPECT_EQ(Str(firstText), Str(secondText));
    }
    // Indented output of the first input is the input itself.
    XmlDocument document(core::DefaultAllocator());
    ASSERT_EQ(document.Parse(V(inputs[0])), XmlResult::Ok);
    String out;
    document.WriteTo(out);
    EXPECT_EQ(Str(out), inputs[0]);
}

} // namespace
} // namespace foundation::xml
