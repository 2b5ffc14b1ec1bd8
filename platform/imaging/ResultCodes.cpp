/*
 * Turns a numeric result code into readable text through one constant table, which the name lookup
 * scans and the description builds on.
 */
#include "ResultCodes.h"

namespace {
struct NamedResult {
  std::int32_t code;
  const char* name;
};
// A constant declared in the header but left out here still compiles, and its code then reads as
// unknown.
constexpr NamedResult kResultNames[] = {
    {SUCCESS, "SUCCESS"},
    {ERROR_NO_MEMORY, "ERROR_NO_MEMORY"},
    {ERROR_FILE_READ, "ERROR_FILE_READ"},
    {ERROR_FILE_WRITE, "ERROR_FILE_WRITE"},
    {ERROR_FILE_FORMAT, "ERROR_FILE_FORMAT"},
    {ERROR_INV_PARAMETER, "ERROR_INV_PARAMETER"},
    {ERROR_FILE_OPEN, "ERROR_FILE_OPEN"},
    {ERROR_NO_BUFFER, "ERROR_NO_BUFFER"},
    {ERROR_ROOT_NOT_SVG, "ERROR_ROOT_NOT_SVG"},
    {ERROR_NO_ROOT, "ERROR_NO_ROOT"},
    {ERROR_UNSUPPORTED_ELEMENT, "ERROR_UNSUPPORTED_ELEMENT"},
    {ERROR_DUPLICATE_ATTRIBUTE, "ERROR_DUPLICATE_ATTRIBUTE"},
    {ERROR_NOT_HANDLED, "ERROR_NOT_HANDLED"},
    {ERROR_BAD_VALUE, "ERROR_BAD_VALUE"},
    {ERROR_MISSING_ATTRIBUTE, "ERROR_MISSING_ATTRIBUTE"},
    {ERROR_ODD_POINT_COUNT, "ERROR_ODD_POINT_COUNT"},
    {ERROR_BAD_POINT_LIST, "ERROR_BAD_POINT_LIST"},
    {ERROR_TIMEOUT, "ERROR_TIMEOUT"},
};
}  // namespace

const char* ResultName(std::int32_t code) {
  // Codes are sparse (-30, then -771), so this searches instead of indexing; the returned literal
  // is never freed.
  for (const auto& r : kResultNames)
    if (r.code == code) return r.name;
  return nullptr;
}

std::string DescribeResult(std::int32_t code) {
  const char* name = ResultName(code);
  // Building a std::string from null is undefined, hence the fallback: -777 gives "RESULT (-777)".
  return std::string(name ? name : "RESULT") + " (" + std::to_string(code) + ")";
}
