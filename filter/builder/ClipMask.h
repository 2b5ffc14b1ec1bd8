#pragma once
// Clipping and masking under full drawing: clip-path (either clipPathUnits, each child's
// clip-rule, a clip-path on the clipPath itself), the mask property with the mask element's
// units, region and mask-type, and the viewport of a nested svg element unless its overflow is
// visible. They become the kernel's clip groups and masks (Extension.h).
//
// Shapes and images name their clip group and mask in their own extension; any other element
// (g, use, a, text, a nested svg) is drawn as a layer (an opacity group, of alpha 1 unless its
// opacity says otherwise) that names them. What a clip group or mask holds depends on the
// element's user space, known when its properties are resolved, and on its bounding box and the
// objects of the clipPath and mask elements, known once everything is built: the groups are made
// empty when the first object needs them and filled by FinishClipMask.
//
// The state lives in BuildContext::clipMask, made with full drawing; every call does nothing
// without it. The specified clip model (ClipPaths.cpp) is not used with full drawing.
#include <cstdint>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"
#include "read/ParseContext.h"

std::int32_t BeginClipMask(BuildContext* ctx);
void EndClipMask(BuildContext* ctx);

// True when element `index` is drawn as a layer for its clip, mask, viewport or filter.
bool HasLayerEffects(ParseContext* parse, std::int32_t index);

// Notes the clip, mask and viewport of element `index` (reached in the use expansion `serial`, 0
// for the document's own), whose properties are being resolved: its user space is the one the
// builder maps its content with now. SUCCESS or ERROR_NO_MEMORY.
std::int32_t NoteElementEffects(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                std::int32_t serial);

// The layer `group` was made for element `element` (in `serial`): it gets its clip group and
// mask.
std::int32_t AttachLayerEffects(BuildContext* ctx, std::int32_t element, std::int32_t serial,
                                std::int32_t group);

// True when the object of shape or image `owner` being added has a clip or mask that needs its
// box.
bool ObjectEffectsNeedBox(const BuildContext* ctx, std::int32_t owner, std::int32_t serial);
// The clip group and mask of the object of `owner` being added (0 each when none); `box` is the
// description's box (in its own space, y turned over), used when the units ask for it.
std::int32_t AttachObjectEffects(BuildContext* ctx, std::int32_t owner, std::int32_t serial,
                                 const Bounds& box, std::int32_t* clipGroup, std::int32_t* mask);

// Marker instances (Markers.h) are clipped by a clip group of their own: every object an
// instance draws is drawn inside it unless it has a clip of its own, and the clip groups of the
// instance's content are made inside it. SetMarkerClipGroup makes `group` (0: none) the one of
// the instance being built and returns the one it replaces.
std::int32_t SetMarkerClipGroup(BuildContext* ctx, std::int32_t group);
// The clip group the objects of shape `owner` (reached in `serial`) are drawn inside, made now
// when it was not yet: its own, else the marker instance's it stands in, else 0.
std::int32_t ObjectClipGroup(BuildContext* ctx, std::int32_t owner, std::int32_t serial,
                             std::int32_t* group);

// The viewport of `element` (a nested svg, or the symbol or svg a use shows), the rectangle in
// the space that is current now, clips its content unless the element's overflow is visible.
std::int32_t NoteViewportClip(BuildContext* ctx, ParseContext* parse, std::int32_t element,
                              double x, double y, double width, double height);

// True when one of the opacity groups of the chain ending in `group` is drawn inside a clip
// group.
bool LayersClip(const BuildContext* ctx, std::int32_t group);

// A text object that was added without the object index (the direct route) is entered in it, so
// that clipPath, mask and pattern content finds it.
std::int32_t NoteTextObject(BuildContext* ctx, std::int32_t element, std::int32_t objectId);

// Fills the clip groups and masks once every element is built. `indexAt` holds the object
// index's count before each entry (and after the last), `subtreeEnd` one past each entry's last
// descendant.
std::int32_t FinishClipMask(BuildContext* ctx, const std::int32_t* indexAt,
                            const std::int32_t* subtreeEnd);
