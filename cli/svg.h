// Standalone SVG drawings of results: the lambda path and a screen's
// volcano plot. A small fixed layout, written directly.
#ifndef VORNAK_CLI_SVG_H
#define VORNAK_CLI_SVG_H

#include <string>
#include <vector>

#include "vornak_model.h"

namespace vornak_cli {

// One covariate's estimates along a lambda path.
struct PathLine {
  std::string name;
  std::vector<double> lam;
  std::vector<double> coef;  // NaN (no finite estimate) is left out
};

// The line of one covariate's fits along a path.
PathLine path_line(const std::string& name,
                   const std::vector<vornak_fit>& fits);

// One covariate of a screen.
struct VolcanoPoint {
  std::string name;
  double coef;       // the log hazard ratio
  double p;          // NaN (no statistic) is left out
  bool significant;  // adjusted p at most alpha
};

// The drawings, 640 x 480 pixels. Every datum is drawn as an element of
// class "datum" whose child <title> names it; the plot area's group carries
// its domain in data-x-min, data-x-max, data-y-min and data-y-max, mapped
// linearly onto the rectangle of class "frame" (y upwards), so that a reader
// can recover every value from the file.
std::string path_svg(const std::vector<PathLine>& lines,
                     const std::string& title);
// y is -log10 p; threshold_p (NaN for none) draws the line where
// significance begins; the `labelled` smallest significant p are named.
std::string volcano_svg(const std::vector<VolcanoPoint>& points,
                        double threshold_p, int labelled,
                        const std::string& title);

// Writes the drawing to a file; throws std::runtime_error naming the file
// when it cannot.
void write_svg(const std::string& file, const std::string& svg);

}  // namespace vornak_cli

#endif
