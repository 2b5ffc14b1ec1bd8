#pragma once
// Use-instance identity under full drawing. Every use expansion gets a serial when it is pushed,
// and every marker instance has one (MarkerFrame::serial): the copies an expansion or instance
// makes are other instances of the same elements, with clip groups, masks and opacity groups of
// their own, told apart from the document's own elements (serial 0) by these serials.
//
// The state lives in BuildContext::useSerials, made with full drawing; without it every element
// is in serial 0.
#include <cstdint>

#include "builder/BuildContext.h"

std::int32_t BeginUseSerials(BuildContext* ctx);  // SUCCESS or ERROR_NO_MEMORY
void EndUseSerials(BuildContext* ctx);

// A use expansion was pushed at substitution stack position `depth`.
void NoteUseExpansion(BuildContext* ctx, std::int32_t depth);
// The serial of the use expansion that `depth` expansions are open in (0 for none).
std::int32_t UseSerialAtDepth(const BuildContext* ctx, std::int32_t depth);
// The use expansion or marker instance the build is in now (0: the document's own elements).
std::int32_t CurrentUseSerial(const BuildContext* ctx);
