/*
 * Maps an element type number to the size, block position and release routine of its record, and
 * uses that one table to create records, find their presentation block and free them.
 * AllocElementRecord hands out zeroed memory, the element's reader fills it, and
 * ReleaseElementRecord sends it to the Release instantiation for its struct. That routine frees
 * the struct's own fields through a ReleaseFields overload, then the parts shared by many structs,
 * then the memory. Records do not store their type number, so the caller must pass the same number
 * each time.
 */
#include "read/ElementRecords.h"

#include <cstddef>
#include <cstring>

#include "base/Tracked.h"
#include "read/ParseContext.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";

void FreeText(char*& text) { FreeString(&text); }

template <class... Texts>
void FreeTexts(Texts&... texts) {
  (FreeText(texts), ...);
}

void FreeBlock(PresentationBlock& block) { FreePresentationBlock(&block); }

// Clears the count along with the pointer, so that an emptied list does not claim lengths it no
// longer has.
void FreePositions(PositionList& list) {
  SVG_FREE(list.lengths);
  list = PositionList{};
}

void FreeRotations(RotateList& list) {
  SVG_FREE(list.angles);
  list = RotateList{};
}

void FreePositionLists(PositionList& x, PositionList& y, PositionList& dx, PositionList& dy,
                       RotateList& rotate) {
  FreePositions(x);
  FreePositions(y);
  FreePositions(dx);
  FreePositions(dy);
  FreeRotations(rotate);
}

