/*
 * Feeds literal and generated XML through XmlDocument::Parse and checks the result code, the
 * reported position and the tree that is left. Malformed input is covered by a table, blank
 * handling by comparison with a parse that keeps everything, and storage by texts of lengths
 * around the sizes where it changes. The XmlParse fixture reuses one document for all the parses
 * of a test, so those tests also rely on each parse starting afresh. Small helpers turn trees into
 * strings, so that a mismatch can be read directly.
 */
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::xml
{
namespace
{

using testing::Str;
using testing::V;

// A result code packs four ASCII letters into a u32 with the first letter in the highest byte:
// 0x41544450 reads "ATDP". Comparing the letters gives a failure message that can be read.
std::string Letters(XmlResult result)
{
    auto const value = static_cast<u32>(result);
    return {char(value >> 24), char((value >> 16) & 0xFF), char((value >> 8) & 0xFF), char(value & 0xFF)};
}

// Wraps the innermost text in the given number of elements: Nested(2, "t") is "<x><x>t</x></x>".
std::string Nested(int levels, std::string const& innermost)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<x>";
    text += innermost;
    for (int i = 0; i < levels; ++i)
        text += "</x>";
    return text;
}

// One input with the code and the position a parse of it must report. Lines and columns count from
// 1, and the input is a std::string so that generated text fits in the table too.
struct MalformedCase
{
    std::string input;
    XmlResult result;
    u32 line;
    u32 column;
};

// Every failure stops at once; the position is where the failing step had
// got to, counted in characters (UTF-8 continuation bytes add nothing).
TEST(XmlParser, ReportsEachMalformedInputWithCodeLineAndColumn)
{
    // A repeated attribute is reported just behind its name: in "<r a='1' a='2'/>" the second a is
    // character 10, so the column is 11. Faults inside a value are reported at its opening quote
    // and faults inside a text at the start of that text, even when valid references stand before
    // them.
    MalformedCase const cases[] = {
        {"", XmlResult::NoRootElement, 1, 1},
        {"   ", XmlResult::NoRootElement, 1, 4},
        {"\xEF\xBB\xBF<r/>", XmlResult::NoRootElement, 1, 1},
        {"text<r/>", XmlResult::NoRootElement, 1, 1},
        {"<!--only a comment-->", XmlResult::NoRootElement, 1, 22},
        {"</a>", XmlResult::UnexpectedClosingTag, 1, 1},
        {"<?xml-stylesheet href='s'?><r/>", XmlResult::InvalidVersion, 1, 6},
        {"<?xml encoding='x'?><r/>", XmlResult::InvalidVersion, 1, 7},
        {"<?xml version='1.0' standalone='yes' encoding='utf-8'?><r/>", XmlResult::InvalidDeclaration, 1, 38},
        {"<?xml version='1.0' encoding=?><r/>", XmlResult::InvalidDeclaration, 1, 30},
        {"<?xml version='1.0'", XmlResult::InvalidDeclaration, 1, 20},
        {"<?xml version='1.0'?><?XmL x?><r/>", XmlResult::MisplacedDeclaration, 1, 24},
        {"<r><?xml version='1.0'?></r>", XmlResult::MisplacedDeclaration, 1, 6},
        {"<!DOCTYPE r><r/>", XmlResult::InvalidTagName, 1, 2},
        {"<r><!x></r>", XmlResult::InvalidTagName, 1, 5},
        {"<r></ r>", XmlResult::InvalidTagName, 1, 6},
        {"<r a='1' a='2'/>", XmlResult::DuplicateAttribute, 1, 11},
        {"<r a/>", XmlResult::MissingEquals, 1, 5},
        {"<r a=1/>", XmlResult::MissingQuote, 1, 6},
        {"<r a='x", XmlResult::MissingQuote, 1, 6},
        {"<r a='<'/>", XmlResult::InvalidAttributeValue, 1, 6},
        {"<r a='&bad;'/>", XmlResult::UndefinedEntity, 1, 6},
        {"<r =''/>", XmlResult::InvalidAttributeName, 1, 4},
        {"<r/", XmlResult::InvalidAttributeName, 1, 3},
        {"<r", XmlResult::UnexpectedEndOfFile, 1, 3},
        {"<r>&#0;</r>", XmlResult::CharacterReferenceOutOfRange, 1, 4},
        {"<r>&#xD800;</r>", XmlResult::CharacterReferenceOutOfRange, 1, 4},
        {"<r>&#x110000;</r>", XmlResult::CharacterReferenceOutOfRange, 1, 4},
        {"<r>&#99999999999999999999;</r>", XmlResult::CharacterReferenceOutOfRange, 1, 4},
        {"<r>&#;</r>", XmlResult::InvalidCharacterReference, 1, 4},
        {"<r>&#x;</r>", XmlResult::InvalidCharacterReference, 1, 4},
        {"<r>&#12a;</r>", XmlResult::InvalidCharacterReference, 1, 4},
        {"<r>&#65", XmlResult::InvalidCharacterReference, 1, 4},
        {"<r>&foo;</r>", XmlResult::UndefinedEntity, 1, 4},
        {"<r>&;</r>", XmlResult::UndefinedEntity, 1, 4},
        {"<r>&LT;</r>", XmlResult::UndefinedEntity, 1, 4},
        {"<r>& </r>", XmlResult::MalformedEntityReference, 1, 4},
        {"<r>&amp</r>", XmlResult::MalformedEntityReference, 1, 4},
        // A fault after a named reference is reported as one anywhere.
        {"<r a='&amp;<'/>", XmlResult::InvalidAttributeValue, 1, 6},
        {"<r a='&quot;x", XmlResult::MissingQuote, 1, 6},
        {"<r a='&lt;&bad;'/>", XmlResult::UndefinedEntity, 1, 6},
        {"<r>&lt;&#0;</r>", XmlResult::CharacterReferenceOutOfRange, 1, 4},
        {"<r>&gt;&apos</r>", XmlResult::MalformedEntityReference, 1, 4},
        {"<r>&quot;&am", XmlResult::MalformedEntityReference, 1, 4},
        {"<a></b>", XmlResult::TagMismatch, 1, 7},
        {"<a></ab>", XmlResult::TagMismatch, 1, 8},
        {"<a></a", XmlResult::UnclosedTag, 1, 7},
        {"<a></a  x", XmlResult::UnclosedTag, 1, 9},
        {"<a>", XmlResult::UnexpectedEndOfFile, 1, 4},
        {"<a><b/>", XmlResult::UnexpectedEndOfFile, 1, 8},
        {"<a/><b/>", XmlResult::MultipleRoots, 1, 5},
        {"<a/>text", XmlResult::ContentAfterRoot, 1, 5},
        {"<!-- a -- b --><r/>", XmlResult::IllegalCommentSequence, 1, 5},
        {"<!-- a ---><r/>", XmlResult::IllegalCommentSequence, 1, 5},
        {"<r><!-- x", XmlResult::UnclosedComment, 1, 8},
        {"<r><!-- x --", XmlResult::UnclosedComment, 1, 8},
        {"<r><![CDATA[x]]", XmlResult::UnclosedCData, 1, 13},
        {"<r><?p data", XmlResult::UnclosedProcessingInstruction, 1, 6},
        {"<r><?p", XmlResult::UnclosedProcessingInstruction, 1, 6},
        {"<r><? p?></r>", XmlResult::InvalidProcessingInstruction, 1, 6},
        // Line breaks: CR LF is one, a lone CR is one.
        {"<r>\r\n<a>\r<b>&x</b></a></r>", XmlResult::MalformedEntityReference, 3, 4},
        {"<r>\n\n  <a b='1' b='2'/></r>", XmlResult::DuplicateAttribute, 3, 13},
        {"<r/>\r", XmlResult::Ok, 1, 1},
        // A two-byte character counts as one column.
        {"<\xC3\xA9 a='&bad;'/>", XmlResult::UndefinedEntity, 1, 6},
        {Nested(513, "t"), XmlResult::NestingTooDeep, 1, 513 * 3 + 1},
    };
    for (MalformedCase const& c : cases)
    {
        // A new document per row, so a failure cannot carry anything over into the next one.
        XmlDocument document(core::DefaultAllocator());
        XmlResult const result = document.Parse(V(c.input));
        // The deeply nested row is several thousand characters long, so messages show no more than
        // the first 60.
        std::string const shown = c.input.size() > 60 ? c.input.substr(0, 60) + "..." : c.input;
        EXPECT_EQ(Letters(result), Letters(c.result)) << shown;
        EXPECT_EQ(result, c.result) << shown;
        EXPECT_EQ(document.ErrorLine(), c.line) << shown;
        EXPECT_EQ(document.ErrorColumn(), c.column) << shown;
    }
}

// XML allows no attribute name twice in one start tag (a well-formedness rule),
// however many attributes stand before the repeat; the position is just
// after the repeated name. One document reads every case in turn, as a
// reader of many files does, each tag after one that failed.
TEST(XmlParser, RefusesANameRepeatedAmongManyAttributes)
{
    XmlDocument document(core::DefaultAllocator());
    // The counts lie just below, at and above 16 and then far beyond, so that short and long
    // attribute lists are both searched for the repeat.
    for (usize count : {2u, 15u, 16u, 17u, 100u, 5000u})
    {
        // Repeats the first name, one in the middle and the last, so a check that looks only at
        // neighbours or only at the start would be caught.
        for (usize repeated : {usize(0), count / 2, count - 1})
        {
            // Ends right behind the repeated name. All of it is ASCII, so its size plus 1 is the
            // column to be reported.
            std::string const head = "<r" + testing::NumberedAttributes(count) + " a" + std::to_string(repeated);
            std::string const text = head + "='again' b='1'/>";
            EXPECT_EQ(Letters(document.Parse(V(text))), Letters(XmlResult::DuplicateAttribute))
                << count << " attributes, a" << repeated << " again";
            EXPECT_EQ(document.ErrorColumn(), head.size() + 1) << count << " attributes, a" << repeated << " again";
            // Uses the names below `repeated` and then that name for the first time, so it must
            // parse. It would fail if names from the tag that was just refused were still
            // remembered.
            std::string const fewer =
                "<r" + testing::NumberedAttributes(repeated) + " a" + std::to_string(repeated) + "='x'/>";
            EXPECT_EQ(Letters(document.Parse(V(fewer))), Letters(XmlResult::Ok))
                << "the first " << repeated << " and a" << repeated;
        }
    }
}

// Seconds of the fastest of three parses.
double FastestParse(std::string const& text)
{
    // The first run always replaces this value. The fastest run is taken because other load on the
    // machine can only make a run slower.
    double fastest = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        // The document is built before the clock starts and destroyed after it has stopped, so
        // only the parse is measured.
        XmlDocument document(core::DefaultAllocator());
        auto const start = std::chrono::steady_clock::now();
        XmlResult const result = document.Parse(V(text));
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result, XmlResult::Ok);
        fastest = run == 0 || seconds < fastest ? seconds : fastest;
    }
    return fastest;
}

