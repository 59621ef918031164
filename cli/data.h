// A table prepared by the model library, with the library's complaints
// turned into messages that point into the file.
#ifndef VORNAK_CLI_DATA_H
#define VORNAK_CLI_DATA_H

#include <cstdint>
#include <string>

#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {

// Throws the InputError for the library's refusal `status` of obs (the last
// failing call on this thread): "source:line:column: ..." where the
// message names a row.
[[noreturn]] void refuse(vornak_status status, const Observations& obs,
                         const std::string& source, const ColumnNames& names);

// The stratum codes to pass the library: null when unstratified.
inline const int32_t* strata_codes(const Observations& obs) {
  return obs.strata.empty() ? nullptr : obs.strata.data();
}

class Data {
 public:
  // Throws InputError ("source:line:column: ...") for data the library
  // refuses.
  Data(const Observations& obs, const std::string& source,
       const ColumnNames& names, const vornak_options& options);
  ~Data() { vornak_data_free(data_); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  const vornak_data* get() const { return data_; }
  int64_t n() const { return n_; }
  int64_t events() const { return events_; }
  int64_t groups() const { return groups_; }
  int64_t dropped() const { return dropped_; }
  double x_mean() const { return x_mean_; }
  int64_t strata() const { return strata_; }
  int64_t strata_without_events() const { return strata_without_events_; }

 private:
  vornak_data* data_ = nullptr;
  int64_t n_ = 0, events_ = 0, groups_ = 0, dropped_ = 0;
  int64_t strata_ = 1, strata_without_events_ = 0;
  double x_mean_ = 0;
};

}  // namespace vornak_cli

#endif
