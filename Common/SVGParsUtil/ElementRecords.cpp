/*
 * Frees a record as a single block and reports no presentation block, whatever the element type.
 */
#include "SVGParsUtil/ElementRecords.h"

#include "Tracked.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";
}

void ReleaseElementRecord(std::int32_t, void* record) { SVG_FREE(record); }

PresentationBlock* RecordPresentationBlock(std::int32_t, void*) { return nullptr; }
