#pragma once
// The commands of svgfilter. Each returns the process exit status: 0 on success, 1 when the
// filter refused or failed, 2 on bad usage.
#include <ostream>
#include <string>
#include <vector>

int RunSvgFilter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
