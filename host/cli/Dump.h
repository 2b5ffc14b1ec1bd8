#pragma once
// Listings of what a load built: the document's counts, and one entry per vector object with its
// kind, visibility, attributes, bounds, pen, brush and geometry, as text lines or as JSON.
#include <cstdint>
#include <string>

#include "VectorKernel.h"

struct DocumentCounts {
  std::int32_t layers = 0;
  std::int32_t groups = 0;
  std::int32_t objects = 0;
};
DocumentCounts CountDocument(VectorKernel::Document* document);

// One line per object.
std::string DumpText(VectorKernel::Document* document);
// The JSON array of the objects, without the surrounding object.
std::string DumpJsonObjects(VectorKernel::Document* document);
// The JSON entries, as DumpJsonObjects gives them, of the objects with the given ids that only
// pattern tiles show (VectorKernel::AddTileObject), separated by commas.
std::string DumpJsonTileObjects(VectorKernel::Document* document, const std::int32_t* ids,
                                std::int32_t count);

// "#RRGGBB" of a 0x00BBGGRR colour.
std::string ColourText(std::uint32_t colour);
// A JSON string literal.
std::string JsonString(const std::string& text);
// A number as JSON takes it (null for NaN and the infinities).
std::string JsonNumber(double value);
// A JSON array of `count` numbers, each as JsonNumber writes it.
std::string JsonNumbers(const double* values, std::int32_t count);
