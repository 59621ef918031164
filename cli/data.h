// A table prepared by the model library, with the library's complaints
// turned into messages that point into the file.
#ifndef VORNAK_CLI_DATA_H
#define VORNAK_CLI_DATA_H

#include <cstdint>
#include <string>

#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {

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

 private:
  vornak_data* data_ = nullptr;
  int64_t n_ = 0, events_ = 0, groups_ = 0, dropped_ = 0;
  double x_mean_ = 0;
};

}  // namespace vornak_cli

#endif
