#pragma once
// Conversions of numbers read from documents, which can hold any value a decimal conversion
// yields (1e300, inf, nan): a plain cast of such a value to an integer is undefined.
#include <cmath>
#include <cstdint>

namespace numeric {

// Truncates toward zero like a cast, saturating at the 32-bit range; NaN gives 0.
inline std::int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace numeric
