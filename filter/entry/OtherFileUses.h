#pragma once
// Full drawing: uses of elements of other files ("other.svg#id"). The builder cannot read
// files, so the load step reads each file such uses name into the drawing's own parse context,
// after the drawing's entries and, as in defs, not drawn where it stands; each use then shows
// the element of that id as it shows one of its own drawing.
#include <cstdint>

#include "read/ParseContext.h"
#include "svg/HostRecords.h"

// Files one load reads for its uses of other files' elements, at every depth.
inline constexpr std::int32_t kMaxUseFiles = 16;

// Reads the files the uses of `ctx` name (and those their uses name, relative to their own
// folder) through the host's readImageFile service, each once, and sets each use's
// otherFileTarget. A file or id that cannot be found leaves the use out with a warning. The
// files' elements count against the load's budgets. SUCCESS, ERROR_NO_MEMORY or a budget's stop.
[[nodiscard]] std::int32_t ReadOtherFileUses(ParseContext* ctx, const InfoRecord* info,
                                             const LoadRecord* load);
