#pragma once
// Hands one refusal or warning to the host's diagnostics callback, when the host set one.
// The strings are copied into NUL-terminated buffers for the call; a long value is cut.
// DiagnosticSink collects what one load reports: refusals go to the host at once, warnings are
// counted by kind and name and handed on when the load ends, each once, with its count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ImagingKernel.h"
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

// The diagnostics of one load. Every method is cheap when the host set no callback: nothing is
// kept and nothing is allocated. Keeping a warning never fails the load: when memory runs out,
// the warning is dropped.
class DiagnosticSink {
 public:
  // `options` may be null (the specified filter, no callback); it must outlive the sink.
  explicit DiagnosticSink(const FilterOptions* options)
      : options_(options),
        lenient_(options != nullptr && (options->flags & kOptionLenient) != 0),
        wanted_(options != nullptr && options->diagnostics != nullptr) {}
  ~DiagnosticSink() {
    Flush();
    if (kept_) ImagingKernel::FreeTracked(kept_, __LINE__, kModule);
  }
  DiagnosticSink(const DiagnosticSink&) = delete;
  DiagnosticSink& operator=(const DiagnosticSink&) = delete;

  // The reading is lenient (kOptionLenient).
  bool Lenient() const { return lenient_; }
  // The host wants diagnostics: callers may skip building a report when it does not.
  bool Wanted() const { return wanted_; }
  // The host's options block; null for the specified filter.
  const FilterOptions* Options() const { return options_; }
  // A refusal was reported during this load.
  bool ErrorReported() const { return errorReported_; }

  // Hands the warnings kept so far, then the refusal, to the host.
  void Error(const DiagnosticReport& report) {
    errorReported_ = true;
    if (!wanted_) return;
    Flush();
    DiagnosticReport error = report;
    error.severity = kDiagnosticError;
    error.count = 1;
    ReportDiagnostic(options_, error);
  }

  // Counts a warning under its reason and its attribute name (the element name for a warning
  // about a whole element); the first of a kind keeps its place and value.
  void Warning(const DiagnosticReport& report) {
    if (!wanted_) return;
    const bool byElement = report.attribute.empty();
    const std::string_view name = byElement ? report.element : report.attribute;
    // The kinds kept are found through a small hash table by reason and name, so a load of a
    // million warnings compares each with one kind or two instead of every kind kept.
    const std::size_t hash = KindHash(report.reason, name, byElement);
    std::size_t slot = hash & (kSlots - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
      Kept& kept = kept_[slots_[slot] - 1];
      if (kept.Is(report.reason, name, byElement)) {
        ++kept.count;
        return;
      }
    }
    if (keptCount_ == kMaxKinds || !Grow()) {
      ++otherCount_;
      return;
    }
    kept_[keptCount_++].Keep(report);
    // Filed under the strings as kept: a reason or name cut to fit its buffer is found again
    // only by the same cut text, as a comparison with the kept strings would.
    const Kept& kept = kept_[keptCount_ - 1];
    const std::size_t keptHash =
        KindHash(kept.reason, byElement ? kept.element : kept.attribute, byElement);
    slot = keptHash & (kSlots - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots_[slot] = static_cast<std::uint16_t>(keptCount_);
  }

  // Hands on the warnings kept so far, each with its count, in the order they were first seen.
  void Flush() {
    for (std::size_t i = 0; i < keptCount_; ++i) ReportDiagnostic(options_, kept_[i].Report());
    if (keptCount_ > 0) std::fill(std::begin(slots_), std::end(slots_), std::uint16_t{0});
    keptCount_ = 0;
    if (otherCount_ > 0) {
      DiagnosticReport more;
      more.severity = kDiagnosticWarning;
      more.count = otherCount_;
      more.reason = "more warnings of other kinds";
      ReportDiagnostic(options_, more);
      otherCount_ = 0;
    }
  }

 private:
  static constexpr const char16_t* kModule = u"Common/svg/Diagnostics";
  // Distinct warnings kept per load; later kinds are only counted.
  static constexpr std::size_t kMaxKinds = 256;
  // Slots of the table over the kept kinds: at most half full.
  static constexpr std::size_t kSlots = 2 * kMaxKinds;

  // FNV-1a over the reason, the name and whether the name is an element's.
  static std::size_t KindHash(std::string_view reason, std::string_view name, bool byElement) {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](std::string_view text) {
      for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
      h = (h ^ 0xFFu) * 16777619u;  // ends the string, so "ab"+"c" differs from "a"+"bc"
    };
    mix(reason);
    mix(name);
    return (h ^ (byElement ? 1u : 0u)) * 16777619u;
  }

  struct Kept {
    char element[64];
    char attribute[64];
    char value[kDiagnosticValueLength + 1];
    char reason[128];
    std::int32_t code, line, column, count;

    bool Is(std::string_view why, std::string_view name, bool byElement) const {
      return why == reason && name == (byElement ? element : attribute) &&
             byElement == (attribute[0] == '\0');
    }
    void Keep(const DiagnosticReport& r) {
      detail::CopyCut(element, r.element, sizeof element - 1);
      detail::CopyCut(attribute, r.attribute, sizeof attribute - 1);
      detail::CopyCut(value, r.value, kDiagnosticValueLength);
      detail::CopyCut(reason, r.reason, sizeof reason - 1);
      code = r.code;
      line = r.line;
      column = r.column;
      count = 1;
    }
    DiagnosticReport Report() const {
      DiagnosticReport r;
      r.severity = kDiagnosticWarning;
      r.code = code;
      r.line = line;
      r.column = column;
      r.count = count;
      r.element = element;
      r.attribute = attribute;
      r.value = value;
      r.reason = reason;
      return r;
    }
  };

  bool Grow() {
    if (keptCount_ < capacity_) return true;
    const std::size_t capacity = capacity_ == 0 ? 16 : std::min(capacity_ * 2, kMaxKinds);
    void* grown = ImagingKernel::ReallocTracked(kept_, capacity * sizeof(Kept), __LINE__, kModule);
    if (!grown) return false;
    kept_ = static_cast<Kept*>(grown);
    capacity_ = capacity;
    return true;
  }

  const FilterOptions* options_;
  bool lenient_;
  bool wanted_;
  bool errorReported_ = false;
  Kept* kept_ = nullptr;
  std::size_t keptCount_ = 0;
  std::size_t capacity_ = 0;
  std::int32_t otherCount_ = 0;
  std::uint16_t slots_[kSlots] = {};  // 1 + index into kept_, 0 for an empty slot
};

}  // namespace svg
