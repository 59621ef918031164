// Reads a CSV or TSV table with a header line into the three columns of a
// survival score, and rejects every value the score cannot use.
#ifndef VORNAK_CLI_TABLE_H
#define VORNAK_CLI_TABLE_H

#include <cstdint>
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

// In file order; every time and covariate finite, every status 0 or 1, at
// least one event.
struct Observations {
  std::vector<float> time;
  std::vector<int32_t> status;
  std::vector<float> x;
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
