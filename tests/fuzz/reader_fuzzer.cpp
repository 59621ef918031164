// Fuzz target: the command line's CSV/TSV reader on any bytes. Besides
// crashing, it aborts when
//   - a message does not begin "fuzz.csv:LINE:COLUMN: ";
//   - reads of a few bytes at a time give other records, positions or
//     messages than reads of a whole chunk;
//   - a field's position does not point at it in the input;
//   - a file that reads without error, written back with every field quoted,
//     CRLF line ends and a byte-order mark, reads back as other records
//     (unless its header is one field: then the delimiter is a guess);
//   - a cell reads as another number than strtod reads from it, or reads
//     as a number where strtod reads none;
//   - the table's fast reading of the usual lines gives other observations,
//     places or messages than its reading of every line as a record.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cells.h"
#include "cli/same_reading.h"
#include "csv.h"

namespace vornak_cli {
namespace {

const char kSource[] = "fuzz.csv";

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "reader: %s\n", what.c_str());
  std::abort();
}

void check_message(const std::string& message) {
  std::size_t k = sizeof kSource - 1;
  bool ok = message.compare(0, k, kSource) == 0;
  for (int part = 0; ok && part < 2; ++part) {
    ok = k < message.size() && message[k] == ':';
    const std::size_t digits = ++k;
    while (k < message.size() && message[k] >= '0' && message[k] <= '9') ++k;
    ok = ok && k > digits && message[digits] != '0';
  }
  if (!ok || message.compare(k, 2, ": ") != 0)
    broken("message without its place: " + message);
}

// A field kept beyond the reader's next record.
struct Kept {
  std::string text;
  Position at;
  bool quoted;
};

struct Pass {
  std::vector<std::vector<Kept>> records;
  std::string error;
  char delimiter = 0;
};

Pass tokenize(const std::string& bytes, std::size_t chunk) {
  std::istringstream in(bytes);
  CsvReader reader(in, kSource, chunk);
  Pass pass;
  std::vector<Field> record;
  try {
    while (reader.next(record)) {
      pass.records.emplace_back();
      for (const Field& f : record)
        pass.records.back().push_back({std::string(f.text), f.at, f.quoted});
    }
  } catch (const InputError& e) {
    pass.error = e.what();
    check_message(pass.error);
  }
  pass.delimiter = reader.delimiter();
  return pass;
}

bool same_fields(const Kept& a, const Kept& b) {
  return a.text == b.text && a.quoted == b.quoted && a.at.line == b.at.line &&
         a.at.column == b.at.column;
}

void check_same_pass(const Pass& a, const Pass& b, const char* what) {
  bool same = a.error == b.error && a.delimiter == b.delimiter &&
              a.records.size() == b.records.size();
  for (std::size_t r = 0; same && r < a.records.size(); ++r) {
    same = a.records[r].size() == b.records[r].size();
    for (std::size_t k = 0; same && k < a.records[r].size(); ++k)
      same = same_fields(a.records[r][k], b.records[r][k]);
  }
  if (!same) broken(what);
}

