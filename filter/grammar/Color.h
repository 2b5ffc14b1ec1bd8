#pragma once
// Colours and paints. Reading only classifies a value and keeps its text or numbers in a
// PaintValue; the builder resolves it to a 24-bit colour (red in the lowest byte) later, through
// the table of 168 named colours whose last 28 entries are the platform's system colours.
#include <cstdint>

#include "grammar/Values.h"

// PaintValue::form
inline constexpr std::int32_t kColorFormHex = 0;         // text holds "#" and hex digits
inline constexpr std::int32_t kColorFormComponents = 1;  // red, green, blue
inline constexpr std::int32_t kColorFormName = 2;        // text holds a colour name

// PaintValue::kind for fill and stroke
inline constexpr std::int32_t kPaintNone = 0;
inline constexpr std::int32_t kPaintCurrentColor = 1;
inline constexpr std::int32_t kPaintColor = 2;
inline constexpr std::int32_t kPaintReference = 3;  // text holds the referenced id
inline constexpr std::int32_t kPaintUnset = 4;      // set by no element from the root down
// Lenient reading only: the fill or stroke of the context element (the marked shape for a
// marker's content, the use for the content it shows); the builder puts that paint in its place.
inline constexpr std::int32_t kPaintContextFill = 5;
inline constexpr std::int32_t kPaintContextStroke = 6;
// PaintValue::kind for stop-color
inline constexpr std::int32_t kStopCurrentColor = 0;
inline constexpr std::int32_t kStopColor = 1;

// PaintValue::fallback: what a reference paints when it names no paint server (lenient
// reading keeps it; the basic grammar leaves it absent).
inline constexpr std::int32_t kFallbackAbsent = 0;
inline constexpr std::int32_t kFallbackNone = 1;
inline constexpr std::int32_t kFallbackColour = 2;  // fallbackColour
inline constexpr std::int32_t kFallbackCurrentColor = 3;

struct PaintValue {
  NumberValue red;  // value and percent flag of the rgb( ) components
  NumberValue green;
  NumberValue blue;
  std::int32_t form;
  char* text;  // owning: the hex text with its "#", the colour name, or the referenced id
  std::int32_t kind;
  std::int32_t fallback;         // kFallback*, for kind kPaintReference
  std::uint32_t fallbackColour;  // 0x00BBGGRR
  // What a colour of lenient reading lacks of full alpha (rgba(), hsla(), #rgba, transparent):
  // 1 - its alpha, so that 0, the value of a zeroed paint, is opaque.
  double transparency;
};

// Releases the text.
void FreePaintValue(PaintValue* paint);

// Reading side: each frees the text it replaces.
[[nodiscard]] std::int32_t ParsePaint(const char* value, PaintValue* paint);  // fill, stroke
[[nodiscard]] std::int32_t ParseColor(const char* value,
                                      PaintValue* paint);  // colour without keywords
[[nodiscard]] std::int32_t ParseStopColor(const char* value, PaintValue* paint);  // stop-color
[[nodiscard]] std::int32_t ParseRgbColor(const char* value, PaintValue* paint);   // rgb( ) notation

// Building side. Colours are 0x00BBGGRR.
// A fill or stroke of kind none, currentColor or colour; `current` is the builder's current
// fill colour for a fill and its current stroke colour for a stroke.
std::uint32_t ResolvePaintColor(const PaintValue* paint, bool isStroke, std::uint32_t currentFill,
                                std::uint32_t currentStroke, bool* noPaint);
std::uint32_t ResolveStopColor(const PaintValue* stop, std::uint32_t currentFill);
// The named colour (ASCII case ignored), or `fallback` with *found false.
std::uint32_t LookupNamedColor(const char* name, std::uint32_t fallback, bool* found);

inline constexpr std::int32_t kNamedColorCount = 168;
inline constexpr std::int32_t kSystemColorFirst = 140;
struct NamedColor {
  const char* name;
  std::uint32_t rgb;  // 0xRRGGBB
};
// The table with the system colours filled in; filled once, safely, on first use.
const NamedColor* NamedColorTable();
