// The command line's reader (read_file, as vornak-score reads its FILE), in
// one run, from files written to the temporary directory and read once
// before timing, so that they come from the page cache:
//   - a tall screen file (time, status and 20 covariates of six-digit
//     numbers, as %.6g writes them): MB/s of CSV turned into observations,
//     against the rate at which the file's bytes merely come in through
//     64 KiB reads with their line ends counted; the same values written
//     with 17 digits (as full-precision exports write them); and the file
//     with lone CRs for line ends, which the reader takes character by
//     character;
//   - wide files (10 rows, p = 10^3 ... 10^5 covariates): time per column,
//     and the exponent of its growth in p (1 is linear).
// The fastest processor time of repeated reads (the reading is on one
// thread; run it pinned, e.g. taskset -c 4). Arguments: rows of the tall
// file (default 100,000) and repetitions (default 5).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "table.h"

namespace {

std::string csv(int rows, int columns, unsigned seed, const char* format) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::string text = "time,status";
  for (int j = 0; j < columns; ++j) text += ",c" + std::to_string(j);
  text += "\n";
  char cell[40];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(cell, sizeof cell, "%.6g,%d", std::exp(normal(rng)),
                  static_cast<int>(rng() % 10 < 7));
    text += cell;
    for (int j = 0; j < columns; ++j) {
      cell[0] = ',';
      std::snprintf(cell + 1, sizeof cell - 1, format, normal(rng));
      text += cell;
    }
    text += "\n";
  }
  return text;
}

// A file in the temporary directory, removed at the end.
class File {
 public:
  explicit File(const std::string& text)
      : path_((std::filesystem::temp_directory_path() /
               ("vornak_cli_read_bench_" + std::to_string(getpid()) + "_" +
                std::to_string(count_++) + ".csv"))
                  .string()),
        bytes_(text.size()) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~File() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }
  double mb() const { return static_cast<double>(bytes_) / 1e6; }

 private:
  static inline int count_ = 0;
  std::string path_;
  std::size_t bytes_;
};

// Seconds of processor time, so that other work on a busy machine does not
// count: the fastest of `reps`, since what it shares the core with only
// adds time.
template <class F>
double fastest_seconds(int reps, F&& f) {
  f();  // the file into the page cache
  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    const std::clock_t t0 = std::clock();
    f();
    times.push_back(static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC);
  }
  return *std::min_element(times.begin(), times.end());
}

std::size_t read_screen(const File& file) {
  vornak_cli::ColumnNames names;
  names.every_x = true;
  return vornak_cli::read_file(file.path(), file.path(), names).xs.size();
}

// The file's bytes in 64 KiB reads, their line ends counted so that every
// byte is looked at.
std::size_t file_bytes(const File& file) {
  std::ifstream in(file.path(), std::ios::binary);
  std::vector<char> chunk(std::size_t{1} << 16);
  std::size_t lines = 0;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
         in.gcount() > 0) {
    const char* p = chunk.data();
    const char* end = p + in.gcount();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p)))) {
      ++lines;
      ++p;
    }
  }
  return lines;
}

std::string cpu_name() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0)
      return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  volatile std::size_t sink = 0;
  std::string command;
  for (int k = 0; k < argc; ++k)
    command += (k ? " " : "") + std::string(argv[k]);
  std::printf("%s\nCPU %s, compiler %s\n", command.c_str(), cpu_name().c_str(),
              __VERSION__);

  const std::string text = csv(rows, 20, 1, "%.6g");
  const File tall(text);
  const double read = fastest_seconds(reps, [&] { sink = read_screen(tall); });
  const double bytes = fastest_seconds(reps, [&] { sink = file_bytes(tall); });
  std::printf(
      "tall file, %d rows x 22 columns, %.1f MB: reader %.0f MB/s, the "
      "bytes alone %.0f MB/s (reader at %.2fx their time)\n",
      rows, tall.mb(), tall.mb() / read, tall.mb() / bytes, read / bytes);

  const File full(csv(rows, 20, 1, "%.17g"));
  const double digits =
      fastest_seconds(reps, [&] { sink = read_screen(full); });
  std::printf("the same values in 17 digits, %.1f MB: reader %.0f MB/s\n",
              full.mb(), full.mb() / digits);

  std::string cr = text;  // old Mac line ends: every line a slow one
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  const File lone(cr);
  const double lone_cr =
      fastest_seconds(reps, [&] { sink = read_screen(lone); });
  std::printf(
      "the tall file with lone CR line ends: %.0f MB/s (%.2fx the time of "
      "LF)\n",
      lone.mb() / lone_cr, lone_cr / read);

  std::printf("wide files, 10 rows:\n%10s %14s %10s\n", "p", "us per column",
              "exponent");
  double last = 0;
  for (int p = 1000; p <= 100000; p *= 10) {
    const File wide(csv(10, p, 2, "%.6g"));
    const double t = fastest_seconds(reps, [&] { sink = read_screen(wide); });
    if (last > 0) {
      std::printf("%10d %14.3f %10.2f\n", p, t / p * 1e6, std::log10(t / last));
    } else {
      std::printf("%10d %14.3f %10s\n", p, t / p * 1e6, "");
    }
    last = t;
  }
  return sink == 0;
}
