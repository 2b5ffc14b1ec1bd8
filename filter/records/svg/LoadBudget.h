#pragma once
// What one load may cost: elements read, kernel objects built and the time it may take. Every
// load has a budget, also when the host leaves the options block zero, because a document of
// unbounded cost is a fault: zero budgets mean the defaults (kDefaultMaxElements,
// kDefaultMaxObjects, no deadline); the attributes of one element are bounded by
// kDefaultMaxAttributes. Reaching a budget ends the load with a result (ERROR_NO_MEMORY
// for elements, attributes and objects, ERROR_TIMEOUT for the deadline) and a diagnostic naming the
// budget.
//
// The object budget bounds memory too: an object holds about 500 bytes, and its points (a
// raster's pixels eight to a point, a text's characters one each) are counted as further
// objects, one per kPointsPerObject. Path segments, points lists and class names (an object
// each) are counted against it while they are read already, so that a huge path or class list is
// refused before the reading itself takes the memory.
#include <cstdint>
#include <cstdio>

#include "Deadline.h"
#include "ResultCodes.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"

namespace svg {

inline constexpr std::int64_t kPointsPerObject = 4;
// Attributes one element may hold. Drawings hold a few dozen at most; a start tag of millions
// would cost seconds of reading and a warning each before any budget of the whole load noticed.
inline constexpr std::int64_t kDefaultMaxAttributes = 10000;
// Stops one gradient draws with: a gradient of more is thinned to this many, evenly spread, with a
// warning. Drawing a gradient costs the square of its stops; drawings hold a few dozen.
inline constexpr std::int64_t kMaxGradientStops = 10000;

struct LoadBudget {
  const FilterOptions* options = nullptr;  // where diagnostics go; may be null
  DiagnosticSink* sink = nullptr;          // the load's diagnostics, when it has them
  std::int64_t maxElements = kDefaultMaxElements;
  std::int64_t maxObjects = kDefaultMaxObjects;
  std::int64_t maxAttributes = kDefaultMaxAttributes;  // per element
  ImagingKernel::Deadline deadline;
  std::int64_t pointsRead = 0;     // path segments and points read so far
  std::int64_t objectsBuilt = 0;   // objects added, their points included (kPointsPerObject each)
  std::int32_t stopped = SUCCESS;  // the result that ended the load once a budget was reached
};

// The budget of a load with the host's options (null: the defaults) and the deadline of the call.
inline LoadBudget MakeLoadBudget(const FilterOptions* options, ImagingKernel::Deadline deadline) {
  LoadBudget budget;
  budget.options = options;
  if (options && options->maxElements) budget.maxElements = options->maxElements;
  if (options && options->maxObjects) budget.maxObjects = options->maxObjects;
  budget.deadline = deadline;
  return budget;
}

// The deadline of a call that began now, from the host's options.
inline ImagingKernel::Deadline CallDeadline(const FilterOptions* options) {
  return ImagingKernel::Deadline::After(options ? options->timeoutMilliseconds : 0);
}

// Ends the load with `code`: the first stop is kept and reported once.
inline std::int32_t StopLoad(LoadBudget* budget, std::int32_t code, const char* reason) {
  if (!budget) return code;
  if (budget->stopped != SUCCESS) return budget->stopped;
  budget->stopped = code;
  DiagnosticReport report;
  report.code = code;
  report.reason = reason;
  if (budget->sink)
    budget->sink->Error(report);
  else
    ReportDiagnostic(budget->options, report);
  return code;
}

// Ends the load with ERROR_NO_MEMORY for going over a count: "more than <limit> <what>".
inline std::int32_t StopOverLimit(LoadBudget* budget, long long limit, const char* what) {
  char reason[128];
  std::snprintf(reason, sizeof reason, "more than %lld %s", limit, what);
  return StopLoad(budget, ERROR_NO_MEMORY, reason);
}

inline std::int32_t StopForElements(LoadBudget* budget) {
  return StopOverLimit(budget, budget ? budget->maxElements : 0, "elements (the element budget)");
}

inline std::int32_t StopForAttributes(LoadBudget* budget) {
  return StopOverLimit(budget, budget ? budget->maxAttributes : 0,
                       "attributes on one element (the attribute budget)");
}

inline std::int32_t StopForInputSize(LoadBudget* budget) {
  return StopOverLimit(budget, kMaxInputBytes, "bytes of text (the input limit)");
}

inline std::int32_t StopForObjects(LoadBudget* budget) {
  return StopOverLimit(budget, budget ? budget->maxObjects : 0,
                       "objects, uses, points and class names included (the object budget)");
}

// The pattern tiles a drawing draws, and the objects drawn into them, are bounded by the object
// budget too (VectorKernel::SetPatternDrawBudget).
inline std::int32_t StopForPatternDraws(LoadBudget* budget) {
  return StopOverLimit(budget, budget ? budget->maxObjects : 0,
                       "pattern tiles and objects in them drawn (the pattern budget)");
}

inline std::int32_t StopForDeadline(LoadBudget* budget) {
  return StopLoad(budget, ERROR_TIMEOUT, "the deadline passed (the time budget)");
}

// SUCCESS, or the stop once the deadline has passed.
inline std::int32_t CheckDeadline(LoadBudget* budget) {
  if (!budget) return SUCCESS;
  if (budget->stopped != SUCCESS) return budget->stopped;
  return budget->deadline.Passed() ? StopForDeadline(budget) : SUCCESS;
}

// How many more path segments or points may be read; no bound without a budget.
inline std::int64_t ReadPointsLeft(const LoadBudget* budget) {
  if (!budget) return INT64_MAX;
  const std::int64_t allowed = budget->maxObjects * kPointsPerObject;
  return budget->pointsRead >= allowed ? 0 : allowed - budget->pointsRead;
}

inline void CountReadPoints(LoadBudget* budget, std::int64_t points) {
  if (budget) budget->pointsRead += points;
}

// Counts one object with `points` points; SUCCESS, or the stop when the object budget is spent.
inline std::int32_t ChargeObject(LoadBudget* budget, std::int64_t points) {
  if (!budget) return SUCCESS;
  if (budget->stopped != SUCCESS) return budget->stopped;
  budget->objectsBuilt += 1 + points / kPointsPerObject;
  return budget->objectsBuilt > budget->maxObjects ? StopForObjects(budget) : SUCCESS;
}

}  // namespace svg
