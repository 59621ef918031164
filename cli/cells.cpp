#include "cells.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vornak_cli {
namespace {

constexpr std::size_t kNamesListed = 20;

std::string column_says(const std::string& name, const std::string& what) {
  return "column \"" + name + "\": " + what;
}

// The text without the spaces and tabs around it.
std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The whole of `text` as strtod reads it, or false.
bool whole_number(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
    return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool is_missing(const std::string& text) {
  double value;
  return text.empty() || text == "NA" ||
         (whole_number(text, value) && std::isnan(value));
}

[[noreturn]] void not_a_number(const CsvReader& reader, const Field& cell,
                               const std::string& column,
                               const std::string& text) {
  const std::size_t comma = text.find(',');
  double value;
  if (comma != std::string::npos &&
      text.find(',', comma + 1) == std::string::npos) {
    std::string point = text;
    point[comma] = '.';
    if (whole_number(point, value) && std::isfinite(value))
      reader.fail(cell.at,
                  column_says(column, "\"" + text +
                                          "\" is not a number: it has a "
                                          "decimal comma; write it with a "
                                          "point: " +
                                          point));
  }
  reader.fail(cell.at, column_says(column, "\"" + text + "\" is not a number"));
}

}  // namespace

Header::Header(const CsvReader& reader, std::vector<Field> names)
    : reader_(reader), names_(std::move(names)) {}

std::size_t Header::find(const std::string& name, const char* option) const {
  const Position start = names_.front().at;  // a record has a field
  if (name.empty())
    reader_.fail(start, std::string(option) +
                            " is empty: an empty name chooses no column");
  std::size_t found = names_.size();
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (names_[k].text != name) continue;
    if (found != names_.size())
      reader_.fail(names_[k].at, "column \"" + name +
                                     "\" appears twice in the header (" +
                                     option + ")");
    found = k;
  }
  if (found == names_.size()) {
    std::string listed;
    for (std::size_t k = 0; k < names_.size() && k < kNamesListed; ++k)
      listed += (k ? ", " : "") + names_[k].text;
    if (names_.size() > kNamesListed)
      listed += ", ... (" + std::to_string(names_.size()) + " columns)";
    reader_.fail(start, "no column \"" + name + "\" (" + option +
                            ") in the header; it has: " + listed);
  }
  return found;
}

void Header::fit(std::vector<Field>& record) const {
  if (record.size() == names_.size() + 1 && record.back().text.empty() &&
      !record.back().quoted)
    record.pop_back();
  if (record.size() == names_.size()) return;
  const Position at =
      record.size() < names_.size() ? reader_.end() : record[names_.size()].at;
  reader_.fail(at, std::to_string(record.size()) +
                       " fields, but the header has " +
                       std::to_string(names_.size()));
}

double read_number(const CsvReader& reader, const Field& cell,
                   const std::string& column) {
  const std::string text = trimmed(cell.text);
  if (is_missing(text)) return std::numeric_limits<double>::quiet_NaN();
  double value;
  if (!whole_number(text, value)) not_a_number(reader, cell, column, text);
  return value;
}

int32_t read_status(const CsvReader& reader, const Field& cell,
                    const std::string& column, int32_t missing) {
  const std::string text = trimmed(cell.text);
  if (is_missing(text)) return missing;
  if (text == "TRUE" || text == "True" || text == "true") return 1;
  if (text == "FALSE" || text == "False" || text == "false") return 0;
  double value;
  if (!whole_number(text, value)) not_a_number(reader, cell, column, text);
  if (!(value > std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) ||
      value != std::trunc(value))
    reader.fail(cell.at,
                column_says(column, "\"" + text +
                                        "\" is not an integer status code "
                                        "(nor TRUE or FALSE)"));
  return static_cast<int32_t>(value);
}

}  // namespace vornak_cli
