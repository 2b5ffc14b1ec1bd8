#include <cstring>
#include <sstream>
#include <string>

#include "ImagingKernel.h"
#include "ReadFixture.h"
#include "TestFiles.h"
#include "xml/Reader.h"

namespace readers_test {
namespace {

using Walk = ReadTest;

TEST_F(Walk, NestedElementsGetParentsAndChildLists) {
  ASSERT_EQ(ReadBody("<g><rect width='1' height='2'/></g>"), SUCCESS);
  ASSERT_EQ(ctx_->elementCount, 3);
  EXPECT_EQ(Types(), (std::vector<std::int32_t>{kElementSvg, kElementG, kElementRect}));
  EXPECT_EQ(Entry(0).parentIndex, -1);
  EXPECT_EQ(Entry(0).renderFlag, 1u);
  EXPECT_EQ(Entry(1).parentIndex, 0);
  EXPECT_EQ(Entry(2).parentIndex, 1);
  EXPECT_EQ(Children(0), std::vector<std::int32_t>{1});
  EXPECT_EQ(Children(1), std::vector<std::int32_t>{2});
}

TEST_F(Walk, UnrecognisedElementIsSkippedWithItsSubtree) {
  ASSERT_EQ(ReadBody("<g><circle r='1'/><animate><rect width='1' height='1'/></animate>"
                     "<foo:rect width='1' height='1'/><rect width='2' height='2'/></g>"),
            SUCCESS);
  EXPECT_EQ(Types(),
            (std::vector<std::int32_t>{kElementSvg, kElementG, kElementCircle, kElementRect}));
  EXPECT_EQ(Children(1), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(Record<RectRecord>(3).width.value, 2);
}

TEST_F(Walk, RenderFlagsOfDefsClipPathAndPattern) {
  ASSERT_EQ(ReadBody("<defs><g><rect width='1' height='1'/></g><path d=''/></defs>"
                     "<clipPath><path d=''/><rect width='1' height='1'/></clipPath>"
                     "<pattern width='1' height='1'><path d=''/></pattern>"),
            SUCCESS);
  struct Expected {
    std::int32_t type;
    std::uint32_t flag;
  };
  const Expected expected[] = {{kElementSvg, 1},  {kElementDefs, 0}, {kElementG, 1},
                               {kElementRect, 1}, {kElementPath, 0}, {kElementClipPath, 0},
                               {kElementPath, 1}, {kElementRect, 0}, {kElementPattern, 0},
                               {kElementPath, 0}};
  ASSERT_EQ(ctx_->elementCount, 10);
  for (std::int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Entry(i).elementType, expected[i].type);
    EXPECT_EQ(Entry(i).renderFlag, expected[i].flag);
  }
  EXPECT_EQ(Record<GRecord>(2).savedRenderFlag, 0u);
}

TEST_F(Walk, TopLevelGroupKeepsItsOwnFlag) {
  ASSERT_EQ(ReadBody("<g/>"), SUCCESS);
  EXPECT_EQ(Record<GRecord>(1).savedRenderFlag, 1u);
  EXPECT_EQ(Entry(1).renderFlag, 1u);
}

TEST_F(Walk, FlowElementsAreReadOnlyInVersionOneOne) {
  const struct {
    const char* root;
    std::int32_t elements;
  } cases[] = {{"<svg>", 4},
               {"<svg version='1.1'>", 4},
               {"<svg version='1.2'>", 1},
               {"<svg version='1.0'>", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    std::string svg = c.root;
    svg += "<div><p/></div><solidColor/></svg>";
    ASSERT_EQ(Read(svg), SUCCESS);
    EXPECT_EQ(ctx_->elementCount, c.elements);
  }
}

// Each element name reaches the reader of its own type; a name that differs in case or by one
// character reaches none and is skipped.
TEST_F(Walk, EveryElementNameReachesItsOwnReader) {
  // The names in the order of their types.
  std::istringstream names(
      "svg g defs desc title symbol use image switch style path rect circle ellipse line "
      "polyline polygon text tspan tref textPath altGlyph altGlyphDef altGlyphItem glyphRef "
      "marker color-profile linearGradient radialGradient stop pattern clipPath font glyph "
      "missing-glyph hkern vkern font-face font-face-src font-face-uri font-face-format "
      "font-face-name definition-src div p span region br solidColor a");
  std::int32_t type = 0;
  for (std::string name; names >> name; ++type) {
    SCOPED_TRACE(name);
    // Without its required attributes a reader refuses the element but keeps its entry.
    Read("<svg><" + name + "/></svg>");
    ASSERT_EQ(ctx_->elementCount, 2);
    EXPECT_EQ(Entry(1).elementType, type);
  }
  EXPECT_EQ(type, kElementTypeCount);
  for (const char* name :
       {"Rect", "SVG", "rec", "rects", "altglyph", "font-face-ur", "aa", "A", "Z", "zz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read(std::string("<svg><") + name + "/></svg>"), SUCCESS);
    EXPECT_EQ(ctx_->elementCount, 1);
  }
}

TEST_F(Walk, FailingReaderKeepsTheEntriesMadeSoFar) {
  EXPECT_EQ(ReadBody("<g/><rect width='1'/><circle r='1'/>"), ERROR_MISSING_ATTRIBUTE);
  EXPECT_EQ(ctx_->elementCount, 3);
  EXPECT_EQ(Entry(2).elementType, kElementRect);
}

TEST_F(Walk, DocumentLevelResults) {
  const struct {
    const char* text;
    std::int32_t result;
  } cases[] = {
      {"<?xml version='1.0'?><!-- nothing -->", ERROR_FILE_FORMAT},
      {"<SVG/>", ERROR_ROOT_NOT_SVG},
      {"<s:svg xmlns:s='http://www.w3.org/2000/svg'/>", ERROR_ROOT_NOT_SVG},
      {"<svg><g></svg>", ERROR_FILE_FORMAT},
      {"<svg/>", SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.result);
    if (c.result != SUCCESS) {
      EXPECT_LE(ctx_->elementCount, 1);
    }
    EXPECT_EQ(ctx_->xmlDocument, nullptr);
  }
}

// The walk recurses once per level; the XML reader refuses anything deeper than its limit, so
// the deepest document it accepts must walk without trouble.
TEST_F(Walk, DeepestAcceptedNesting) {
  auto nested = [](int groups) {
    std::string svg = "<svg>";
    for (int i = 0; i < groups; ++i) svg += "<g>";
    for (int i = 0; i < groups; ++i) svg += "</g>";
    return svg + "</svg>";
  };
  const int depth = AdvXMLParser::kMaxElementDepth - 1;  // below the root svg
  ASSERT_EQ(Read(nested(depth)), SUCCESS);
  EXPECT_EQ(ctx_->elementCount, depth + 1);
  EXPECT_EQ(Entry(depth).parentIndex, depth - 1);
  EXPECT_EQ(Read(nested(depth + 1)), ERROR_FILE_FORMAT);
}

// A summary of a read that an allocation failure must not change silently.
struct TableSummary {
  std::int32_t elements, ids, classes;
  std::string styles;  // fill and stroke texts of every block
  bool operator==(const TableSummary&) const = default;
};

TableSummary Summarize(const ParseContext* ctx) {
  TableSummary summary{ctx->elementCount, ctx->idCount, ctx->classCount, ""};
  for (std::int32_t i = 0; i < ctx->elementCount; ++i) {
    const ElementEntry& e = ctx->elementTable[i];
    if (const PresentationBlock* b = RecordPresentationBlock(e.elementType, e.elementRecord)) {
      summary.styles += b->fill.text ? b->fill.text : "-";
      summary.styles += b->stroke.text ? b->stroke.text : "-";
    }
  }
  return summary;
}

// Fails each allocation of one read in turn: every failure must come back as ERROR_NO_MEMORY and
// leave nothing behind, unless the code recovered from it and read the same table.
void ExpectEveryAllocationFailureReported(ReadTest& test, const std::string& svg) {
  ASSERT_EQ(test.Read(svg), SUCCESS);
  const TableSummary clean = Summarize(test.ctx_);
  test.Reset();
  for (std::uint64_t n = 1;; ++n) {
    ASSERT_EQ(CreateParseContext(&test.ctx_), SUCCESS);
    ImagingKernel::FailNthAllocation(n);
    std::int32_t result = ParseSvgBuffer(test.ctx_, svg.data(), svg.size());
    bool injected = ImagingKernel::InjectedFailureHappened();
    ImagingKernel::FailNthAllocation(0);
    if (result == SUCCESS) {
      EXPECT_EQ(Summarize(test.ctx_), clean) << "failing allocation " << n;
    }
    test.Reset();
    if (!injected) return;
    if (result != SUCCESS) {
      EXPECT_EQ(result, ERROR_NO_MEMORY) << "failing allocation " << n;
    }
  }
}

TEST_F(Walk, AllocationFailuresEndCleanly) {
  ExpectEveryAllocationFailureReported(
      *this,
      "<svg><style type='text/css'>.a{}</style><g id='g' class='a b' fill='red'>"
      "<rect width='1' height='2'/><text x='1'>Hi<tspan x='1 2'>there</tspan></text>"
      "<polygon points='1,2 3,4' transform='scale(2)'/><path d='M0 0L1 1'/>"
      "<linearGradient><stop offset='0'/></linearGradient>"
      "<image width='1' height='1' xlink:href='data:image/png;base64,AAAA'/></g></svg>");
}

// Class rules and style declarations allocate in the cascade and in the tokenizer; the class
// attribute comes first, so a failure there must not turn into a missing width.
TEST_F(Walk, StyleDeclarationsReportOutOfMemory) {
  ExpectEveryAllocationFailureReported(
      *this,
      "<svg><style type='text/css'>.a{fill:red}</style><rect class='a' width='1' height='2'"
      " style='stroke:blue'/></svg>");
}

// Reading through the file handle: size, position and read errors.
class WalkFile : public ReadTest {
 protected:
  std::int32_t ReadFile(std::string_view bytes, std::int32_t skip = 0) {
    Reset();
    EXPECT_EQ(CreateParseContext(&ctx_), SUCCESS);
    auto path = dir_.Write("doc.svg", bytes);
    std::u16string name = svgtest::WidePath(path);
    ImagingKernel::FileHandle file = ImagingKernel::OpenFile(
        name.c_str(), ImagingKernel::kOpenReadFlags, ImagingKernel::kOpenReadPermission);
    EXPECT_NE(file, ImagingKernel::kInvalidFile);
    ImagingKernel::SeekFile(file, skip, 0);
    std::int32_t result = ParseSvgDocument(ctx_, file);
    IgnoreCleanupResult(ImagingKernel::CloseFile(file));
    return result;
  }
  svgtest::TempDir dir_;
};

TEST_F(WalkFile, EmptyFileIsAReadError) { EXPECT_EQ(ReadFile(""), ERROR_FILE_READ); }

TEST_F(WalkFile, ReadsFromTheGivenPosition) {
  ASSERT_EQ(ReadFile("\xEF\xBB\xBF<svg><g/></svg>", 3), SUCCESS);
  EXPECT_EQ(ctx_->elementCount, 2);
}

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

// The fuzz seeds are whole documents that use every reader; they must read cleanly.
TEST_F(WalkFile, SeedDocumentsReadCompletely) {
  const struct {
    const char* name;
    std::int32_t result;
    std::int32_t lastType;
  } cases[] = {
      {"structure.svg", SUCCESS, kElementImage},
      {"shapes.svg", SUCCESS, kElementPath},
      {"text.svg", SUCCESS, kElementRegion},
      {"paint.svg", SUCCESS, kElementRect},
      {"fonts.svg", SUCCESS, kElementVkern},
      {"version.svg", ERROR_NOT_HANDLED, kElementG},
      {"failing.svg", ERROR_MISSING_ATTRIBUTE, kElementRect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = svgtest::ReadWholeFile(std::string("../../fuzz/parse/seeds/") + c.name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadFile(bytes), c.result);
    ASSERT_GT(ctx_->elementCount, 0);
    EXPECT_EQ(Entry(ctx_->elementCount - 1).elementType, c.lastType);
  }
}

}  // namespace
}  // namespace readers_test
