#pragma once
// Hands one refusal or warning to the host's diagnostics callback, when the host set one.
// The strings are copied into NUL-terminated buffers for the call; a long value is cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svg/HostRecords.h"

namespace svg {

// What a diagnostic says, before it is cut to the record's buffers.
struct DiagnosticReport {
  std::int32_t severity = kDiagnosticError;
  std::int32_t code = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t count = 1;
  std::string_view element;
  std::string_view attribute;
  std::string_view value;
  std::string_view reason;
};

// Longest value handed on; longer ones end in "...".
inline constexpr std::size_t kDiagnosticValueLength = 60;

namespace detail {
template <std::size_t N>
void CopyCut(char (&out)[N], std::string_view text, std::size_t limit) {
  static_assert(N > 4);
  limit = std::min(limit, N - 1);
  if (text.size() <= limit) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
    return;
  }
  const std::size_t kept = limit - 3;
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept), out);
  std::copy_n("...", 4, out + kept);
}
}  // namespace detail

inline void ReportDiagnostic(const FilterOptions* options, const DiagnosticReport& report) {
  if (options == nullptr || options->diagnostics == nullptr) return;
  char element[64];
  char attribute[64];
  char value[kDiagnosticValueLength + 1];
  char reason[128];
  detail::CopyCut(element, report.element, sizeof element - 1);
  detail::CopyCut(attribute, report.attribute, sizeof attribute - 1);
  detail::CopyCut(value, report.value, kDiagnosticValueLength);
  detail::CopyCut(reason, report.reason, sizeof reason - 1);
  const Diagnostic diagnostic{report.severity, report.code,  report.line,
                              report.column,   report.count, element,
                              attribute,       value,        reason};
  options->diagnostics(options->diagnosticsContext, &diagnostic);
}

}  // namespace svg