// Each name of a start tag is checked against the names before it. Done pair
// by pair, the checks grow with the square of their number and a file of one
// tag of a megabyte takes minutes. The same attributes on as many tags of one
// each, a document of about the same size, need no such check: one tag may
// take a few times as long as those, not hundreds of times.
TEST(XmlParser, ReadsOneTagOfManyAttributesAboutAsFastAsAsManyTagsOfOne)
{
    // Checked pair by pair, 20000 names would need about 200 million comparisons, which is far
    // outside the allowed factor.
    usize const count = 20000;
    std::string const oneTag = "<r" + testing::NumberedAttributes(count) + "/>";
    std::string manyTags = "<r>";
    // Every tag holds a single attribute, so this document has as many attributes as the other but
    // no names to compare.
    for (usize i = 0; i < count; ++i)
        manyTags += "<e" + testing::NumberedAttributes(1) + "/>";
    manyTags += "</r>";
    double const one = FastestParse(oneTag);
    double const many = FastestParse(manyTags);
    // The limit is relative to a second measurement on the same machine, not a number of seconds.
    // The factor of 10 leaves room for noise and for the extra work one long tag may need.
    EXPECT_LT(one, 10.0 * many) << "one tag " << one << " s, as many tags " << many << " s";
}

// Pins the letters and the message of the codes, so that a change to either has to be made here as
// well.
TEST(XmlParser, DescribesEveryCodeAndUnknownValues)
{
    struct Case
    {
        XmlResult result;
        char const* letters;
        char const* text;
    };
    Case const cases[] = {
        {XmlResult::DuplicateAttribute, "ATDP", "Duplicate attribute in element"},
        {XmlResult::InvalidAttributeName, "ATIV", "Attribute name is invalid"},
        {XmlResult::MissingEquals, "ATME", "Missing equals sign in attribute"},
        {XmlResult::MissingQuote, "ATMQ", "Missing quote in attribute value"},
        {XmlResult::InvalidAttributeValue, "AVVI", "Attribute value is invalid"},
        {XmlResult::ContentAfterRoot, "CART", "Content after root element"},
        {XmlResult::ContentBeforeRoot, "CBRT", "Content before root element"},
        {XmlResult::MalformedCData, "CDMF", "CDATA section is malformed"},
        {XmlResult::UnclosedCData, "CDUN", "CDATA section is not closed"},
        {XmlResult::IllegalCommentSequence, "CMIS", "Comment contains illegal sequence (--)"},
        {XmlResult::MalformedComment, "CMMF", "Comment is malformed"},
        {XmlResult::UnclosedComment, "CMUN", "Comment is not closed"},
        {XmlResult::InvalidCharacterReference, "CRIV", "Character reference is invalid"},
        {XmlResult::CharacterReferenceOutOfRange, "CROR", "Character reference value is out of range"},
        {XmlResult::InvalidDeclaration, "DCIN", "XML declaration is invalid"},
        {XmlResult::MisplacedDeclaration, "DCPS", "XML declaration in wrong position"},
        {XmlResult::InvalidVersion, "DCVR", "Version attribute is missing or invalid"},
        {XmlResult::MalformedEntityReference, "ENMF", "Entity reference is malformed"},
        {XmlResult::InvalidUtf8, "ENU8", "Invalid UTF-8 sequence"},
        {XmlResult::UndefinedEntity, "ENUK", "Unknown entity reference"},
        {XmlResult::UnsupportedEncoding, "ENUS", "Encoding is not supported"},
        {XmlResult::MultipleRoots, "MULT", "Document has multiple root elements"},
        {XmlResult::NestingTooDeep, "NEST", "Elements are nested too deep"},
        {XmlResult::MissingName, "NMEM", "No name found where one was expected"},
        {XmlResult::IllegalNameCharacter, "NMIC", "Name contains an illegal character"},
        {XmlResult::ReservedNamePrefix, "NMRP", "Name starts with reserved prefix"},
        {XmlResult::NoRootElement, "NORT", "Document has no root element"},
        {XmlResult::UndeclaredDefaultNamespace, "NSDU", "Cannot undeclare default namespace"},
        {XmlResult::InvalidNamespaceDeclaration, "NSIV", "Namespace declaration is invalid"},
        {XmlResult::UndeclaredPrefix, "NSUN", "Namespace prefix is undeclared"},
        {XmlResult::ReservedPrefix, "PFRS", "Prefix is reserved (xml, xmlns)"},
        {XmlResult::InvalidProcessingInstruction, "PIIV", "Processing instruction is invalid"},
        {XmlResult::UnclosedProcessingInstruction, "PIUN", "Processing instruction is not closed"},
        {XmlResult::SyntaxError, "SYNT", "Syntax error"},
        {XmlResult::InvalidTagName, "TAIV", "Tag name is invalid"},
        {XmlResult::TagMismatch, "TAMS", "Opening and closing tags do not match"},
        {XmlResult::UnexpectedClosingTag, "TAUC", "Unexpected closing tag"},
        {XmlResult::UnclosedTag, "TAUN", "Tag is not closed"},
        {XmlResult::UnexpectedEndOfFile, "UNEF", "Unexpected end of file"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Letters(c.result), c.letters);
        EXPECT_EQ(Str(Describe(c.result)), c.text) << c.letters;
    }
    // Fixes the byte order once as a plain number: 'A' is 0x41, 'T' 0x54, 'D' 0x44 and 'P' 0x50,
    // with the first letter highest.
    EXPECT_EQ(static_cast<u32>(XmlResult::DuplicateAttribute), 0x41544450u);
    EXPECT_EQ(Str(Describe(XmlResult::Ok)), "Operation completed successfully");
    // A number that belongs to no enumerator must still give a message.
    EXPECT_EQ(Str(Describe(static_cast<XmlResult>(0x12345678))), "Unknown error");
}

// Holds one document and the text it was last given. A test may parse many times; each parse
// replaces the tree, so node pointers from an earlier one must not be used afterwards.
class XmlParse : public ::testing::Test
{
protected:
    // Copies the text into the fixture before parsing, so the view handed to the document stays
    // backed by memory after a temporary argument is gone. It lasts until the next call.
    XmlResult Parse(std::string const& text, XmlParseSettings settings = XmlParseSettings::Default())
    {
        m_text = text;
        return m_document.Parse(V(m_text), settings);
    }
    // Dereferences without a check, so it may be called only after a parse that got as far as a
    // root element.
    XmlElement& Root() { return *m_document.RootElement(); }

