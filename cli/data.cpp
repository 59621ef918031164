#include "data.h"

#include <cmath>

namespace vornak_cli {
namespace {

std::string at(const std::string& source, const Place& place) {
  return source + ":" + std::to_string(place.line) + ":" +
         std::to_string(place.column) + ": ";
}

// "x[3] is 1e+39: beyond ..." -> "value 1e+39: beyond ...".
std::string value_and_reason(const std::string& message) {
  const std::size_t is = message.find("] is ");
  return is == std::string::npos ? message : "value " + message.substr(is + 5);
}

}  // namespace

void refuse(vornak_status status, const Observations& obs,
            const std::string& source, const ColumnNames& names) {
  const std::string message = vornak_errmsg();
  const int64_t row = vornak_errindex();
  const auto in_column = [&](const std::vector<Place>& places,
                             const std::string& name,
                             const std::string& what) -> std::string {
    return at(source, places[row]) + "column \"" + name + "\": " + what;
  };
  if (row >= 0 && static_cast<std::size_t>(row) < obs.time.size()) {
    switch (status) {
      case VORNAK_E_TIME:
        throw InputError(
            in_column(obs.time_at, names.time, value_and_reason(message)));
      case VORNAK_E_STATUS:
        throw InputError(
            in_column(obs.status_at, names.status, value_and_reason(message)));
      case VORNAK_E_COVARIATE:
        throw InputError(
            in_column(obs.x_at, names.x, value_and_reason(message)));
      case VORNAK_E_MISSING: {
        // The library names the first missing field of the row in this
        // order.
        const bool time = std::isnan(obs.time[row]);
        const bool status_missing = obs.status[row] == VORNAK_NA_STATUS;
        const bool stratum_missing =
            !obs.strata.empty() && obs.strata[row] == VORNAK_NA_STRATUM;
        const std::string what =
            "missing value; use --missing omit to drop the rows with "
            "missing values";
        if (time) throw InputError(in_column(obs.time_at, names.time, what));
        if (status_missing)
          throw InputError(in_column(obs.status_at, names.status, what));
        if (stratum_missing)
          throw InputError(in_column(obs.strata_at, names.strata, what));
        throw InputError(in_column(obs.x_at, names.x, what));
      }
      default:
        break;
    }
  }
  if (status == VORNAK_E_NO_EVENTS)
    throw InputError(at(source, obs.status_header) + "column \"" +
                     names.status + "\": " + message);
  throw InputError(source + ": " + message);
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
