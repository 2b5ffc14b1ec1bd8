// Fuzz target of the value grammars: the same text goes to path data, transform lists, numbers,
// lengths and lists, angles, viewBox, aspect ratio, colours and paints, the property groups,
// style attributes (with entity references) and style sheets. Nothing tracked may stay alive
// after an input, and the parsed records must hold what their grammars promise.
// The grammars' results are dropped: the target looks for crashes, leaks and broken records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "ImagingKernel.h"
#include "grammar/Color.h"
#include "grammar/MyStrtok.h"
#include "grammar/PathData.h"
#include "grammar/Transform.h"
#include "grammar/Values.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"
#include "read/css/StyleSheet.h"
#include "xml/Reader.h"

namespace {

// Calls abort rather than assert, so the checks also hold in builds that define NDEBUG, and the
// fuzzer records a failed one as a crash.
void Check(bool condition) {
  if (!condition) std::abort();
}

// A document whose internal subset declares entities for style attributes; made once.
AdvXMLParser::Document* EntityDocument() {
  // The tree stays alive until the process exits, so it must be built before the live counts are
  // taken; built later, it would look like a leak of the first input.
  static std::unique_ptr<AdvXMLParser::Document> document = [] {
    // The text of c is itself a reference to a, so a style attribute holding "&c;" brings in a
    // nested reference.
    static const char kXml[] =
        "<!DOCTYPE svg [<!ENTITY a \"fill:red;stroke : blue\"><!ENTITY b \"font-family:x y;"
        "stroke-dasharray:1 2\"><!ENTITY c \"&a;\">]><svg/>";
    try {
      return AdvXMLParser::Parser().Parse(kXml, sizeof kXml - 1);
    } catch (...) {
      // Catching here completes the static's initialisation: a failed parse leaves null for the
      // whole run instead of being retried on each call.
      return std::unique_ptr<AdvXMLParser::Document>();
    }
  }();
  return document.get();
}

void PathData(const char* text) {
  PathSegmentList list{0, nullptr};
  // The result is ignored on purpose: segments stored before a syntax error must pass the same
  // checks as those of a complete parse.
  std::ignore = ParsePathData(text, &list);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const PathSegment& s = list.segments[i];
    Check(s.kind >= kSegmentMove && s.kind <= kSegmentArc);
    Check(s.relative == 0 || s.relative == 1);
    // One test covers both flags: 0 | 1 gives 1 and passes, while a 2 in either gives at least 2
    // and aborts.
    if (s.kind == kSegmentArc) Check((s.arc.sweep | s.arc.largeArc) <= 1);
  }
  FreePathSegmentList(&list);
}

void Transforms(const char* text) {
  TransformNode* list = nullptr;
  std::ignore = ParseTransformList(text, &list);
  for (const TransformNode* n = list; n; n = n->next)
    Check(n->type >= kTransformTranslate && n->type <= kTransformMatrix);
  FreeTransformList(&list);
}

void Numbers(const char* text) {
  NumberValue number{};
  std::ignore = ParseNumberPercent(text, &number);
  std::ignore = IsPlainNumber(text);
  LengthValue length{};
  // The unit is checked only on success, since a refused text promises nothing about the record.
  if (ParseLength(text, &length) == SUCCESS) Check(length.unit >= 0 && length.unit <= kUnitNone);
  std::int32_t kind = 0;
  std::ignore = ParseLengthOrAuto(text, &kind, &length);
  std::int32_t count = 0;
  LengthValue* lengths = nullptr;
  std::ignore = ParseLengthList(text, &count, &lengths);
  // A count of 0 may come with or without an array, but a positive count needs one.
  Check(count >= 0 && (count == 0 || lengths));
  if (lengths) ImagingKernel::FreeTracked(lengths, __LINE__, u"fuzz/grammar");
  AngleValue angle{};
  std::ignore = ParseAngle(text, &angle);
  ViewBoxValue box{};
  // A box accepted from "0 0 0 10" with its width of 0 would abort here, so such a text must not
  // give SUCCESS.
  if (ParseViewBox(text, &box) == SUCCESS) Check(box.width > 0 && box.height > 0);
  AspectRatioValue ratio{};
  std::ignore = ParseAspectRatio(text, &ratio);
  std::uint32_t flags = 0;
  std::ignore = ParseFeatureList(text, &flags);
  std::ignore = ParseMediaList(text, &flags);
}