    // Declared before the document and therefore destroyed after it.
    std::string m_text;
    XmlDocument m_document{core::DefaultAllocator()};
};

// A declaration needs only its version. A missing encoding reads as "utf-8" and a missing
// standalone as empty.
TEST_F(XmlParse, ReadsDeclarationWithDefaultsForMissingParts)
{
    ASSERT_EQ(Parse("<?xml version='1.0'?><r/>"), XmlResult::Ok);
    ASSERT_NE(m_document.Declaration(), nullptr);
    EXPECT_EQ(Str(m_document.Declaration()->Version()), "1.0");
    EXPECT_EQ(Str(m_document.Declaration()->Encoding()), "utf-8");
    EXPECT_EQ(Str(m_document.Declaration()->Standalone()), "");

    // Blanks before the declaration are accepted, as are blanks around the equals sign and no
    // blank at all between two of its parts.
    ASSERT_EQ(Parse(" \n<?xml version = \"1.1\"encoding='latin-1'standalone='maybe' ?><r/>"), XmlResult::Ok);
    EXPECT_EQ(Str(m_document.Declaration()->Version()), "1.1");
    EXPECT_EQ(Str(m_document.Declaration()->Encoding()), "latin-1"); // stored unchecked
    EXPECT_EQ(Str(m_document.Declaration()->Standalone()), "maybe");
    // The declaration is a node of the document like any other, and the first one here although
    // blanks stood before it.
    EXPECT_EQ(m_document.FirstChild(), m_document.Declaration());
}

// By default a text made of blanks only leaves no node, so an element with nothing else in it has
// no children.
TEST_F(XmlParse, DropsBlankTextUnlessAskedToKeepIt)
{
    ASSERT_EQ(Parse("<r></r>"), XmlResult::Ok);
    EXPECT_FALSE(Root().HasChildren());
    ASSERT_EQ(Parse("<r> </r>"), XmlResult::Ok);
    EXPECT_FALSE(Root().HasChildren());
    ASSERT_EQ(Parse("<r>&#32;</r>"), XmlResult::Ok); // a referenced blank is still blank
    EXPECT_FALSE(Root().HasChildren());

    // With preserveWhitespace the same blank becomes a text node that reports itself as blank.
    XmlParseSettings keep = XmlParseSettings::Default();
    keep.preserveWhitespace = true;
    ASSERT_EQ(Parse("<r> </r>", keep), XmlResult::Ok);
    ASSERT_EQ(Root().ChildCount(), 1u);
    auto* text = static_cast<XmlText*>(Root().FirstChild());
    EXPECT_EQ(text->NodeType(), XmlNodeType::Text);
    EXPECT_TRUE(text->IsWhitespace());
    EXPECT_EQ(Str(text->Text()), " ");

    // One character that is not blank keeps the whole text, with its blanks at both ends; nothing
    // is trimmed.
    ASSERT_EQ(Parse("<r>  a b\t</r>"), XmlResult::Ok);
    EXPECT_EQ(Str(static_cast<XmlText*>(Root().FirstChild())->Text()), "  a b\t");
    EXPECT_FALSE(static_cast<XmlText*>(Root().FirstChild())->IsWhitespace());
}

// Layout blanks are the ones that only indent child elements. They are dropped even though blanks
// are to be kept, while blanks that are an element's whole content stay.
TEST_F(XmlParse, SkipsLayoutBlanksAndKeepsBlankContent)
{
    XmlParseSettings settings = XmlParseSettings::Default();
    settings.preserveWhitespace = true;
    settings.skipLayoutWhitespace = true;
    // Blanks before a child and before the end tag after children are layout.
    ASSERT_EQ(Parse("<r>\n\t<a>  </a>\n\t<b/>\n</r>", settings), XmlResult::Ok);
    // Three blank runs stood between the tags of r, and only the elements a and b are left.
    ASSERT_EQ(Root().ChildCount(), 2u);
    XmlNode const* a = Root().FirstChild();
    ASSERT_EQ(a->NodeType(), XmlNodeType::Element);
    ASSERT_EQ(a->ChildCount(), 1u) << "a leaf's blank content stays";
    EXPECT_EQ(Str(static_cast<XmlText const*>(a->FirstChild())->Text()), "  ");
    EXPECT_EQ(a->NextSibling()->NodeType(), XmlNodeType::Element);
    // Before a comment nothing is decided yet.
    ASSERT_EQ(Parse("<r> <!--c--> </r>", settings), XmlResult::Ok);
    // Both blanks and the comment stay: the first blank stands before a comment, and the last one
    // has no child element before it that would make it layout.
    EXPECT_EQ(Root().ChildCount(), 3u);
}

// Readers skip their pass over the tree for layout blanks when a parse says
// it kept none, so the count must match the blank texts really in the tree.
TEST_F(XmlParse, CountsTheBlankTextsItKeeps)
{
    // Two settings are compared: `layout` drops the indentation between elements, `keep` retains
    // every blank.
    XmlParseSettings layout = XmlParseSettings::Default();
    layout.preserveWhitespace = true;
    layout.skipLayoutWhitespace = true;
    XmlParseSettings keep = XmlParseSettings::Default();
    keep.preserveWhitespace = true;
    struct Case
    {
        char const* text;
        XmlParseSettings settings;
        usize blanks;
    };
    // Indenting two children takes three blanks, which `keep` counts and `layout` does not. A
    // blank before a comment stays while the one before the element after it goes, which leaves 1.
    // A blank written as a reference is content and is counted, and a blank in a CDATA section is
    // not a text node at all.
    Case const cases[] = {
        {"<r>\n\t<a>x</a>\n\t<b/>\n</r>", layout, 0},
        {"<r>\n\t<a>x</a>\n\t<b/>\n</r>", keep, 3},
        {"<r>\n\t<a>x</a>\n</r>", XmlParseSettings::Default(), 0},
        {"<r><a>  </a></r>", layout, 1},
        {"<r> <!--c--> <a/></r>", layout, 1},
        {"<r>&#32;<a/></r>", layout, 1},
        {"<r>&#32;x<a/></r>", layout, 0},
        {"<r><![CDATA[ ]]><a/></r>", layout, 0},
    };
    for (Case const& entry : cases)
    {
        ASSERT_EQ(Parse(entry.text, entry.settings), XmlResult::Ok) << entry.text;
        usize inTree = 0;
        // Walks the tree in document order without recursion, visiting a node, then its children,
        // then its siblings. The count is taken from the tree itself, so the parser's own number
        // has something independent to agree with.
        for (XmlNode* node = m_document.FirstChild(); node != nullptr;)
        {
            if (node->NodeType() == XmlNodeType::Text && static_cast<XmlText*>(node)->IsWhitespace())
                ++inTree;
            if (node->FirstChild() != nullptr)
            {
                node = node->FirstChild();
                continue;
            }
            // Climbs until a node has a next sibling. Once the document itself is passed the
            // pointer becomes null, which ends the walk.
            while (node != nullptr && node->NextSibling() == nullptr)
                node = node->Parent();
            node = node != nullptr ? node->NextSibling() : nullptr;
        }
        EXPECT_EQ(inTree, entry.blanks) << entry.text;
        EXPECT_EQ(m_document.BlankTextsParsed(), entry.blanks) << entry.text;
    }
}

