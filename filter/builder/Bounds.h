#pragma once
// The smallest axis-aligned box around the points added to it, in whatever space they are given.
#include <algorithm>
#include <cstdint>

struct Bounds {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty = true;
  void Add(double x, double y) {
    if (empty) {
      minX = maxX = x;
      minY = maxY = y;
      empty = false;
      return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // True when the box has an area to map onto (bounding-box units need one).
  bool Usable() const { return !empty && maxX - minX > 0 && maxY - minY > 0; }
};

// The bounds of a vector kernel description of `kind` in its own (turned-over) space: curves by
// their extremes rather than their control points, a text by its outline. Empty for a kind
// without points.
Bounds DescriptionBounds(const void* description, std::int32_t kind);
