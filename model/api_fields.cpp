// The description of every result record: the one list of fields that the
// hosts build their columns, structs and JSON members from; the names of
// statuses and the sentences hosts show beside a fit.
#include <cstddef>

#include "vornak_model.h"

namespace {

// The size and offset are read from the struct itself, so a reordered or resized member needs no
// edit here. The member may be a path such as fit.score_test.p: offsetof then counts from the
// start of the outer record, and sizeof measures the innermost member. The type tag is written by
// hand, so it has to change together with the member's C type.
#define FIELD_FLAGS(record, name, member, type, doc, flags)        \
  vornak_field {                                                   \
    name, type, static_cast<int32_t>(sizeof(record::member)),      \
        static_cast<int64_t>(offsetof(record, member)), doc, flags \
  }
// With flags 0 the field counts as defined even where no coefficient was estimated. That suits
// what is known at coef 0 or from the data alone, such as loglik0, score0 and n.
#define FIELD(record, name, member, type, doc) \
  FIELD_FLAGS(record, name, member, type, doc, 0u)
// A field that only an estimate defines (absent from a score-test screen).
#define ESTIMATED(record, name, member, type, doc) \
  FIELD_FLAGS(record, name, member, type, doc, VORNAK_FIELD_NEEDS_ESTIMATE)

// A vornak_test inside `record` at `member`, named `name`, as three fields
// declared by KIND (FIELD or ESTIMATED).
#define TEST(KIND, record, name, member, what)                            \
  KIND(record, name ".statistic", member.statistic, VORNAK_FIELD_FLOAT64, \
       what ": the chi-square statistic"),                                \
      KIND(record, name ".df", member.df, VORNAK_FIELD_FLOAT64,           \
           what ": its degrees of freedom"),                              \
      KIND(record, name ".p", member.p, VORNAK_FIELD_FLOAT64,             \
           what ": its p-value")

// The fields of a fit, inside `record` at `fit` (empty for a vornak_fit,
// "fit." in a screen row), in three runs: a screen row shows its own
// fields between them.
#define FIT_ESTIMATE(record, fit)                                             \
  FIELD(record, "lam", fit lam, VORNAK_FIELD_FLOAT32,                         \
        "the penalty weight fitted, as float32"),                             \
      ESTIMATED(record, "coef", fit coef, VORNAK_FIELD_FLOAT32,               \
                "the float32 estimate, exactly"),                             \
      ESTIMATED(record, "exp_coef", fit exp_coef, VORNAK_FIELD_FLOAT64,       \
                "exp(coef); lam = 0 only"),                                   \
      ESTIMATED(record, "se", fit se, VORNAK_FIELD_FLOAT64,                   \
                "standard error of coef, 1/sqrt(information); lam = 0 only"), \
      ESTIMATED(record, "z", fit z, VORNAK_FIELD_FLOAT64,                     \
                "Wald z = coef/se; lam = 0 only"),                            \
      ESTIMATED(record, "p", fit p, VORNAK_FIELD_FLOAT64,                     \
                "two-sided Wald p-value; lam = 0 only")

// The two kinds are mixed on purpose: loglik0 and the score test need only coef 0, so they stay
// defined in a score-test screen, while the limits, loglik and the likelihood-ratio test need the
// estimate. TEST joins string literals, so the score test's p-value is named "score_test.p" and
// does not clash with the Wald "p" of FIT_ESTIMATE.
#define FIT_TESTS(record, fit)                                                \
  ESTIMATED(record, "lower95", fit lower95, VORNAK_FIELD_FLOAT64,             \
            "lower 95% confidence limit of coef; lam = 0 only"),              \
      ESTIMATED(record, "upper95", fit upper95, VORNAK_FIELD_FLOAT64,         \
                "upper 95% confidence limit of coef; lam = 0 only"),          \
      ESTIMATED(record, "exp_lower95", fit exp_lower95, VORNAK_FIELD_FLOAT64, \
                "lower 95% confidence limit of exp(coef); lam = 0 only"),     \
      ESTIMATED(record, "exp_upper95", fit exp_upper95, VORNAK_FIELD_FLOAT64, \
                "upper 95% confidence limit of exp(coef); lam = 0 only"),     \
      FIELD(record, "loglik0", fit loglik0, VORNAK_FIELD_FLOAT64,             \
            "log partial likelihood (Breslow) at coef 0"),                    \
      ESTIMATED(record, "loglik", fit loglik, VORNAK_FIELD_FLOAT64,           \
                "log partial likelihood at coef (unpenalised)"),              \
      TEST(FIELD, record, "score_test", fit score_test,                       \
           "score test U(0)^2 / I(0)"),                                       \
      TEST(ESTIMATED, record, "lr_test", fit lr_test,                         \
           "likelihood-ratio test 2 (loglik - loglik0); lam = 0 only"),       \
      FIELD(record, "n", fit n, VORNAK_FIELD_INT64, "observations used"),     \
      FIELD(record, "events", fit events, VORNAK_FIELD_INT64,                 \
            "events among them"),                                             \
      FIELD(record, "dropped", fit dropped, VORNAK_FIELD_INT64,               \
            "rows omitted for missing values"),                               \
      FIELD(record, "strata", fit strata, VORNAK_FIELD_INT32,                 \
            "strata among the rows used (1 unstratified)")

// Here score0 alone is unflagged, because U(0) is evaluated at coef 0 and needs no solver run. The
// other four describe the estimate or the search for it.
#define FIT_SOLVER(record, fit)                                               \
  ESTIMATED(record, "score", fit score, VORNAK_FIELD_FLOAT32,                 \
            "the float32 penalised score at coef, exactly"),                  \
      FIELD(record, "score0", fit score0, VORNAK_FIELD_FLOAT32,               \
            "the float32 score U(0), exactly"),                               \
      ESTIMATED(record, "information", fit information, VORNAK_FIELD_FLOAT64, \
                "observed information I(coef), float64"),                     \
      ESTIMATED(                                                              \
          record, "direction", fit direction, VORNAK_FIELD_INT32,             \
          "with a monotone likelihood, +1 if it keeps rising as coef -> "     \
          "+inf, -1 as coef -> -inf; else 0"),                                \
      ESTIMATED(record, "calls", fit calls, VORNAK_FIELD_INT32,               \
                "score evaluations the solver used")

// The order of this list is the order in which fields are described, and it need not follow the
// struct, since each entry carries its own offset. The field named "status" reads the member
// flags, so its raw value is a set of bits that vornak_fit_status_name turns into a word. The
// empty second argument makes "fit lam" expand to plain lam. The list comes to 28 fields: 1 + 6 +
// 16 + 5.
const vornak_field kFit[] = {
    FIELD(vornak_fit, "status", flags, VORNAK_FIELD_FIT_STATUS,
          "ok, monotone (no finite estimate) or no_variation (x constant), "
          "from the VORNAK_FIT_* flags"),
    FIT_ESTIMATE(vornak_fit, ), FIT_TESTS(vornak_fit, ),
    FIT_SOLVER(vornak_fit, )};

// The nested fit is flattened: its members are reached through "fit." but their names carry no
// such prefix, so a name added here must differ from every name in the three FIT_ lists. Splitting
// those lists puts both adjusted p-values straight after "p". The "status" of a row is the
// column's own, and the flags of the nested fit are not listed. That makes 33 fields: 2 + 6 + 2 +
// 16 + 2 + 5.
const vornak_field kScreenRow[] = {
    FIELD(vornak_screen_row, "status", status, VORNAK_FIELD_COLUMN_STATUS,
          "the column's status (vornak_column_status)"),
    FIELD(vornak_screen_row, "row", row, VORNAK_FIELD_ROW,
          "the input row the status names"),
    FIT_ESTIMATE(vornak_screen_row, fit.),
    FIELD(vornak_screen_row, "p_bonferroni", p_bonferroni, VORNAK_FIELD_FLOAT64,
          "p adjusted by Bonferroni over the screen's columns"),
    FIELD(vornak_screen_row, "p_bh", p_bh, VORNAK_FIELD_FLOAT64,
          "p adjusted by Benjamini-Hochberg over the screen's columns"),
    FIT_TESTS(vornak_screen_row, fit.),
    FIELD(vornak_screen_row, "groups", groups, VORNAK_FIELD_INT64,
          "distinct event times of the column's rows"),
    FIELD(vornak_screen_row, "x_mean", x_mean, VORNAK_FIELD_FLOAT64,
          "the mean the column was centred at"),
    FIT_SOLVER(vornak_screen_row, fit.)};

// No entry is flagged as needing an estimate, as all eight use FIELD. The reserved member is
// listed too, so a host that builds its struct from this list also accounts for those bytes.
const vornak_field kKmStep[] = {
    FIELD(vornak_km_step, "time", time, VORNAK_FIELD_FLOAT64,
          "a distinct time, in the caller's units"),
    FIELD(vornak_km_step, "survival", survival, VORNAK_FIELD_FLOAT64,
          "S(t), the estimate just after time"),
    FIELD(vornak_km_step, "std_err", std_err, VORNAK_FIELD_FLOAT64,
          "Greenwood standard error of S(t); NaN once S is 0"),
    FIELD(vornak_km_step, "at_risk", at_risk, VORNAK_FIELD_INT64,
          "observations with time >= this time"),
    FIELD(vornak_km_step, "events", events, VORNAK_FIELD_INT64,
          "events at this time"),
    FIELD(vornak_km_step, "censored", censored, VORNAK_FIELD_INT64,
          "censored at this time"),
    FIELD(vornak_km_step, "group", group, VORNAK_FIELD_INT32,
          "the group's label"),
    FIELD(vornak_km_step, "reserved", reserved, VORNAK_FIELD_INT32, "0")};

#undef FIT_SOLVER
#undef FIT_TESTS
#undef FIT_ESTIMATE
#undef TEST
#undef ESTIMATED
#undef FIELD
#undef FIELD_FLAGS

// Taking the array by reference lets the compiler deduce N, so the field count follows the list
// when an entry is added. The result points at f and does not copy it, so f must outlive the
// record; the arrays passed below have static storage.
template <typename Record, std::size_t N>
constexpr vornak_record record(const char* name, const vornak_field (&f)[N]) {
  // The record's size serves as the stride through an array of results: in element i, a field
  // starts at byte i * size + offset. It includes any padding at the end of the struct, which a
  // sum of the field sizes would miss.
  return {name, static_cast<int64_t>(sizeof(Record)), static_cast<int64_t>(N),
          f};
}

// The template argument has to be the struct that the list was built from. The compiler cannot
// check this, because every list has the same element type, and a mismatch would give a wrong
// stride.
const vornak_record kFitRecord = record<vornak_fit>("vornak_fit", kFit);
const vornak_record kScreenRowRecord =
    record<vornak_screen_row>("vornak_screen_row", kScreenRow);
const vornak_record kKmStepRecord =
    record<vornak_km_step>("vornak_km_step", kKmStep);

}  // namespace

