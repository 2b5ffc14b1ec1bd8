// svgfilter: the command-line host of the SVG filter module.
#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunSvgFilter(args, std::cout, std::cerr);
}
