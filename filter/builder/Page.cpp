// The page under full drawing (see Page.h).
#include "builder/Page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "read/DrawingProperties.h"

std::int32_t SetPageFromRoot(BuildContext* ctx, const SvgRecord* svg) {
  if (!ctx->full || !svg) return SUCCESS;
  const ViewBoxValue& box = svg->viewBox;
  const bool hasBox = box.width > 0 && box.height > 0 && std::isfinite(box.width) &&
                      std::isfinite(box.height) && std::isfinite(box.x) && std::isfinite(box.y);
  // Absolute sizes in pixels at 96 dots per inch; a percentage counts as not given.
  auto absolute = [&](const LengthValue& l, std::int32_t axis, double* out) {
    if (l.percent == 1) return false;
    *out = FullDrawingUserLength(ctx, l, axis, kPercentPerAxis);
    return std::isfinite(*out) && *out > 0;
  };
  double width = 0, height = 0;
  const bool hasWidth = absolute(svg->width, kAxisHorizontal, &width);
  const bool hasHeight = absolute(svg->height, kAxisVertical, &height);
  VectorKernel::PageRecord page{};
  page.size = VectorKernel::kPageRecordSize;
  if (hasBox) {
    // A missing side takes the viewBox's aspect; without either the viewBox gives the size.
    if (!hasWidth && !hasHeight) {
      width = box.width;
      height = box.height;
    } else if (!hasWidth) {
      width = height * box.width / box.height;
    } else if (!hasHeight) {
      height = width * box.height / box.width;
    }
    double sx = width / box.width, sy = height / box.height;
    const std::int32_t align = svg->preserveAspectRatio.alignment;
    double ax = 0, ay = 0;
    if (align != kAlignNone) {
      const double s =
          svg->preserveAspectRatio.meetOrSlice == kSlice ? std::max(sx, sy) : std::min(sx, sy);
      sx = sy = s;
      const std::int32_t a = std::clamp(align, 1, 9) - 1;
      ax = (a % 3) * 0.5;
      ay = (a / 3) * 0.5;
    }
    const double tx = -box.x * sx + (width - box.width * sx) * ax;
    const double ty = -box.y * sy + (height - box.height * sy) * ay;
    // Document (x, flip - y) to page pixels.
    const double m[6] = {sx, 0, 0, -sy, tx, ty + sy * ctx->flip};
    std::memcpy(page.matrix, m, sizeof m);
    ctx->nearestViewportWidth = box.width;
    ctx->nearestViewportHeight = box.height;
  } else {
    if (!hasWidth || !hasHeight) {
      ctx->pageFromExtent = 1;  // sized by the drawing once it is built
      return SUCCESS;
    }
    const double m[6] = {1, 0, 0, -1, 0, ctx->flip};
    std::memcpy(page.matrix, m, sizeof m);
    ctx->nearestViewportWidth = width;
    ctx->nearestViewportHeight = height;
  }
  page.width = width;
  page.height = height;
  for (double v : page.matrix)
    if (!std::isfinite(v)) return SUCCESS;
  if (!std::isfinite(width) || !std::isfinite(height)) return SUCCESS;
  const std::int32_t rc = VectorKernel::SetDocumentPage(ctx->document, &page);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

std::int32_t SizePageToDrawing(BuildContext* ctx) {
  if (!ctx->full || !ctx->pageFromExtent) return SUCCESS;
  VectorKernel::Point lower{}, upper{};
  if (VectorKernel::GetDocumentBounds(ctx->document, &lower, &upper) != SUCCESS) return SUCCESS;
  VectorKernel::PageRecord page{};
  page.size = VectorKernel::kPageRecordSize;
  page.width = std::ceil(upper.x - lower.x);
  page.height = std::ceil(upper.y - lower.y);
  if (!(page.width >= 1) || !(page.height >= 1) || !std::isfinite(page.width) ||
      !std::isfinite(page.height))
    return SUCCESS;
  const double m[6] = {1, 0, 0, -1, 0, ctx->flip};
  std::memcpy(page.matrix, m, sizeof m);
  const std::int32_t rc = VectorKernel::SetDocumentPage(ctx->document, &page);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

namespace {

// The root's user space on the page: the page's matrix after the turn of the y axis.
Matrix UserSpaceOnPage(const BuildContext* ctx, double* width, double* height) {
  VectorKernel::PageRecord page{};
  *width = *height = 0;
  // A page sized by the drawing has user space at its top left corner and no size yet.
  if (VectorKernel::GetDocumentPage(ctx->document, &page) != SUCCESS) return kIdentityMatrix;
  *width = page.width;
  *height = page.height;
  const double* m = page.matrix;
  const Matrix document{m[0], m[1], m[2], m[3], m[4], m[5]};
  return MultiplyMatrix(document, Matrix{1, 0, 0, -1, 0, ctx->flip});
}

// One coordinate of the origin on the page: a percentage of the box's side, or a length.
double PageOrigin(BuildContext* ctx, const LengthValue& v, std::int32_t axis, double side) {
  if (v.percent) return v.value * side / 100;
  return FullDrawingUserLength(ctx, v, axis, kPercentPerAxis);
}

}  // namespace

bool RootTransformInUserSpace(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                              const SvgRecord* svg, Matrix* out) {
  if (!ctx->full || !svg || !svg->common.transform) return false;
  double width = 0, height = 0;
  const Matrix onPage = UserSpaceOnPage(ctx, &width, &height);
  Matrix toUser;
  if (!InvertMatrix(onPage, &toUser)) return false;
  double x = width / 2, y = height / 2;
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  if (block && block->drawing.originGiven) {
    x = PageOrigin(ctx, block->drawing.originX, kAxisHorizontal, width);
    y = PageOrigin(ctx, block->drawing.originY, kAxisVertical, height);
  }
  Matrix onBox;
  ComposeTransformList(svg->common.transform, Matrix{1, 0, 0, 1, x, y}, &onBox);
  onBox = MultiplyMatrix(onBox, Matrix{1, 0, 0, 1, -x, -y});
  *out = MultiplyMatrix(toUser, MultiplyMatrix(onBox, onPage));
  return MatrixIsFinite(*out);
}
