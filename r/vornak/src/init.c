/* Registers the .Call entry points; nothing else is callable by name. */
#include <R_ext/Rdynload.h>

#include "glue.h"

/* The number is the argument count, which R checks on each .Call, so it must match the prototype
   in glue.h; the NULL row ends the table. */
static const R_CallMethodDef calls[] = {
    {"vk_concordance", (DL_FUNC)&vk_concordance, 4},
    {"vk_field_names", (DL_FUNC)&vk_field_names, 1},
    {"vk_fit", (DL_FUNC)&vk_fit, 11},
    {"vk_fit_flags", (DL_FUNC)&vk_fit_flags, 0},
    {"vk_inflation", (DL_FUNC)&vk_inflation, 1},
    {"vk_p_adjust", (DL_FUNC)&vk_p_adjust, 2},
    {"vk_residuals", (DL_FUNC)&vk_residuals, 6},
    {"vk_score", (DL_FUNC)&vk_score, 7},
    {"vk_screen", (DL_FUNC)&vk_screen, 10},
    {NULL, NULL, 0}};

void R_init_vornak(DllInfo *dll) {
  R_registerRoutines(dll, NULL, calls, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  /* R code must then pass the registered symbol object to .Call, not a string. */
  R_forceSymbols(dll, TRUE);
}
