#pragma once
// Drawing a document onto a caller's Cairo context: the one drawing path behind the raster calls
// of VectorKernel.h, open to callers that make their own surfaces (PDF, PostScript, SVG,
// recording) or draw into a host's context. Only Cairo-aware code includes this header; it
// declares cairo_t itself rather than pulling in cairo.h.
#include <cstdint>

#include "Deadline.h"
#include "VectorRecords.h"

typedef struct _cairo cairo_t;

namespace VectorKernel {

// DrawTarget::flags: paint the target's rectangle opaque white before drawing, as the PNG debug
// helper does. Without it the parts of the target the document does not cover are left as they
// were (transparent on a new surface), as RenderToDC leaves the pixels it does not draw.
inline constexpr std::int32_t kDrawWhiteBackground = 1;

// The rectangle the document is drawn into, and how.
struct DrawTarget {
  // The target's size in device units: the units of the context's user space at the call, from
  // its origin. A raster call drawing into width x height pixels draws what DrawToCairo draws for
  // a target of width x height on an untransformed context of an image surface.
  double width;
  double height;
  std::int32_t flags;                       // kDrawWhiteBackground or 0
  const ImagingKernel::Deadline* deadline;  // null or unset: draw everything
};

// Draws the document onto `cr` as RenderToDC draws it into pixels: fitted into the document's
// viewport (offset 16, in target units) when that has a positive size, else into the whole
// target, with the same fit, page handling, antialiasing (the render option at offset 468) and
// unhinted text. The context's matrix and clip at the call apply on top: a caller's transform
// moves or scales the whole picture, and nothing is drawn outside the target's rectangle or the
// caller's clip. Effects the kernel draws through offscreen images (masks, clip groups, pattern
// tiles) are made at one pixel per unit of the surface's device space.
//
// The caller owns `cr`, its surface and the document; nothing is kept after the call. The
// context is left as found: its state is saved and restored around the drawing and its current
// path put back, and every group the drawing pushes is popped. Only an error status the drawing
// runs into stays, as Cairo's errors do. The document must not change while it is drawn.
//
// The deadline is checked before drawing and between objects (and slices of long paths, as for
// RenderToDCUntil); ERROR_TIMEOUT when the drawing stopped, the surface then holding what was
// drawn so far. Other results: ERROR_INV_PARAMETER for a null context, document or target, a
// target without a positive finite size, or a context already in an error status (nothing is
// drawn) or a surface already finished; ERROR_NO_MEMORY when the context fails otherwise while
// drawing; SUCCESS, also when the document draws nothing. A surface that writes its output
// reports a failed write at cairo_show_page or cairo_surface_finish, which are the caller's.
[[nodiscard]] std::int32_t DrawToCairo(cairo_t* cr, Document* document, const DrawTarget* target);

}  // namespace VectorKernel
