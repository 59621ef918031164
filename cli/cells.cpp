#include "cells.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vornak_cli {
namespace {

constexpr std::size_t kNamesListed = 20;
// Characters of a cell or a name that a message shows.
constexpr std::size_t kShown = 40;

// Text for a message, in double quotes: whole when short, else its first
// kShown characters (UTF-8 sequences kept whole) and its length.
std::string shown(const std::string& text, const char* quote = "\"") {
  std::size_t characters = 0, cut = text.size();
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
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
    return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The usual cell: a decimal number of at most 19 digits whose exponent,
// after the point is moved behind the digits, is at most 22 in size, and
// whose digits make an integer up to 2^53. The integer and the power of ten
// are then doubles exactly, so one multiplication or division rounds to the
// double nearest the decimal value, as strtod does. Anything else: false.
bool short_decimal(const char* p, const char* end, double& value) {
  static constexpr double kPowers[] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMaxPower = 22, kMaxDigits = 19;
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  const bool negative = p != end && *p == '-';
  p += negative;
  uint64_t w = 0;
  int digits = 0, exponent = 0;
  for (; p != end && digit(*p); ++p, ++digits)
    w = w * 10 + static_cast<unsigned>(*p - '0');
  if (p != end && *p == '.')
    for (++p; p != end && digit(*p); ++p, ++digits, --exponent)
      w = w * 10 + static_cast<unsigned>(*p - '0');
  if (digits == 0 || digits > kMaxDigits) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int e = 0;
    const char* first = p;
    for (; p != end && digit(*p) && e <= kMaxPower + kMaxDigits; ++p)
      e = e * 10 + (*p - '0');
    if (p == first) return false;
    exponent += down ? -e : e;
  }
  if (p != end || w > (uint64_t{1} << 53) || exponent < -kMaxPower ||
      exponent > kMaxPower)
    return false;
  const double m = static_cast<double>(w);
  value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
  if (negative) value = -value;
  return true;
}

// The same as strtod_whole, most often without it: short_decimal, then
// from_chars, which reads decimal numbers, infinities and NaNs exactly as
// strtod does; what it leaves (a leading +, hexadecimal, a value beyond the
// range, text) goes to strtod.
bool whole_number(const Text& text, double& value) {
  if (short_decimal(text.begin, text.end, value)) return true;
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
  for (Field& f : names_) f.text = texts_.emplace_back(f.text);
  index_.reserve(names_.size());
  for (std::size_t k = 0; k < names_.size(); ++k) {
    const auto [it, first] =
        index_.try_emplace(names_[k].text, Seen{k, names_.size()});
    if (!first && it->second.again == names_.size()) it->second.again = k;
  }
}

std::size_t Header::find(const std::string& name, const char* option) const {
  const Position start = names_.front().at;  // a record has a field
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
  const Text text(cell.text);
  constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  if (text.size() == 0) return kMissing;
  if (whole_number(text, value)) return std::isnan(value) ? kMissing : value;
  if (text.is("NA")) return kMissing;
  not_a_number(reader, cell, column, text.str());
}

int32_t read_status(const CsvReader& reader, const Field& cell,
                    const std::string& column, int32_t missing) {
  const Text text(cell.text);
  if (text.size() == 0 || text.is("NA")) return missing;
  if (text.is("TRUE") || text.is("True") || text.is("true")) return 1;
  if (text.is("FALSE") || text.is("False") || text.is("false")) return 0;
  double value = 0;
  if (!whole_number(text, value))
    not_a_number(reader, cell, column, text.str());
  if (std::isnan(value)) return missing;
  if (!(value > std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) ||
      value != std::trunc(value))
    reader.fail(cell.at,
                column_says(column, shown(text.str()) +
                                        " is not an integer status code "
                                        "(nor TRUE or FALSE)"));
  return static_cast<int32_t>(value);
}

}  // namespace vornak_cli
