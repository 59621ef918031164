// Fits with a progress callback: polled within each score evaluation of a
// large data set, the same bits as without, and cancelled cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model_support.h"

using namespace vornak_model_test;

namespace {

// Counts the polls; stops at poll `stop_at` (0: never).
struct Counter {
  int polls = 0;
  int stop_at = 0;
  int64_t last_done = -1;
};

int count_polls(void* user, int64_t done, int64_t total) {
  Counter* c = static_cast<Counter*>(user);
  EXPECT_EQ(total, 0);
  EXPECT_GE(done, c->last_done);
  c->last_done = done;
  return ++c->polls == c->stop_at;
}

// Enough distinct event times that one evaluation spans more than one
// polled chunk (about 1.4e9 risk-set pairs).
const Table& large() {
  static const Table t = synthetic(17, 64000, 3 * 64000);
  return t;
}

}  // namespace

// Each evaluation of large() is over a billion pairs: minutes under an
// emulator, where the polled path is the same code as natively.
TEST(ModelCancel, PolledFitsKeepTheBits) {
  if (emulated()) GTEST_SKIP() << "too large for qemu-user";
  for (int threads : {1, 3}) {
    vornak_options options;
    vornak_options_init(&options);
    options.threads = threads;
    Handle d = prepare(large(), &options);
    for (double lam : {0.0, 40.0}) {
      const vornak_fit plain = fit_at(d.get(), lam);
      Counter counter;
      vornak_fit polled;
      ASSERT_EQ(
          vornak_fit_at_progress(d.get(), lam, count_polls, &counter, &polled),
          VORNAK_OK)
          << vornak_errmsg();
      EXPECT_TRUE(same_bits(plain, polled)) << "threads " << threads;
      // A poll per evaluation, and on one thread more within them (three
      // threads take the chunks of an evaluation in one round).
      if (threads == 1)
        EXPECT_GT(counter.polls, plain.calls);
      else
        EXPECT_GE(counter.polls, plain.calls);
    }
    const double lams[] = {60.0, 20.0, 0.0};
    vornak_fit plain[3], polled[3];
    ASSERT_EQ(vornak_path(d.get(), lams, 3, plain), VORNAK_OK);
    Counter counter;
    ASSERT_EQ(
        vornak_path_progress(d.get(), lams, 3, count_polls, &counter, polled),
        VORNAK_OK);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(plain[i], polled[i]));
  }
}

TEST(ModelCancel, AStopWritesNothingAndLeavesTheHandleUsable) {
  if (emulated()) GTEST_SKIP() << "too large for qemu-user";
  Handle d = prepare(large());
  for (int stop_at : {1, 2, 5}) {
    Counter counter;
    counter.stop_at = stop_at;
    vornak_fit fit;
    std::memset(&fit, 0x5a, sizeof fit);
    vornak_fit untouched = fit;
    EXPECT_EQ(vornak_fit_at_progress(d.get(), 0.0, count_polls, &counter, &fit),
              VORNAK_E_CANCELLED);
    EXPECT_EQ(counter.polls, stop_at);
    EXPECT_TRUE(same_bits(fit, untouched));
    EXPECT_NE(std::strstr(vornak_errmsg(), "cancelled"), nullptr)
        << vornak_errmsg();
    vornak_fit path[2];
    std::memset(path, 0x5a, sizeof path);
    const double lams[] = {10.0, 0.0};
    counter = Counter{};
    counter.stop_at = stop_at;
    EXPECT_EQ(
        vornak_path_progress(d.get(), lams, 2, count_polls, &counter, path),
        VORNAK_E_CANCELLED);
    EXPECT_TRUE(same_bits(path[0], untouched));
  }
  // The preparation's score at 0 is polled too.
  Counter counter;
  counter.stop_at = 1;
  vornak_data* none_made = nullptr;
  const Table& t = large();
  EXPECT_EQ(vornak_data_new_progress(t.n(), t.time.data(), t.status.data(),
                                     t.x.data(), VORNAK_FLOAT64, nullptr,
                                     count_polls, &counter, &none_made),
            VORNAK_E_CANCELLED);
  EXPECT_EQ(none_made, nullptr);
  // No poll is left behind on this thread: a plain fit is not stopped.
  const vornak_fit after = fit_at(d.get(), 0.0);
  EXPECT_GT(after.calls, 0);
  vornak_fit none;
  EXPECT_EQ(vornak_fit_at_progress(d.get(), 0.0, nullptr, nullptr, &none),
            VORNAK_OK);
  EXPECT_TRUE(same_bits(after, none));
}
