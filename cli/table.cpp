#include "table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "cells.h"
#include "decimal.h"
#include "strata.h"
#include "vornak_model.h"

namespace vornak_cli {
namespace {

// The header indices of a screen's covariates: the ones --x names, or every
// named column but time (t) and status (s). An unnamed column (a trailing
// delimiter, R's row names) is no covariate; a name must not repeat, or two
// rows of the report would carry it.
std::vector<std::size_t> screen_columns(const CsvReader& reader,
                                        const Header& header,
                                        const ColumnNames& names, std::size_t t,
                                        std::size_t s, std::size_t g) {
  std::vector<std::size_t> out;
  if (!names.every_x) {
    std::vector<bool> chosen(header.size());
    for (const std::string& name : names.xs) {
      const std::size_t k = header.find(name, "--x");
      if (chosen[k])
        reader.fail(header[k].at,
                    "column \"" + name + "\" is named twice in --x");
      chosen[k] = true;
      out.push_back(k);
    }
    return out;
  }
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (k == t || k == s || k == g || header[k].text.empty()) continue;
    header.find(header.name(k), "--screen");  // fails on a repeated name
    out.push_back(k);
  }
  if (out.empty())
    reader.fail(header[0].at,
                "--screen: the header names no column besides time and "
                "status");
  return out;
}

// What the fast reading of a line does with each field of the header's
// columns. It serves only where each column has at most one use.
struct Layout {
  enum Use : uint8_t { none, time, status, strata, x, covariate };
  std::vector<Use> use;
  std::vector<std::size_t> slot;  // a covariate's place in its row of xs
  std::size_t covariates = 0;
  bool screen = false, stratified = false;
  bool usable = true;

  Layout(std::size_t columns, std::size_t t, std::size_t s, std::size_t g,
         std::size_t c, const std::vector<std::size_t>& screened)
      : use(columns, none),
        slot(columns, 0),
        covariates(screened.size()),
        screen(!screened.empty()) {
    const auto mark = [&](std::size_t k, Use u) {
      if (k >= columns) return;
      usable = usable && use[k] == none;
      use[k] = u;
    };
    mark(t, time);
    mark(s, status);
    mark(g, strata);
    stratified = g < columns;
    if (screened.empty()) mark(c, x);
    for (std::size_t j = 0; j < screened.size(); ++j) {
      mark(screened[j], covariate);
      slot[screened[j]] = j;
    }
  }
};

// Where a plain field from p ends: at the delimiter or the line's end, with
// only printable ASCII other than blanks and quotes before it (the fields
// CsvReader takes whole); nullptr at any other character.
const char* plain_field_end(const char* p, const char* end, char delimiter) {
  for (; p != end && *p != delimiter; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x21 || c > 0x7E || c == '"') return nullptr;
  }
  return p;
}

// The end of the field from p: the first delimiter, or end. 16 bytes at a
// time where they may be read (before limit).
const char* field_end(const char* p, const char* end, const char* limit,
                      char delimiter) {
#if defined(__SSE2__)
  const __m128i d = _mm_set1_epi8(delimiter);
  for (; limit - p >= 16 && p < end; p += 16) {
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), d)));
    if (m != 0) return std::min(p + decimal::trailing_zeros(m), end);
  }
  if (p >= end) return end;
#else
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const uint64_t d = kOnes * static_cast<unsigned char>(delimiter);
  for (; limit - p >= 8 && p < end; p += 8) {
    const uint64_t x = decimal::load8(p) ^ d;  // a zero byte at a delimiter
    const uint64_t zero = (x - kOnes) & ~x & kHigh;
    if (zero != 0) return std::min(p + decimal::trailing_zeros(zero) / 8, end);
  }
  if (p >= end) return end;
#endif
  while (p != end && *p != delimiter) ++p;
  return p;
}

// The whole of [p, q) as a finite number from_chars reads: the spellings
// the fast one leaves that are still usual, more digits or an exponent (as
// exact as strtod, cells.h); false for the rest, which number_cell decides.
bool whole_from_chars(const char* p, const char* q, double& value) {
#if defined(__cpp_lib_to_chars)
  const std::from_chars_result r = std::from_chars(p, q, value);
  return r.ec == std::errc() && r.ptr == q && std::isfinite(value);
#else
  (void)p, (void)q, (void)value;
  return false;
#endif
}

