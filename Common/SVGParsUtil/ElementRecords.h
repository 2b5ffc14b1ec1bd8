#pragma once
// The per-element records that the attribute readers fill, and their release routines.
#include <cstdint>

struct PresentationBlock;

// Frees everything the reader of `elementType` allocated in `record`, then the record itself.
// A null record does nothing.
void ReleaseElementRecord(std::int32_t elementType, void* record);
// The presentation block inside `record`, or null when records of this type have none.
PresentationBlock* RecordPresentationBlock(std::int32_t elementType, void* record);
