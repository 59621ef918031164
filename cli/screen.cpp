#include "screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "data.h"
#include "format.h"
#include "number.h"
#include "progress.h"
#include "report.h"
#include "svg.h"

namespace vornak_cli {
namespace {

// What a row's status names: the data row (1-based), or nothing.
std::string where(const vornak_screen_row& r) {
  return r.row == 0 ? "" : "row " + std::to_string(r.row);
}

std::string cell(double v) { return std::isnan(v) ? "NA" : printed(v, 6); }

std::string csv_text(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A JSON value as a CSV cell, appended: null as NA, a string without its
// quotes (the status names need none).
void append_csv_cell(std::string& out, const std::string& json) {
  if (json == "null")
    out += "NA";
  else if (!json.empty() && json[0] == '"')
    out.append(json, 1, json.size() - 2);
  else
    out += json;
}

// The fields of a row that hold no value (NaN): in a score-test screen the
// ones only an estimate defines, and more where a column gave no test.
std::string absent(const vornak_screen_row& r, const char* separator,
                   const char* quote) {
  const vornak_record* record = vornak_screen_row_record();
  std::string out;
  for (int64_t k = 0; k < record->count; ++k) {
    const vornak_field& f = record->fields[k];
    if (f.type != VORNAK_FIELD_FLOAT32 && f.type != VORNAK_FIELD_FLOAT64)
      continue;
    double v;
    std::memcpy(&v, reinterpret_cast<const char*>(&r) + f.offset, sizeof v);
    if (std::isnan(v))
      out +=
          (out.empty() ? "" : separator) + std::string(quote) + f.name + quote;
  }
  return out;
}

// The p a row is ranked by: the Wald test's, or in a score-test screen the
// score test's.
double ranked_p(const vornak_screen_row& r) {
  return r.fit.flags & VORNAK_FIT_SCORE_TEST_ONLY ? r.fit.score_test.p
                                                  : r.fit.p;
}

// A score-test screen's table: the columns the estimate would add are
// absent.
// The report's first lines: the file, its rows, the strata, the count of
// covariates (the caller goes on).
std::string header(const Observations& obs,
                   const std::vector<vornak_screen_row>& rows,
                   const ScreenRequest& request) {
  return "file      " + request.source + "\nrows      " +
         std::to_string(obs.time.size()) + "\n" +
         strata_line(request.strata,
                     static_cast<int64_t>(obs.strata_levels.size()), 0) +
         "covariates " + std::to_string(rows.size());
}

// The width of the table's first column: the longest covariate name.
int name_width(const Observations& obs) {
  std::size_t width = 4;
  for (const std::string& name : obs.x_names)
    width = std::max(width, name.size());
  return static_cast<int>(width);
}

std::string score_test_text(const Observations& obs,
                            const std::vector<vornak_screen_row>& rows,
                            const std::vector<std::size_t>& order,
                            const ScreenRequest& request) {
  const int w = name_width(obs);
  std::string out = header(obs, rows, request) +
                    ", each centred at its own mean: the score test at beta "
                    "0 alone (--no-fit), with no estimate; coef, its Wald "
                    "and likelihood ratio tests and its confidence limits "
                    "are absent\n\n";
  out += formatted("%-*s %-12s %14s %12s %12s %12s %12s %7s %7s %s\n", w, "x",
                   "status", "score at 0", "score chisq", "score p", "p bonf.",
                   "p BH", "n", "events", "note");
  for (std::size_t k : order) {
    const vornak_screen_row& r = rows[k];
    const vornak_fit& f = r.fit;
    out +=
        formatted("%-*s %-12s %14s %12s %12s %12s %12s %7lld %7lld %s\n", w,
                  obs.x_names[k].c_str(), vornak_column_status_name(r.status),
                  std::isnan(f.score0) ? "NA" : number(f.score0).c_str(),
                  cell(f.score_test.statistic).c_str(),
                  cell(f.score_test.p).c_str(), cell(r.p_bonferroni).c_str(),
                  cell(r.p_bh).c_str(), static_cast<long long>(f.n),
                  static_cast<long long>(f.events), where(r).c_str());
  }
  return out;
}

std::string text(const Observations& obs,
                 const std::vector<vornak_screen_row>& rows,
                 const std::vector<std::size_t>& order,
                 const ScreenRequest& request) {
  const int w = name_width(obs);
  std::string out = header(obs, rows, request) +
                    ", each centred at its "
                    "own mean, fitted at lam " +
                    number(request.lam) + "\n\n";
  out += formatted(
      "%-*s %-12s %12s %12s %12s %9s %12s %12s %12s %12s %12s %12s "
      "%7s %7s %s\n",
      w, "x", "status", "coef", "exp(coef)", "se(coef)", "z", "p", "p bonf.",
      "p BH", "lower .95", "upper .95", "score p", "n", "events", "note");
  for (std::size_t k : order) {
    const vornak_screen_row& r = rows[k];
    const vornak_fit& f = r.fit;
    out += formatted(
        "%-*s %-12s %12s %12s %12s %9s %12s %12s %12s %12s %12s "
        "%12s %7lld %7lld %s\n",
        w, obs.x_names[k].c_str(), vornak_column_status_name(r.status),
        cell(f.coef).c_str(), cell(f.exp_coef).c_str(), cell(f.se).c_str(),
        cell(f.z).c_str(), cell(f.p).c_str(), cell(r.p_bonferroni).c_str(),
        cell(r.p_bh).c_str(), cell(f.lower95).c_str(), cell(f.upper95).c_str(),
        cell(f.score_test.p).c_str(), static_cast<long long>(f.n),
        static_cast<long long>(f.events), where(r).c_str());
  }
  return out;
}

std::string json(const Observations& obs,
                 const std::vector<vornak_screen_row>& rows,
                 const std::vector<std::size_t>& order, bool no_fit) {
  // Written straight from the library's table of the row's fields, as the
  // CSV is.
  const vornak_record* record = vornak_screen_row_record();
  std::string out = "[";
  for (std::size_t k : order) {
    if (out.size() > 1) out += ',';
    out.append("{\"x\":").append(json_text(obs.x_names[k])).append(",");
    JsonMembers members(out);
    for (int64_t j = 0; j < record->count; ++j)
      members.add(record->fields[j].name,
                  field_json(&rows[k], record->fields[j]));
    members.close();
    if (no_fit)
      out.append(",\"absent\":[")
          .append(absent(rows[k], ",", "\""))
          .append("]");
    out += '}';
  }
  return out + "]\n";
}

std::string csv(const Observations& obs,
                const std::vector<vornak_screen_row>& rows,
                const std::vector<std::size_t>& order, bool no_fit) {
  // Written straight from the library's table of the row's fields: a
  // screen has a line for each of up to millions of covariates.
  const vornak_record* record = vornak_screen_row_record();
  std::string out = "x";
  for (int64_t j = 0; j < record->count; ++j)
    out.append(",").append(record->fields[j].name);
  out += no_fit ? ",absent\n" : "\n";
  for (std::size_t k : order) {
    out += csv_text(obs.x_names[k]);
    for (int64_t j = 0; j < record->count; ++j) {
      out += ',';
      append_csv_cell(out, field_json(&rows[k], record->fields[j]));
    }
    if (no_fit) out.append(",").append(absent(rows[k], " ", ""));
    out += '\n';
  }
  return out;
}

// The volcano plot of the rows: Bonferroni adjusted p <= kVolcanoAlpha in
// red, the line at the largest p that passes, the ten smallest named.
void draw_volcano(const Observations& obs,
                  const std::vector<vornak_screen_row>& rows,
                  const std::string& file) {
  std::vector<VolcanoPoint> points;
  double threshold = std::nan("");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const bool significant = rows[k].p_bonferroni <= kVolcanoAlpha;
    if (significant && !(rows[k].fit.p <= threshold)) threshold = rows[k].fit.p;
    points.push_back(
        {obs.x_names[k], rows[k].fit.coef, rows[k].fit.p, significant});
  }
  write_svg(file, volcano_svg(points, threshold, 10,
                              "Volcano plot: Bonferroni p <= " +
                                  number(kVolcanoAlpha) + " in red"));
}

}  // namespace

std::string screen_report(const Observations& obs, const ColumnNames& names,
                          const vornak_options& options,
                          const ScreenRequest& request) {
  const int64_t p = static_cast<int64_t>(obs.x_names.size());
  std::vector<vornak_screen_row> rows(obs.x_names.size());
  vornak_status status;
  {
    Progress bar("screening");
    status = vornak_screen_strata(static_cast<int64_t>(obs.time.size()),
                                  obs.time.data(), obs.status.data(),
                                  obs.xs.data(), VORNAK_FLOAT64, p, p, 1,
                                  strata_codes(obs), &options, request.lam,
                                  Progress::callback, &bar, rows.data());
  }
  if (status != VORNAK_OK) refuse(status, obs, request.source, names);
  if (!request.plot.empty()) draw_volcano(obs, rows, request.plot);
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  if (request.sort_p)
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
          const double pa = ranked_p(rows[a]), pb = ranked_p(rows[b]);
          return !std::isnan(pa) && (std::isnan(pb) || pa < pb);
        });
  switch (request.format) {
    case Format::json:
      return json(obs, rows, order, request.no_fit);
    case Format::csv:
      return csv(obs, rows, order, request.no_fit);
    case Format::text:
      break;
  }
  return request.no_fit ? score_test_text(obs, rows, order, request)
                        : text(obs, rows, order, request);
}

}  // namespace vornak_cli
