/*
 * Turns the text of CSV fields into column indices, doubles and int32 codes, and bad text into
 * errors that carry a position. A Header is built once from the first record; find then maps a
 * chosen name to its index, and fit checks a data record's width before its cells are taken by
 * index. Numbers and statuses share one path: blanks are trimmed, the missing spellings are
 * tested, then whole_number parses what is left. The bool functions number_cell and status_cell
 * report failure silently, while read_number and read_status end in CsvReader::fail, which throws.
 */
#include "cells.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "decimal.h"

namespace vornak_cli {
namespace {

constexpr std::size_t kNamesListed = 20;
// Characters of a cell or a name that a message shows.
constexpr std::size_t kShown = 40;

// Text for a message, in double quotes: whole when short, else its first
// kShown characters (UTF-8 sequences kept whole) and its length.
std::string shown(const std::string& text, const char* quote = "\"") {
  std::size_t characters = 0, cut = text.size();
  // Continuation bytes (10xxxxxx) are skipped, so only the first byte of each UTF-8 sequence
  // counts. The cut falls where character 41 begins: a text of 41 characters shows 40, then "..."
  // and (41 characters).
  for (std::size_t k = 0; k < text.size(); ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) continue;
    if (characters++ == kShown) cut = k;
  }
  if (characters <= kShown) return quote + text + quote;
  return quote + text.substr(0, cut) + "..." + quote + " (" +
         std::to_string(characters) + " characters)";
}

std::string column_says(const std::string& name, const std::string& what) {
  return "column " + shown(name) + ": " + what;
}

// A cell's text without the spaces and tabs around it.
struct Text {
  const char* begin;
  const char* end;
  // Holds pointers into the caller's characters, not a copy, so it must not outlive them. A cell
  // of blanks alone ends with begin == end, size 0.
  explicit Text(std::string_view s)
      : begin(s.data()), end(s.data() + s.size()) {
    while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  }
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  bool is(const char* word) const {
    return size() == std::strlen(word) && std::memcmp(begin, word, size()) == 0;
  }
  std::string str() const { return std::string(begin, end); }
};

// The whole of `text` as strtod reads it in the C locale, or false.
bool strtod_whole(const std::string& text, double& value) {
  // strtod itself would skip leading white space and accept the rest, so such text is refused
  // first.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
    return false;
  char* end = nullptr;
  // Only the stopping point is checked, not the range: "1e999" is accepted and gives infinity.
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The same as strtod_whole, most often without it: the usual short
// decimal (decimal.h), then from_chars, which reads decimal numbers, infinities
// and NaNs exactly as strtod does; what it leaves (a leading +, hexadecimal, a
// value beyond the range, text) goes to strtod.
bool whole_number(const Text& text, double& value) {
  if (decimal::scan(text.begin, text.end, text.end, value) == text.end)
    return true;
#if defined(__cpp_lib_to_chars)
  const std::from_chars_result r = std::from_chars(text.begin, text.end, value);
  if (r.ec == std::errc() && r.ptr == text.end) return true;
#endif
  return strtod_whole(text.str(), value);
}

[[noreturn]] void not_a_number(const CsvReader& reader, const Field& cell,
                               const std::string& column,
                               const std::string& text) {
  const std::size_t comma = text.find(',');
  double value;
  // Exactly one comma is taken for a decimal one, and only if the text with a point is a finite
  // number: "1,5" suggests 1.5, while "1,2,3" and "a,b" get the plain message.
  if (comma != std::string::npos &&
      text.find(',', comma + 1) == std::string::npos) {
    std::string point = text;
    point[comma] = '.';
    if (strtod_whole(point, value) && std::isfinite(value))
      reader.fail(cell.at,
                  column_says(column, shown(text) +
                                          " is not a number: it has a "
                                          "decimal comma; write it with a "
                                          "point: " +
                                          shown(point, "")));
  }
  reader.fail(cell.at, column_says(column, shown(text) + " is not a number"));
}

}  // namespace

Header::Header(const CsvReader& reader, std::vector<Field> names)
    : reader_(reader), names_(std::move(names)) {
  texts_.reserve(names_.size());
  // The text is copied because the reader's buffer, which the fields may view, changes as reading
  // goes on. The reserve above is essential: a reallocation of texts_ would move its strings and
  // leave earlier views dangling.
  for (Field& f : names_) f.text = texts_.emplace_back(f.text);
  index_.reserve(names_.size());
  for (std::size_t k = 0; k < names_.size(); ++k) {
    const auto [it, first] =
        index_.try_emplace(names_[k].text, Seen{k, names_.size()});
    // Only the second place is kept, for the error message. Names a, b, a, a give a the entry {0,
    // 2}; the column at 3 changes nothing.
    if (!first && it->second.again == names_.size()) it->second.again = k;
  }
}

std::size_t Header::find(const std::string& name, const char* option) const {
  const Position start = names_.front().at;  // a record has a field
  // Must come before the lookup: unnamed columns are indexed too, so an empty name could otherwise
  // match one.
  if (name.empty())
    reader_.fail(start, std::string(option) +
                            " is empty: an empty name chooses no column");
  const auto it = index_.find(name);
  if (it == index_.end()) {
    std::string listed;
    for (std::size_t k = 0; k < names_.size() && k < kNamesListed; ++k)
      listed += (k ? ", " : "") + shown(texts_[k], "");
    if (names_.size() > kNamesListed)
      listed += ", ... (" + std::to_string(names_.size()) + " columns)";
    reader_.fail(start, "no column " + shown(name) + " (" + option +
                            ") in the header; it has: " + listed);
  }
  if (it->second.again != names_.size())
    reader_.fail(names_[it->second.again].at,
                 "column " + shown(name) + " appears twice in the header (" +
                     option + ")");
  return it->second.first;
}

void Header::fit(std::vector<Field>& record) const {
  // With two columns, "1,2," reads as three fields and loses the last; a quoted empty field there
  // stays and fails below.
  if (record.size() == names_.size() + 1 && record.back().text.empty() &&
      !record.back().quoted)
    record.pop_back();
  if (record.size() == names_.size()) return;
  // A short record is reported at the reader's end(), so call this before reading the next record;
  // a long one is reported at its first surplus field.
  const Position at =
      record.size() < names_.size() ? reader_.end() : record[names_.size()].at;
  reader_.fail(at, std::to_string(record.size()) +
                       " fields, but the header has " +
                       std::to_string(names_.size()));
}

bool number_cell(std::string_view cell, double& value) {
  const Text text(cell);
  if (text.size() == 0 || text.is("NA")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!whole_number(text, value)) return false;
  // Replaces any NaN parsed, whatever its sign or payload, by the same quiet NaN that an empty
  // cell gives.
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  return true;
}

double read_number(const CsvReader& reader, const Field& cell,
                   const std::string& column) {
  double value;
  if (!number_cell(cell.text, value))
    not_a_number(reader, cell, column, Text(cell.text).str());
  return value;
}

namespace {

// A status cell's code, or false: Text that is no number, or a number that
// is no status code (is_number then says which).
bool status_code(const Text& text, int32_t missing, int32_t& code,
                 bool& is_number) {
  const auto give = [&code](int32_t c) {
    code = c;
    return true;
  };
  is_number = true;
  if (text.size() == 0 || text.is("NA")) return give(missing);
  if (text.is("TRUE") || text.is("True") || text.is("true")) return give(1);
  if (text.is("FALSE") || text.is("False") || text.is("false")) return give(0);
  double value = 0;
  is_number = whole_number(text, value);
  if (!is_number) return false;
  if (std::isnan(value)) return give(missing);
  // The range is tested before the cast, which is undefined for a double outside int32. Infinities
  // fail here as well; "1.0" gives 1, "1.5" fails as a number that is no code.
  if (!(value > std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) ||
      value != std::trunc(value))
    return false;
  return give(static_cast<int32_t>(value));
}

}  // namespace

bool status_cell(std::string_view cell, int32_t missing, int32_t& code) {
  bool is_number;
  return status_code(Text(cell), missing, code, is_number);
}

int32_t read_status(const CsvReader& reader, const Field& cell,
                    const std::string& column, int32_t missing) {
  const Text text(cell.text);
  int32_t code;
  bool is_number;
  if (status_code(text, missing, code, is_number)) return code;
  // Text that is no number takes the shared message, so a status of "1,0" also gets the decimal
  // comma hint.
  if (!is_number) not_a_number(reader, cell, column, text.str());
  reader.fail(cell.at, column_says(column, shown(text.str()) +
                                               " is not an integer status code "
                                               "(nor TRUE or FALSE)"));
}

}  // namespace vornak_cli
