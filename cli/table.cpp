#include "table.h"

#include <limits>

#include "cells.h"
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

}  // namespace

Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names) {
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

  Observations obs;
  for (std::size_t k : screened) obs.x_names.push_back(header.name(k));
  obs.status_header = header[s].at;
  while (reader.next(record)) {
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

}  // namespace vornak_cli
