#pragma once
// The load step shared by fltInfo and fltLoad, and the raster delivery of fltLoad.
#include <cstdint>

#include "Deadline.h"
#include "ImagingKernel.h"
#include "VectorKernel.h"
#include "entry/Detect.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"

struct ParseContext;

// The value of a document's load flags while the builder runs.
inline constexpr std::int32_t kBuildLoadFlags = 0x2002;

// Builds `document` from the drawing read into `ctx` (BuildDocument) with kBuildLoadFlags as
// the document's load flags, given back their previous value afterwards.
[[nodiscard]] std::int32_t BuildWithLoadFlags(VectorKernel::Document* document, ParseContext* ctx,
                                              const InfoRecord* info, const LoadRecord* load);

// Parses the open `file` (positioned by format detection) and builds it into `document`. Exactly
// one of `info` and `load` is given. The document's load flags hold kBuildLoadFlags while the
// builder runs and their previous value afterwards. SUCCESS or the first failure.
// The reading follows the options of the host's record: it is lenient when `sink` says so,
// reports go to `sink`, and a gzip `container` is expanded first. A failure that nothing reported
// yet is reported here. The load keeps within the budgets of the options (svg/LoadBudget.h) and
// `deadline`, the deadline of the entry point's call: reaching one ends the load with its result.
[[nodiscard]] std::int32_t LoadSvgIntoDocument(ImagingKernel::FileHandle file,
                                               VectorKernel::Document* document,
                                               const InfoRecord* info, const LoadRecord* load,
                                               svg::DiagnosticSink* sink, SvgContainer container,
                                               ImagingKernel::Deadline deadline);

// Renders `document` into a white 24-bit raster of the load record's size (a transparent 32-bit
// one with kOptionAlphaRows) and hands it to the row callback one row at a time (row flags 3,
// plus 4 on the first row and 8 on the last), with the options' rowCallbackContext when set,
// else the record's rowContext. Rows go out in order as soon as the bands of the drawing down to
// them are drawn, so the raster is never held whole. SUCCESS once every row is delivered (what
// could not be drawn stays white), the first answer of the callback other than SUCCESS, which
// stops the drawing, or ERROR_NO_MEMORY or a kernel failure. It draws only until `deadline`:
// ERROR_TIMEOUT, reported to `sink`, when that passes first, after the rows above the stop.
[[nodiscard]] std::int32_t RenderAndDeliver(const LoadRecord* load,
                                            VectorKernel::Document* document,
                                            ImagingKernel::Deadline deadline,
                                            svg::DiagnosticSink* sink);
