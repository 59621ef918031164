/* What every .Call entry point shares: the options, named lists and
 * matrices, a failure of the model library as an R value, and the
 * library's records as columns named from its tables. */
#include "glue.h"

#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <math.h>
#include <string.h>

#include "vornak_model.h"

vornak_options vk_options(SEXP event, SEXP omit) {
  vornak_options options;
  vornak_options_init(&options);
  options.event = asInteger(event);
  options.missing = asLogical(omit) ? VORNAK_MISSING_OMIT : VORNAK_MISSING_FAIL;
  return options;
}

SEXP vk_named_list(int count, const char *const *keys) {
  SEXP out = PROTECT(allocVector(VECSXP, count));
  SEXP names = PROTECT(allocVector(STRSXP, count));
  for (int k = 0; k < count; ++k) SET_STRING_ELT(names, k, mkChar(keys[k]));
  setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

SEXP vk_failure(vornak_status status) {
  char message[1024];
  strncpy(message, vornak_errmsg(), sizeof message - 1);
  message[sizeof message - 1] = '\0';
  char argument[64], reason[1024];
  strncpy(argument, vornak_error_argument(), sizeof argument - 1);
  argument[sizeof argument - 1] = '\0';
  strncpy(reason, vornak_error_reason(), sizeof reason - 1);
  reason[sizeof reason - 1] = '\0';
  const double row = (double)vornak_error_row();
  const double value = vornak_error_value();
  static const char *const keys[] = {"status", "name",  "message", "argument",
                                     "row",    "value", "reason"};
  SEXP out = PROTECT(vk_named_list(7, keys));
  SET_VECTOR_ELT(out, 0, ScalarInteger((int)status));
  SET_VECTOR_ELT(out, 1, mkString(vornak_status_name(status)));
  SET_VECTOR_ELT(out, 2, mkString(message));
  SET_VECTOR_ELT(out, 3, mkString(argument));
  SET_VECTOR_ELT(out, 4, ScalarReal(row));
  SET_VECTOR_ELT(out, 5, ScalarReal(value));
  SET_VECTOR_ELT(out, 6, mkString(reason));
  UNPROTECT(1);
  return out;
}

/* The name R gives a field: the library's, but "lambda" for the penalty
 * weight, as R's functions name their argument; a fit's status bits, held
 * as a number, are its "flags". */
static const char *r_name(const vornak_field *f) {
  if (strcmp(f->name, "lam") == 0) return "lambda";
  if (f->type == VORNAK_FIELD_FIT_STATUS) return "flags";
  return f->name;
}

/* A field of a record as a double; a row as NA for none. */
static double field_value(const void *record, const vornak_field *f) {
  const char *at = (const char *)record + f->offset;
  double d;
  int64_t i64;
  int32_t i32;
  uint32_t u32;
  switch (f->type) {
    case VORNAK_FIELD_FLOAT32:
    case VORNAK_FIELD_FLOAT64:
      memcpy(&d, at, sizeof d);
      return d;
    case VORNAK_FIELD_INT64:
      memcpy(&i64, at, sizeof i64);
      return (double)i64;
    case VORNAK_FIELD_ROW:
      memcpy(&i64, at, sizeof i64);
      return i64 == 0 ? NA_REAL : (double)i64;
    case VORNAK_FIELD_INT32:
    case VORNAK_FIELD_COLUMN_STATUS:
      memcpy(&i32, at, sizeof i32);
      return (double)i32;
    case VORNAK_FIELD_FIT_STATUS:
      memcpy(&u32, at, sizeof u32);
      return (double)u32;
  }
  return NA_REAL;
}

static int shown_as_number(const vornak_field *f) {
  return f->type != VORNAK_FIELD_COLUMN_STATUS;
}

SEXP vk_record_matrix(const vornak_record *r, R_xlen_t rows) {
  int columns = 0;
  for (int64_t k = 0; k < r->count; ++k)
    columns += shown_as_number(&r->fields[k]);
  SEXP m = PROTECT(allocMatrix(REALSXP, (int)rows, columns));
  SEXP dims = PROTECT(allocVector(VECSXP, 2));
  SEXP names = PROTECT(allocVector(STRSXP, columns));
  for (int64_t k = 0, c = 0; k < r->count; ++k)
    if (shown_as_number(&r->fields[k]))
      SET_STRING_ELT(names, c++, mkChar(r_name(&r->fields[k])));
  SET_VECTOR_ELT(dims, 1, names);
  setAttrib(m, R_DimNamesSymbol, dims);
  UNPROTECT(3);
  return m;
}

void vk_record_row(const vornak_record *r, const void *record, SEXP matrix,
                   R_xlen_t row) {
  const R_xlen_t rows = (R_xlen_t)nrows(matrix);
  double *out = REAL(matrix);
  for (int64_t k = 0, c = 0; k < r->count; ++k)
    if (shown_as_number(&r->fields[k]))
      out[row + (c++) * rows] = field_value(record, &r->fields[k]);
}

static int counts(const vornak_field *f) {
  return f->type == VORNAK_FIELD_INT64 || f->type == VORNAK_FIELD_INT32 ||
         f->type == VORNAK_FIELD_ROW;
}

SEXP vk_record_columns(const vornak_record *r, R_xlen_t rows) {
  int columns = 0;
  for (int64_t k = 0; k < r->count; ++k)
    columns += shown_as_number(&r->fields[k]);
  SEXP out = PROTECT(allocVector(VECSXP, columns));
  SEXP names = PROTECT(allocVector(STRSXP, columns));
  for (int64_t k = 0, c = 0; k < r->count; ++k) {
    const vornak_field *f = &r->fields[k];
    if (!shown_as_number(f)) continue;
    SET_VECTOR_ELT(out, c, allocVector(counts(f) ? INTSXP : REALSXP, rows));
    SET_STRING_ELT(names, c++, mkChar(r_name(f)));
  }
  setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

void vk_record_set(const vornak_record *r, const void *records, R_xlen_t count,
                   SEXP columns, R_xlen_t row) {
  for (int64_t k = 0, c = 0; k < r->count; ++k) {
    const vornak_field *f = &r->fields[k];
    if (!shown_as_number(f)) continue;
    SEXP column = VECTOR_ELT(columns, c++);
    const char *at = (const char *)records;
    if (counts(f)) {
      int *out = INTEGER(column) + row;
      for (R_xlen_t i = 0; i < count; ++i, at += r->size) {
        const double v = field_value(at, f);
        out[i] = ISNAN(v) || fabs(v) > INT_MAX ? NA_INTEGER : (int)v;
      }
    } else {
      double *out = REAL(column) + row;
      for (R_xlen_t i = 0; i < count; ++i, at += r->size) {
        const double v = field_value(at, f);
        out[i] = ISNAN(v) ? NA_REAL : v;
      }
    }
  }
}

/* The bits of a fit's flags, by name, for R to test. */
SEXP vk_fit_flags(void) {
  static const char *const keys[] = {"no_variation", "monotone", "zero"};
  static const int bits[] = {VORNAK_FIT_NO_VARIATION, VORNAK_FIT_MONOTONE,
                             VORNAK_FIT_ZERO};
  SEXP out = PROTECT(allocVector(INTSXP, 3));
  SEXP names = PROTECT(allocVector(STRSXP, 3));
  for (int k = 0; k < 3; ++k) {
    INTEGER(out)[k] = bits[k];
    SET_STRING_ELT(names, k, mkChar(keys[k]));
  }
  setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

/* The library's names of the fields of "fit", "screen_row" or "km_step",
 * in its order (for the package's tests). */
SEXP vk_field_names(SEXP which) {
  const char *name = CHAR(asChar(which));
  const vornak_record *r = strcmp(name, "fit") == 0 ? vornak_fit_record()
                           : strcmp(name, "screen_row") == 0
                               ? vornak_screen_row_record()
                               : vornak_km_step_record();
  SEXP out = PROTECT(allocVector(STRSXP, (R_xlen_t)r->count));
  for (int64_t k = 0; k < r->count; ++k)
    SET_STRING_ELT(out, (R_xlen_t)k, mkChar(r->fields[k].name));
  UNPROTECT(1);
  return out;
}

/* The poll runs inside R_ToplevelExec, so that the jump of an interrupt (or
 * of an error in the hook) ends at that boundary and never crosses the
 * library's C++ frames; the callback then cancels the call, and R raises
 * the interrupt once the library has returned (R/library.R). */
static void poll_body(void *data) {
  vk_poll_state *s = (vk_poll_state *)data;
  if (s->hook != R_NilValue) {
    SEXP done = PROTECT(ScalarReal(s->done));
    SEXP total = PROTECT(ScalarReal(s->total));
    SEXP call = PROTECT(lang3(s->hook, done, total));
    eval(call, R_BaseEnv);
    UNPROTECT(3);
  }
  R_CheckUserInterrupt();
}

int vk_poll(void *user, int64_t done, int64_t total) {
  vk_poll_state *s = (vk_poll_state *)user;
  s->done = (double)(s->offset + done);
  (void)total;
  if (!s->stopped && !R_ToplevelExec(poll_body, s)) s->stopped = 1;
  return s->stopped;
}

SEXP vk_interrupted(void) {
  static const char *const keys[] = {"interrupted"};
  SEXP out = PROTECT(vk_named_list(1, keys));
  SET_VECTOR_ELT(out, 0, ScalarLogical(TRUE));
  UNPROTECT(1);
  return out;
}
