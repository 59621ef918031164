// The float64 passes of the moments (moments.h), compiled once per vector
// target of the table in src/target_table.h that has a source in targets/,
// and once for the baseline instruction set. Every target runs each lane's
// operations in the baseline's order without contraction into fused
// multiply-adds, so all give the same bits; the best one this machine runs
// is chosen once per process.
#ifndef VORNAK_MODEL_PASSES_H
#define VORNAK_MODEL_PASSES_H

#include "moments.h"
#include "src/target_table.h"

namespace vornak_model {

// What a pass reads of prepared data, as plain pointers: the targets' code
// instantiates no out-of-line function (a vector's operator[], say) that
// other code shares, of which the linker would keep one copy, perhaps the
// one built for a CPU this machine lacks.
struct PassTables {
  int32_t strata;
  const int32_t *stratum_row, *stratum_group;  // strata + 1 each
  const int32_t *istart, *nevent;              // a group each
  double loglik_zero;
};

// The tables of `data`.
PassTables pass_tables(const Prepared& data);

// One target's passes over `lanes` covariates on the rows and tables of
// `data`, lane l's x64, sxe64 (and beta) being x64[l], sxe64[l] (beta[l]).
struct Passes {
  // moments(), at beta 0 without the exponentials where every beta is 0.
  void (*moments)(const PassTables& data, const double* const* x64,
                  const double* const* sxe64, const double* beta, int lanes,
                  Moments* out);
  // The same with the exponentials at every beta (weighted_moments()).
  void (*weighted)(const PassTables& data, const double* const* x64,
                   const double* const* sxe64, const double* beta, int lanes,
                   Moments* out);
  // score_test_moments().
  void (*score_tests)(const PassTables& data, const double* const* x64,
                      const double* const* sxe64, int lanes, Moments* out);
  // e[i] = exp64(v[i]) for i < count, as the passes take it.
  void (*exp)(const double* v, double* e, int count);
};

// Each target's passes, in a namespace of its name (defined only where
// it is built).
namespace baseline {
extern const Passes passes;
}
#define VORNAK_MODEL_PASSES(name, features) \
  namespace name {                          \
  extern const Passes passes;               \
  }
VORNAK_VECTOR_TARGETS(VORNAK_MODEL_PASSES)
#undef VORNAK_MODEL_PASSES

struct PassTarget {
  const char* name;
  bool runs;  // built, and this machine has what it needs
  const Passes* passes;
};

// The vector targets built here, best first, then the baseline (which
// always runs). For tests, which compare every target with the baseline.
int pass_targets(PassTarget* out, int capacity);

// The first target of pass_targets() that runs, found at the first call.
const Passes& best_passes();

}  // namespace vornak_model

#endif