// One line per node in document order, elements with their attributes and
// every node with its line; `drop` leaves a node out.
template <class Drop>
void DumpTree(XmlNode const& parent, int depth, Drop const& drop, std::string& out)
{
    // The recursion follows document order, so two trees with equal dumps have the same nodes in
    // the same nesting.
    for (XmlNode const* child = parent.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        // A node that is left out takes its whole subtree with it, as the recursion below is
        // skipped too.
        if (drop(*child))
            continue;
        // A line begins with one space per level and the node's line number, so "<r><a/></r>"
        // gives "1 <r" and, indented by one, "1 <a". Nodes other than elements show 0, since they
        // carry no line.
        out += std::string(usize(depth), ' ') + std::to_string(child->Line()) + ' ';
        switch (child->NodeType())
        {
        case XmlNodeType::Element:
        {
            auto const& element = static_cast<XmlElement const&>(*child);
            out += '<' + Str(element.TagName());
            for (XmlAttribute const* attribute : element.Attributes())
                out += ' ' + Str(attribute->Name()) + "=[" + Str(attribute->Value()) + "]@" +
                       std::to_string(attribute->Line());
            break;
        }
        case XmlNodeType::Text:
        {
            auto const& text = static_cast<XmlText const&>(*child);
            // Blank and other texts get different words, so a wrong blank flag shows even when the
            // characters agree.
            out += (text.IsWhitespace() ? "blank[" : "text[") + Str(text.Text()) + ']';
            break;
        }
        case XmlNodeType::CData:
            out += "cdata[" + Str(static_cast<XmlCData const&>(*child).Data()) + ']';
            break;
        case XmlNodeType::Comment:
            out += "comment[" + Str(static_cast<XmlComment const&>(*child).Text()) + ']';
            break;
        case XmlNodeType::ProcessingInstruction:
        {
            auto const& instruction = static_cast<XmlProcessingInstruction const&>(*child);
            out += "pi[" + Str(instruction.Target()) + '|' + Str(instruction.Data()) + ']';
            break;
        }
        // Node kinds without a form of their own, such as the declaration, end up here.
        default:
            out += "other";
            break;
        }
        out += '\n';
        DumpTree(*child, depth + 1, drop, out);
    }
}

// The type is tested first, because the cast is valid only for a text node.
bool IsBlankText(XmlNode const& node)
{
    return node.NodeType() == XmlNodeType::Text && static_cast<XmlText const&>(node).IsWhitespace();
}

// The texts of a tree in document order, run together.
void JoinTexts(XmlNode const& parent, std::string& out)
{
    for (XmlNode const* child = parent.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        // Only text nodes add to the result; the content of CDATA sections and comments is left
        // out.
        if (child->NodeType() == XmlNodeType::Text)
            out += Str(static_cast<XmlText const&>(*child).Text());
        JoinTexts(*child, out);
    }
}

// The character data of a document without '>' in its content or
// references other than &amp;: everything outside the markup.
std::string OutsideMarkup(std::string const& text)
{
    std::string out;
    bool inMarkup = false;
    // A single flag is enough to tell markup from text, since markup is taken to end at the first
    // '>'. A '>' inside a comment or an attribute value would end it too early, so the inputs must
    // not have one there.
    for (usize i = 0; i < text.size(); ++i)
    {
        if (inMarkup)
            inMarkup = text[i] != '>';
        else if (text[i] == '<')
            inMarkup = true;
        else if (text.compare(i, 5, "&amp;") == 0)
        {
            out += '&';
            // The loop adds one more step, which makes up the five characters of the reference.
            i += 4;
        }
        else
            out += text[i];
    }
    return out;
}

// The last node in document order.
XmlNode const* LastNode(XmlNode const& root)
{
    // Follows last children downwards. A node without children is its own last node, so the result
    // is never null.
    XmlNode const* node = &root;
    while (node->LastChild() != nullptr)
        node = node->LastChild();
    return node;
}

// Without preserveWhitespace every blank text goes; with skipLayoutWhitespace
// those of blank bytes that stand before a child element, or last in an
// element with an element child. Both read off the tree that keeps every
// blank, as the settings describe them. (A blank made by a character
// reference is content: the table below has those.) A failed parse leaves
// one case open: a blank text that is the last node of all stood before the
// bytes that failed, which the tree does not show, so either is right there.
TEST_F(XmlParse, BlankSettingsLeaveTheTreeThatKeepingEveryBlankThenDroppingShows)
{
    // Together these mix both kinds of line break, runs of blanks longer than one block, blanks
    // beside comments, instructions, CDATA and references, and elements holding nothing but
    // blanks.
    std::string const documents[] = {
        "<r>\n\t<a x='1'>0</a>\n\t<b/>\n</r>",
        "<r>\r\n  <a>  </a>\r\n  <b>\n\t\t<c y=\"v\" z='w'>text</c>\n\t</b>\n</r>\n",
        "<r>" + std::string(40, ' ') + "<a/>" + std::string(17, '\t') + "</r>",
        "<r> <!--c--> <a/> <?p d?> <![CDATA[ ]]> </r>",
        "<r><a/> &amp; <b/>\t\n</r>",
        "<r>\n  x  \n  <a/>  y<b/></r>",
        "<r><a>\n\n</a>\n<b>\n<c/>\n</b>\n</r>",
    };
    XmlParseSettings dropAll = XmlParseSettings::Default();
    XmlParseSettings layout = XmlParseSettings::Default();
    layout.preserveWhitespace = true;
    layout.skipLayoutWhitespace = true;
    // skipLayoutWhitespace without preserveWhitespace has nothing left to decide: every blank
    // goes, just as with the default settings.
    XmlParseSettings layoutAlone = XmlParseSettings::Default();
    layoutAlone.skipLayoutWhitespace = true;
    // States the layout rule on a finished tree. The blank must be the child of an element. If a
    // sibling follows, that sibling must itself be an element; if none follows, some earlier
    // sibling must be one.
    auto isLayout = [](XmlNode const& node)
    {
        if (!IsBlankText(node) || node.Parent() == nullptr || node.Parent()->NodeType() != XmlNodeType::Element)
            return false;
        // A comment, an instruction or a CDATA section right behind the blank makes it content,
        // even if an element comes later.
        if (XmlNode const* next = node.NextSibling())
            return next->NodeType() == XmlNodeType::Element;
        for (XmlNode const* before = node.PrevSibling(); before != nullptr; before = before->PrevSibling())
            if (before->NodeType() == XmlNodeType::Element)
                return true;
        return false;
    };
    struct Form
    {
        XmlParseSettings settings;
        // Chooses the rule for the expected tree: true drops layout blanks only, false drops every
        // blank text.
        bool layoutOnly;
    };
    Form const forms[] = {{dropAll, false}, {layout, true}, {layoutAlone, false}};
    for (std::string const& document : documents)
    {
        // Cuts the document after every byte, from nothing up to the whole, so a parse is seen to
        // fail at every possible place, in the middle of tags and of blank runs too.
        for (usize cut = 0; cut <= document.size(); ++cut)
        {
            std::string const text = document.substr(0, cut);
            // The two lowest bits stand for ignored comments and ignored instructions, which gives
            // all four combinations.
            for (int ignored = 0; ignored < 4; ++ignored)
            {
                // The reference parse keeps every blank. The expected trees are derived from it by
                // leaving nodes out, so the rule under test is never applied by the parser itself.
                XmlParseSettings keep = XmlParseSettings::Default();
                keep.preserveWhitespace = true;
                keep.ignoreComments = (ignored & 1) != 0;
                keep.ignoreProcessingInstructions = (ignored & 2) != 0;
                XmlDocument kept(core::DefaultAllocator());
                XmlResult const keptResult = kept.Parse(V(text), keep);
                if (keptResult == XmlResult::Ok)
                {
                    // Keeping every blank keeps every byte of character data.
                    std::string joined;
                    JoinTexts(kept, joined);
                    // (Every document starts with its root and has nothing after it but blanks.)
                    EXPECT_EQ(joined, OutsideMarkup(text.substr(0, text.rfind('>') + 1))) << text;
                }
                // The one node whose fate is open: a blank at the very end of a tree whose parse
                // failed. It is null when the parse succeeded or the tree ends in something else.
                XmlNode const* open =
                    keptResult != XmlResult::Ok && IsBlankText(*LastNode(kept)) ? LastNode(kept) : nullptr;
                for (Form const& form : forms)
                {
                    // Comments and instructions must be handled as in the reference parse, or the
                    // trees would differ for reasons that have nothing to do with blanks.
                    XmlParseSettings settings = form.settings;
                    settings.ignoreComments = keep.ignoreComments;
                    settings.ignoreProcessingInstructions = keep.ignoreProcessingInstructions;
                    auto dropped = [&](XmlNode const& node)
                    { return form.layoutOnly ? isLayout(node) : IsBlankText(node); };
                    // Two acceptable trees are prepared, which differ only in whether the open
                    // blank is left out or kept. Without an open blank the two are equal.
                    std::string withoutOpen;
                    DumpTree(
                        kept, 0, [&](XmlNode const& node) { return &node == open || dropped(node); }, withoutOpen);
                    std::string withOpen;
                    DumpTree(
                        kept, 0, [&](XmlNode const& node) { return &node != open && dropped(node); }, withOpen);
                    // The blank settings may change the tree but never the outcome. The test stops
                    // at a difference here, since comparing trees of different outcomes would say
                    // nothing.
                    ASSERT_EQ(Parse(text, settings), keptResult) << text;
                    std::string actual;
                    DumpTree(m_document, 0, [](XmlNode const&) { return false; }, actual);
                    // A tree that still has the open blank is accepted only if there is such a
                    // blank and the form drops layout alone. In all other cases the tree without
                    // it is the one correct answer.
                    if (actual != withOpen || open == nullptr || form.layoutOnly == false)
                    {
                        EXPECT_EQ(actual, withoutOpen) << "cut " << cut << " of " << document << " settings "
                                                       << ignored << " form " << (&form - forms);
                    }
                    // The reported position has to be independent of the blank settings as well.
                    EXPECT_EQ(m_document.ErrorLine(), kept.ErrorLine()) << text;
                    EXPECT_EQ(m_document.ErrorColumn(), kept.ErrorColumn()) << text;
                }
            }
        }
    }
}

