#include <iostream>
#include <string>
#include <vector>

#include "radreport_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return rad::report::Main(args, std::cout, std::cerr);
}
