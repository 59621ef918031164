// The header's column names, and one cell read as a number or a status, with
// the missing values of a CSV file: an empty field, NA or NaN.
#ifndef VORNAK_CLI_CELLS_H
#define VORNAK_CLI_CELLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "csv.h"

namespace vornak_cli {

// Names need be neither distinct nor non-empty, only the chosen ones: an
// unnamed column (a trailing delimiter, or the row-name column R writes) and
// repeated names elsewhere do no harm, since no value of them is read.
class Header {
 public:
  Header(const CsvReader& reader, std::vector<Field> names);
  Header(const Header&) = delete;  // names_ and index_ point into texts_
  Header& operator=(const Header&) = delete;

  std::size_t size() const { return names_.size(); }
  const Field& operator[](std::size_t k) const { return names_[k]; }
  const std::string& name(std::size_t k) const { return texts_[k]; }

  // The index of the one column called `name`, chosen by `option` (e.g.
  // "--x"); fails, naming the option, when the name is empty, absent or
  // given to more than one column. Constant time: a screen asks for every
  // column.
  std::size_t find(const std::string& name, const char* option) const;

  // Checks that a data record has a field for every column. One more field
  // than the header, empty and unquoted, is a trailing delimiter: dropped.
  void fit(std::vector<Field>& record) const;

 private:
  // A name's first column, and its second (size() if none).
  struct Seen {
    std::size_t first, again;
  };

  const CsvReader& reader_;
  std::vector<std::string> texts_;  // the names, which names_ view
  std::vector<Field> names_;
  std::unordered_map<std::string_view, Seen> index_;
};

// A numeric cell. Blanks around it are dropped; empty, NA and NaN (any case)
// give NaN, the model's missing value. Otherwise any number strtod reads in
// the C locale, Inf, -inf and Infinity included (the model rejects what it
// cannot use). Text fails, and a decimal comma ("1,5") fails saying so.
double read_number(const CsvReader& reader, const Field& cell,
                   const std::string& column);
// The same without the message: false where read_number fails.
bool number_cell(std::string_view cell, double& value);

// A status cell: an integer in the int32 range above INT32_MIN, TRUE or FALSE
// (R's and Python's spellings) as 1 or 0, and `missing` for an empty field,
// NA or NaN. Which values mark an event is the model's choice.
int32_t read_status(const CsvReader& reader, const Field& cell,
                    const std::string& column, int32_t missing);
// The same without the message: false where read_status fails.
bool status_cell(std::string_view cell, int32_t missing, int32_t& code);

}  // namespace vornak_cli

#endif
