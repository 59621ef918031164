// vornak-score: the Cox model of one covariate with an L1 penalty, read
// from a CSV or TSV file, through the Vornak model library.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data.h"
#include "number.h"
#include "report.h"
#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {
namespace {

const char kUsage[] =
    "usage: vornak-score [options] FILE\n"
    "\n"
    "Reads a CSV or TSV table with a header line (FILE, or - for standard\n"
    "input) and fits the Cox model (Breslow ties) of one covariate with an\n"
    "L1 penalty through the Vornak model library: the float32 score and\n"
    "estimate of the Vornak routines, float64 statistics beside them.\n"
    "\n"
    "  --time NAME     column of observation times (default: time)\n"
    "  --status NAME   column of status codes (default: status)\n"
    "  --x NAME        column of the covariate (default: x)\n"
    "  --event V       status code of an event (default 1); 0 and 1 mark\n"
    "                  censoring where they are not V; TRUE/FALSE are 1/0\n"
    "  --missing M     fail (default) or omit rows with a missing value:\n"
    "                  an empty field, NA or NaN\n"
    "  --beta B        coefficient at which to print the score (default 0)\n"
    "  --lam L         L1 penalty weight, L >= 0 (default 0)\n"
    "  --solve         fit at --lam: the coefficient table and the tests\n"
    "  --path L1,L2,.. the estimate at each penalty weight\n"
    "  --json          print JSON: one object, or an array for --path\n"
    "  -h, --help      print this help\n"
    "\n"
    "Exit status: 0 on success (also when the likelihood is monotone and\n"
    "there is no finite estimate: a warning says so), 1 for bad input,\n"
    "2 for a bad command line.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  ColumnNames columns;
  std::string file;
  int32_t event = 1;
  int32_t missing = VORNAK_MISSING_FAIL;
  bool beta_given = false;
  float beta = 0;
  float lam = 0;
  bool solve = false;
  bool json = false;
  bool help = false;
  std::vector<float> path;
};

float parse_number(const std::string& option, const std::string& text,
                   bool non_negative) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() ||
      !std::isfinite(value) || (non_negative && value < 0))
    throw UsageError(option + " needs a finite " +
                     (non_negative ? "number >= 0" : "number") + ", not \"" +
                     text + "\"");
  return value;
}

int32_t parse_event(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno ||
      value <= INT32_MIN || value > INT32_MAX)
    throw UsageError("--event needs an integer status code, not \"" + text +
                     "\"");
  return static_cast<int32_t>(value);
}

int32_t parse_missing(const std::string& text) {
  if (text == "fail") return VORNAK_MISSING_FAIL;
  if (text == "omit") return VORNAK_MISSING_OMIT;
  throw UsageError("--missing needs fail or omit, not \"" + text + "\"");
}

std::vector<float> parse_list(const std::string& option,
                              const std::string& text) {
  std::vector<float> values;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    values.push_back(
        parse_number(option, text.substr(begin, end - begin), true));
    if (end == text.size()) return values;
    begin = end + 1;
  }
}

Options parse_options(int argc, char** argv) {
  Options opts;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!opts.file.empty()) throw UsageError("more than one input file");
      opts.file = arg;
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      opts.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (name == "--solve" || name == "--json") {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
      (name == "--solve" ? opts.solve : opts.json) = true;
      continue;
    }
    const bool takes_value = name == "--time" || name == "--status" ||
                             name == "--x" || name == "--beta" ||
                             name == "--lam" || name == "--path" ||
                             name == "--event" || name == "--missing";
    if (!takes_value) throw UsageError("unknown option " + arg);
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    if (name == "--time") opts.columns.time = value;
    if (name == "--status") opts.columns.status = value;
    if (name == "--x") opts.columns.x = value;
    if (name == "--event") opts.event = parse_event(value);
    if (name == "--missing") opts.missing = parse_missing(value);
    if (name == "--beta") {
      opts.beta = parse_number(name, value, false);
      opts.beta_given = true;
    }
    if (name == "--lam") opts.lam = parse_number(name, value, true);
    if (name == "--path") opts.path = parse_list(name, value);
  }
  if (!opts.help && opts.file.empty())
    throw UsageError("no input file (use - for standard input)");
  if (opts.beta_given && (opts.solve || !opts.path.empty()))
    throw UsageError("--beta gives the score at one coefficient; it does not "
                     "go with --solve or --path");
  return opts;
}

std::string source_name(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

Observations read_input(const std::string& file, const ColumnNames& columns) {
  if (file == "-") return read_table(std::cin, source_name(file), columns);
  std::ifstream in(file);
  if (!in)
    throw InputError("cannot open " + file + ": " + std::strerror(errno));
  return read_table(in, file, columns);
}

// A fit without estimate is a result: say why on standard error.
void warn_if_none(vornak_status status, const std::string& source) {
  if (status == VORNAK_NO_ESTIMATE)
    std::fprintf(stderr, "vornak-score: warning: %s: %s\n", source.c_str(),
                 vornak_errmsg());
  else if (status != VORNAK_OK)
    throw std::runtime_error(source + ": " + vornak_errmsg());
}

void report(const Options& opts) {
  const std::string source = source_name(opts.file);
  vornak_options options;
  vornak_options_init(&options);
  options.event = opts.event;
  options.missing = opts.missing;
  const Data data(read_input(opts.file, opts.columns), source, opts.columns,
                  options);
  const Subject subject{source, opts.columns.x, data};
  std::string out;
  if (!opts.path.empty()) {
    const std::vector<double> lams(opts.path.begin(), opts.path.end());
    std::vector<vornak_fit> fits(lams.size());
    warn_if_none(vornak_path(data.get(), lams.data(),
                             static_cast<int64_t>(lams.size()), fits.data()),
                 source);
    out = opts.json ? path_json(subject, fits) : path_text(subject, fits);
  } else if (opts.solve) {
    vornak_fit fit;
    warn_if_none(vornak_fit_at(data.get(), opts.lam, &fit), source);
    out = opts.json ? fit_json(subject, fit) : fit_text(subject, fit);
  } else {
    out = opts.json ? score_json(subject, opts.beta, opts.lam)
                    : score_text(subject, opts.beta, opts.lam);
  }
  std::fputs(out.c_str(), stdout);
  if (opts.json) std::fputs("\n", stdout);
}

int run(int argc, char** argv) {
  Options opts;
  try {
    opts = parse_options(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vornak-score: %s\nTry 'vornak-score --help'.\n",
                 e.what());
    return 2;
  }
  if (opts.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    report(opts);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "vornak-score: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vornak_cli

int main(int argc, char** argv) { return vornak_cli::run(argc, argv); }
