// Fuzz target of the whole SVG reading: arbitrary bytes through the XML reader, the document walk
// and every element reader, then the lookups the builder makes. Nothing tracked may stay alive.
#include <cstdint>
#include <cstdlib>
#include <tuple>

#include "ImagingKernel.h"
#include "read/ParseContext.h"
#include "walk/Walk.h"

namespace {

// Touches what the builder reads: every id resolves to an existing entry, every child list and
// presentation block is reachable.
void CheckTable(ParseContext* ctx) {
  for (std::int32_t i = 0; i < ctx->idCount; ++i) {
    std::int32_t index = FindElementById(ctx, ctx->idTable[i].id);
    if (index < 0 || index >= ctx->elementCount) std::abort();
  }
  for (std::int32_t i = 0; i < ctx->elementCount; ++i) {
    const ElementEntry& entry = ctx->elementTable[i];
    if (entry.parentIndex >= i) std::abort();  // parents come first
    for (std::int32_t c = 0; c < entry.childCount; ++c)
      if (entry.childIndices[c] <= i || entry.childIndices[c] >= ctx->elementCount) std::abort();
    ParentStyleBlock(ctx, i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  ParseContext* ctx = nullptr;
  if (CreateParseContext(&ctx) != SUCCESS) std::abort();
  // Any result will do; the reading must only be safe and leave the context consistent.
  std::ignore = ParseSvgBuffer(ctx, reinterpret_cast<const char*>(data), size);
  CheckTable(ctx);
  FreeParseContext(ctx);
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects)
    std::abort();  // a record or a node outlived its load
  return 0;
}
