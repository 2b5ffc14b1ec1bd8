#pragma once
// The load step shared by fltInfo and fltLoad, and the raster delivery of fltLoad.
#include <cstdint>

#include "Deadline.h"
#include "ImagingKernel.h"
#include "VectorKernel.h"
#include "entry/Detect.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"

// The value of a document's load flags while the builder runs.
inline constexpr std::int32_t kBuildLoadFlags = 0x2002;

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

// Renders `document` into a white 24-bit raster of the load record's size and hands it to the
// row callback. SUCCESS, ERROR_NO_MEMORY, a kernel failure, or the first answer of the callback
// other than SUCCESS. It draws only until `deadline`: ERROR_TIMEOUT, reported to `sink`, and no
// row delivered, when that passes first.
[[nodiscard]] std::int32_t RenderAndDeliver(const LoadRecord* load,
                                            VectorKernel::Document* document,
                                            ImagingKernel::Deadline deadline,
                                            svg::DiagnosticSink* sink);

// Hands the rows of `local` to the load's row callback one by one (row flags 3, plus 4 on the
// first row and 8 on the last), with the options' rowCallbackContext when set, else the record's
// rowContext, stopping at the first answer other than SUCCESS, which it returns.
[[nodiscard]] std::int32_t DeliverRows(const LoadRecord* load, ImagingKernel::BitmapRecord* local);
