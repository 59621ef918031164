/*
 * Builds the text and JSON that describe a score, a fit or a path of fits, returning strings and
 * printing nothing. The text functions share small helpers for the header, the counts and the
 * reason behind an estimate. Fit JSON is driven by the library's table of fields instead:
 * field_json reads one value at its offset, record_fields collects the pairs, and JsonMembers
 * joins them and nests dotted keys. Values reach JsonMembers already as JSON text, so it does no
 * quoting of them.
 */
#include "report.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "format.h"
#include "number.h"

namespace vornak_cli {

// A float32 value with the 9 digits that read back; a score that the scale
// of a covariate in tiny or huge units took beyond float32 with all 17.
std::string json_float(double v) {
  if (!std::isfinite(v)) return "null";
  // The range test comes first because converting a double beyond float's range is undefined. A
  // float32 0.1 widened to double survives the round trip and prints as 0.100000001; the double
  // 0.1 does not and prints as 0.10000000000000001.
  const bool float32 =
      std::fabs(v) <= FLT_MAX && double(static_cast<float>(v)) == v;
  return float32 ? number(v) : printed(v, 17);
}

// 17 significant digits are enough to read any double back exactly; JSON has no NaN or infinity,
// hence null.
std::string json_double(double v) {
  return std::isfinite(v) ? printed(v, 17) : "null";
}

namespace {

// A statistic in the coefficient table: 6 significant digits, NA if none.
std::string cell(double v) { return std::isnan(v) ? "NA" : printed(v, 6); }

// Empty for unstratified data, so callers can join it in without a test.
std::string stratified(const Subject& s) {
  return strata_line(s.strata_name, s.data.strata(),
                     s.data.strata_without_events());
}

std::string counts(const Subject& s) {
  return "n         " + std::to_string(s.data.n()) + "\nevents    " +
         std::to_string(s.data.events()) + "\ngroups    " +
         std::to_string(s.data.groups()) + " (distinct event times)\n" +
         stratified(s) + "dropped   " + std::to_string(s.data.dropped()) +
         " rows with missing values\n";
}

std::string header(const Subject& s) {
  return "file      " + s.source + "\n" + counts(s) + "x         " + s.x_name +
         ", centred at its mean " + number(s.data.x_mean()) +
         " (a shift of x leaves the score unchanged)\n";
}

bool monotone(const vornak_fit& f) { return f.flags & VORNAK_FIT_MONOTONE; }

// The estimate and why it is one.
std::string estimate(const vornak_fit& f) {
  // Tested first because a monotone fit has no estimate to print, whatever its other flags say.
  if (monotone(f)) return std::string("none (") + vornak_fit_note(&f) + ")";
  std::string why = "penalised score " + number(f.score);
  if (f.flags & VORNAK_FIT_ZERO) why = "|score at 0| <= lam";
  // Comes after the zero test so that its note wins when both flags are set.
  if (f.flags & VORNAK_FIT_NO_VARIATION) why = vornak_fit_note(&f);
  return number(f.coef) + " at lam " + number(f.lam) + " (" + why + ")";
}

std::string test_line(const char* name, const vornak_test& t) {
  // Without a statistic the degrees of freedom and p are left out too.
  if (std::isnan(t.statistic)) return std::string(name) + "NA\n";
  return std::string(name) + cell(t.statistic) + " on " + cell(t.df) +
         " df, p = " + cell(t.p) + "\n";
}

}  // namespace

std::string strata_line(const std::string& column, int64_t strata,
                        int64_t without_events) {
  if (column.empty()) return "";
  std::string out =
      "strata    " + std::to_string(strata) + " in column \"" + column + "\"";
  if (without_events > 0)
    out += " (" + std::to_string(without_events) + " without an event)";
  return out + "\n";
}

namespace {

// The library's float32 score, or its refusal (a score beyond float32 in
// x's units) as an error.
float score_at(const Subject& s, float beta, float lam) {
  float score = 0;
  // The library's message is read right after the failed call and prefixed with the source, so the
  // user sees which input was refused.
  if (vornak_score(s.data.get(), beta, lam, &score) != VORNAK_OK)
    throw std::runtime_error(s.source + ": " + vornak_errmsg());
  return score;
}

}  // namespace

std::string score_text(const Subject& s, float beta, float lam) {
  const float score = score_at(s, beta, lam);
  return header(s) + "score     " + number(score) + " at beta " + number(beta) +
         ", lam " + number(lam) + "\n";
}

std::string score_json(const Subject& s, float beta, float lam) {
  const float score = score_at(s, beta, lam);
  return "{\"n\":" + std::to_string(s.data.n()) +
         ",\"events\":" + std::to_string(s.data.events()) +
         ",\"groups\":" + std::to_string(s.data.groups()) +
         ",\"dropped\":" + std::to_string(s.data.dropped()) +
         ",\"strata\":" + std::to_string(s.data.strata()) +
         ",\"x_mean\":" + json_double(s.data.x_mean()) +
         ",\"beta\":" + json_float(beta) + ",\"lam\":" + json_float(lam) +
         ",\"score\":" + json_float(score) + "}";
}

std::string fit_text(const Subject& s, const vornak_fit& f) {
  // The name column is at least 4 wide and grows with the covariate's name, so the heading and the
  // row below it stay aligned.
  const int width = static_cast<int>(std::max<std::size_t>(s.x_name.size(), 4));
  std::string out = "file      " + s.source + "\ngroups    " +
                    std::to_string(s.data.groups()) +
                    " (distinct event times)\n" + stratified(s) + "x         " +
                    s.x_name + ", centred at its mean " +
                    number(s.data.x_mean()) + "\nscore     " +
                    number(f.score0) + " at beta 0\n\n";
  out +=
      formatted("%-*s %12s %12s %12s %9s %12s %12s %12s\n", width, "", "coef",
                "exp(coef)", "se(coef)", "z", "p", "lower .95", "upper .95");
  // The strings behind these c_str() calls are temporaries that live until the end of the whole
  // statement, long enough for formatted to copy them.
  out += formatted("%-*s %12s %12s %12s %9s %12s %12s %12s\n", width,
                   s.x_name.c_str(), cell(f.coef).c_str(),
                   cell(f.exp_coef).c_str(), cell(f.se).c_str(),
                   cell(f.z).c_str(), cell(f.p).c_str(),
                   cell(f.lower95).c_str(), cell(f.upper95).c_str());
  out += "\n";
  // The likelihood ratio line is given only for an unpenalised fit; the score test line is given
  // at any lam.
  if (f.lam == 0) out += test_line("likelihood ratio test  ", f.lr_test);
  out += test_line("score test             ", f.score_test);
  out += "log likelihood         " + cell(f.loglik0) + " at 0, " +
         cell(f.loglik) + " at coef\n";
  out += "n " + std::to_string(f.n) + ", events " + std::to_string(f.events) +
         ", rows dropped " + std::to_string(f.dropped) + " (missing values)\n";
  return out + "estimate  " + estimate(f) + "\n";
}

std::string path_text(const Subject& s, const std::vector<vornak_fit>& fits) {
  std::string out = header(s) + "\n";
  out += formatted("%-16s %-16s %s\n", "lam", "estimate", "at the estimate");
  for (const vornak_fit& f : fits) {
    std::string why = "penalised score " + number(f.score);
    if (f.flags & VORNAK_FIT_ZERO) why = "|score at 0| <= lam";
    // Last, so that the monotone note replaces the other reasons, matching the "none" in the
    // estimate column.
    if (monotone(f)) why = vornak_fit_note(&f);
    out +=
        formatted("%-16s %-16s %s\n", number(f.lam).c_str(),
                  monotone(f) ? "none" : number(f.coef).c_str(), why.c_str());
  }
  return out;
}

namespace {

// Copies the bytes out, so the record need not be viewed through a pointer to T. T must be the
// type stored at the offset, not merely one of a similar kind.
template <typename T>
T read(const void* record, const vornak_field& f) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + f.offset, sizeof v);
  return v;
}

}  // namespace

