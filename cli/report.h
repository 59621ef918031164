// What vornak-score prints: the score at one beta, or fits, as text or JSON.
#ifndef VORNAK_CLI_REPORT_H
#define VORNAK_CLI_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data.h"
#include "vornak_model.h"

namespace vornak_cli {

struct Subject {
  std::string source;  // the file, or <stdin>
  std::string x_name;
  const Data& data;
  std::string strata_name;  // the stratum column, or empty for none
};

// "strata    K in column \"g\" (M without an event)\n", or "" unstratified.
std::string strata_line(const std::string& column, int64_t strata,
                        int64_t without_events);

// The score at (beta, lam).
std::string score_text(const Subject& s, float beta, float lam);
std::string score_json(const Subject& s, float beta, float lam);

// One fit: the coefficient table, the tests and the counts.
std::string fit_text(const Subject& s, const vornak_fit& fit);
// A path: one line per lam.
std::string path_text(const Subject& s, const std::vector<vornak_fit>& fits);
// One JSON object per fit; an array for a path.
std::string fit_json(const Subject& s, const vornak_fit& fit);
std::string path_json(const Subject& s, const std::vector<vornak_fit>& fits);

// A record's fields in the order of its JSON, each with its JSON text (null
// for NaN, a status as its quoted name); the members of the tests' objects
// as "score_test.statistic", ...: the library's table of the record.
using Fields = std::vector<std::pair<std::string, std::string>>;
Fields record_fields(const vornak_record* r, const void* record);
// The JSON text of one field of a record.
std::string field_json(const void* record, const vornak_field& f);
// A fit's fields, then the data's groups and x_mean.
Fields fit_fields(const vornak_fit& fit, int64_t groups, double x_mean);
// The members of a JSON object (without its braces), "a.b" nested in "a".
std::string json_members(const Fields& fields);
// The same appended to `out` a member at a time; the keys must last until
// close().
class JsonMembers {
 public:
  explicit JsonMembers(std::string& out) : out_(out) {}
  void add(std::string_view key, std::string_view value);
  void close();  // ends the nested object open, if any

 private:
  std::string& out_;
  std::string_view open_;  // the prefix of the nested object open
  bool first_ = true;
};

// Numbers in JSON: float32 values with the digits that read back (%.9g),
// float64 statistics with every digit (%.17g); null when not finite.
std::string json_float(double v);
std::string json_double(double v);

}  // namespace vornak_cli

#endif
