// The user space an element is built in (see UserSpace.h).
#include "builder/UserSpace.h"

#include "read/ElementRecords.h"

const TransformNode* ElementTransformList(ParseContext* parse, std::int32_t index) {
  void* record = parse->elementTable[index].elementRecord;
  if (!record) return nullptr;
  switch (parse->elementTable[index].elementType) {
    case kElementG:
      return static_cast<GRecord*>(record)->common.transform;
    case kElementUse:
      return static_cast<UseRecord*>(record)->common.transform;
    case kElementImage:
      return static_cast<ImageRecord*>(record)->common.transform;
    case kElementPath:
      return static_cast<PathRecord*>(record)->common.transform;
    case kElementRect:
      return static_cast<RectRecord*>(record)->common.transform;
    case kElementCircle:
      return static_cast<CircleRecord*>(record)->common.transform;
    case kElementEllipse:
      return static_cast<EllipseRecord*>(record)->common.transform;
    case kElementLine:
      return static_cast<LineRecord*>(record)->common.transform;
    case kElementPolyline:
    case kElementPolygon:
      return static_cast<PolyRecord*>(record)->common.transform;
    case kElementText:
      return static_cast<TextRecord*>(record)->common.transform;
    case kElementA:
      return static_cast<AnchorRecord*>(record)->common.transform;
    default:
      return nullptr;
  }
}

Matrix ElementUserSpace(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  Matrix s = UserSpaceNow(ctx);
  const std::int32_t type = parse->elementTable[index].elementType;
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
    s = MultiplyMatrix(s, move);
  }
  return s;
}
