// Fuzz target: the command line's option parsing on any arguments (the
// input split at NUL bytes). Besides crashing, it aborts when an option
// given as "--name=value" parses otherwise than "--name value": the same
// options, or both a usage error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

namespace vornak_cli {
namespace {

constexpr std::size_t kMostArguments = 64;

// What parsing gave: the options, field by field, or that it failed.
std::string outcome(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  try {
    const Options o = parse_options(static_cast<int>(args.size()), argv.data());
    std::string text = o.file + '\0' + o.columns.time + '\0' +
                       o.columns.status + '\0' + o.columns.x + '\0';
    for (const std::string& x : o.columns.xs) text += x + '\0';
    text += o.plot + '\0';
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%d %d %d %a %a %d%d%d%d%d%d%d ",
                  o.event, o.missing, o.threads, o.beta, o.lam, o.beta_given,
                  o.solve, o.json, o.csv, o.sort_p, o.columns.every_x, o.help);
    text += numbers;
    for (float lam : o.path) {
      std::snprintf(numbers, sizeof numbers, "%a,", lam);
      text += numbers;
    }
    return text;
  } catch (const UsageError& e) {
    if (e.what()[0] == '\0') {
      std::fprintf(stderr, "options: a usage error without a message\n");
      std::abort();
    }
    return "usage error";
  }
}

// The same arguments with every "--name value" pair joined as
// "--name=value", read the way the parser reads them.
std::vector<std::string> joined(const std::vector<std::string>& args) {
  std::vector<std::string> out{args[0]};
  bool only_files = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!only_files && a == "--") only_files = true;
    if (!only_files && takes_value(a) && i + 1 < args.size()) {
      out.push_back(a + "=" + args[++i]);
    } else {
      out.push_back(a);
    }
  }
  return out;
}

}  // namespace
}  // namespace vornak_cli

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak_cli;
  std::vector<std::string> args{"vornak-score"};
  std::string arg;
  for (size_t i = 0; i < size && args.size() < kMostArguments; ++i) {
    if (data[i] != 0) {
      arg += static_cast<char>(data[i]);
      continue;
    }
    args.push_back(arg);
    arg.clear();
  }
  if (args.size() < kMostArguments) args.push_back(arg);
  if (outcome(args) != outcome(joined(args))) {
    std::fprintf(stderr, "options: --name=value parses otherwise\n");
    std::abort();
  }
  return 0;
}
