// n doubles side by side as a plain array, with the arithmetic of double in
// each lane, one lane after the other: the baseline's Lanes<n> for the
// passes of the moments (passes.inc), which the vector targets' lanes
// (targets/vector_lanes.inc) match.
#ifndef VORNAK_MODEL_LANES_H
#define VORNAK_MODEL_LANES_H

namespace vornak_model {
// Internal to each file that includes it: the vector targets include it
// too, and must not share its functions with the baseline (passes.h).
namespace {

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

// Where v is above top: rescale = top - v and top = v; elsewhere rescale =
// +0. Whether any lane grew.
template <int n>
bool grow(PlainLanes<n>& top, const PlainLanes<n>& v, PlainLanes<n>& rescale) {
  bool any = false;
  for (int l = 0; l < n; ++l) {
    const bool up = v.lane[l] > top.lane[l];
    rescale.lane[l] = up ? top.lane[l] - v.lane[l] : 0.0;
    if (up) top.lane[l] = v.lane[l];
    any |= up;
  }
  return any;
}

}  // namespace
}  // namespace vornak_model

#endif
