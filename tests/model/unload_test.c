/* Opens the model library at run time, fits and screens on several threads,
 * which the library keeps parked after, and closes it: it stays mapped while
 * those threads live, a second open finds it and runs on them again, and the
 * process exits with them parked. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "vornak_model.h"

typedef vornak_status options_init_fn(vornak_options *);
typedef vornak_status data_new_fn(int64_t, const double *, const int32_t *,
                                  const void *, int32_t, const vornak_options *,
                                  vornak_data **);
typedef vornak_status fit_at_fn(const vornak_data *, double, vornak_fit *);
typedef void data_free_fn(vornak_data *);
typedef vornak_status screen_fn(int64_t, const double *, const int32_t *,
                                const void *, int32_t, int64_t, int64_t,
                                int64_t, const vornak_options *, double,
                                vornak_progress, void *, vornak_screen_row *);

enum { kTall = 8000, kRows = 300, kColumns = 24 };
static double time_[kTall], x[kTall * 2];
static int32_t status_[kTall];
static vornak_screen_row rows[kColumns];

static int failed(const char *what) {
  fprintf(stderr, "unload_test: %s\n", what);
  return 1;
}

/* One fit whose score evaluations are shared among threads, then (with
 * `screen`) a screen: both on 4 threads. */
static int run(void *lib, int screen) {
  options_init_fn *options_init =
      (options_init_fn *)dlsym(lib, "vornak_options_init");
  data_new_fn *data_new = (data_new_fn *)dlsym(lib, "vornak_data_new");
  fit_at_fn *fit_at = (fit_at_fn *)dlsym(lib, "vornak_fit_at");
  data_free_fn *data_free = (data_free_fn *)dlsym(lib, "vornak_data_free");
  screen_fn *screen_ = (screen_fn *)dlsym(lib, "vornak_screen");
  if (!options_init || !data_new || !fit_at || !data_free || !screen_)
    return failed("a routine is missing");
  vornak_options o;
  options_init(&o);
  o.threads = 4;
  vornak_data *d = NULL;
  vornak_fit f;
  if (data_new(kTall, time_, status_, x, VORNAK_FLOAT64, &o, &d) != VORNAK_OK ||
      fit_at(d, 0.0, &f) != VORNAK_OK)
    return failed("the fit failed");
  data_free(d);
  if (screen && screen_(kRows, time_, status_, x, VORNAK_FLOAT64, kColumns, 1,
                        kRows, &o, 0.0, NULL, NULL, rows) != VORNAK_OK)
    return failed("the screen failed");
  return 0;
}

int main(void) {
  unsigned state = 12345;
  for (int i = 0; i < kTall; ++i) {
    state = state * 1103515245u + 12345u;
    time_[i] = (double)(state >> 8);
    status_[i] = (state >> 4) % 10 < 7;
    x[i] = (double)((state >> 12) % 1000) / 250.0 - 2.0;
    x[kTall + i] = x[i] * 0.5 + (double)(i % 7);
  }
  for (int round = 0; round < 3; ++round) {
    void *lib = dlopen(MODEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return failed(dlerror());
    if (run(lib, round > 0)) return 1;
    dlclose(lib);
    void *still = dlopen(MODEL_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!still) return failed("closed and unmapped while its threads live");
    dlclose(still);
  }
  puts("unload_test: the library stayed mapped; exiting with its threads");
  return EXIT_SUCCESS;
}
