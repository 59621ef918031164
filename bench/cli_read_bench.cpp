// The command line's reader, in one run:
//   - a tall screen file (time, status and 20 covariates of six-digit
//     numbers): MB/s of CSV turned into observations, against the rate at
//     which the same bytes merely come out of the stream in the reader's
//     chunks (the speed of the memory the file is cached in); and the same
//     file with lone CRs for line ends, which the reader takes character
//     by character;
//   - wide files (10 rows, p = 10^3 ... 10^5 covariates): time per column,
//     and the exponent of its growth in p (1 is linear).
// The fastest processor time of repeated reads. Arguments: rows of the tall
// file (default 100,000) and repetitions (default 5).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "table.h"

namespace {

std::string csv(int rows, int columns, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::string text = "time,status";
  for (int j = 0; j < columns; ++j) text += ",c" + std::to_string(j);
  text += "\n";
  char cell[32];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(cell, sizeof cell, "%.6g,%d", std::exp(normal(rng)),
                  static_cast<int>(rng() % 10 < 7));
    text += cell;
    for (int j = 0; j < columns; ++j) {
      std::snprintf(cell, sizeof cell, ",%.6g", normal(rng));
      text += cell;
    }
    text += "\n";
  }
  return text;
}

// Seconds of processor time, so that other work on a busy machine does not
// count (the reading is on one thread): the fastest of `reps`, since what
// it shares the core with only adds time.
template <class F>
double fastest_seconds(int reps, F&& f) {
  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    const std::clock_t t0 = std::clock();
    f();
    times.push_back(static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC);
  }
  return *std::min_element(times.begin(), times.end());
}

std::size_t read_screen(const std::string& text) {
  std::istringstream in(text);
  vornak_cli::ColumnNames names;
  names.every_x = true;
  return vornak_cli::read_table(in, "bench.csv", names).xs.size();
}

// The bytes in 64 KiB reads, their line ends counted so that every byte is
// looked at.
std::size_t stream_bytes(const std::string& text) {
  std::istringstream in(text);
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

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  volatile std::size_t sink = 0;

  const std::string tall = csv(rows, 20, 1);
  const double mb = static_cast<double>(tall.size()) / 1e6;
  const double read = fastest_seconds(reps, [&] { sink = read_screen(tall); });
  const double bytes =
      fastest_seconds(reps, [&] { sink = stream_bytes(tall); });
  std::printf(
      "tall file, %d rows x 22 columns, %.1f MB: reader %.0f MB/s, the "
      "bytes alone %.0f MB/s (reader at %.2fx their time)\n",
      rows, mb, mb / read, mb / bytes, read / bytes);

  std::string cr = tall;  // old Mac line ends: every line a slow one
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  const double lone_cr = fastest_seconds(reps, [&] { sink = read_screen(cr); });
  std::printf(
      "the same file with lone CR line ends: %.0f MB/s (%.2fx the time of "
      "LF)\n",
      mb / lone_cr, lone_cr / read);

  std::printf("wide files, 10 rows:\n%10s %14s %10s\n", "p", "us per column",
              "exponent");
  double last = 0;
  for (int p = 1000; p <= 100000; p *= 10) {
    const std::string wide = csv(10, p, 2);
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
