// The command line's options: what each means is in vornak-score --help.
#ifndef VORNAK_CLI_OPTIONS_H
#define VORNAK_CLI_OPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  ColumnNames columns;
  std::string file;
  int32_t event = 1;
  int32_t missing = VORNAK_MISSING_FAIL;
  bool beta_given = false;
  float beta = 0;
  float lam = 0;
  bool solve = false;
  bool no_fit = false;
  bool json = false;
  bool csv = false;
  bool sort_p = false;
  int32_t threads = 0;
  bool help = false;
  std::vector<float> path;
  std::string plot;  // SVG file to draw into, or empty
};

// Whether the option `name` ("--x") takes a value, as "--x V" or "--x=V".
bool takes_value(const std::string& name);

// The options of argv[1..argc-1]; throws UsageError.
Options parse_options(int argc, char** argv);

}  // namespace vornak_cli

#endif
