/*
 * Hands a table's columns to the model library and, when it turns them down, throws its complaint
 * as an InputError that points into the input. The constructor calls refuse straight after the
 * failing call, because the argument, row, value and reason are those of the last failure on the
 * thread. The counts are fetched only once the library has accepted the table.
 */
#include "data.h"

#include "number.h"

namespace vornak_cli {
namespace {

std::string at(const std::string& source, const Place& place) {
  return source + ":" + std::to_string(place.line) + ":" +
         std::to_string(place.column) + ": ";
}

}  // namespace

// Settles for the most exact place it can name: a cell, else the header of the status column, else
// the source alone.
void refuse(vornak_status status, const Observations& obs,
            const std::string& source, const ColumnNames& names) {
  // The column an argument of the library came from, and its cells.
  const std::string argument = vornak_error_argument();
  const std::vector<Place>* cells = nullptr;
  const std::string* column = nullptr;
  if (argument == "time") cells = &obs.time_at, column = &names.time;
  if (argument == "status" || argument == "event")
    cells = &obs.status_at, column = &names.status;
  if (argument == "x") cells = &obs.x_at, column = &names.x;
  if (argument == "strata") cells = &obs.strata_at, column = &names.strata;
  const int64_t row = vornak_error_row();
  const std::string reason = vornak_error_reason();
  // Library rows count from 1, so row 3 is (*cells)[2]. Testing row >= 1 first keeps a negative
  // row from turning huge in the cast.
  if (cells && row >= 1 && static_cast<std::size_t>(row) <= cells->size()) {
    std::string what =
        status == VORNAK_E_MISSING
            ? "missing value; use --missing omit to drop the rows with "
              "missing values"
            : "value " + number(vornak_error_value()) + ": " + reason;
    if (argument == "event")
      what += " (--event " + number(vornak_error_value()) + ")";
    throw InputError(at(source, (*cells)[row - 1]) + "row " +
                     std::to_string(row) + ", column \"" + *column +
                     "\": " + what);
  }
  // column is not null here: the argument "status" set it above.
  if (argument == "status" && row == 0)
    throw InputError(at(source, obs.status_header) + "column \"" + *column +
                     "\": " + reason);
  throw InputError(source + ": " + vornak_errmsg());
}

Data::Data(const Observations& obs, const std::string& source,
           const ColumnNames& names, const vornak_options& options) {
  const vornak_status status = vornak_data_new_strata(
      static_cast<int64_t>(obs.time.size()), obs.time.data(), obs.status.data(),
      obs.x.data(), VORNAK_FLOAT64, strata_codes(obs), &options, &data_);
  if (status != VORNAK_OK) refuse(status, obs, source, names);
  vornak_data_counts(data_, &n_, &events_, &groups_, &dropped_);
  vornak_data_strata(data_, &strata_, &strata_without_events_);
  vornak_data_x_mean(data_, &x_mean_);
}

}  // namespace vornak_cli