extern "C" {

// The pointer refers to a constant with static storage, so it stays valid while the library is
// loaded and the caller must not free it. The same holds for the two functions below.
const vornak_record* vornak_fit_record(void) { return &kFitRecord; }

const vornak_record* vornak_screen_row_record(void) {
  return &kScreenRowRecord;
}

const vornak_record* vornak_km_step_record(void) { return &kKmStepRecord; }

// Monotone is tested first, so it wins if both bits are set. Bits other than these two do not
// affect the name.
const char* vornak_fit_status_name(uint32_t flags) {
  if (flags & VORNAK_FIT_MONOTONE) return "monotone";
  if (flags & VORNAK_FIT_NO_VARIATION) return "no_variation";
  return "ok";
}

// Tests the flags in the same order as vornak_fit_status_name, so the sentence and the name agree
// for a given fit. The strings are literals, which the caller must not free.
const char* vornak_fit_note(const vornak_fit* fit) {
  // A null fit gets the same answer as a fit with neither flag, so a host can ask without checking
  // first.
  if (!fit) return "";
  // Relies on direction being +1 or -1 whenever this flag is set, as its field description says; a
  // value of 0 would select the sentence for -infinity.
  if (fit->flags & VORNAK_FIT_MONOTONE)
    return fit->direction > 0
               ? "no finite estimate: the likelihood keeps rising as coef "
                 "goes to +infinity"
               : "no finite estimate: the likelihood keeps rising as coef "
                 "goes to -infinity";
  if (fit->flags & VORNAK_FIT_NO_VARIATION)
    return "the covariate does not vary: coef 0, no statistics";
  return "";
}

// Takes a plain integer, so a host can pass a code it does not know. For the same reason the
// compiler does not warn about a missing case: a status added to the header needs a case here, or
// it is reported as "unknown".
const char* vornak_status_name(int32_t status) {
  switch (status) {
    case VORNAK_OK:
      return "ok";
    // This status is not a failure: vornak_fit_at_progress hands back the fit for it just as it
    // does for VORNAK_OK.
    case VORNAK_NO_ESTIMATE:
      return "no_estimate";
    case VORNAK_E_ARGUMENT:
      return "argument";
    case VORNAK_E_SIZE:
      return "size";
    case VORNAK_E_TIME:
      return "time";
    case VORNAK_E_STATUS:
      return "status";
    case VORNAK_E_COVARIATE:
      return "covariate";
    case VORNAK_E_MISSING:
      return "missing";
    case VORNAK_E_NO_EVENTS:
      return "no_events";
    case VORNAK_E_MEMORY:
      return "memory";
    case VORNAK_E_INTERNAL:
      return "internal";
    case VORNAK_E_CANCELLED:
      return "cancelled";
    case VORNAK_E_SPAN:
      return "span";
    case VORNAK_E_PRECISION:
      return "precision";
  }
  return "unknown";
}

}  // extern "C"