std::string field_json(const void* record, const vornak_field& f) {
  switch (f.type) {
    case VORNAK_FIELD_FLOAT32:
      // A FLOAT32 field is stored as a double too; the type only chooses the shorter way of
      // printing it.
      return json_float(read<double>(record, f));
    case VORNAK_FIELD_FLOAT64:
      return json_double(read<double>(record, f));
    case VORNAK_FIELD_INT64:
      return std::to_string(read<int64_t>(record, f));
    case VORNAK_FIELD_INT32:
      return std::to_string(read<int32_t>(record, f));
    case VORNAK_FIELD_FIT_STATUS:
      return std::string("\"") +
             vornak_fit_status_name(read<uint32_t>(record, f)) + "\"";
    case VORNAK_FIELD_COLUMN_STATUS:
      return std::string("\"") +
             vornak_column_status_name(read<int32_t>(record, f)) + "\"";
    case VORNAK_FIELD_ROW: {
      const int64_t row = read<int64_t>(record, f);
      // Rows count from 1, so 0 stands for no row.
      return row == 0 ? "null" : std::to_string(row);
    }
  }
  return "null";
}

// The record must be of the type that r describes, since the offsets are applied to it unchecked.
Fields record_fields(const vornak_record* r, const void* record) {
  Fields out;
  for (int64_t k = 0; k < r->count; ++k)
    out.push_back({r->fields[k].name, field_json(record, r->fields[k])});
  return out;
}

