// svgfilter: the command-line host of the SVG filter module.
#include <iostream>

#include "BatchCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunCommandLine(args, std::cout, std::cerr);
}
