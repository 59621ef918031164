#include "table.h"

#include <limits>

#include "cells.h"
#include "vornak_model.h"

namespace vornak_cli {

Observations read_table(std::istream& in, const std::string& source,
                        const ColumnNames& names) {
  CsvReader reader(in, source);
  std::vector<Field> record;
  if (!reader.next(record))
    reader.fail(Position{}, "empty file: expected a header line");
  const Header header(reader, record);
  const std::size_t t = header.find(names.time, "--time");
  const std::size_t s = header.find(names.status, "--status");
  const std::size_t c = header.find(names.x, "--x");

  Observations obs;
  obs.status_header = header[s].at;
  while (reader.next(record)) {
    header.fit(record);
    if (obs.time.size() ==
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      reader.fail(record[0].at, "more observations than an int32 can count");
    obs.time.push_back(read_number(reader, record[t], names.time));
    obs.status.push_back(
        read_status(reader, record[s], names.status, VORNAK_NA_STATUS));
    obs.x.push_back(read_number(reader, record[c], names.x));
    obs.time_at.push_back(record[t].at);
    obs.status_at.push_back(record[s].at);
    obs.x_at.push_back(record[c].at);
  }
  if (obs.time.empty())
    reader.fail(Position{reader.end().line + 1, 1},
                "no observations after the header");
  return obs;
}

}  // namespace vornak_cli
