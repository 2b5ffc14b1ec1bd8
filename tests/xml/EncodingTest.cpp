// Input decoding: UTF-16 of either byte order, Latin-1 declared in the XML declaration, UTF-8
// passed through. Text always reaches the tree as UTF-8.
#include <gtest/gtest.h>

#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::DumpDocument;
using xmltest::Str;

// Starts with the byte-order mark, then writes each code unit in the chosen order: U+20AC gives 20
// AC big-endian and AC 20 little-endian. It works on code units, not characters, and checks no
// surrogate pairing, so a test can feed it an unpaired half.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Passes pointer and length, so zero bytes inside the input reach the parser. The parser dies on
// return and callers often pass a temporary string, so the returned document is read when both are
// gone.
std::unique_ptr<Document> ParseBytes(const std::string& bytes) {
  Parser parser;
  return parser.Parse(bytes.data(), bytes.size());
}

// Must stay pure ASCII, because the test narrows it unit by unit to get its 8-bit twin. It mixes
// CRLF with LF, both quote styles, an entity, a comment and CDATA so that the two decoding paths
// meet the same constructs.
const char16_t kAsciiDocument[] =
    u"<?xml version='1.0' encoding='UTF-16'?>\r\n<!DOCTYPE svg [<!ENTITY e 'v'>]>\n"
    u"<svg a=\"1\" b='x y'><!--c--><text>one &e; <tspan>two</tspan></text><![CDATA[d]]></svg>";

TEST(Encoding, Utf16BothOrdersGiveTheEightBitTree) {
  std::u16string wide(kAsciiDocument);
  // Each char16_t is cut to one char, which loses nothing for ASCII. The narrow copy still
  // declares UTF-16 but has no byte-order mark, so the expected tree relies on the declaration
  // alone not switching 8-bit input to UTF-16.
  std::string narrow(wide.begin(), wide.end());
  auto expected = xmltest::Parse(narrow);
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    auto document = ParseBytes(Utf16(wide, bigEndian));
    EXPECT_EQ(DumpDocument(*document), DumpDocument(*expected));
    EXPECT_EQ(Str(document->RootElement()->TextContent()),
              Str(expected->RootElement()->TextContent()));
    String value;
    // The entity is declared in the DOCTYPE, so this looks at the decoded internal subset as well
    // as the element tree.
    EXPECT_TRUE(document->LookupEntity("e", value));
    EXPECT_EQ(Str(value), "v");
  }
}

TEST(Encoding, Utf16BeyondLatin1BecomesUtf8) {
  // e acute, euro sign, G clef (a surrogate pair), then an unpaired high surrogate.
  std::u16string text = u"<a t='\u00E9'>\u00E9\u20AC\U0001D11E\xD800x</a>";
  for (bool bigEndian : {false, true}) {
    auto document = ParseBytes(Utf16(text, bigEndian));
    // The pair D834 DD1E joins into the four bytes F0 9D 84 9E. The lone D800 becomes U+FFFD, EF
    // BF BD, and the x behind it must survive rather than be consumed as the missing low half.
    EXPECT_EQ(DumpDocument(*document),
              "a{t=\"\xC3\xA9\";}(\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xEF\xBF\xBDx\")");
  }
}

TEST(Encoding, Utf16NameWithNonAsciiLetters) {
  auto document = ParseBytes(Utf16(u"<caf\u00E9 na\u00EFve='1'/>", false));
  EXPECT_EQ(Str(document->RootElement()->GetName()), "caf\xC3\xA9");
  EXPECT_EQ(Str(document->RootElement()->GetAttributes()[0]->GetName()), "na\xC3\xAFve");
}

TEST(Encoding, Utf16ZeroCharacterAndOddByteEndTheInput) {
  std::string bytes = Utf16(u"<a/>", false);
  EXPECT_NO_THROW(ParseBytes(bytes + "\x00\x00<b/>" + std::string(1, '\0')));
  EXPECT_NO_THROW(ParseBytes(bytes + "x"));  // the odd trailing byte is dropped
  try {
    // The two zero bytes form one UTF-16 zero character. substr(2) drops the second byte-order
    // mark, so the end tag would be well formed if it were read; the error shows that input stops
    // at the zero and leaves the element open.
    ParseBytes(Utf16(u"<a>", true) + std::string(2, '\0') + Utf16(u"</a>", true).substr(2));
    FAIL();
  } catch (const ParsingException& e) {
    EXPECT_EQ(e.GetCode(), 1);
  }
}

TEST(Encoding, DeclaredLatin1IsTranscoded) {
  // The spellings vary in letter case, hyphen and underscore, and each must select the same
  // transcoding.
  for (const char* name : {"ISO-8859-1", "iso-8859-1", "Latin-1", "latin1", "ISO_8859-1"}) {
    SCOPED_TRACE(name);
    std::string input = std::string("<?xml version='1.0' encoding='") + name +
                        "'?>\n<text font-family='Caf\xE9'>\xA9 2024 \xFF</text>";
    auto document = ParseBytes(input);
    EXPECT_EQ(Str(document->RootElement()->GetAttributes()[0]->TextContent()), "Caf\xC3\xA9");
    // Every Latin-1 byte from 0x80 up grows to two bytes: A9 becomes C2 A9 and FF becomes C3 BF,
    // while the ASCII between them stays.
    EXPECT_EQ(Str(document->RootElement()->TextContent()),
              "<STRING>\xC2\xA9 2024 \xC3\xBF</STRING>");
    // The document reports the encoding name as it was written, not a normalized form.
    EXPECT_EQ(Str(document->GetEncoding()), name);
  }
}

TEST(Encoding, Utf8AndUndeclaredBytesPassThrough) {
  const std::string utf8 = "<a b='\xE2\x82\xAC'>\xC3\xA9</a>";
  EXPECT_EQ(DumpDocument(*ParseBytes(utf8)), "a{b=\"\xE2\x82\xAC\";}(\"\xC3\xA9\")");
  EXPECT_EQ(DumpDocument(*ParseBytes("<?xml version='1.0' encoding='UTF-8'?>" + utf8)),
            "a{b=\"\xE2\x82\xAC\";}(\"\xC3\xA9\")");
  // Not declared Latin-1: the bytes are kept as they are.
  EXPECT_EQ(DumpDocument(*ParseBytes("<a>\xE9</a>")), "a(\"\xE9\")");
  // A UTF-8 byte-order mark in front of the document is skipped.
  EXPECT_EQ(DumpDocument(*ParseBytes("\xEF\xBB\xBF<?xml version='1.0'?>" + utf8)),
            "a{b=\"\xE2\x82\xAC\";}(\"\xC3\xA9\")");
}

}  // namespace
