// Toast documents: title and body always as text, never as markup, and always loadable XML.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/toast_xml.hpp"

namespace {

using host::win32::toast_xml;
using host::win32::xml_escape_text;

// Compares generated toast XML with exact strings, first the whole document from toast_xml, then
// the escaping of single texts by xml_escape_text. The escaping cases form a table of input and
// expected bytes, run one by one through a parameterized test. Empty title and body still give two
// text elements.
TEST(ToastXml, TitleThenBodyInTheGenericTemplate) {
    EXPECT_EQ(toast_xml("Neue Bestellung", "Nr. 42"),
              "<toast><visual><binding template=\"ToastGeneric\"><text>Neue Bestellung</text>"
              "<text>Nr. 42</text></binding></visual></toast>");
    EXPECT_EQ(toast_xml("", ""),
              "<toast><visual><binding template=\"ToastGeneric\"><text></text><text></text>"
              "</binding></visual></toast>");
}

struct EscapeCase {
    const char* what;
    std::string text;
    std::string expected;
};

class XmlEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscape, TextStaysText) {
    EXPECT_EQ(xml_escape_text(GetParam().text), GetParam().expected) << GetParam().what;
}

// EF BF BD is U+FFFD, the replacement character. Malformed input gives one per byte: the overlong
// C0 BC, which would otherwise decode to "<", gives two, and the encoded surrogate ED A0 80 gives
// three. U+FFFE is well-formed UTF-8 but not allowed in XML, so its three bytes give one. The
// control case passes the length 5 and appends the null character separately, and its literals are
// split because "b" and "c" would extend the hex escapes.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEscape,
    ::testing::Values(
        EscapeCase{"markup", "<b>fett</b> & \"zitiert\" 'so'",
                   "&lt;b&gt;fett&lt;/b&gt; &amp; &quot;zitiert&quot; &apos;so&apos;"},
        EscapeCase{"an entity stays literal", "&amp;", "&amp;amp;"},
        EscapeCase{"a closing tag cannot end the element early", "</text><text>x",
                   "&lt;/text&gt;&lt;text&gt;x"},
        EscapeCase{"umlauts and astral characters kept", "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x93\xA6",
                   "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x93\xA6"},
        EscapeCase{"tab, line feed, carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
        EscapeCase{"controls not allowed in XML",
                   std::string("a\x01"
                               "b\x1F"
                               "c",
                               5) +
                       std::string(1, '\0'),
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"
                   "c\xEF\xBF\xBD"},
        EscapeCase{"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"bytes that are not UTF-8", "a\xFF\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"overlong form", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"}));

}  // namespace