// Reads a line of plain fields straight into obs, in one pass over its
// bytes, the usual numbers read as they are split off: the values and
// places that CsvReader::next and the cells' readings give for it. False,
// with obs and strata as they were, for a line that is not of that kind, or
// that would fail: the caller reads that one through CsvReader::next.
bool read_plain_line(const CsvReader::Line& line, const Layout& layout,
                     char delimiter, Observations& obs, StrataColumn& strata) {
  const char* p = line.begin;
  const char* const end = line.end;
  const std::size_t columns = layout.use.size();
  const std::size_t had = obs.xs.size();
  obs.xs.resize(had + layout.covariates);
  double* const row = obs.xs.data() + had;
  const auto refuse = [&] {
    obs.xs.resize(had);
    return false;
  };
  double time = 0, x = 0;
  int32_t status = 0;
  const char *time_at = p, *status_at = p, *x_at = p, *strata_at = p;
  std::string_view stratum;
  bool content = false;
  for (std::size_t k = 0; k < columns; ++k) {
    const char* const field = p;
    const Layout::Use use = layout.use[k];
    if (use == Layout::time || use == Layout::x || use == Layout::covariate) {
      double v;
      p = field_end(field, end, line.limit, delimiter);
      if ((line.limit - field < decimal::kFieldReach ||
           !decimal::field(field, p, v)) &&
          !whole_from_chars(field, p, v)) {
        p = plain_field_end(field, end, delimiter);
        if (!p || !number_cell(std::string_view(field, p - field), v))
          return refuse();
      }
      if (use == Layout::covariate) {
        row[layout.slot[k]] = v;
      } else if (use == Layout::time) {
        time = v, time_at = field;
      } else {
        x = v, x_at = field;
      }
    } else {
      p = plain_field_end(field, end, delimiter);
      if (!p) return refuse();
      const std::string_view text(field, p - field);
      if (use == Layout::status) {
        if (text.size() == 1 && decimal::digit(text[0]))  // the usual code
          status = text[0] - '0';
        else if (!status_cell(text, VORNAK_NA_STATUS, status))
          return refuse();
        status_at = field;
      } else if (use == Layout::strata) {
        stratum = text, strata_at = field;
      }
    }
    content = content || p != field;
    if (k + 1 < columns) {
      if (p == end) return refuse();  // fewer fields than the header
      ++p;
    } else if (p != end && p + 1 != end) {
      // More fields than the header, but for one empty one: a trailing
      // delimiter.
      return refuse();
    }
  }
  if (!content) return refuse();  // only delimiters: the reader decides
  const auto place = [&](const char* at) {
    return Place{line.at.line,
                 line.at.column + static_cast<std::size_t>(at - line.begin)};
  };
  obs.time.push_back(time);
  obs.status.push_back(status);
  obs.time_at.push_back(place(time_at));
  obs.status_at.push_back(place(status_at));
  if (layout.stratified) {
    strata.add(Field{stratum, place(strata_at), false});
    obs.strata_at.push_back(place(strata_at));
  }
  if (layout.screen) {
    obs.line.push_back(line.at.line);
  } else {
    obs.x.push_back(x);
    obs.x_at.push_back(place(x_at));
  }
  return true;
}

// Asks for the whole 2 MiB pages within a vector's room to be huge pages
// (where the system offers them on request), so that filling it faults
// once a 2 MiB page rather than once every 4 KiB.
template <class T>
void prefer_huge_pages(const std::vector<T>& v) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(v.data());
  const uintptr_t end = begin + v.capacity() * sizeof(T);
  const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = end & ~(kHuge - 1);
  if (last > first)  // a hint: where refused, the pages stay small
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)v;
#endif
}

