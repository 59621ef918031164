// Reads a CSV or TSV table with a header line into the three columns of a
// survival model. Values are only parsed here; the model library checks
// them.
#ifndef VORNAK_CLI_TABLE_H
#define VORNAK_CLI_TABLE_H

#include <cstdint>
#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornak_cli {

struct ColumnNames {
  std::string time = "time";
  std::string status = "status";
  std::string x = "x";
};

// Where a value came from: its line and the 1-based character position of
// its field.
struct Place {
  std::size_t line;
  std::size_t column;
};

// In file order. A missing value (an empty field, NA or NaN) is NaN in time
// and x and VORNAK_NA_STATUS in status; TRUE and FALSE are status 1 and 0.
struct Observations {
  std::vector<double> time;
  std::vector<int32_t> status;
  std::vector<double> x;
  // Per row, the places of its time, status and x fields.
  std::vector<Place> time_at, status_at, x_at;
  Place status_header;  // the status column's name in the header
};

// what() reads "source:line:column: problem".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The delimiter is a tab when the header holds one, else a comma when it
// holds one, else decided by the extension of `source` (.tsv/.tab: tab).
// CSV fields may be double-quoted. Blank lines are skipped.
Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names);

}  // namespace vornak_cli

#endif
