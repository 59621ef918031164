// The choice of the passes' target, from the table in src/target_table.h,
// made once per process: asking the CPU may cost microseconds where a
// hypervisor traps it.
#include "passes.h"

#include "src/cpu.h"

// CMake defines VORNAK_BUILT_<name> as 1 where targets/<name>.cpp is built,
// else 0. VORNAK_MODEL_IF_BUILT(name) is name::passes's address where the
// target is built, else a null pointer, so that one not built is never
// referred to.
#define VORNAK_MODEL_IF_BUILT(name) \
  VORNAK_MODEL_IF_BUILT_I(VORNAK_BUILT_##name, name::passes)
#define VORNAK_MODEL_IF_BUILT_I(built, entry) \
  VORNAK_MODEL_IF_BUILT_II(built, entry)
#define VORNAK_MODEL_IF_BUILT_II(built, entry) \
  VORNAK_MODEL_IF_BUILT_##built(entry)
#define VORNAK_MODEL_IF_BUILT_1(entry) &entry
#define VORNAK_MODEL_IF_BUILT_0(entry) nullptr

namespace vornak_model {

namespace cpu = vornak::cpu;

PassTables pass_tables(const Prepared& data) {
  return {
      data.strata,        data.stratum_row.data(), data.stratum_group.data(),
      data.istart.data(), data.nevent.data(),      data.loglik_zero};
}

int pass_targets(PassTarget* out, int capacity) {
  const uint32_t features = cpu::features();
  int count = 0;
  const auto add = [&](const char* name, uint32_t needs, const Passes* p) {
    if (p == nullptr || count == capacity) return;
    out[count++] = {name, (features & needs) == needs, p};
  };
#define VORNAK_MODEL_ADD(name, features) \
  add(#name, features, VORNAK_MODEL_IF_BUILT(name));
  VORNAK_VECTOR_TARGETS(VORNAK_MODEL_ADD)
#undef VORNAK_MODEL_ADD
  add("baseline", 0, &baseline::passes);
  return count;
}

const Passes& best_passes() {
  static const Passes* const best = [] {
    PassTarget targets[8];
    const int count = pass_targets(targets, 8);
    for (int i = 0; i < count; ++i)
      if (targets[i].runs) return targets[i].passes;
    return &baseline::passes;
  }();
  return *best;
}

}  // namespace vornak_model
