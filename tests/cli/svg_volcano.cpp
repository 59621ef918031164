// Draws volcano_svg from points on standard input, one "name coef p
// significant(0/1)" per line, for svg_test.py to parse:
//   svg_volcano THRESHOLD_P LABELLED < points > plot.svg
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "svg.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: svg_volcano THRESHOLD_P LABELLED < points\n";
    return 2;
  }
  std::vector<vornak_cli::VolcanoPoint> points;
  vornak_cli::VolcanoPoint v;
  std::string coef, p;
  int significant = 0;
  while (std::cin >> v.name >> coef >> p >> significant) {
    v.coef = std::strtod(coef.c_str(), nullptr);  // reads "nan" too
    v.p = std::strtod(p.c_str(), nullptr);
    v.significant = significant != 0;
    points.push_back(v);
  }
  std::cout << vornak_cli::volcano_svg(points, std::strtod(argv[1], nullptr),
                                       std::atoi(argv[2]), "Volcano plot");
  return 0;
}