// The blanks at the end of a cut document: what follows them decides.
TEST_F(XmlParse, BlanksBeforeTheBytesAParseFailsInFollowWhatComesAfterThem)
{
    // Fixes what the comparison above leaves open: whether the blank right before the failing
    // bytes is still in the tree.
    XmlParseSettings layout = XmlParseSettings::Default();
    layout.preserveWhitespace = true;
    layout.skipLayoutWhitespace = true;
    struct Case
    {
        char const* text;
        XmlResult result;
        char const* tree;
    };
    // A lone '<' does not tell what follows, so the blank before it stays. With "</" an end tag
    // has begun, and the blank goes if an element came before it; in "<r> </" there was none and
    // it stays. An unfinished "<!-" keeps the blank, while one before a start tag is dropped even
    // if that tag turns out to be broken.
    Case const cases[] = {
        {"<r><a/> \t", XmlResult::UnexpectedEndOfFile, "1 <r\n 1 <a\n 0 blank[ \t]\n"},
        {"<r><a/>\n <", XmlResult::InvalidTagName, "1 <r\n 1 <a\n 0 blank[\n ]\n"},
        {"<r><a/>\n </", XmlResult::InvalidTagName, "1 <r\n 1 <a\n"},
        {"<r><a/> </b>", XmlResult::TagMismatch, "1 <r\n 1 <a\n"},
        {"<r> </", XmlResult::InvalidTagName, "1 <r\n 0 blank[ ]\n"},
        {"<r><a/> <b x", XmlResult::MissingEquals, "1 <r\n 1 <a\n"},
        {"<r>&#32;<a/>", XmlResult::UnexpectedEndOfFile, "1 <r\n 0 blank[ ]\n 1 <a\n"},
        {"<r>\t&#32;\t<a/></r>", XmlResult::Ok, "1 <r\n 0 blank[\t \t]\n 1 <a\n"},
        {"<r><a/> <!-", XmlResult::InvalidTagName, "1 <r\n 1 <a\n 0 blank[ ]\n"},
        {"<r><a/> < b/>", XmlResult::InvalidTagName, "1 <r\n 1 <a\n"},
    };
    for (Case const& entry : cases)
    {
        // A failed parse is the normal case here, so the tree is compared whatever the result.
        EXPECT_EQ(Parse(entry.text, layout), entry.result) << entry.text;
        std::string tree;
        DumpTree(m_document, 0, [](XmlNode const&) { return false; }, tree);
        EXPECT_EQ(tree, entry.tree) << entry.text;
    }
}

TEST_F(XmlParse, KeepsCommentsAsNodesOrSkipsThemWithoutMergingText)
{
    ASSERT_EQ(Parse("<r>a<!--c-->b</r>"), XmlResult::Ok);
    ASSERT_EQ(Root().ChildCount(), 3u);
    EXPECT_EQ(Root().FirstChild()->NextSibling()->NodeType(), XmlNodeType::Comment);
    EXPECT_EQ(Str(static_cast<XmlComment*>(Root().FirstChild()->NextSibling())->Text()), "c");

    XmlParseSettings settings = XmlParseSettings::Default();
    settings.ignoreComments = true;
    ASSERT_EQ(Parse("<r>a<!--c-->b</r>", settings), XmlResult::Ok);
    // The two texts are not joined although nothing is left between them. Code that reads only the
    // first text node would therefore miss the second.
    ASSERT_EQ(Root().ChildCount(), 2u);
    EXPECT_EQ(Str(static_cast<XmlText*>(Root().FirstChild())->Text()), "a");
    EXPECT_EQ(Str(static_cast<XmlText*>(Root().LastChild())->Text()), "b");
    // A skipped comment is still read: a malformed one still fails.
    EXPECT_EQ(Parse("<r><!-- a -- b --></r>", settings), XmlResult::IllegalCommentSequence);
}

// References are decoded in a single pass: "&amp;lt;" becomes the characters "&lt;" and is not
// read again as '<'. Decimal and hexadecimal forms work alike, and leading zeros as in
// "&#0000067;" do not matter.
TEST_F(XmlParse, DecodesReferencesOnceInTextAndAttributes)
{
    ASSERT_EQ(Parse("<r a='&quot;&apos;&#x263A;'>&lt;&#65;&#x42;&#0000067;&amp;lt;&gt;</r>"), XmlResult::Ok);
    String text;
    Root().GetTextContent(text);
    EXPECT_EQ(Str(text), "<ABC&lt;>");
    EXPECT_EQ(Str(Root().GetAttribute(V(std::string("a")))), "\"'\xE2\x98\xBA");
    // A code point above U+FFFF becomes four UTF-8 bytes. The sequence "]]>" and both quotes are
    // accepted in text as they are.
    ASSERT_EQ(Parse("<r>&#x1F600;]]>'\"</r>"), XmlResult::Ok);
    text.Clear();
    Root().GetTextContent(text);
    EXPECT_EQ(Str(text), "\xF0\x9F\x98\x80]]>'\"");
    // All five predefined names, once in a value and once in a text, in opposite order.
    ASSERT_EQ(Parse("<r a='&lt;&gt;&amp;&apos;&quot;'>&quot;&apos;&amp;&gt;&lt;</r>"), XmlResult::Ok);
    text.Clear();
    Root().GetTextContent(text);
    EXPECT_EQ(Str(text), "\"'&><");
    EXPECT_EQ(Str(Root().GetAttribute(V("a"))), "<>&'\"");
}

// No blank is needed between one value and the next name, and blanks around the equals sign are
// ignored.
TEST_F(XmlParse, ReadsAttributesInOrderWithRawLineBreaks)
{
    ASSERT_EQ(Parse("<r a='1'b=\"2\" c = 'x\ny\tz' d='say \"hi\"'/>"), XmlResult::Ok);
    ASSERT_EQ(Root().AttributeCount(), 4u);
    EXPECT_EQ(Str(Root().Attributes()[1]->Name()), "b");
    // A line break or tab in a value is kept and not turned into a space.
    EXPECT_EQ(Str(Root().GetAttribute(V(std::string("c")))), "x\ny\tz");
    EXPECT_EQ(Str(Root().GetAttribute(V(std::string("d")))), "say \"hi\"");
    String out;
    Root().GetOuterXml(out);
    // Written out, the break and the tab become character references, so they survive another
    // reader that would normalise them. Values are always put in double quotes, so the ones inside
    // are escaped.
    EXPECT_EQ(Str(out), "<r a=\"1\" b=\"2\" c=\"x&#xA;y&#x9;z\" d=\"say &quot;hi&quot;\"/>");
}

// Parsing records the binding of a prefix but does not fill in the namespace of elements and
// attributes, which stays empty. Asking a child to resolve the prefix finds the declaration on its
// parent.
TEST_F(XmlParse, NamespaceDeclarationsBindButNothingIsResolved)
{
    ASSERT_EQ(Parse("<p:r xmlns:p='urn:p'><p:c p:a='1'/></p:r>"), XmlResult::Ok);
    EXPECT_EQ(Str(Root().Prefix()), "p");
    EXPECT_EQ(Str(Root().NamespaceUri()), "");
    XmlElement* child = Root().FirstChildElement();
    EXPECT_EQ(Str(child->ResolveNamespacePrefix(V(std::string("p")))), "urn:p");
    EXPECT_EQ(Str(child->Attributes()[0]->NamespaceUri()), "");
    // The attribute is found under the empty namespace with its local name, because its own
    // namespace was never filled in.
    EXPECT_EQ(Str(child->GetAttributeNS(V(std::string("")), V(std::string("a")))), "1");
}