// Byte offsets of the lines' first characters, with the reader's line ends.
std::vector<std::size_t> line_starts(const std::string& bytes) {
  std::vector<std::size_t> starts{
      bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3u : 0u};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if (bytes[i] == '\r' || bytes[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

void check_positions(const std::string& bytes, const Pass& pass) {
  const std::vector<std::size_t> starts = line_starts(bytes);
  for (const std::vector<Kept>& record : pass.records) {
    Position last{0, 0};
    for (const Kept& f : record) {
      if (f.at.line < last.line ||
          (f.at.line == last.line && f.at.column <= last.column))
        broken("positions out of order");
      last = f.at;
      if (f.at.line > starts.size()) broken("line beyond the input");
      std::size_t k = starts[f.at.line - 1];
      for (std::size_t c = 1; c < f.at.column && k < bytes.size(); ++c) {
        ++k;
        while (k < bytes.size() && (bytes[k] & 0xC0) == 0x80) ++k;
      }
      if (f.quoted ? bytes[k] != '"'
                   : bytes.compare(k, f.text.size(), f.text) != 0)
        broken("a field is not where its position says");
    }
  }
}

void check_round_trip(const Pass& pass) {
  std::string out = "\xEF\xBB\xBF";
  for (const std::vector<Kept>& record : pass.records) {
    for (std::size_t k = 0; k < record.size(); ++k) {
      if (k) out += pass.delimiter;
      out += '"';
      for (char c : record[k].text)
        out += c == '"' ? std::string(2, c) : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
  }
  const Pass again = tokenize(out, 1 << 16);
  bool same =
      again.error.empty() && again.records.size() == pass.records.size();
  for (std::size_t r = 0; same && r < pass.records.size(); ++r) {
    same = again.records[r].size() == pass.records[r].size();
    for (std::size_t k = 0; same && k < pass.records[r].size(); ++k)
      same = again.records[r][k].text == pass.records[r][k].text;
  }
  if (!same) broken("the quoted copy reads differently: " + again.error);
}

// A cell's number against strtod's reading of the cell without the blanks
// around it: the same bits, NaN for NA and empty cells.
void check_number(const CsvReader& reader, const Field& cell) {
  const std::size_t begin = cell.text.find_first_not_of(" \t");
  const std::string text(
      begin == std::string_view::npos
          ? std::string_view()
          : cell.text.substr(begin,
                             cell.text.find_last_not_of(" \t") + 1 - begin));
  char* end = nullptr;
  const double want = std::strtod(text.c_str(), &end);
  const bool whole = !text.empty() &&
                     static_cast<unsigned char>(text[0]) > ' ' &&
                     end == text.c_str() + text.size();
  double got;
  try {
    got = read_number(reader, cell, "x");
  } catch (const InputError&) {
    if (whole) broken("strtod reads a number where the reader fails: " + text);
    throw;
  }
  if (!whole && !std::isnan(got))
    broken("a number strtod does not read whole: " + text);
  if (whole && !(std::isnan(got) && std::isnan(want)) &&
      std::memcmp(&got, &want, sizeof got) != 0)
    broken("another number than strtod's: " + text);
}

// The reading the command line does: header, widths, numbers and statuses.
void read_cells(const std::string& bytes) {
  std::istringstream in(bytes);
  CsvReader reader(in, kSource);
  const auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const InputError& e) {
      check_message(e.what());
    }
  };
  std::vector<Field> record;
  attempt([&] {
    if (!reader.next(record)) return;
    const Header header(reader, record);
    attempt([&] { header.find("x", "--x"); });
    while (reader.next(record)) {
      attempt([&] { header.fit(record); });
      for (const Field& cell : record) {
        attempt([&] { check_number(reader, cell); });
        attempt([&] { read_status(reader, cell, "status", -1); });
      }
    }
  });
}

// The table read fast and record by record, with the header's first two
// columns for time and status: a screen of the others, and its last
// column alone.
void check_table(const std::string& bytes, const Pass& pass) {
  if (pass.records.empty() || pass.records[0].size() < 2) return;
  const std::vector<Kept>& head = pass.records[0];
  ColumnNames screen;
  screen.time = head[0].text;
  screen.status = head[1].text;
  screen.every_x = true;
  ColumnNames one = screen;
  one.every_x = false;
  one.x = head.back().text;
  for (const ColumnNames* names : {&screen, &one}) {
    const std::string difference = reading_difference(bytes, kSource, *names);
    if (!difference.empty()) broken("the fast reading differs: " + difference);
  }
}

}  // namespace
}  // namespace vornak_cli

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak_cli;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Pass pass = tokenize(bytes, 1 << 16);
  check_same_pass(pass, tokenize(bytes, 1 + size % 5),
                  "small reads differ from whole chunks");
  check_positions(bytes, pass);
  if (pass.error.empty() &&
      (pass.records.empty() || pass.records[0].size() > 1 ||
       pass.delimiter == ','))
    check_round_trip(pass);
  read_cells(bytes);
  check_table(bytes, pass);
  return 0;
}
