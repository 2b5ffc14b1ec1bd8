// Use-instance identity under full drawing (see UseSerials.h).
#include "builder/UseSerials.h"

#include "base/Tracked.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";
}  // namespace

struct UseSerials {
  std::int32_t serials[kSubstitutionStackSize];  // per substitution stack position
  std::int32_t counter;
};

std::int32_t BeginUseSerials(BuildContext* ctx) {
  ctx->useSerials = svg::AllocZeroed<UseSerials>(1, __LINE__, kModuleName);
  return ctx->useSerials ? SUCCESS : ERROR_NO_MEMORY;
}

void EndUseSerials(BuildContext* ctx) {
  SVG_FREE(ctx->useSerials);
  ctx->useSerials = nullptr;
}

void NoteUseExpansion(BuildContext* ctx, std::int32_t depth) {
  UseSerials* u = ctx->useSerials;
  if (!u || depth < 0 || depth >= kSubstitutionStackSize) return;
  u->serials[depth] = ++u->counter;
}

std::int32_t UseSerialAtDepth(const BuildContext* ctx, std::int32_t depth) {
  const UseSerials* u = ctx->useSerials;
  if (!u || depth <= 0 || depth > kSubstitutionStackSize) return 0;
  return u->serials[depth - 1];
}

std::int32_t CurrentUseSerial(const BuildContext* ctx) {
  const std::int32_t depth = ctx->parse ? ctx->parse->substitutionCount : 0;
  if (!ctx->useSerials) return 0;
  // The content of a marker instance is another instance of its elements, as the opacity
  // groups' keys say (OpacityGroups.cpp); a use inside it makes copies of its own.
  if (ctx->markerDepth > 0) {
    const MarkerFrame& frame = ctx->markerFrames[ctx->markerDepth - 1];
    if (depth <= frame.substitutionDepth) return frame.serial;
  }
  return UseSerialAtDepth(ctx, depth);
}