TEST_F(XmlParse, KeepsCommentsAndInstructionsAroundTheRoot)
{
    ASSERT_EQ(Parse("<!--before--><?p q?>\n<a/><!--c--><?p d?>  "), XmlResult::Ok);
    // Spells the node kinds as digits of their enum values: 5 is a comment, 7 an instruction and 1
    // an element. The line break and the blanks outside the root leave no node, or more digits
    // would appear.
    std::string kinds;
    for (XmlNode* node : ChildRange(m_document.FirstChild()))
        kinds += std::to_string(static_cast<int>(node->NodeType()));
    EXPECT_EQ(kinds, "57157");
    auto* pi = static_cast<XmlProcessingInstruction*>(m_document.LastChild());
    EXPECT_EQ(Str(pi->Target()), "p");
    EXPECT_EQ(Str(pi->Data()), "d");

    XmlParseSettings settings = XmlParseSettings::Default();
    settings.ignoreProcessingInstructions = true;
    settings.ignoreComments = true;
    // With instructions ignored even "<?xml" inside the root is passed over, although it is an
    // error when instructions are kept.
    ASSERT_EQ(Parse("<a><?xml not checked?><!--x--></a>", settings), XmlResult::Ok);
    EXPECT_FALSE(Root().HasChildren());
}

// Markup characters in a CDATA section are plain data, and an empty section still makes a node.
TEST_F(XmlParse, ReadsCDataAndInstructionData)
{
    ASSERT_EQ(Parse("<r><![CDATA[<&>]]><![CDATA[]]><?t   data  ?><?u?></r>"), XmlResult::Ok);
    ASSERT_EQ(Root().ChildCount(), 4u);
    auto* first = static_cast<XmlCData*>(Root().FirstChild());
    EXPECT_EQ(first->NodeType(), XmlNodeType::CData);
    EXPECT_EQ(Str(first->Data()), "<&>");
    EXPECT_EQ(Str(static_cast<XmlCData*>(first->NextSibling())->Data()), "");
    auto* pi = static_cast<XmlProcessingInstruction*>(first->NextSibling()->NextSibling());
    EXPECT_EQ(Str(pi->Target()), "t");
    // The blanks between target and data are dropped, those behind the data are kept.
    EXPECT_EQ(Str(pi->Data()), "data  ");
    EXPECT_EQ(Str(static_cast<XmlProcessingInstruction*>(Root().LastChild())->Data()), "");
}

// The limit counts elements that are open for content. An empty tag never opens, so one may stand
// inside 512 levels, while a start and end tag pair at the same place goes one too deep.
TEST_F(XmlParse, NestsContentUpTo512LevelsAndAnEmptyTagOneDeeper)
{
    EXPECT_EQ(Parse(Nested(512, "t")), XmlResult::Ok);
    EXPECT_EQ(Parse(Nested(512, "<x/>")), XmlResult::Ok);
    EXPECT_EQ(Parse(Nested(512, "<x></x>")), XmlResult::NestingTooDeep);
    // The depth is per parse, not left over from a failed one.
    EXPECT_EQ(Parse(Nested(512, "t")), XmlResult::Ok);
}

TEST_F(XmlParse, GivesLinesToElementsAndAttributesOnly)
{
    ASSERT_EQ(Parse("<r>\n\n\r\n\r<e\n a='1'>text</e></r>"), XmlResult::Ok);
    XmlElement* element = Root().FirstChildElement();
    EXPECT_EQ(Root().Line(), 1u);
    EXPECT_EQ(element->Line(), 5u);
    EXPECT_EQ(element->Attributes()[0]->Line(), 6u);
    // Text carries no line, and 0 cannot be confused with a real one because lines start at 1.
    EXPECT_EQ(element->FirstChild()->Line(), 0u);
}

// Lines are counted in blocks of bytes; breaks, and a CR LF pair split
// between two blocks, must count the same at every offset.
TEST_F(XmlParse, CountsLineBreaksAtEveryOffsetOfLongRuns)
{
    char const* const breaks[] = {"\n", "\r", "\r\n"};
    std::string text = "<r>";
    std::vector<u32> expected;
    u32 line = 1;
    // The growing runs of blanks shift the breaks along the text, so over the 40 rounds they fall
    // at many different offsets. The kind of break changes with every round.
    for (int run = 0; run < 40; ++run)
    {
        std::string const blanks(static_cast<usize>(run), ' ');
        std::string const lineBreak = breaks[run % 3];
        text += blanks + lineBreak + std::string(static_cast<usize>(run % 7), '\t');
        ++line;
        expected.push_back(line);
        // The second break lies inside the tag, so the attribute is always one line below its
        // element.
        text += "<e" + lineBreak + "a='" + blanks + "'/>";
        ++line;
    }
    text += "</r>";
    ASSERT_EQ(Parse(text), XmlResult::Ok);
    std::vector<u32> elementLines;
    std::vector<u32> attributeLines;
    for (XmlElement* e = Root().FirstChildElement(); e; e = e->NextSiblingElement())
    {
        elementLines.push_back(e->Line());
        attributeLines.push_back(e->Attributes()[0]->Line());
    }
    EXPECT_EQ(elementLines, expected);
    // Turns the element lines into the attribute lines, which are one higher throughout.
    for (u32& value : expected)
        ++value;
    EXPECT_EQ(attributeLines, expected);
}