Fields fit_fields(const vornak_fit& f, int64_t groups, double x_mean) {
  Fields out = record_fields(vornak_fit_record(), &f);
  // These two come from the data and not from the fit's record. Their keys have no dot, so they
  // land at the top level.
  out.push_back({"groups", std::to_string(groups)});
  out.push_back({"x_mean", json_double(x_mean)});
  return out;
}

// Keys score_test.statistic, score_test.p and n with values 2, 3 and 4 give
// "score_test":{"statistic":2,"p":3},"n":4. Only the first dot splits a key. Keys with one prefix
// must come one after another, or its object would be opened twice.
void JsonMembers::add(std::string_view key, std::string_view value) {
  const std::size_t dot = key.find('.');
  const std::string_view prefix =
      dot == std::string_view::npos ? std::string_view() : key.substr(0, dot);
  // The old object is closed before the comma is written, so the comma separates the two members
  // of the outer object.
  if (prefix != open_ && !open_.empty()) out_ += '}';
  if (!first_) out_ += ',';
  first_ = false;
  if (prefix != open_ && !prefix.empty())
    out_.append("\"").append(prefix).append("\":{");
  open_ = prefix;
  out_.append("\"")
      .append(key.substr(dot == std::string_view::npos ? 0 : dot + 1))
      .append("\":")
      .append(value);
}

void JsonMembers::close() {
  if (!open_.empty()) out_ += '}';
  // Forgetting the prefix makes a second close() add nothing.
  open_ = {};
}

std::string json_members(const Fields& fields) {
  std::string out;
  JsonMembers members(out);
  // Binding by reference matters: JsonMembers keeps a view into the key until close(), and a copy
  // would be gone after each turn.
  for (const auto& [key, value] : fields) members.add(key, value);
  members.close();
  return out;
}

std::string fit_json(const Subject& s, const vornak_fit& f) {
  return "{" + json_members(fit_fields(f, s.data.groups(), s.data.x_mean())) +
         "}";
}

std::string path_json(const Subject& s, const std::vector<vornak_fit>& fits) {
  std::string out = "[";
  for (const vornak_fit& f : fits)
    out += (out.size() > 1 ? "," : "") + fit_json(s, f);
  return out + "]";
}

}  // namespace vornak_cli
