// The fast reading of a table against the reference, every line a record of
// fields and then each cell: read_table with Reading::fast and without must
// give the same observations, bit for bit, and the same places, or the same
// message. Shared by the reader's tests and its fuzz target.
#ifndef VORNAK_TESTS_CLI_SAME_READING_H
#define VORNAK_TESTS_CLI_SAME_READING_H

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "table.h"

namespace vornak_cli {

struct Outcome {
  Observations obs;
  std::string error;  // the message, or empty
};

inline Outcome read_outcome(const std::string& content,
                            const std::string& source, const ColumnNames& names,
                            bool fast, std::uintmax_t bytes = 0) {
  std::istringstream in(content);
  Outcome out;
  Reading how;
  how.fast = fast;
  how.bytes = bytes;
  try {
    out.obs = read_table(in, source, names, how);
  } catch (const InputError& e) {
    out.error = e.what();
  }
  return out;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() ||
          std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

inline bool same_places(const std::vector<Place>& a,
                        const std::vector<Place>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].line != b[k].line || a[k].column != b[k].column) return false;
  return true;
}

// What differs between the two readings of `content`, or empty. The fast
// one is also given the content's size, as read_file gives a file's.
inline std::string reading_difference(const std::string& content,
                                      const std::string& source,
                                      const ColumnNames& names) {
  const Outcome fast =
      read_outcome(content, source, names, true, content.size());
  const Outcome slow = read_outcome(content, source, names, false);
  if (fast.error != slow.error)
    return "messages: \"" + fast.error + "\" against \"" + slow.error + "\"";
  if (!fast.error.empty()) return "";
  const Observations &a = fast.obs, &b = slow.obs;
  if (!same_bits(a.time, b.time)) return "time";
  if (!same_bits(a.status, b.status)) return "status";
  if (!same_bits(a.x, b.x)) return "x";
  if (!same_bits(a.xs, b.xs)) return "xs";
  if (!same_bits(a.strata, b.strata)) return "strata";
  if (a.strata_levels != b.strata_levels) return "strata levels";
  if (a.x_names != b.x_names) return "covariate names";
  if (!same_bits(a.line, b.line)) return "lines";
  if (!same_places(a.time_at, b.time_at) ||
      !same_places(a.status_at, b.status_at) || !same_places(a.x_at, b.x_at) ||
      !same_places(a.strata_at, b.strata_at))
    return "places";
  return "";
}

}  // namespace vornak_cli

#endif
