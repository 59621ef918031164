// The examples of vornak-score in the README and the command line's guide,
// run as written from the source directory: each must print what the page
// shows, byte for byte, where a line "..." stands for any number of lines
// left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifndef VORNAK_SCORE_EMULATOR
#define VORNAK_SCORE_EMULATOR ""
#endif

const char kProgram[] = "build/cli/vornak-score";

struct Example {
  std::string command;  // after "$ "
  std::string output;   // the lines after it, up to the next command
};

// Every "$ " line in a ``` block of `page` that runs vornak-score, with its
// output.
std::vector<Example> examples_in(const char* page) {
  std::ifstream in(page);
  std::vector<Example> examples;
  bool in_block = false;
  Example* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block;
      current = nullptr;
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      current = nullptr;
      if (line.find(kProgram) == std::string::npos) continue;
      examples.push_back({line.substr(2), ""});
      current = &examples.back();
    } else if (current) {
      current->output += line + "\n";
    }
  }
  return examples;
}

// Runs `command` in the source directory with the built program; standard
// output and standard error together, as a terminal shows them.
std::string run(std::string command) {
  const std::string program =
      std::string(VORNAK_SCORE_EMULATOR) + "'" + VORNAK_SCORE + "'";
  for (std::size_t at = command.find(kProgram); at != std::string::npos;
       at = command.find(kProgram, at + program.size()))
    command.replace(at, sizeof kProgram - 1, program);
  FILE* pipe =
      popen(("cd '" SOURCE_DIR "' && (" + command + ") 2>&1").c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe));)
    out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether `got` from line g on matches `want` from line w on.
bool matches(const std::vector<std::string>& want, std::size_t w,
             const std::vector<std::string>& got, std::size_t g) {
  if (w == want.size()) return g == got.size();
  if (want[w] == "...") {
    for (std::size_t skip = g; skip <= got.size(); ++skip)
      if (matches(want, w + 1, got, skip)) return true;
    return false;
  }
  return g < got.size() && got[g] == want[w] &&
         matches(want, w + 1, got, g + 1);
}

TEST(Readme, ExamplesPrintWhatThePagesShow) {
  for (const char* page : {README_MD, CLI_MD}) {
    const std::vector<Example> examples = examples_in(page);
    EXPECT_FALSE(examples.empty())
        << "no examples of " << kProgram << " in " << page;
    for (const Example& e : examples) {
      std::string want = e.output;
      while (want.size() >= 2 && want.compare(want.size() - 2, 2, "\n\n") == 0)
        want.pop_back();  // the blank line between examples
      const std::string got = run(e.command);
      EXPECT_TRUE(matches(lines_of(want), 0, lines_of(got), 0) &&
                  !got.empty() && got.back() == '\n')
          << "$ " << e.command << "\n"
          << page << ":\n"
          << want << "printed:\n"
          << got;
    }
  }
}

}  // namespace