// Line ends are searched for a block or two at a time: every element's and
// attribute's line must match a plain count of the line ends before it,
// whatever the line lengths and wherever a CR, LF or CR LF falls.
TEST_F(XmlParse, LinesMatchAPlainCountOfTheLineEndsBefore)
{
    // Counts from the start each time, slowly but plainly enough to serve as the reference. A CR
    // counts unless an LF follows it, in which case the LF counts for the pair.
    auto lineAt = [](std::string const& text, usize offset)
    {
        u32 line = 1;
        for (usize i = 0; i < offset; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++line;
        return line;
    };
    // The last two are two breaks each: a lone CR before a CR LF, and an LF followed by a lone CR.
    char const* const breaks[] = {"\n", "\r", "\r\n", "\r\r\n", "\n\r"};
    std::string text = "<r>";
    std::vector<usize> elementOffsets;
    std::vector<usize> attributeOffsets;
    // The run lengths repeat with different periods, such as 75, 37, 41, 90 and 33, so tags and
    // breaks meet in ever new combinations.
    for (usize i = 0; i < 400; ++i)
    {
        // Text or blanks, then tag, attribute and value runs of many lengths.
        text += std::string(i * 7 % 75, i % 2 == 0 ? ' ' : 't') + breaks[i % 5];
        // Taken before the tag is added, so it is the offset of the '<'; the attribute's offset
        // below is that of its name in the same way.
        elementOffsets.push_back(text.size());
        text += "<e" + std::string(i % 37, ' ') + breaks[i / 5 % 5] + std::string(i * 3 % 41, '\t');
        attributeOffsets.push_back(text.size());
        text += "a='" + std::string(i * 11 % 90, 'v') + breaks[i / 3 % 5] + std::string(i % 33, 'w') + "'/>";
    }
    text += "\r</r>";
    ASSERT_EQ(Parse(text), XmlResult::Ok);
    std::vector<u32> expectedElements;
    std::vector<u32> expectedAttributes;
    // The text must be complete before lines are counted, because whether a CR counts depends on
    // the character after it.
    for (usize offset : elementOffsets)
        expectedElements.push_back(lineAt(text, offset));
    for (usize offset : attributeOffsets)
        expectedAttributes.push_back(lineAt(text, offset));
    std::vector<u32> elementLines;
    std::vector<u32> attributeLines;
    for (XmlElement* e = Root().FirstChildElement(); e; e = e->NextSiblingElement())
    {
        elementLines.push_back(e->Line());
        attributeLines.push_back(e->Attributes()[0]->Line());
    }
    EXPECT_EQ(elementLines, expectedElements);
    EXPECT_EQ(attributeLines, expectedAttributes);
}

TEST_F(XmlParse, DecodesReferencesAtEveryOffsetOfLongValues)
{
    // The two fillers always add up to 40 characters, so only the place of the reference changes.
    // It is tried in a value and in a text, once by name and once by number.
    for (usize offset = 0; offset < 40; ++offset)
    {
        std::string const plain(offset, 'p');
        std::string const tail(40 - offset, 'q');
        ASSERT_EQ(Parse("<r a=\"" + plain + "&amp;" + tail + "\">" + plain + "&#x3C;" + tail + "</r>"), XmlResult::Ok)
            << offset;
        EXPECT_EQ(Str(Root().GetAttribute(V("a"))), plain + "&" + tail);
        ASSERT_NE(Root().FirstChild(), nullptr);
        EXPECT_EQ(Str(static_cast<XmlText*>(Root().FirstChild())->Text()), plain + "<" + tail);
    }
}

// Checks both halves of a reused document: what a failure leaves behind, and that the next parse
// clears it.
TEST_F(XmlParse, StartsEachParseFromAnEmptyTree)
{
    ASSERT_EQ(Parse("<r><a/><b>"), XmlResult::UnexpectedEndOfFile);
    // What was built before the failure stays.
    ASSERT_NE(m_document.RootElement(), nullptr);
    // The unclosed b is already in the tree when the end of the input is reached.
    EXPECT_EQ(Root().ChildCount(), 2u);
    EXPECT_EQ(m_document.ErrorColumn(), 11u);

    ASSERT_EQ(Parse("<?xml version='1.0'?><other/>"), XmlResult::Ok);
    EXPECT_EQ(m_document.ChildCount(), 2u);
    EXPECT_EQ(Str(Root().TagName()), "other");
    EXPECT_EQ(m_document.ErrorLine(), 1u);
    EXPECT_EQ(m_document.ErrorColumn(), 1u);
    ASSERT_EQ(Parse("<plain/>"), XmlResult::Ok);
    // This text has no declaration, and the one from the parse before must not be found any more.
    EXPECT_EQ(m_document.Declaration(), nullptr);
}

// Counts live allocations to show that parsed nodes come from the allocator given to the document
// and go back to it. The texts are short, so they need no allocation of their own.
TEST_F(XmlParse, ParsesNodesFromTheDocumentAllocator)
{
    core::testing::CountingAllocator allocator;
    {
        XmlDocument document(allocator);
        std::string const text = "<r a='1'><c>t</c><!--x--><![CDATA[y]]><?p?></r>";
        ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok);
        EXPECT_EQ(allocator.live, 7); // five nodes, one element more, one attribute
        // Parsing again frees the first tree, and the failure frees the element whose tag was not
        // finished, so nothing is left although the document still exists.
        EXPECT_EQ(document.Parse(V(std::string("<r a='1' a='2'/>"))), XmlResult::DuplicateAttribute);
        EXPECT_EQ(allocator.live, 0); // the half-built element was freed
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(XmlParse, NodeTakenFromADestroyedDocumentStaysUsable)
{
    // Lives outside the inner block, because the node that is kept still frees its memory to it at
    // the end.
    core::testing::CountingAllocator allocator;
    XmlElement* kept = nullptr;
    {
        XmlDocument document(allocator);
        ASSERT_EQ(document.Parse(V(std::string("<r><k a='1'>a text longer than the inline storage</k></r>"))),
                  XmlResult::Ok);
        kept = document.RootElement()->FirstChildElement();
        // A removed node no longer belongs to the document; whoever removed it has to destroy it,
        // as the end of the test does.
        kept->RemoveFromParent();
    }
    EXPECT_EQ(allocator.live, 3); // the element, its attribute and its text outlive the document
    kept->SetAttribute(V("b"), V("2"));
    kept->SetTextContent(V("another text longer than the inline storage"));
    // The new attribute adds one. Replacing the text gives one back and takes one, so it changes
    // nothing in the count.
    EXPECT_EQ(allocator.live, 4); // made from the element's allocator, the old text freed to it
    EXPECT_EQ(Str(kept->GetAttribute(V("a"))), "1");
    EXPECT_EQ(Str(kept->GetAttribute(V("b"))), "2");
    String inner;
    kept->GetInnerText(inner);
    EXPECT_EQ(Str(inner), "another text longer than the inline storage");
    XmlNode::Destroy(kept);
    EXPECT_EQ(allocator.live, 0);
}

// On the default allocator a parse keeps its nodes and their long texts in
// large blocks of its own. What leaves the tree stays usable after the
// document has moved on or gone, and the blocks go with the last of it (the
// sanitizers see a node freed early and blocks that are never freed).
TEST(XmlParsedTree, NodesTakenOutOutliveTheirDocument)
{
    std::string const longText(100, 't');
    std::string const text = "<?xml version='1.0'?><r a='1' b='a value &amp; longer than the inline storage'>"
                             "<k c='1' d='2' e='3'>" + longText + "</k><m>" + longText + " &lt;</m><n/></r>";
    // Declared before the inner block, so it outlives the document whose element it takes over.
    XmlDocument other(core::DefaultAllocator());
    other.AppendChild(other.CreateElement(V("o")));
    XmlElement* kept = nullptr;
    XmlAttribute* attribute = nullptr;
    {
        XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok);
        XmlElement* root = document.RootElement();
        // Three ways of taking something out are tried: an element that is kept loose, an
        // attribute that is kept loose, and an element that moves into another document.
        kept = root->FirstChildElement();
        kept->RemoveFromParent();
        attribute = root->GetAttributeNode(V("b"));
        root->RemoveAttributeNode(attribute);
        // The first child element is now m, since k has just been removed.
        XmlElement* moved = root->FirstChildElement();
        moved->RemoveFromParent();
        other.RootElement()->AppendChild(moved);
        // A second parse into the same document leaves the taken nodes alone.
        ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok);
        EXPECT_EQ(document.RootElement()->FirstChildElement()->AttributeCount(), 3u);
    }
    EXPECT_EQ(Str(attribute->Value()), "a value & longer than the inline storage");
    // A removed attribute has no owner, so nothing but the test's own pointer leads to it.
    EXPECT_EQ(attribute->OwnerElement(), nullptr);
    String inner;
    kept->GetInnerText(inner);
    EXPECT_EQ(Str(inner), longText);
    EXPECT_EQ(Str(kept->GetAttribute(V("e"))), "3");
    // Edits after the document is gone: a node must be able to get storage for new attributes and
    // texts without it.
    kept->SetAttribute(V("f"), V("4"));
    kept->SetTextContent(V("another text longer than the inline storage of a text"));
    String outer;
    kept->GetOuterXml(outer);
    EXPECT_EQ(Str(outer), "<k c=\"1\" d=\"2\" e=\"3\" f=\"4\">another text longer than the inline storage of a "
                          "text</k>");
    outer.Clear();
    other.RootElement()->GetOuterXml(outer);
    EXPECT_EQ(Str(outer), "<o><m>" + longText + " &lt;</m></o>");
    // The loose element and attribute have to be destroyed by hand. The moved element goes
    // together with the tree it was added to.
    XmlNode::Destroy(kept);
    XmlNode::Destroy(attribute);
}

// Texts and values around the sizes where storage changes: inline, carved
// from the first small block, from a grown one, and too long to carve.
TEST(XmlParsedTree, KeepsTextsAndValuesOfEveryLength)
{
    for (usize length : {usize(0), usize(39), usize(40), usize(71), usize(72), usize(9000), usize(65536),
                         usize(70000)})
    {
        std::string const value(length, 'v');
        std::string const text(length, 't');
        XmlDocument document(core::DefaultAllocator());
        // The first text is taken as it stands and the second contains a reference, so plain and
        // decoded texts are both stored at this length. At length 0 the first element stays empty
        // and the second holds just "&".
        ASSERT_EQ(document.Parse(V("<r a='" + value + "'><c>" + text + "</c><d>" + text + "&amp;</d></r>")),
                  XmlResult::Ok)
            << length;
        XmlElement* root = document.RootElement();
        EXPECT_EQ(Str(root->GetAttribute(V("a"))), value) << length;
        String inner;
        root->GetInnerText(inner);
        EXPECT_EQ(Str(inner), text + text + "&") << length;
    }
}

// Bytes that differ at every position, so that a copy that moves a word to
// the wrong place, or misses one, shows.
std::string Distinct(usize length, char first)
{
    std::string text;
    // Steps of 7 modulo 26 reach all 26 letters before one repeats, since 7 and 26 have no common
    // factor: from 'a' the text runs a, h, o, v, c.
    for (usize i = 0; i < length; ++i)
        text += static_cast<char>(first + static_cast<char>((i * 7) % 26));
    return text;
}

// Every length around the inline capacities and the word moves of the
// names (tag up to 31 bytes, attribute up to 23), values (39) and texts
// (71), each against the bytes it was parsed from.
TEST(XmlParsedTree, KeepsNamesValuesAndTextsOfEveryShortLengthByteForByte)
{
    // Up to 80, which passes each of the sizes named above and so covers the change from inline to
    // separate storage on both sides.
    for (usize length = 1; length <= 80; ++length)
    {
        std::string const tag = Distinct(length, 'A');
        std::string const attribute = Distinct(length, 'a');
        // One shorter than the names, so the first round also tests an empty value.
        std::string const value = Distinct(length - 1, 'a');
        std::string const text = Distinct(length, 'A');
        XmlDocument document(core::DefaultAllocator());
        ASSERT_EQ(document.Parse(V("<" + tag + " " + attribute + "='" + value + "'><c>" + text + "</c></" + tag + ">")),
                  XmlResult::Ok)
            << length;
        XmlElement* root = document.RootElement();
        EXPECT_EQ(Str(root->TagName()), tag) << length;
        ASSERT_EQ(root->Attributes().Size(), 1u);
        EXPECT_EQ(Str(root->Attributes()[0]->Name()), attribute) << length;
        EXPECT_EQ(Str(root->Attributes()[0]->Value()), value) << length;
        XmlNode* const child = root->FirstChild();
        ASSERT_NE(child, nullptr);
        ASSERT_NE(child->FirstChild(), nullptr);
        EXPECT_EQ(Str(static_cast<XmlText*>(child->FirstChild())->Text()), text) << length;
    }
}

