// Everything that must give the reference's bits: each target available on
// this build and CPU through the internal interface, and the exported routines
// of the shared library. The reference itself is callable the same way.
#ifndef VORNAK_TESTS_IMPLEMENTATIONS_H
#define VORNAK_TESTS_IMPLEMENTATIONS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kernels.h"
#include "reference.h"
#include "vornak.h"

namespace vornak {
// Test names and messages show a target by its name.
inline void PrintTo(Target t, std::ostream *os) { *os << target_name(t); }
}  // namespace vornak

namespace vornak::test {

inline const char *why_not_run(Target t) {
  if (!target_built(t)) return "not built here";
  if (!target_available(t)) return "this CPU lacks it";
  return nullptr;
}

class Implementation {
 public:
  static Implementation reference() {
    return Implementation(Kind::reference, "reference");
  }
  static Implementation exported() {
    return Implementation(Kind::exported, "exported");
  }
  static Implementation on(Target t) {
    Implementation impl(Kind::target, target_name(t));
    impl.target_ = t;
    return impl;
  }

  const std::string &name() const { return name_; }
  // Why it cannot run on this build and CPU, or nullptr.
  const char *why_not_run() const {
    return kind_ == Kind::target ? test::why_not_run(target_) : nullptr;
  }

  void initcx(const int32_t *n, const float *obstime, int32_t *ngroup,
              const int32_t *status, int32_t *istart, int32_t *nevent,
              float *gtime) const {
    switch (kind_) {
      case Kind::reference:
        return reference::initcx(n, obstime, ngroup, status, istart, nevent,
                                 gtime);
      case Kind::exported:
        return initcx_(n, obstime, ngroup, status, istart, nevent, gtime);
      case Kind::target:
        return vornak::initcx(n, obstime, ngroup, status, istart, nevent,
                              gtime);
    }
  }
  void calcdd(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
              const int32_t *istart, const int32_t *ival) const {
    switch (kind_) {
      case Kind::reference:
        return reference::calcdd(n, gsum, ngroup, istart, ival);
      case Kind::exported:
        return calcdd_(n, gsum, ngroup, istart, ival);
      case Kind::target:
        return vornak::calcdd(n, gsum, ngroup, istart, ival);
    }
  }
  void calcsx(const int32_t *n, const float *x, const int32_t *ngroup,
              const int32_t *istart, const int32_t *status, float *sxe) const {
    switch (kind_) {
      case Kind::reference:
        return reference::calcsx(n, x, ngroup, istart, status, sxe);
      case Kind::exported:
        return calcsx_(n, x, ngroup, istart, status, sxe);
      case Kind::target:
        return calcsx_on(target_, n, x, ngroup, istart, status, sxe);
    }
  }
  void calcsc(const float *beta, const float *lam, const int32_t *n,
              const float *x, const float *sxe, const int32_t *istart,
              const int32_t *ngroup, const int32_t *nevent, const void *unused,
              float *score, float *s1, float *s0) const {
    switch (kind_) {
      case Kind::reference:
        return reference::calcsc(beta, lam, n, x, sxe, istart, ngroup, nevent,
                                 unused, score, s1, s0);
      case Kind::exported:
        return calcsc_(beta, lam, n, x, sxe, istart, ngroup, nevent, unused,
                       score, s1, s0);
      case Kind::target:
        return calcsc_on(target_, beta, lam, n, x, sxe, istart, ngroup, nevent,
                         unused, score, s1, s0);
    }
  }

 private:
  enum class Kind { reference, exported, target };
  Implementation(Kind kind, std::string name)
      : kind_(kind), name_(std::move(name)) {}

  Kind kind_;
  std::string name_;
  Target target_ = Target::scalar;
};

// Every vector target of the table, built or not: their tests report the
// ones that do not run here as skipped, with why_not_run's reason.
inline std::vector<Target> vector_targets() {
  std::vector<Target> ts;
  for (Target t : kTargets)
    if (t != Target::scalar) ts.push_back(t);
  return ts;
}

// What is under test: the exported routines, then every target of the
// table, whether it runs here or not. Tests take them as a parameter and
// report the ones that cannot run as skipped (SKIP_UNLESS_IT_RUNS).
inline std::vector<Implementation> every_implementation() {
  std::vector<Implementation> all{Implementation::exported()};
  for (Target t : kTargets) all.push_back(Implementation::on(t));
  return all;
}

// Of those, the ones that run here: for the fuzz targets, which report
// nothing per implementation.
inline std::vector<Implementation> implementations() {
  std::vector<Implementation> all;
  for (const Implementation &impl : every_implementation())
    if (!impl.why_not_run()) all.push_back(impl);
  return all;
}

// Test names show an implementation by its name.
inline void PrintTo(const Implementation &impl, std::ostream *os) {
  *os << impl.name();
}

#define SKIP_UNLESS_IT_RUNS(impl)                                    \
  do {                                                               \
    if (const char *why = (impl).why_not_run()) GTEST_SKIP() << why; \
  } while (0)

}  // namespace vornak::test

#endif
