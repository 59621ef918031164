// Reads a CSV or TSV table with a header line into the three columns of a
// survival model. Values are only parsed here; the model library checks
// them.
#ifndef VORNAK_CLI_TABLE_H
#define VORNAK_CLI_TABLE_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "csv.h"

namespace vornak_cli {

struct ColumnNames {
  std::string time = "time";
  std::string status = "status";
  std::string x = "x";
  // A screen of several covariates: these columns, or with every_x every
  // column but time and status; x is then unused.
  std::vector<std::string> xs;
  bool every_x = false;
  std::string strata;  // the stratum column, or empty for none
  bool screen() const { return every_x || !xs.empty(); }
};

// Where a value came from: its line and the character position of its field.
using Place = Position;

// In file order. A missing value (an empty field, NA or NaN) is NaN in time
// and x and VORNAK_NA_STATUS in status; TRUE and FALSE are status 1 and 0.
struct Observations {
  std::vector<double> time;
  std::vector<int32_t> status;
  std::vector<double> x;
  // Per row, the places of its time, status and x fields.
  std::vector<Place> time_at, status_at, x_at;
  Place status_header;  // the status column's name in the header
  // With a stratum column: each row's code, its place, and the values in
  // code order (see strata.h).
  std::vector<int32_t> strata;
  std::vector<Place> strata_at;
  std::vector<std::string> strata_levels;
  // A screen: the covariates' names and values, row after row (element
  // (i, j) at xs[i * x_names.size() + j]), and each row's line; x and x_at
  // stay empty.
  std::vector<std::string> x_names;
  std::vector<double> xs;
  std::vector<std::size_t> line;
};

struct Reading {
  // The usual lines are read in one pass each; false reads every line as a
  // record of fields, then each of its cells (the tests' reference).
  bool fast = true;
  // The input's size in bytes when known (0 if not): room for as many rows
  // as it holds lines like the first is made at once.
  std::uintmax_t bytes = 0;
};

// Reads the file as csv.h and cells.h describe; `source` names it in
// messages ("source:line:column: problem") and its extension may choose the
// delimiter.
Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names, const Reading& how = {});

// read_table of `file`, or of standard input for "-"; fails for a
// directory and a file that does not open.
Observations read_file(const std::string& file, const std::string& source,
                       const ColumnNames& names);

}  // namespace vornak_cli

#endif
