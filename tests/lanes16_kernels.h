// The kernel bodies built at 16 lanes in generic vectors, for the tests.
#ifndef VORNAK_TESTS_LANES16_KERNELS_H
#define VORNAK_TESTS_LANES16_KERNELS_H

#include <cstdint>

namespace vornak::lanes16 {
void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,
               const int32_t *istart, float *s1, float *s0);
float risk_sums_score(float beta, int32_t n, const float *x, int32_t ngroup,
                      const int32_t *istart, const float *sxe,
                      const int32_t *nevent, float *s1, float *s0);
void exp_floats(const float *v, float *e, int64_t count);
void event_sums(int32_t n, const float *x, int32_t ngroup,
                const int32_t *istart, const int32_t *status, float *sxe);
}  // namespace vornak::lanes16

#endif
