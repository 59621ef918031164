// A stratum column: its cells as the model library's stratum codes.
#ifndef VORNAK_CLI_STRATA_H
#define VORNAK_CLI_STRATA_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "csv.h"

namespace vornak_cli {

// The cells of a column, one a row, then their codes: VORNAK_NA_STRATUM for
// an empty cell, NA or NaN, else the place of the value among the column's
// values in order, numeric when every value is a number, else byte order of
// the text. Each distinct value is kept once.
class StrataColumn {
 public:
  void add(const Field& cell);

  struct Codes {
    std::vector<int32_t> codes;       // one a row
    std::vector<std::string> levels;  // the values in code order
  };
  // Fails, naming the cell, on a number that is not finite.
  Codes finish(const CsvReader& reader, const std::string& column) const;

 private:
  std::unordered_map<std::string, int32_t> index_;  // value -> first seen
  std::vector<std::string> values_;                 // in order first seen
  std::vector<Position> first_at_;                  // where each was first
  std::vector<int32_t> rows_;  // each row's value, -1 when missing
};

}  // namespace vornak_cli

#endif
