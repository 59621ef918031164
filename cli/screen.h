// vornak-score --screen and --x a,b,...: one fit per covariate, through
// vornak_screen, printed as a table, JSON or CSV.
#ifndef VORNAK_CLI_SCREEN_H
#define VORNAK_CLI_SCREEN_H

#include <string>
#include <vector>

#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {

enum class Format { text, json, csv };

struct ScreenRequest {
  std::string source;  // the file, or <stdin>
  double lam = 0;
  bool sort_p = false;  // rows by p, smallest first, NaN last
  Format format = Format::text;
  std::string plot;     // an SVG file for the volcano plot, or empty
  bool no_fit = false;  // the score test alone: rows say what is absent
  std::string strata;   // the stratum column, or empty for none
};

// The volcano plot's significance: Bonferroni adjusted p at most this.
constexpr double kVolcanoAlpha = 0.05;

// The rows of obs's covariates in the order of obs.x_names (or by p), and
// the volcano plot drawn into request.plot when it is named; throws
// InputError for bad time or status.
std::string screen_report(const Observations& obs, const ColumnNames& names,
                          const vornak_options& options,
                          const ScreenRequest& request);

}  // namespace vornak_cli

#endif
