// The user space an element is built in (see UserSpace.h).
#include "builder/UserSpace.h"

#include "read/ElementRecords.h"

// The switch on `type` alone picks the cast, so `type` must be the kind the record was stored
// under; a mismatch would read `common` at the wrong offset. The result points into the record and
// lives no longer than it.
const CommonAttributes* ElementCommon(std::int32_t type, void* record) {
  if (!record) return nullptr;
  switch (type) {
    case kElementSvg:
      return &static_cast<SvgRecord*>(record)->common;
    case kElementG:
      return &static_cast<GRecord*>(record)->common;
    case kElementUse:
      return &static_cast<UseRecord*>(record)->common;
    case kElementImage:
      return &static_cast<ImageRecord*>(record)->common;
    case kElementPath:
      return &static_cast<PathRecord*>(record)->common;
    case kElementRect:
      return &static_cast<RectRecord*>(record)->common;
    case kElementCircle:
      return &static_cast<CircleRecord*>(record)->common;
    case kElementEllipse:
      return &static_cast<EllipseRecord*>(record)->common;
    case kElementLine:
      return &static_cast<LineRecord*>(record)->common;
    case kElementPolyline:
    case kElementPolygon:
      return &static_cast<PolyRecord*>(record)->common;
    case kElementText:
      return &static_cast<TextRecord*>(record)->common;
    case kElementA:
      return &static_cast<AnchorRecord*>(record)->common;
    case kElementSwitch:
      return &static_cast<ContainerRecord*>(record)->common;
    default:
      return nullptr;
  }
}

// `index` is used unchecked and must lie inside the element table. A null result means there is
// nothing to compose, whether the kind has no transform or the element gave none.
const TransformNode* ElementTransformList(ParseContext* parse, std::int32_t index) {
  const ElementEntry& e = parse->elementTable[index];
  // None for an svg, which its viewport places, nor for a switch.
  if (e.elementType == kElementSvg || e.elementType == kElementSwitch) return nullptr;
  const CommonAttributes* common = ElementCommon(e.elementType, e.elementRecord);
  return common ? common->transform : nullptr;
}

Matrix ElementUserSpace(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  Matrix s = UserSpaceNow(ctx);
  const std::int32_t type = parse->elementTable[index].elementType;
  // An svg's own viewport translation and scale are not added here, so a caller gets the space its
  // viewport rectangle is given in.
  if (type == kElementSvg) return s;
  ComposeTransformList(ElementTransformList(parse, index), s, &s);
  if (type == kElementUse) {
    const auto* use = static_cast<const UseRecord*>(parse->elementTable[index].elementRecord);
    const Matrix move{1,
                      0,
                      0,
                      1,
                      ResolvedLength(ctx, use->x, kAxisHorizontal),
                      ResolvedLength(ctx, use->y, kAxisVertical)};
    // The move is multiplied on the inner side, so x and y are measured in the space after the
    // use's own transform: under a scale of 2, x = 10 shifts the copies by 20.
    s = MultiplyMatrix(s, move);
  }
  return s;
}
