#pragma once
// JSON of the filter records of full drawing in a listing.
#include <cstdint>
#include <string>

#include "VectorKernel.h"

// `, "filters": [...]` when the document keeps filter records; empty otherwise.
std::string DocumentFiltersJson(VectorKernel::Document* document);
// `, "filter": id` when opacity group `group` is drawn through a filter; empty otherwise.
std::string GroupFilterJson(VectorKernel::Document* document, std::int32_t group);
