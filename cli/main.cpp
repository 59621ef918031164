// vornak-score: the penalised Cox score and L1-penalised estimate of one
// covariate, read from a CSV or TSV file, through the Vornak library.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model.h"
#include "number.h"
#include "svg.h"
#include "table.h"

namespace vornak_cli {
namespace {

const char kUsage[] =
    "usage: vornak-score [options] FILE\n"
    "\n"
    "Reads a CSV or TSV table with a header line (FILE, or - for standard\n"
    "input), orders it by time with events before censored observations at\n"
    "equal times, and prints the Cox partial-likelihood score (Breslow ties)\n"
    "of one covariate with an L1 penalty, computed by the Vornak library in\n"
    "float32. The covariate is centred at its mean first: the score does not\n"
    "change when x is shifted, and exp(beta * x) stays in range.\n"
    "\n"
    "  --time NAME     column of observation times (default: time)\n"
    "  --status NAME   column of event indicators, 1 event, 0 censored\n"
    "                  (default: status)\n"
    "  --x NAME        column of the covariate (default: x)\n"
    "  --beta B        coefficient at which to evaluate the score (default 0)\n"
    "  --lam L         L1 penalty weight, L >= 0 (default 0)\n"
    "  --solve         also the L1-penalised estimate at --lam\n"
    "  --path L1,L2,.. the estimate at each penalty weight\n"
    "  --json          print JSON: one object, or an array for --path\n"
    "  --plot FILE.svg also draw the --path as a standalone SVG file\n"
    "  -h, --help      print this help\n"
    "\n"
    "Exit status: 0 on success, 1 for bad input or no finite estimate,\n"
    "2 for a bad command line.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  ColumnNames columns;
  std::string file;
  float beta = 0;
  float lam = 0;
  bool solve = false;
  bool json = false;
  bool help = false;
  std::vector<float> path;
  std::string plot;  // SVG file to draw into, or empty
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
                             name == "--plot";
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
    if (name == "--beta") opts.beta = parse_number(name, value, false);
    if (name == "--lam") opts.lam = parse_number(name, value, true);
    if (name == "--path") opts.path = parse_list(name, value);
    if (name == "--plot") opts.plot = value;
  }
  if (!opts.help && opts.file.empty())
    throw UsageError("no input file (use - for standard input)");
  if (!opts.plot.empty() && opts.path.empty())
    throw UsageError("--plot draws a --path; give the penalty weights too");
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

std::string json_number(double v) {
  return std::isfinite(v) ? number(v) : "null";
}

// One JSON object: the score at (beta, lam) and, when asked, the estimate.
std::string json_object(const Model& model, float beta, float lam,
                        const float* estimate) {
  std::string out = "{\"n\":" + std::to_string(model.n()) +
                    ",\"events\":" + std::to_string(model.events()) +
                    ",\"groups\":" + std::to_string(model.groups()) +
                    ",\"x_mean\":" + json_number(model.x_mean()) +
                    ",\"beta\":" + json_number(beta) +
                    ",\"lam\":" + json_number(lam) +
                    ",\"score\":" + json_number(model.score(beta, lam));
  if (estimate) out += ",\"estimate\":" + json_number(*estimate);
  return out + "}";
}

void print_json(const Model& model, const Options& opts) {
  if (opts.path.empty()) {
    float estimate = 0;
    if (opts.solve) estimate = model.estimate(opts.lam);
    std::printf("%s\n", json_object(model, opts.beta, opts.lam,
                                    opts.solve ? &estimate : nullptr)
                            .c_str());
    return;
  }
  std::string out = "[";
  for (float lam : opts.path) {
    const float estimate = model.estimate(lam);
    if (out.size() > 1) out += ",";
    out += json_object(model, opts.beta, lam, &estimate);
  }
  std::printf("%s]\n", out.c_str());
}

// Why the estimate is one: the penalised score there, or the dead zone.
std::string at_estimate(const Model& model, float estimate, float lam) {
  if (estimate == 0) return "|score at 0| <= lam";
  return "penalised score " + number(model.score(estimate, lam));
}

void print_text(const Model& model, const Options& opts) {
  // Estimates first, so that a failure prints no partial report.
  std::vector<float> lams = opts.path;
  if (opts.solve && lams.empty()) lams.push_back(opts.lam);
  std::vector<float> estimates;
  for (float lam : lams) estimates.push_back(model.estimate(lam));

  std::printf("file      %s\n", source_name(opts.file).c_str());
  std::printf("n         %d\n", model.n());
  std::printf("events    %d\n", model.events());
  std::printf("groups    %d (distinct event times)\n", model.groups());
  std::printf(
      "x         %s, centred at its mean %s (a shift of x leaves the score "
      "unchanged)\n",
      opts.columns.x.c_str(), number(model.x_mean()).c_str());
  std::printf("score     %s at beta %s, lam %s\n",
              number(model.score(opts.beta, opts.lam)).c_str(),
              number(opts.beta).c_str(), number(opts.lam).c_str());
  if (opts.path.empty() && opts.solve) {
    std::printf("estimate  %s at lam %s (%s)\n", number(estimates[0]).c_str(),
                number(opts.lam).c_str(),
                at_estimate(model, estimates[0], opts.lam).c_str());
    return;
  }
  if (opts.path.empty()) return;
  std::printf("\n%-16s %-16s %s\n", "lam", "estimate", "at the estimate");
  for (std::size_t i = 0; i < lams.size(); ++i)
    std::printf("%-16s %-16s %s\n", number(lams[i]).c_str(),
                number(estimates[i]).c_str(),
                at_estimate(model, estimates[i], lams[i]).c_str());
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
    const Model model(read_input(opts.file, opts.columns));
    if (!opts.plot.empty()) {
      PathLine line{opts.columns.x, {}, {}};
      for (float lam : opts.path) {
        line.lam.push_back(lam);
        line.coef.push_back(model.estimate(lam));
      }
      write_svg(opts.plot, path_svg({line}, "Lambda path of " + opts.columns.x));
    }
    if (opts.json)
      print_json(model, opts);
    else
      print_text(model, opts);
  } catch (const NoEstimate& e) {
    std::fprintf(stderr, "vornak-score: %s: %s\n",
                 source_name(opts.file).c_str(), e.what());
    return 1;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "vornak-score: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vornak_cli

int main(int argc, char** argv) { return vornak_cli::run(argc, argv); }
