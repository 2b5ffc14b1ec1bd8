#pragma once
// JSON of the extension data of full drawing in a listing: an object's extension, and the
// document's page, opacity groups and pattern tiles.
#include <string>

#include "VectorKernel.h"

// {"opacity": ..., "opacityGroup": ..., "pen": {...}, "brush": {...}}
std::string ExtensionJson(const VectorKernel::ObjectExtension& extension);
// The members the document adds to the listing's object: `, "page": {...}` when it has a page,
// `, "opacityGroups": [...]` and `, "patternTiles": [...]` when it has any; empty otherwise.
std::string DocumentExtensionJson(VectorKernel::Document* document);
