// A stratum column: its cells as the model library's stratum codes.
#ifndef VORNAK_CLI_STRATA_H
#define VORNAK_CLI_STRATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

namespace vornak_cli {

// The codes of a column's cells, one per row (VORNAK_NA_STRATUM for an empty
// cell, NA or NaN), numbered in the order of the values: numeric order when
// every value is a number, else byte order of the text. levels holds the
// values in that order. A number that is not finite fails, naming its cell.
struct StrataCodes {
  std::vector<int32_t> codes;
  std::vector<std::string> levels;
};
StrataCodes code_strata(const CsvReader& reader,
                        const std::vector<Field>& cells,
                        const std::string& column);

}  // namespace vornak_cli

#endif
