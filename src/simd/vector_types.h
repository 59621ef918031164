// The generic vector types of a target whose registers are `bytes` wide:
// VF, VI and VW hold kLanes floats, int32 and uint32, VD, VL and VU the kHalf
// doubles, int64 and uint64 of the same width. Used inside each target's
// namespace.
#ifndef VORNAK_SRC_SIMD_VECTOR_TYPES_H
#define VORNAK_SRC_SIMD_VECTOR_TYPES_H

#include <cstdint>

#define VORNAK_VECTOR_TYPES(bytes)                         \
  constexpr int kLanes = (bytes) / 4;                      \
  constexpr int kHalf = (bytes) / 8;                       \
  typedef float VF __attribute__((vector_size(bytes)));    \
  typedef int32_t VI __attribute__((vector_size(bytes)));  \
  typedef uint32_t VW __attribute__((vector_size(bytes))); \
  typedef double VD __attribute__((vector_size(bytes)));   \
  typedef int64_t VL __attribute__((vector_size(bytes)));  \
  typedef uint64_t VU __attribute__((vector_size(bytes))); \
  typedef float VH __attribute__((vector_size((bytes) / 2)))

#endif
