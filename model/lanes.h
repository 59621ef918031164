// n doubles side by side as a plain array, with the arithmetic of double in
// each lane, one lane after the other: the baseline's Lanes<n> for the
// passes of the moments (passes.inc), which the vector targets' lanes match.
#ifndef VORNAK_MODEL_LANES_H
#define VORNAK_MODEL_LANES_H

namespace vornak_model {

template <int n>
struct PlainLanes {
  double lane[n];
  double& operator[](int l) { return lane[l]; }
  double operator[](int l) const { return lane[l]; }
};

#define VORNAK_MODEL_LANE_OP(op)                                            \
  template <int n>                                                          \
  PlainLanes<n> operator op(PlainLanes<n> a, const PlainLanes<n>& b) {      \
    for (int l = 0; l < n; ++l) a.lane[l] = a.lane[l] op b.lane[l];         \
    return a;                                                               \
  }                                                                         \
  template <int n>                                                          \
  PlainLanes<n> operator op(PlainLanes<n> a, double b) {                    \
    for (int l = 0; l < n; ++l) a.lane[l] = a.lane[l] op b;                 \
    return a;                                                               \
  }                                                                         \
  template <int n>                                                          \
  PlainLanes<n> operator op(double a, PlainLanes<n> b) {                    \
    for (int l = 0; l < n; ++l) b.lane[l] = a op b.lane[l];                 \
    return b;                                                               \
  }                                                                         \
  template <int n>                                                          \
  PlainLanes<n>& operator op##=(PlainLanes<n>& a, const PlainLanes<n>& b) { \
    for (int l = 0; l < n; ++l) a.lane[l] = a.lane[l] op b.lane[l];         \
    return a;                                                               \
  }
VORNAK_MODEL_LANE_OP(+)
VORNAK_MODEL_LANE_OP(-)
VORNAK_MODEL_LANE_OP(*)
VORNAK_MODEL_LANE_OP(/)
#undef VORNAK_MODEL_LANE_OP

}  // namespace vornak_model

#endif
