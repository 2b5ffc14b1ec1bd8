// Every real drawing of the shared corpus through the whole reading: each is read or refused with
// a clean result code, and nothing stays allocated. The refusals are summed up by rule.
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "ImagingKernel.h"
#include "LeakCheck.h"
#include "ReadFixture.h"
#include "TestFiles.h"
#include "read/ReaderProtocol.h"

namespace readers_test {
namespace {

// Indexed by the elementType of an entry in the element table, so the order has to follow the
// numbering of the types: type 0 prints as svg and type 10 as path. The declared size is
// kElementTypeCount. One name too many does not compile, but one too few leaves a null pointer in
// the last place, which RuleOf would then append to a string. A new element type therefore needs
// its name here, at the same position.
const char* const kElementNames[kElementTypeCount] = {"svg",
                                                      "g",
                                                      "defs",
                                                      "desc",
                                                      "title",
                                                      "symbol",
                                                      "use",
                                                      "image",
                                                      "switch",
                                                      "style",
                                                      "path",
                                                      "rect",
                                                      "circle",
                                                      "ellipse",
                                                      "line",
                                                      "polyline",
                                                      "polygon",
                                                      "text",
                                                      "tspan",
                                                      "tref",
                                                      "textPath",
                                                      "altGlyph",
                                                      "altGlyphDef",
                                                      "altGlyphItem",
                                                      "glyphRef",
                                                      "marker",
                                                      "color-profile",
                                                      "linearGradient",
                                                      "radialGradient",
                                                      "stop",
                                                      "pattern",
                                                      "clipPath",
                                                      "font",
                                                      "glyph",
                                                      "missing-glyph",
                                                      "hkern",
                                                      "vkern",
                                                      "font-face",
                                                      "font-face-src",
                                                      "font-face-uri",
                                                      "font-face-format",
                                                      "font-face-name",
                                                      "definition-src",
                                                      "div",
                                                      "p",
                                                      "span",
                                                      "region",
                                                      "br",
                                                      "solidColor",
                                                      "a"};

// Works as a list of the accepted codes, so a result code that is not named here, a new one
// included, makes the corpus test fail until it is added.
bool IsCleanResult(std::int32_t result) {
  switch (result) {
    case SUCCESS:
    case ERROR_NO_MEMORY:
    case ERROR_FILE_READ:
    case ERROR_FILE_FORMAT:
    case ERROR_INV_PARAMETER:
    case ERROR_ROOT_NOT_SVG:
    case ERROR_NO_ROOT:
    case ERROR_DUPLICATE_ATTRIBUTE:
    case ERROR_NOT_HANDLED:
    case ERROR_BAD_VALUE:
    case ERROR_MISSING_ATTRIBUTE:
    case ERROR_ODD_POINT_COUNT:
    case ERROR_BAD_POINT_LIST:
      return true;
    default:
      return false;
  }
}

// The rule that refused a file: result, element and attribute.
std::string RuleOf(const ParseContext* ctx, std::int32_t result) {
  // The text is also the key under which refusals are counted, so two files fall together only
  // when result, element and attribute all agree. It reads the element table of the context and
  // must run before FreeParseContext.
  std::string rule = std::to_string(result);
  // With an empty table there is no element to name, and the rule is the bare result number.
  if (ctx->elementCount > 0) {
    // The entry added last stands for the element at which the reading stopped.
    std::int32_t type = ctx->elementTable[ctx->elementCount - 1].elementType;
    rule += " <";
    // The range is tested before the lookup, so an unexpected type prints as "?" instead of
    // reading outside the name table.
    rule += type >= 0 && type < kElementTypeCount ? kElementNames[type] : "?";
    rule += "> ";
    // The name is not kept in the context: the call takes no argument, so it has to be read before
    // another document is parsed. When no attribute was refused, the rule simply ends after the
    // element.
    rule += LastRefusedAttributeName();
  }
  return rule;
}

TEST(Corpus, EveryDrawingIsReadOrCleanlyRefused) {
  const std::filesystem::path corpus = svgtest::CorpusFolder();
  // The corpus is optional: without it the test counts as skipped, not as failed.
  if (corpus.empty()) GTEST_SKIP() << "no corpus of real drawings beside the project";
  // A map keeps its keys sorted, so the summary comes out in the same order however the directory
  // is listed.
  std::map<std::string, int> refusals;
  int files = 0, read = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    // The comparison is exact, so a file ending in ".SVG" is passed over, and subfolders are not
    // entered.
    if (item.path().extension() != ".svg") continue;
    // Adds the file name to each failure reported in this round of the loop.
    SCOPED_TRACE(item.path().filename().string());
    ++files;
    std::u16string name = svgtest::WidePath(item.path());
    ImagingKernel::FileHandle file = ImagingKernel::OpenFile(
        name.c_str(), ImagingKernel::kOpenReadFlags, ImagingKernel::kOpenReadPermission);
    // A fatal check: a file that cannot be opened ends the whole test, since there would be
    // nothing to parse.
    ASSERT_NE(file, ImagingKernel::kInvalidFile);
    ParseContext* ctx = nullptr;
    ASSERT_EQ(CreateParseContext(&ctx), SUCCESS);
    std::int32_t result = ParseSvgDocument(ctx, file);
    // The file is closed before any check on the result, so a refused drawing gives its handle
    // back as well.
    IgnoreCleanupResult(ImagingKernel::CloseFile(file));
    // Not fatal, so that an unexpected code still reaches the release of the context below and the
    // remaining files are read too.
    EXPECT_TRUE(IsCleanResult(result)) << result;
    if (result == SUCCESS) {
      ++read;
      EXPECT_GT(ctx->elementCount, 0);
    } else {
      // Counted while the context is still alive, because RuleOf looks into its element table.
      ++refusals[RuleOf(ctx, result)];
    }
    FreeParseContext(ctx);
    // Checked once per file, after both the file and the context are released, so a leak is
    // reported with the name of the drawing that caused it.
    svgtest::ExpectNoLeaks();
  }
  // A clean refusal is no failure; the numbers are only printed, for comparison between runs.
  std::cout << "corpus: " << read << " of " << files << " read\n";
  for (const auto& [rule, count] : refusals) std::cout << "  " << count << "  " << rule << "\n";
}

}  // namespace
}  // namespace readers_test