// What each record owns besides the common attributes, the xlink record and the block.
void ReleaseFields(SvgRecord& r) { FreeTexts(r.xmlnsXlink); }
// Release calls ReleaseFields for whatever struct it is given, so a record with nothing extra to
// free still needs an empty overload to compile.
void ReleaseFields(GRecord&) {}
void ReleaseFields(ContainerRecord&) {}
void ReleaseFields(DescriptionRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(SymbolRecord&) {}
void ReleaseFields(UseRecord& r) { FreeTexts(r.href, r.xmlnsXlink); }
// The picture bytes are a plain block and not a string, so they bypass FreeTexts and have their
// length cleared with them.
void ReleaseFields(ImageRecord& r) {
  FreeTexts(r.image.reference, r.xmlnsXlink, r.id);
  SVG_FREE(r.image.data);
  r.image.data = nullptr;
  r.image.dataLength = 0;
}
void ReleaseFields(StyleRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(ClipPathRecord&) {}
void ReleaseFields(AnchorRecord& r) { FreeTexts(r.href); }
void ReleaseFields(MaskRecord&) {}
void ReleaseFields(PathRecord& r) { FreePathSegmentList(&r.d); }
void ReleaseFields(RectRecord&) {}
void ReleaseFields(CircleRecord&) {}
void ReleaseFields(EllipseRecord&) {}
void ReleaseFields(LineRecord&) {}
void ReleaseFields(PolyRecord& r) {
  SVG_FREE(r.points.pairs);
  r.points = PointList{};
}
// Here x and y are single lengths; the lists to free are xList and yList, unlike tspan, whose x
// and y are lists themselves.
void ReleaseFields(TextRecord& r) {
  FreePositions(r.xList);
  FreePositions(r.yList);
  FreePositions(r.dx);
  FreePositions(r.dy);
  FreeRotations(r.rotate);
  FreeTexts(r.content);
}
void ReleaseFields(TspanRecord& r) {
  FreePositionLists(r.x, r.y, r.dx, r.dy, r.rotate);
  FreeTexts(r.content);
}
void ReleaseFields(TrefRecord& r) {
  FreePositionLists(r.x, r.y, r.dx, r.dy, r.rotate);
  FreeTexts(r.href);
}
void ReleaseFields(TextPathRecord& r) { FreeTexts(r.href, r.content); }
void ReleaseFields(AltGlyphRecord& r) {
  FreePositionLists(r.x, r.y, r.dx, r.dy, r.rotate);
  FreeTexts(r.href, r.glyphRef, r.format);
}
void ReleaseFields(AltGlyphDefRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(GlyphRefRecord& r) {
  FreeTexts(r.href, r.glyphRef, r.format, r.xmlnsXlink, r.xmlBase);
}
// Gradients have no CommonAttributes member, so their transform list and xmlBase have to be freed
// here.
void ReleaseFields(LinearGradientRecord& r) {
  FreeTransformList(&r.gradientTransform);
  FreeTexts(r.reference, r.xmlnsXlink, r.xmlBase);
}
void ReleaseFields(RadialGradientRecord& r) {
  FreeTransformList(&r.gradientTransform);
  FreeTexts(r.reference, r.xmlnsXlink, r.xmlBase);
}
void ReleaseFields(StopRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(PatternRecord& r) {
  FreeTransformList(&r.patternTransform);
  FreeTexts(r.systemLanguage, r.reference, r.xmlnsXlink, r.xmlBase);
}
void ReleaseFields(MarkerRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(SolidColorRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(ColorProfileRecord& r) {
  FreeTexts(r.reference, r.name, r.xmlBase, r.local, r.xmlnsXlink);
}
void ReleaseFields(FontRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(GlyphRecord& r) {
  FreePathSegmentList(&r.d);
  FreeTexts(r.unicode, r.glyphName, r.lang, r.xmlBase);
}
void ReleaseFields(MissingGlyphRecord& r) {
  FreePathSegmentList(&r.d);
  FreeTexts(r.xmlBase);
}
void ReleaseFields(KernRecord& r) { FreeTexts(r.u1, r.g1, r.u2, r.g2, r.xmlBase); }
void ReleaseFields(FontFaceRecord& r) {
  FreeTexts(r.fontFamily, r.unicodeRange, r.panose1, r.widths, r.bbox, r.xmlBase);
}
void ReleaseFields(FontFaceSrcRecord& r) { FreeTexts(r.xmlBase); }
void ReleaseFields(FontFaceUriRecord& r) { FreeTexts(r.reference, r.xmlnsXlink, r.xmlBase); }
void ReleaseFields(FontFaceFormatRecord& r) { FreeTexts(r.string, r.xmlBase); }
void ReleaseFields(FontFaceNameRecord& r) { FreeTexts(r.name, r.xmlBase); }
void ReleaseFields(FlowRecord& r) { FreeTexts(r.systemLanguage, r.xmlBase); }
void ReleaseFields(BrRecord& r) { FreeTexts(r.systemLanguage, r.xmlBase); }
// Walks the attributes counted, not the capacity, and frees each name and value before the array
// that holds them.
void ReleaseFields(FilterPartRecord& r) {
  for (std::int32_t i = 0; i < r.attributeCount && r.attributes; ++i)
    FreeTexts(r.attributes[i].name, r.attributes[i].value);
  if (r.attributes) SVG_FREE(r.attributes);
  r.attributes = nullptr;
  r.attributeCount = 0;
}

// Matches on the member name alone: a record whose CommonAttributes member is called something
// else still compiles, but Release then leaves those attributes unfreed. The same holds for xlink
// and block below.
template <class R>
concept HasCommon = requires(R r) {
  r.common;
};
template <class R>
concept HasXLink = requires(R r) {
  r.xlink;
};
template <class R>
concept HasBlock = requires(R r) {
  r.block;
};

template <class R>
void Release(void* record) {
  R& r = *static_cast<R*>(record);
  ReleaseFields(r);
  if constexpr (HasCommon<R>) FreeCommonAttributes(&r.common);
  if constexpr (HasXLink<R>) FreeXLinkRecord(&r.xlink);
  if constexpr (HasBlock<R>) FreeBlock(r.block);
  SVG_FREE(record);
}

// What remains known about a record struct once it is handled as void*. Element types that share a
// struct, such as polyline and polygon, have equal entries.
struct RecordKind {
  std::size_t size;
  std::ptrdiff_t blockOffset;  // -1 without a presentation block
  void (*release)(void*);
};

template <class R>
constexpr RecordKind KindOf() {
  // Offset 0 is a real position, since SolidColorRecord begins with its block, so structs without
  // a block, such as StyleRecord, are marked by -1.
  if constexpr (HasBlock<R>)
    return {sizeof(R), static_cast<std::ptrdiff_t>(offsetof(R, block)), &Release<R>};
  else
    return {sizeof(R), -1, &Release<R>};
}

// Indexed by ElementType.
const RecordKind kRecordKinds[kElementTypeCountWithExtras] = {
    KindOf<SvgRecord>(),
    KindOf<GRecord>(),
    KindOf<ContainerRecord>(),
    KindOf<DescriptionRecord>(),
    KindOf<DescriptionRecord>(),
    KindOf<SymbolRecord>(),
    KindOf<UseRecord>(),
    KindOf<ImageRecord>(),
    KindOf<ContainerRecord>(),
    KindOf<StyleRecord>(),
    KindOf<PathRecord>(),
    KindOf<RectRecord>(),
    KindOf<CircleRecord>(),
    KindOf<EllipseRecord>(),
    KindOf<LineRecord>(),
    KindOf<PolyRecord>(),
    KindOf<PolyRecord>(),
    KindOf<TextRecord>(),
    KindOf<TspanRecord>(),
    KindOf<TrefRecord>(),
    KindOf<TextPathRecord>(),
    KindOf<AltGlyphRecord>(),
    KindOf<AltGlyphDefRecord>(),
    KindOf<AltGlyphDefRecord>(),
    KindOf<GlyphRefRecord>(),
    KindOf<MarkerRecord>(),
    KindOf<ColorProfileRecord>(),
    KindOf<LinearGradientRecord>(),
    KindOf<RadialGradientRecord>(),
    KindOf<StopRecord>(),
    KindOf<PatternRecord>(),
    KindOf<ClipPathRecord>(),
    KindOf<FontRecord>(),
    KindOf<GlyphRecord>(),
    KindOf<MissingGlyphRecord>(),
    KindOf<KernRecord>(),
    KindOf<KernRecord>(),
    KindOf<FontFaceRecord>(),
    KindOf<FontFaceSrcRecord>(),
    KindOf<FontFaceUriRecord>(),
    KindOf<FontFaceFormatRecord>(),
    KindOf<FontFaceNameRecord>(),
    KindOf<FontFaceUriRecord>(),
    KindOf<FlowRecord>(),
    KindOf<FlowRecord>(),
    KindOf<FlowRecord>(),
    KindOf<FlowRecord>(),
    KindOf<BrRecord>(),
    KindOf<SolidColorRecord>(),
    KindOf<AnchorRecord>(),
    KindOf<MaskRecord>(),
    KindOf<FilterPartRecord>(),
    KindOf<FilterPartRecord>(),
};

// Null stands for a negative or too large type. The table order must follow the type numbers:
// polyline (15) and polygon (16) find PolyRecord at exactly those positions.
const RecordKind* KindFor(std::int32_t elementType) {
  if (elementType < 0 || elementType >= kElementTypeCountWithExtras) return nullptr;
  return &kRecordKinds[elementType];
}

}  // namespace

void FreeCommonAttributes(CommonAttributes* common) {
  FreeString(&common->xmlBase);
  FreeString(&common->systemLanguage);
  FreeTransformList(&common->transform);
}

void FreeXLinkRecord(XLinkRecord* xlink) {
  FreeString(&xlink->role);
  FreeString(&xlink->title);
  FreeString(&xlink->arcrole);
}

void* AllocElementRecord(std::int32_t elementType) {
  const RecordKind* kind = KindFor(elementType);
  if (!kind) return nullptr;
  void* record = SVG_ALLOC(1, kind->size);
  // A reader may stop half way; the fields it did not reach then hold null pointers and zero
  // counts, which the release routines go by.
  if (record) ImagingKernel::SetMemory(record, 0, kind->size);
  return record;
}

void ReleaseElementRecord(std::int32_t elementType, void* record) {
  if (!record) return;
  const RecordKind* kind = KindFor(elementType);
  // A number outside the table says nothing about the fields, so only the memory block itself is
  // given back.
  if (kind)
    kind->release(record);
  else
    SVG_FREE(record);
}

PresentationBlock* RecordPresentationBlock(std::int32_t elementType, void* record) {
  const RecordKind* kind = KindFor(elementType);
  if (!record || !kind || kind->blockOffset < 0) return nullptr;
  // The offset counts bytes, hence the step through char*. The block is part of the record and
  // ends with it.
  return reinterpret_cast<PresentationBlock*>(static_cast<char*>(record) + kind->blockOffset);
}

// Compares names exactly, including case, and returns the record's own string, which lasts no
// longer than the record.
const char* FilterPartAttribute(const FilterPartRecord* record, const char* name) {
  if (!record || !name) return nullptr;
  const char* found = nullptr;
  // The search runs on after a match, so the last of several equal names wins: with "in" given as
  // "a" and then "b", the result is "b".
  for (std::int32_t i = 0; i < record->attributeCount; ++i)
    if (record->attributes[i].name && std::strcmp(record->attributes[i].name, name) == 0)
      found = record->attributes[i].value;
  return found;
}
