/*
 * Tests for ParseXml: a document shaped like a machine-written task file reads with its prologue,
 * comments, namespaces, entities and CDATA handled. Entity definitions, bad character references,
 * malformed trees and over-deep nesting are refused. A failed parse still returns the elements
 * read before the error.
 */
#include "pkg/agent-types/utils/xml_reader.h"

#include <gtest/gtest.h>

namespace quillet::utils {
namespace {

// Builds depth nested empty "a" elements, e.g. depth 2 gives "<a><a></a></a>", to probe the
// nesting limit.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST(XmlReader, AcceptsWhatTheMachineWrites) {
    auto doc = ParseXml(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->"
        "<t:Task xmlns:t=\"urn:x\" version='1.2'><t:URI>\\a &amp; b</t:URI>"
        "<Text>x &lt;&gt;&quot;&apos; &#65;&#x263A;<![CDATA[<raw&>]]></Text><E/></t:Task>\r\n");
    ASSERT_TRUE(doc.ok()) << doc.error().Text();
    EXPECT_EQ(doc->name, "Task");
    EXPECT_EQ(doc->attributes.at("version"), "1.2");
    EXPECT_EQ(doc->TextAt({"URI"}), "\\a & b");
    EXPECT_EQ(doc->TextAt({"Text"}), "x <>\"' A\xE2\x98\xBA<raw&>");
    EXPECT_NE(doc->Child("E"), nullptr);
    // 65 levels pass here while 66 fail below, so the limit lies exactly between them.
    EXPECT_TRUE(ParseXml(Nested(65)).ok());
}

TEST(XmlReader, RefusesWhatCouldHarm) {
    const char* cases[] = {
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
        "<a>&e;</a>",
        "<a>&#0;</a>",
        "<a>&#x0;</a>",
        "<a b=\"&#0;\"/>",
        "<a>&#xD800;</a>",
        "<a>&#xDFFF;</a>",
        "<a>&#55296;</a>",
        "<a>&#x110000;</a>",
        "<a>&#;</a>",
        "<a>&#x1G;</a>",
        "<a>&#6A;</a>",
        "<a>&#x;</a>",
        "<a>&#+65;</a>",
        "<a>&#x-41;</a>",
        "<a>&#X41;</a>",
        "<a>&#99999999999999999999999;</a>",
        "<a><b></a></b>",
        "<a>",
        "<a/><b/>",
        "",
    };
    for (const char* text : cases) EXPECT_FALSE(ParseXml(text).ok()) << text;
    EXPECT_FALSE(ParseXml(Nested(66)).ok());
    // Surrogates next to the refused range still read.
    auto edge = ParseXml("<a>&#xD7FF;&#xE000;&#x10FFFF;</a>");
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->text, "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(XmlReader, KeepsWhatWasReadBeforeAnError) {
    // The third p breaks off inside an attribute, so only the two finished p elements are kept;
    // the second keeps the text read before the undefined entity.
    auto cut = ParseXml("<r><p n=\"1\"><v>x</v></p><p n=\"2\"><v>y&bad;</v></p><p n=");
    ASSERT_FALSE(cut.ok());
    ASSERT_EQ(cut->children.size(), 2u);
    EXPECT_EQ(cut->children[0].TextAt({"v"}), "x");
    EXPECT_EQ(cut->children[1].attributes.at("n"), "2");
    EXPECT_EQ(cut->children[1].TextAt({"v"}), "y");
}

}  // namespace
}  // namespace quillet::utils
