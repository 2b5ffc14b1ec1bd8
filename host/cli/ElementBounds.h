#pragma once
// The bounds of the elements the filter noted (Session::origins): in user units (y down), from
// the objects built for each element and the elements inside it, and in pixels of the raster.
#include <vector>

#include "Session.h"

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool set = false;  // false: nothing was built for the element
};

// One box per noted element, in the order of Session::origins.elements.
std::vector<Box> ElementBoxes(const Session& s);
// A box in user units as pixels of the described raster; none without a page.
Box PixelBox(const Session& s, const Box& user);