// An end tag matches only the start tag's very bytes: one changed at any
// position, one more or one fewer, is a mismatch.
TEST(XmlParsedTree, MatchesEndTagsByEveryByte)
{
    for (usize length = 1; length <= 24; ++length)
    {
        std::string const tag = Distinct(length, 'a');
        // The right name, one with a byte more and one with a byte fewer. At length 1 nothing
        // would be left of the shortened name, so a different letter takes its place and the tag
        // remains a valid name.
        std::vector<std::string> ends = {tag, tag + "x", tag.substr(0, length - 1) + (length > 1 ? "" : "b")};
        for (usize at = 0; at < length; ++at)
        {
            std::string changed = tag;
            // Moves one letter on, and 'z' back to 'y', so the changed name is still made of
            // letters and fails for the mismatch only.
            changed[at] = changed[at] == 'z' ? 'y' : static_cast<char>(changed[at] + 1);
            ends.push_back(changed);
        }
        for (std::string const& end : ends)
        {
            XmlDocument document(core::DefaultAllocator());
            // Derived by comparing the strings, so the expectation holds for every entry however
            // it was made.
            XmlResult const expected = end == tag ? XmlResult::Ok : XmlResult::TagMismatch;
            EXPECT_EQ(document.Parse(V("<r><" + tag + ">t</" + end + "></r>")), expected) << tag << " / " << end;
        }
    }
}

// A name splits at its first colon, wherever that stands, in names of every
// length up to past the longest inline one; a name without one has no prefix.
TEST(XmlParsedTree, SplitsNamesAtTheirFirstColonAtEveryPosition)
{
    for (usize length = 1; length <= 40; ++length)
    {
        // No colon, then one at each position, then two (the first decides).
        std::vector<std::string> names = {Distinct(length, 'a')};
        // Includes a colon as the first character, which gives an empty prefix, and as the last,
        // which gives an empty local name.
        for (usize at = 0; at < length; ++at)
        {
            std::string name = Distinct(length, 'a');
            name[at] = ':';
            names.push_back(name);
            // The second colon goes to the end and needs at least one character between the two.
            // With length 3 and the first colon at 0 the name is ":h:", which splits into an empty
            // prefix and "h:".
            if (at + 2 < length)
            {
                name[length - 1] = ':';
                names.push_back(name);
            }
        }
        for (std::string const& name : names)
        {
            usize const colon = name.find(':');
            std::string const prefix = colon == std::string::npos ? "" : name.substr(0, colon);
            std::string const local = colon == std::string::npos ? name : name.substr(colon + 1);
            XmlDocument document(core::DefaultAllocator());
            // The same name serves for the element and its attribute, so both are checked for the
            // same split.
            ASSERT_EQ(document.Parse(V("<" + name + " " + name + "='v'/>")), XmlResult::Ok) << name;
            XmlElement* root = document.RootElement();
            EXPECT_EQ(Str(root->TagName()), name);
            EXPECT_EQ(Str(root->Prefix()), prefix) << name;
            EXPECT_EQ(Str(root->LocalName()), local) << name;
            ASSERT_EQ(root->Attributes().Size(), 1u);
            EXPECT_EQ(Str(root->Attributes()[0]->Prefix()), prefix) << name;
            EXPECT_EQ(Str(root->Attributes()[0]->LocalName()), local) << name;
        }
    }
}

// Changes a parsed tree in many ways: texts made shorter and longer, values replaced, nodes added
// and taken out. The results are compared through the written XML.
TEST(XmlParsedTree, EditsAreFreedWithTheTree)
{
    std::string const longText(90, 'x');
    std::string const text = "<r a='1'><t>" + longText + "</t><u>" + longText + "</u><v/><w>short</w></r>";
    XmlDocument document(core::DefaultAllocator());
    // The second round parses into the same document, which has to release the tree edited in the
    // first; leaving the test releases the other.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(document.Parse(V(text)), XmlResult::Ok);
        XmlElement* root = document.RootElement();
        auto* first = static_cast<XmlText*>(root->FirstChildElement()->FirstChild());
        first->SetText(V("shorter, in the same place"));
        auto* second = static_cast<XmlText*>(root->FirstChildElement()->NextSiblingElement()->FirstChild());
        second->AppendText(V(" and some more, so that the text needs a place of its own"));
        root->SetAttribute(V("a"), V("a value longer than the inline storage of a value"));
        root->SetAttribute(V("b"), V("2"));
        root->DeclareNamespace(V("p"), V("urn:p"));
        XmlElement* v = root->GetFirstChildElement(V("v"));
        v->AppendChild(document.CreateTextNode(V("made")));
        XmlElement* w = root->GetFirstChildElement(V("w"));
        w->RemoveFromParent();
        // Once removed, w is no longer freed with the tree and has to be destroyed here.
        XmlNode::Destroy(w);
        String outer;
        root->GetOuterXml(outer);
        EXPECT_EQ(Str(outer), "<r a=\"a value longer than the inline storage of a value\" b=\"2\"><t>shorter, in the "
                              "same place</t><u>" + longText + " and some more, so that the text needs a place of its "
                              "own</u><v>made</v></r>");
        // The declared prefix resolves, yet the output above has no xmlns attribute for it.
        EXPECT_EQ(Str(root->ResolveNamespacePrefix(V("p"))), "urn:p");
    }
}

// Bytes from 0x80 on, which occur only inside UTF-8 sequences, are taken as name characters
// without decoding them. Digits, '-' and '.' may follow in a name but not start it.
TEST(XmlLexer, ClassifiesBytesAndReadsNames)
{
    EXPECT_TRUE(XmlLexer::IsNameStartChar(u8':'));
    EXPECT_TRUE(XmlLexer::IsNameStartChar(char8_t(0x80)));
    EXPECT_FALSE(XmlLexer::IsNameStartChar(u8'-'));
    EXPECT_FALSE(XmlLexer::IsNameStartChar(u8'1'));
    EXPECT_TRUE(XmlLexer::IsNameChar(u8'-'));
    EXPECT_TRUE(XmlLexer::IsNameChar(u8'.'));
    EXPECT_FALSE(XmlLexer::IsNameChar(u8'/'));
    // The vertical tab is blank in C but not in XML, which knows only space, tab, CR and LF.
    EXPECT_FALSE(XmlLexer::IsWhitespace(u8'\v'));
    EXPECT_EQ(XmlLexer::HexDigitValue(u8'f'), 15);
    EXPECT_EQ(XmlLexer::HexDigitValue(u8'G'), -1);
    EXPECT_TRUE(XmlLexer::IsValidXmlChar(0x10FFFF));
    // U+FFFE is excluded although it lies within the range, and so are control characters such as
    // 0x1F.
    EXPECT_FALSE(XmlLexer::IsValidXmlChar(0xFFFE));
    EXPECT_FALSE(XmlLexer::IsValidXmlChar(0x1F));
    EXPECT_TRUE(XmlLexer::IsValidName(V(std::string("a-1.b:c"))));
    EXPECT_FALSE(XmlLexer::IsValidName(V(std::string("1a"))));
    EXPECT_FALSE(XmlLexer::IsValidName(V(std::string(""))));

    usize length = 99;
    EXPECT_EQ(XmlLexer::ReadName(V(std::string("")), length), XmlResult::MissingName);
    String name;
    EXPECT_EQ(XmlLexer::ReadName(V(std::string("ab-c d")), length, name), XmlResult::Ok);
    // Reading stops at the blank, the first byte that cannot be part of a name, and the length
    // tells the caller how far to go on.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Str(name), "ab-c");
    EXPECT_EQ(XmlLexer::GetWhitespaceLength(V(std::string(" \t\r\nx"))), 4u);
    // An offset beyond the end gives an empty view instead of reading past the text.
    EXPECT_EQ(XmlLexer::Rest(V(std::string("abc")), 5).Size(), 0u);
}

} // namespace
} // namespace foundation::xml
