/*
 * Turns argv into an Options value and throws UsageError at the first thing it cannot accept.
 * parse_options walks the arguments once, splits each option into name and value, and hands values
 * that need checking to a small parser that returns a result or throws. takes_value decides which
 * names consume a value, so it must stay in step with the chain of name tests in parse_options.
 * Rules that join several options are tested after the walk, so they hold whatever order the
 * options came in.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vornak_cli {
namespace {

float parse_number(const std::string& option, const std::string& text,
                   bool non_negative) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // strtof reports where it stopped, so asking for the end of the text refuses trailing
  // characters: "1.5x" stops at the x. Overflow gives infinity, which isfinite refuses along with
  // a spelled-out inf or nan.
  if (text.empty() || end != text.c_str() + text.size() ||
      !std::isfinite(value) || (non_negative && value < 0))
    throw UsageError(option + " needs a finite " +
                     (non_negative ? "number >= 0" : "number") + ", not \"" +
                     text + "\"");
  return value;
}

int32_t parse_event(const std::string& text) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Where long is 32 bits strtol clamps and only errno shows the overflow; where it is wider the
  // comparisons do the work and keep the cast below exact. INT32_MIN itself is refused.
  if (text.empty() || end != text.c_str() + text.size() || errno ||
      value <= INT32_MIN || value > INT32_MAX)
    throw UsageError("--event needs an integer status code, not \"" + text +
                     "\"");
  return static_cast<int32_t>(value);
}

int32_t parse_threads(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno || value < 0 ||
      value > INT32_MAX)
    throw UsageError(
        "--threads needs a count >= 0 (0: every CPU this "
        "process may run on), not \"" +
        text + "\"");
  return static_cast<int32_t>(value);
}

// "a,b,c" as names, each maybe double-quoted as in a CSV header, so that it
// may hold commas ("" for a quote); an empty name is an error.
std::vector<std::string> split_names(const std::string& text) {
  const std::string where = "--x \"" + text + "\"";
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    std::string name;
    if (at < text.size() && text[at] == '"') {
      // Runs from the opening quote to the closing one. A doubled quote adds one quote and skips
      // both characters, so "a""b" gives a"b.
      for (++at;; ++at) {
        if (at == text.size())
          throw UsageError(where + " has a quote that is not closed");
        if (text[at] != '"') {
          name += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          name += text[++at];
        } else {
          break;
        }
      }
      // Steps past the closing quote, after which only a comma or the end of the text may follow.
      if (++at < text.size() && text[at] != ',')
        throw UsageError(where + " has text after the quoted name \"" + name +
                         "\"");
    } else {
      // Without another comma find returns npos, the largest size_t, and min turns that into the
      // end of the text.
      const std::size_t end = std::min(text.find(',', at), text.size());
      name = text.substr(at, end - at);
      at = end;
    }
    if (name.empty()) throw UsageError(where + " has an empty column name");
    names.push_back(name);
    // The end is tested before the comma is skipped, so "a," goes round once more and fails on the
    // empty name after its comma.
    if (at == text.size()) return names;
    ++at;  // the comma
  }
}

int32_t parse_missing(const std::string& text) {
  if (text == "fail") return VORNAK_MISSING_FAIL;
  if (text == "omit") return VORNAK_MISSING_OMIT;
  throw UsageError("--missing needs fail or omit, not \"" + text + "\"");
}

// Every weight must be finite and >= 0. For "0.5,1" the first piece is characters 0 to 2, begin
// moves to 4, and the second piece ends at the text's size, which returns {0.5, 1}. An empty
// piece, as in "1,,2" or "1,", is refused by parse_number.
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

}  // namespace

// A name listed here but not handled in parse_options would be accepted and its value dropped; one
// handled there but not listed here would be an unknown option.
bool takes_value(const std::string& name) {
  return name == "--time" || name == "--status" || name == "--x" ||
         name == "--beta" || name == "--lam" || name == "--path" ||
         name == "--event" || name == "--missing" || name == "--threads" ||
         name == "--sort" || name == "--plot" || name == "--strata";
}

Options parse_options(int argc, char** argv) {
  Options opts;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" counts as a file, and after "--" so does everything else, which lets a file name
    // begin with a dash.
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
      // Parsing goes on after help, so a bad option later in the line still throws.
      opts.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // Without "=" eq is npos, and substr then takes the whole argument as the name.
    const std::string name = arg.substr(0, eq);
    if (name == "--solve" || name == "--json" || name == "--csv" ||
        name == "--screen" || name == "--no-fit") {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
      if (name == "--solve") opts.solve = true;
      if (name == "--no-fit") opts.no_fit = true;
      if (name == "--json") opts.json = true;
      if (name == "--csv") opts.csv = true;
      if (name == "--screen") opts.columns.every_x = true;
      continue;
    }
    if (!takes_value(name)) throw UsageError("unknown option " + arg);
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as it stands, even with a leading dash, so "--beta -0.5" works.
      value = argv[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    if (name == "--time") opts.columns.time = value;
    if (name == "--status") opts.columns.status = value;
    if (name == "--strata") {
      // An empty strata name means an unstratified run elsewhere, so an empty value must not pass
      // as a column.
      if (value.empty()) throw UsageError("--strata needs a column name");
      opts.columns.strata = value;
    }
    if (name == "--x") {
      opts.columns.x = value;
      // A repeated --x replaces the earlier one, so a list left from it has to go.
      opts.columns.xs.clear();
      if (value.find_first_of(",\"") != std::string::npos) {
        std::vector<std::string> names = split_names(value);
        // One quoted name is still a single covariate: "a,b" in quotes sets x to a,b and leaves xs
        // empty.
        if (names.size() == 1) {
          opts.columns.x = names[0];
        } else {
          opts.columns.xs = std::move(names);
        }
      }
    }
    if (name == "--threads") opts.threads = parse_threads(value);
    if (name == "--sort") {
      if (value != "p")
        throw UsageError("--sort needs p, not \"" + value + "\"");
      opts.sort_p = true;
    }
    if (name == "--event") opts.event = parse_event(value);
    if (name == "--missing") opts.missing = parse_missing(value);
    if (name == "--beta") {
      opts.beta = parse_number(name, value, false);
      // beta is 0 by default and 0 is also a valid request, so only this flag tells the two apart
      // in the checks below.
      opts.beta_given = true;
    }
    if (name == "--lam") opts.lam = parse_number(name, value, true);
    if (name == "--path") opts.path = parse_list(name, value);
    if (name == "--plot") {
      if (value.empty()) throw UsageError("--plot needs a file name");
      opts.plot = value;
    }
  }
  // Help needs no input file, but the checks after this one apply to it too.
  if (!opts.help && opts.file.empty())
    throw UsageError("no input file (use - for standard input)");
  if (opts.columns.screen() && (opts.beta_given || !opts.path.empty()))
    throw UsageError(
        "a screen fits every covariate at --lam; --beta and "
        "--path go with one covariate");
  if (opts.columns.every_x && !opts.columns.xs.empty())
    throw UsageError(
        "--screen takes every column; it does not go with a "
        "list in --x");
  if (opts.json && opts.csv) throw UsageError("--json and --csv: choose one");
  if ((opts.csv || opts.sort_p) && !opts.columns.screen())
    throw UsageError(std::string(opts.csv ? "--csv" : "--sort") +
                     " goes with a screen (--screen or --x A,B,...)");
  if (opts.no_fit && !opts.columns.screen())
    throw UsageError("--no-fit goes with a screen (--screen or --x A,B,...)");
  // lam is compared with its default, so an explicit --lam 0 is allowed with --no-fit.
  if (opts.no_fit && (!opts.plot.empty() || opts.lam != 0))
    throw UsageError(std::string("--no-fit gives the score test at beta 0 "
                                 "alone; ") +
                     (opts.plot.empty() ? "--lam" : "--plot") +
                     " needs the estimates");
  if (!opts.plot.empty() && opts.path.empty() && !opts.columns.screen())
    throw UsageError(
        "--plot draws a --path or a screen; give the penalty "
        "weights or the covariates too");
  if (opts.solve && !opts.path.empty())
    throw UsageError(
        "--solve fits at --lam and --path at each of its weights: "
        "choose one");
  if (opts.beta_given && (opts.solve || !opts.path.empty()))
    throw UsageError(
        "--beta gives the score at one coefficient; it does not "
        "go with --solve or --path");
  return opts;
}

}  // namespace vornak_cli
