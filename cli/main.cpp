// vornak-score: the Cox model of one covariate with an L1 penalty, or a
// screen of many covariates one at a time, read
// from a CSV or TSV file, through the Vornak model library.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data.h"
#include "number.h"
#include "options.h"
#include "report.h"
#include "screen.h"
#include "svg.h"
#include "table.h"
#include "vornak_model.h"

namespace vornak_cli {
namespace {

// Goes to standard output under --help only; a bad command line gets a two-line hint on standard
// error instead. The exit statuses promised at the end are the ones run returns, so change both
// together.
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
    "  --x A,B,...     screen several covariates: one fit each, one row each;\n"
    "                  a name in double quotes may hold commas (\"\" for \")\n"
    "  --screen        screen every column but time and status\n"
    "  --no-fit        a screen's score test at beta 0 alone, no estimate:\n"
    "                  each row says which fields are absent\n"
    "  --event V       status code of an event (default 1); 0 and 1 mark\n"
    "                  censoring where they are not V; TRUE/FALSE are 1/0\n"
    "  --strata NAME   stratify by column NAME: each stratum (a value of it)\n"
    "                  keeps its own baseline hazard; fits, paths, screens\n"
    "  --missing M     fail (default) or omit rows with a missing value:\n"
    "                  an empty field, NA or NaN\n"
    "  --beta B        coefficient at which to print the score (default 0)\n"
    "  --lam L         L1 penalty weight, L >= 0 (default 0)\n"
    "  --solve         fit at --lam: the coefficient table and the tests\n"
    "  --path L1,L2,.. the estimate at each penalty weight\n"
    "  --json          print JSON: one object, or an array for --path and\n"
    "                  screens\n"
    "  --csv           a screen as CSV, one line per covariate\n"
    "  --sort p        a screen's rows by p, smallest first\n"
    "  --plot FILE.svg also draw the --path, or the screen's volcano plot\n"
    "                  (Bonferroni p <= 0.05 in red), as a standalone SVG\n"
    "                  file\n"
    "  --threads N     threads to use, 0 (default) every CPU this process may\n"
    "                  run on; the results are the same for any N\n"
    "  -h, --help      print this help\n"
    "\n"
    "Exit status: 0 on success (also when the likelihood is monotone and\n"
    "there is no finite estimate: a warning says so), 1 for bad input,\n"
    "2 for a bad command line.\n";

// Standard output, checked: output that cannot be written (a full disk, a
// closed pipe or descriptor) is an error, never a silent success.
void write_out(const std::string& text) {
  // fwrite may only fill the stdio buffer, so a full disk can first show at the flush. After a
  // short write the flush is not tried.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write the output: ") +
                             std::strerror(errno));
}

// The name used in messages and reports; the file itself is still opened by the name as typed.
std::string source_name(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

// Passes both names on: the one typed, to read from, and the one to show in error positions.
Observations read_input(const std::string& file, const ColumnNames& columns) {
  return read_file(file, source_name(file), columns);
}

// A fit without estimate is a result: say why on standard error.
void warn_if_none(vornak_status status, const std::string& source) {
  // Takes the status of the call just made, since vornak_errmsg describes the latest failure.
  // VORNAK_NO_ESTIMATE returns normally, so the report is still printed and the exit status stays
  // 0; another failure throws, and run turns that into 1.
  if (status == VORNAK_NO_ESTIMATE)
    std::fprintf(stderr, "vornak-score: warning: %s: %s\n", source.c_str(),
                 vornak_errmsg());
  else if (status != VORNAK_OK)
    throw std::runtime_error(source + ": " + vornak_errmsg());
}

// Runs one of four modes, tested in this order: screen, path, fit, score. The first that applies
// wins, so --path together with --solve prints the path. Text is gathered whole before it is
// written, so a failure on the way leaves standard output empty.
void report(const Options& opts) {
  const std::string source = source_name(opts.file);
  vornak_options options;
  // Must come before the assignments, which would otherwise be overwritten by whatever it sets.
  vornak_options_init(&options);
  options.event = opts.event;
  options.missing = opts.missing;
  options.threads = opts.threads;
  options.no_fit = opts.no_fit;
  if (opts.columns.screen()) {
    // The braces fill the request by position, so their order has to follow that of its members.
    // JSON wins when both json and csv are set.
    const ScreenRequest request{source,
                                opts.lam,
                                opts.sort_p,
                                opts.json  ? Format::json
                                : opts.csv ? Format::csv
                                           : Format::text,
                                opts.plot,
                                opts.no_fit,
                                opts.columns.strata};
    // The table read here is a temporary that lives until the whole statement ends, hence
    // throughout screen_report.
    write_out(screen_report(read_input(opts.file, opts.columns), opts.columns,
                            options, request));
    return;
  }
  // The observations are a temporary that is gone after this declaration. Data itself keeps no
  // reference to them, just the library's handle and the counts.
  const Data data(read_input(opts.file, opts.columns), source, opts.columns,
                  options);
  const Subject subject{source, opts.columns.x, data, opts.columns.strata};
  std::string out;
  if (!opts.path.empty()) {
    // The library takes a plain array of doubles, and writes its results through a pointer, so
    // fits must already have one element for each penalty: --path 1,2,5 makes three.
    const std::vector<double> lams(opts.path.begin(), opts.path.end());
    std::vector<vornak_fit> fits(lams.size());
    warn_if_none(vornak_path(data.get(), lams.data(),
                             static_cast<int64_t>(lams.size()), fits.data()),
                 source);
    // The text is built before the plot is written and printed after it, so if write_svg throws,
    // nothing has reached standard output.
    out = opts.json ? path_json(subject, fits) : path_text(subject, fits);
    if (!opts.plot.empty())
      write_svg(opts.plot, path_svg({path_line(opts.columns.x, fits)},
                                    "Lambda path of " + opts.columns.x));
  } else if (opts.solve) {
    // Left unset until vornak_fit_at fills it; it is read only after warn_if_none has let the
    // status pass.
    vornak_fit fit;
    warn_if_none(vornak_fit_at(data.get(), opts.lam, &fit), source);
    out = opts.json ? fit_json(subject, fit) : fit_text(subject, fit);
  } else {
    // Neither --path nor --solve: the one mode in which --beta is used.
    out = opts.json ? score_json(subject, opts.beta, opts.lam)
                    : score_text(subject, opts.beta, opts.lam);
  }
  // The JSON builders' text gets its final newline here; the text reports are written as they
  // come.
  write_out(opts.json ? out + "\n" : out);
}

// Two try blocks keep the exit statuses apart: a UsageError from parsing gives 2, while a
// runtime_error from the work itself, InputError included, gives 1.
int run(int argc, char** argv) {
  Options opts;
  try {
    opts = parse_options(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vornak-score: %s\nTry 'vornak-score --help'.\n",
                 e.what());
    return 2;
  }
  try {
    // Help is settled before a file is opened, and sits inside this try because write_out throws
    // when the output cannot be written.
    if (opts.help) {
      write_out(kUsage);
    } else {
      report(opts);
    }
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "vornak-score: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vornak_cli

int main(int argc, char** argv) { return vornak_cli::run(argc, argv); }
