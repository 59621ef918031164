#include "strata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "vornak_model.h"

namespace vornak_cli {
namespace {

bool missing(const std::string& text) {
  if (text.empty() || text == "NA") return true;
  if (text.size() != 3) return false;
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  return lower == "nan";
}

// The number a whole cell spells, or false.
bool number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

}  // namespace

StrataCodes code_strata(const CsvReader& reader,
                        const std::vector<Field>& cells,
                        const std::string& column) {
  std::vector<double> values(cells.size(), 0.0);
  bool numeric = true;
  for (std::size_t i = 0; i < cells.size() && numeric; ++i)
    numeric = missing(cells[i].text) || number(cells[i].text, values[i]);
  // The present rows, ordered by value; equal values share a code.
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (missing(cells[i].text)) continue;
    if (numeric && !std::isfinite(values[i]))
      reader.fail(cells[i].at, "column \"" + column + "\": stratum \"" +
                                   cells[i].text + "\" is not a finite number");
    rows.push_back(i);
  }
  const auto less = [&](std::size_t a, std::size_t b) {
    return numeric ? values[a] < values[b] : cells[a].text < cells[b].text;
  };
  std::stable_sort(rows.begin(), rows.end(), less);
  StrataCodes out;
  out.codes.assign(cells.size(), VORNAK_NA_STRATUM);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k == 0 || less(rows[k - 1], rows[k]))
      out.levels.push_back(cells[rows[k]].text);
    out.codes[rows[k]] = static_cast<int32_t>(out.levels.size() - 1);
  }
  return out;
}

}  // namespace vornak_cli
