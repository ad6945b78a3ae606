// Builds the man page from its source and the option table: bdu-man-page SOURCE PAGE.
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/options/man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bdu-man-page SOURCE PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  const std::string source(std::istreambuf_iterator<char>(in), {});
  const auto page = app::manPageWithOptions(source);
  if (!page) {
    std::cerr << argv[1] << ": " << page.error().line << '\n';
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *page;
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