// Room for `rows` more rows, and some: a guess, so that the columns need
// not grow, copied, row after row. A guess too large for the memory there
// is (a first line far shorter than the rest) is dropped: the columns then
// grow as they are filled.
void reserve_rows(Observations& obs, const Layout& layout, std::size_t rows) {
  rows += rows / 8 + 16;
  try {
    obs.time.reserve(rows);
    obs.status.reserve(rows);
    obs.time_at.reserve(rows);
    obs.status_at.reserve(rows);
    if (layout.stratified) obs.strata_at.reserve(rows);
    if (layout.screen) {
      if (rows > obs.xs.max_size() / layout.covariates) return;
      obs.xs.reserve(rows * layout.covariates);
      prefer_huge_pages(obs.xs);
      obs.line.reserve(rows);
    } else {
      obs.x.reserve(rows);
      obs.x_at.reserve(rows);
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace

Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names, const Reading& how) {
  CsvReader reader(in, source);
  std::vector<Field> record;
  if (!reader.next(record))
    reader.fail(Position{}, "empty file: expected a header line");
  const Header header(reader, record);
  const std::size_t t = header.find(names.time, "--time");
  const std::size_t s = header.find(names.status, "--status");
  const bool screen = names.screen();
  const bool stratified = !names.strata.empty();
  const std::size_t g =
      stratified ? header.find(names.strata, "--strata") : header.size();
  const std::size_t c = screen ? 0 : header.find(names.x, "--x");
  const std::vector<std::size_t> screened =
      screen ? screen_columns(reader, header, names, t, s, g)
             : std::vector<std::size_t>{};
  StrataColumn strata;

  const Layout layout(header.size(), t, s, g, c, screened);
  const bool fast = how.fast && layout.usable;

  Observations obs;
  for (std::size_t k : screened) obs.x_names.push_back(header.name(k));
  obs.status_header = header[s].at;
  CsvReader::Line line;
  if (fast && how.bytes > 0 && reader.peek_line(line))
    reserve_rows(
        obs, layout,
        how.bytes / static_cast<std::size_t>(line.end - line.begin + 1));
  for (;;) {
    if (fast &&
        obs.time.size() <
            static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) &&
        reader.peek_line(line) &&
        read_plain_line(line, layout, reader.delimiter(), obs, strata)) {
      reader.skip_line(line);
      continue;
    }
    if (!reader.next(record)) break;
    header.fit(record);
    if (obs.time.size() ==
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      reader.fail(record[0].at, "more observations than an int32 can count");
    obs.time.push_back(read_number(reader, record[t], names.time));
    obs.status.push_back(
        read_status(reader, record[s], names.status, VORNAK_NA_STATUS));
    obs.time_at.push_back(record[t].at);
    obs.status_at.push_back(record[s].at);
    if (stratified) {
      strata.add(record[g]);
      obs.strata_at.push_back(record[g].at);
    }
    if (screen) {
      for (std::size_t k : screened)
        obs.xs.push_back(read_number(reader, record[k], header.name(k)));
      obs.line.push_back(record[0].at.line);
    } else {
      obs.x.push_back(read_number(reader, record[c], names.x));
      obs.x_at.push_back(record[c].at);
    }
  }
  if (obs.time.empty())
    reader.fail(Position{reader.end().line + 1, 1},
                "no observations after the header");
  if (stratified) {
    StrataColumn::Codes codes = strata.finish(reader, names.strata);
    obs.strata = std::move(codes.codes);
    obs.strata_levels = std::move(codes.levels);
  }
  return obs;
}

Observations read_file(const std::string& file, const std::string& source,
                       const ColumnNames& names) {
  // A directory opens, then reads as nothing: say what it is.
  std::error_code error;
  if (std::filesystem::is_directory(file == "-" ? "/dev/stdin" : file, error))
    throw InputError("cannot read " + source + ": it is a directory");
  if (file == "-") return read_table(std::cin, source, names);
  std::ifstream in(file);
  if (!in)
    throw InputError("cannot open " + file + ": " + std::strerror(errno));
  Reading how;
  how.bytes = std::filesystem::file_size(file, error);
  if (error) how.bytes = 0;
  return read_table(in, source, names, how);
}

}  // namespace vornak_cli
