/* A consumer of the installed model library: the false-tie example. */
#include <math.h>
#include <stdio.h>
#include <vornak_model.h>

/* Prepares five float64 observations, reads back their group count and score, and exits 0 only
   when both match the expected figures. */
int main(void) {
  /* Float32 values lie 128 apart here, so narrowing would tie all five times. */
  const double time[5] = {1700000000, 1700000001, 1700000002, 1700000003,
                          1700000050};
  const int32_t status[5] = {1, 1, 0, 1, 1};
  const double x[5] = {0, 0.5, 3, 2, 0};
  vornak_data *data = NULL;
  int64_t groups = 0;
  float score = 0;
  if (vornak_data_new(5, time, status, x, VORNAK_FLOAT64, NULL, &data) !=
      VORNAK_OK) {
    printf("%s\n", vornak_errmsg());
    return 1;
  }
  vornak_data_counts(data, NULL, NULL, &groups, NULL);
  vornak_score(data, 0.0f, 0.0f, &score);
  vornak_data_free(data);
  printf("model %s groups %d score %g\n", vornak_model_version(), (int)groups,
         score);
  /* Per event: (0 - 1.1) + (0.5 - 1.375) + (2 - 1) + (0 - 0) = -0.975. */
  return groups == 4 && fabsf(score + 0.975f) < 1e-6f ? 0 : 1;
}
