// Fuzz target of the value grammars: the same text goes to path data, transform lists, numbers,
// lengths and lists, angles, viewBox, aspect ratio, colours and paints, the property groups,
// style attributes (with entity references) and style sheets. Nothing tracked may stay alive
// after an input, and the parsed records must hold what their grammars promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ColorUtil/Color.h"
#include "FillUtil/Presentation.h"
#include "GeneralUtil/StyleSheet.h"
#include "ImagingKernel.h"
#include "MyStrtok/MyStrtok.h"
#include "Parser/Reader.h"
#include "SVGParsUtil/ParseContext.h"
#include "SVGParsUtil/PathData.h"
#include "SVGParsUtil/Transform.h"
#include "SVGParsUtil/Values.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A document whose internal subset declares entities for style attributes; made once.
AdvXMLParser::Document* EntityDocument() {
  static std::unique_ptr<AdvXMLParser::Document> document = [] {
    static const char kXml[] =
        "<!DOCTYPE svg [<!ENTITY a \"fill:red;stroke : blue\"><!ENTITY b \"font-family:x y;"
        "stroke-dasharray:1 2\"><!ENTITY c \"&a;\">]><svg/>";
    try {
      return AdvXMLParser::Parser().Parse(kXml, sizeof kXml - 1);
    } catch (...) {
      return std::unique_ptr<AdvXMLParser::Document>();
    }
  }();
  return document.get();
}

void PathData(const char* text) {
  PathSegmentList list{0, nullptr};
  ParsePathData(text, &list);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const PathSegment& s = list.segments[i];
    Check(s.kind >= kSegmentMove && s.kind <= kSegmentArc);
    Check(s.relative == 0 || s.relative == 1);
    if (s.kind == kSegmentArc) Check((s.arc.sweep | s.arc.largeArc) <= 1);
  }
  FreePathSegmentList(&list);
}

void Transforms(const char* text) {
  TransformNode* list = nullptr;
  ParseTransformList(text, &list);
  for (const TransformNode* n = list; n; n = n->next)
    Check(n->type >= kTransformTranslate && n->type <= kTransformMatrix);
  FreeTransformList(&list);
}

void Numbers(const char* text) {
  NumberValue number{};
  ParseNumberPercent(text, &number);
  IsPlainNumber(text);
  LengthValue length{};
  if (ParseLength(text, &length) == SUCCESS) Check(length.unit >= 0 && length.unit <= kUnitNone);
  std::int32_t kind = 0;
  ParseLengthOrAuto(text, &kind, &length);
  std::int32_t count = 0;
  LengthValue* lengths = nullptr;
  ParseLengthList(text, &count, &lengths);
  Check(count >= 0 && (count == 0 || lengths));
  if (lengths) ImagingKernel::FreeTracked(lengths, __LINE__, u"fuzz/grammar");
  AngleValue angle{};
  ParseAngle(text, &angle);
  ViewBoxValue box{};
  if (ParseViewBox(text, &box) == SUCCESS) Check(box.width > 0 && box.height > 0);
  AspectRatioValue ratio{};
  ParseAspectRatio(text, &ratio);
  std::uint32_t flags = 0;
  ParseFeatureList(text, &flags);
  ParseMediaList(text, &flags);
}

void Strings(const char* text) {
  char* out = nullptr;
  JoinNameList(text, &out);
  JoinCommaList(text, &out);
  CopyFunctionalReference(text, &out);
  CopySized(text, &out, nullptr);
  CopyReference(text, true, &out);
  CopyString(text, true, &out);
  FreeString(&out);
}

void Colours(const char* text) {
  PaintValue paint{};
  ParsePaint(text, &paint);
  bool noPaint = false;
  ResolvePaintColor(&paint, false, 0x123456, 0x654321, &noPaint);
  ParseColor(text, &paint);
  ResolvePaintColor(&paint, true, 0x123456, 0x654321, &noPaint);
  ParseStopColor(text, &paint);
  ResolveStopColor(&paint, 0x123456);
  ParseRgbColor(text, &paint);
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
    const char* value = text + eq + 1;
    PresentationMasks masks{};
    RunPropertyChain(kFullChain, kFullChainLength, &block, name.c_str(), value, 1.1, &masks);
    RunPropertyChain(kFullChain, kFullChainLength, &block, name.c_str(), value, 1.0, &masks);
    ApplyStyleProperty(&block, name.c_str(), value, 1.0);
  }
  ApplyStyleAttribute(ctx, text, &block);
  PresentationBlock child{};
  CopyPresentationBlock(&child, &block);
  FreePresentationBlock(&child);
  FreePresentationBlock(&block);
}

void Sheets(const char* text, ParseContext* ctx) {
  if (AddStyleSheet(ctx, text) != SUCCESS) return;
  PresentationBlock block{};
  if (InitPresentationBlock(&block) == SUCCESS) {
    for (const StyleRule* r = ctx->ruleList; r; r = r->next) {
      char* declarations = nullptr;
      FindStyleRule(ctx, r->className, r->elementName, &declarations);
      if (r->className || r->elementName) Check(declarations != nullptr);
      if (declarations) ApplyStyleAttribute(ctx, declarations, &block);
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
  ctx->xmlDocument = nullptr;
  FreeParseContext(ctx);
  MyStrtokFree();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EntityDocument();
  NamedColorTable();
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL byte
  RunAll(text.c_str());
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects)
    std::abort();  // a grammar left a block alive
  return 0;
}
