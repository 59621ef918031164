#include "table.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "vornak_model.h"

namespace vornak_cli {
namespace {

struct Field {
  std::string text;
  std::size_t column;  // 1-based character position of its first character
};

// Source and line for messages.
struct Where {
  const std::string& source;
  std::size_t line;
};

[[noreturn]] void fail(const Where& where, std::size_t column,
                       const std::string& what) {
  throw InputError(where.source + ":" + std::to_string(where.line) + ":" +
                   std::to_string(column) + ": " + what);
}

// The next line that is not blank, without its line ending; counts every
// line read in `line`.
bool next_line(std::istream& in, std::string& text, std::size_t& line) {
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (line == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (text.find_first_not_of(" \t") != std::string::npos) return true;
  }
  return false;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

char detect_delimiter(const std::string& header, const std::string& source) {
  if (header.find('\t') != std::string::npos) return '\t';
  if (header.find(',') != std::string::npos) return ',';
  return ends_with(source, ".tsv") || ends_with(source, ".tab") ? '\t' : ',';
}

bool is_blank(char c, char delim) {
  return (c == ' ' || c == '\t') && c != delim;
}

// Splits one line into trimmed fields; in CSV a field may be "quoted", with
// "" for a quote inside.
std::vector<Field> split(const std::string& text, char delim,
                         const Where& where) {
  std::vector<Field> fields;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i], delim)) ++i;
    Field field{{}, i + 1};
    if (delim == ',' && i < text.size() && text[i] == '"') {
      const std::size_t quote = i++;
      for (;;) {
        if (i >= text.size()) fail(where, quote + 1, "unterminated quote");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.text += text[i++];
      }
      while (i < text.size() && is_blank(text[i], delim)) ++i;
      if (i < text.size() && text[i] != delim)
        fail(where, i + 1, "text after a closing quote");
    } else {
      std::size_t end = text.find(delim, i);
      if (end == std::string::npos) end = text.size();
      std::size_t last = end;
      while (last > i && is_blank(text[last - 1], delim)) --last;
      field.text = text.substr(i, last - i);
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= text.size()) break;
    ++i;  // past the delimiter
  }
  return fields;
}

// The index of the header field called `name`; it must appear exactly once.
std::size_t find_column(const std::vector<Field>& header,
                        const std::string& name, const char* option,
                        const Where& where) {
  std::size_t found = header.size();
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k].text != name) continue;
    if (found != header.size())
      fail(where, header[k].column,
           "column \"" + name + "\" appears twice in the header");
    found = k;
  }
  if (found == header.size()) {
    std::string names;
    for (const Field& f : header) names += (names.empty() ? "" : ", ") + f.text;
    fail(where, 1,
         "no column \"" + name + "\" (" + option +
             ") in the header; it has: " + names);
  }
  return found;
}

std::string column_says(const std::string& name, const std::string& what) {
  return "column \"" + name + "\": " + what;
}

bool is_missing(const std::string& text) {
  return text.empty() || text == "NA";
}

// A real number, NaN when missing (an empty field, NA or NaN).
double parse_real(const Field& field, const std::string& name,
                  const Where& where) {
  if (is_missing(field.text)) return std::numeric_limits<double>::quiet_NaN();
  const char* begin = field.text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end != begin + field.text.size())
    fail(where, field.column,
         column_says(name, "\"" + field.text + "\" is not a number"));
  return value;
}

// An integer status code, TRUE/FALSE as 1/0, VORNAK_NA_STATUS when missing.
int32_t parse_status(const Field& field, const std::string& name,
                     const Where& where) {
  if (field.text == "TRUE" || field.text == "true") return 1;
  if (field.text == "FALSE" || field.text == "false") return 0;
  const double value = parse_real(field, name, where);
  if (std::isnan(value)) return VORNAK_NA_STATUS;
  if (value != std::floor(value) || !(std::fabs(value) <= INT32_MAX))
    fail(where, field.column,
         column_says(name, "\"" + field.text +
                               "\" is not an integer status code (nor TRUE "
                               "or FALSE)"));
  return static_cast<int32_t>(value);
}

}  // namespace

Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names) {
  std::string text;
  std::size_t line = 0;
  if (!next_line(in, text, line))
    fail(Where{source, 1}, 1, "empty file: expected a header line");

  const Where head{source, line};
  const char delim = detect_delimiter(text, source);
  const std::vector<Field> header = split(text, delim, head);
  const std::size_t t = find_column(header, names.time, "--time", head);
  const std::size_t s = find_column(header, names.status, "--status", head);
  const std::size_t c = find_column(header, names.x, "--x", head);

  Observations obs;
  obs.status_header = Place{line, header[s].column};
  while (next_line(in, text, line)) {
    const Where where{source, line};
    const std::vector<Field> fields = split(text, delim, where);
    if (fields.size() != header.size()) {
      const std::size_t column = fields.size() < header.size()
                                     ? text.size() + 1
                                     : fields[header.size()].column;
      fail(where, column,
           std::to_string(fields.size()) + " fields, but the header has " +
               std::to_string(header.size()));
    }
    if (obs.time.size() ==
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      fail(where, 1, "more observations than an int32 can count");
    obs.time.push_back(parse_real(fields[t], names.time, where));
    obs.status.push_back(parse_status(fields[s], names.status, where));
    obs.x.push_back(parse_real(fields[c], names.x, where));
    obs.time_at.push_back(Place{line, fields[t].column});
    obs.status_at.push_back(Place{line, fields[s].column});
    obs.x_at.push_back(Place{line, fields[c].column});
  }
  if (obs.time.empty())
    fail(Where{source, line + 1}, 1, "no observations after the header");
  return obs;
}

}  // namespace vornak_cli