void Strings(const char* text) {
  // One pointer passes through all the calls and is freed once at the end, so a call that
  // overwrote an earlier tracked string without releasing it would fail the final count.
  char* out = nullptr;
  std::ignore = JoinNameList(text, &out);
  std::ignore = JoinCommaList(text, &out);
  std::ignore = CopyFunctionalReference(text, &out);
  std::ignore = CopySized(text, &out, nullptr);
  std::ignore = CopyReference(text, true, &out);
  std::ignore = CopyString(text, true, &out);
  FreeString(&out);
}

void Colours(const char* text) {
  PaintValue paint{};
  std::ignore = ParsePaint(text, &paint);
  bool noPaint = false;
  ResolvePaintColor(&paint, false, 0x123456, 0x654321, &noPaint);
  std::ignore = ParseColor(text, &paint);
  ResolvePaintColor(&paint, true, 0x123456, 0x654321, &noPaint);
  std::ignore = ParseStopColor(text, &paint);
  ResolveStopColor(&paint, 0x123456);
  std::ignore = ParseRgbColor(text, &paint);
  // The resolved colour must fit in 24 bits: 0xFFFFFF passes, 0x1000000 aborts.
  Check(ResolveStopColor(&paint, 0) <= 0xFFFFFF);
  FreePaintValue(&paint);
  bool found = false;
  LookupNamedColor(text, 0, &found);
}

// The text before the first "=" is a property name, the rest its value.
void Properties(const char* text, ParseContext* ctx) {
  PresentationBlock block{};
  if (InitPresentationBlock(&block) != SUCCESS) return FreePresentationBlock(&block);
  std::string all(text);
  std::size_t eq = all.find('=');
  if (eq != std::string::npos) {
    std::string name = all.substr(0, eq);
    // Only the first "=" splits the text: "fill=a=b" gives the name "fill" and the value "a=b",
    // and "fill=" gives an empty value.
    const char* value = text + eq + 1;
    PresentationMasks masks{};
    std::ignore =
        RunPropertyChain(kFullChain, kFullChainLength, &block, name.c_str(), value, 1.1, &masks);
    // Runs on the block the first chain has already filled, so replacing values that are already
    // set is exercised too.
    std::ignore =
        RunPropertyChain(kFullChain, kFullChainLength, &block, name.c_str(), value, 1.0, &masks);
    std::ignore = ApplyStyleProperty(&block, name.c_str(), value, 1.0);
  }
  std::ignore = ApplyStyleAttribute(ctx, text, &block);
  PresentationBlock child{};
  // Copy and source are both freed below, so the copy must not leave them with a string that each
  // would release.
  std::ignore = CopyPresentationBlock(&child, &block);
  FreePresentationBlock(&child);
  FreePresentationBlock(&block);
}

void Sheets(const char* text, ParseContext* ctx) {
  if (AddStyleSheet(ctx, text) != SUCCESS) return;
  PresentationBlock block{};
  if (InitPresentationBlock(&block) == SUCCESS) {
    for (const StyleRule* r = ctx->ruleList; r; r = r->next) {
      char* declarations = nullptr;
      std::ignore = FindStyleRule(ctx, r->className, r->elementName, &declarations);
      // The names come from a rule in the list, so the lookup must find at least that rule or
      // another with the same names; a rule with neither name is exempt.
      if (r->className || r->elementName) Check(declarations != nullptr);
      if (declarations) std::ignore = ApplyStyleAttribute(ctx, declarations, &block);
      FreeString(&declarations);
    }
  }
  FreePresentationBlock(&block);
}

void RunAll(const char* text) {
  PathData(text);
  Transforms(text);
  Numbers(text);
  Strings(text);
  Colours(text);
  ParseContext* ctx = nullptr;
  if (CreateParseContext(&ctx) != SUCCESS) return;
  ctx->xmlDocument = EntityDocument();
  Properties(text, ctx);
  Sheets(text, ctx);
  // The document is shared by all inputs, so it is detached before the context is freed.
  ctx->xmlDocument = nullptr;
  FreeParseContext(ctx);
  MyStrtokFree();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both calls come before the counts, so that whatever they build once and keep belongs to the
  // baseline.
  EntityDocument();
  NamedColorTable();
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL byte
  RunAll(text.c_str());
  // The test is for inequality, so a count that fell below the baseline aborts as well as one that
  // grew.
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects)
    std::abort();  // a grammar left a block alive
  return 0;
}
