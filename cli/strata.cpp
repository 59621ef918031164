/*
 * Turns a column of text cells into integer codes in two steps. While rows arrive, add gives each
 * distinct value an index in the order first seen and stores that index for the row. After the
 * last row, finish sorts the distinct values and translates the stored indices into places in that
 * order, so parsing and sorting cost grows with the distinct values, not the rows.
 */
#include "strata.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "vornak_model.h"

namespace vornak_cli {
namespace {

// NA counts only in capitals, nan in any mix of case.
bool missing(std::string_view text) {
  if (text.empty() || text == "NA") return true;
  if (text.size() != 3) return false;
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "nan";
}

// The number a whole value spells, or false.
bool number(const std::string& text, double& value) {
  // Without this test an empty text would pass as a number: strtod stops at once, which is also
  // the text's end.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

}  // namespace

void StrataColumn::add(const Field& cell) {
  if (missing(cell.text)) {
    rows_.push_back(-1);
    return;
  }
  const auto [it, added] = index_.try_emplace(
      std::string(cell.text), static_cast<int32_t>(values_.size()));
  if (added) {
    values_.push_back(it->first);
    first_at_.push_back(cell.at);
  }
  rows_.push_back(it->second);
}

StrataColumn::Codes StrataColumn::finish(const CsvReader& reader,
                                         const std::string& column) const {
  std::vector<double> numbers(values_.size(), 0.0);
  bool numeric = true;
  for (std::size_t v = 0; v < values_.size() && numeric; ++v)
    numeric = number(values_[v], numbers[v]);
  // A NaN would break the ordering that the sort needs, so it must fail before it. In a column
  // where every value parses, "inf" and "1e999" stop here too.
  if (numeric)
    for (std::size_t v = 0; v < values_.size(); ++v)
      if (!std::isfinite(numbers[v]))
        reader.fail(first_at_[v], "column \"" + column + "\": stratum \"" +
                                      values_[v] + "\" is not a finite number");
  // Values in order; distinct texts may read as one number ("1", "1.0").
  std::vector<int32_t> order(values_.size());
  std::iota(order.begin(), order.end(), 0);
  const auto less = [&](int32_t a, int32_t b) {
    return numeric ? numbers[a] < numbers[b] : values_[a] < values_[b];
  };
  std::stable_sort(order.begin(), order.end(), less);
  Codes out;
  std::vector<int32_t> code(values_.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Equal neighbours share a level. If 2, 10, 1.0 and 1 are first seen in that order, the levels
    // become 1.0, 2, 10; both 1.0 and 1 get code 0, and the stable sort keeps the spelling seen
    // first.
    if (k == 0 || less(order[k - 1], order[k]))
      out.levels.push_back(values_[order[k]]);
    code[order[k]] = static_cast<int32_t>(out.levels.size() - 1);
  }
  out.codes.reserve(rows_.size());
  for (int32_t v : rows_)
    out.codes.push_back(v < 0 ? VORNAK_NA_STRATUM : code[v]);
  return out;
}

}  // namespace vornak_cli
