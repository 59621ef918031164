// Stand-in for the parts of the model library not yet on this branch.
#include "vornak_model.h"

extern "C" vornak_status vornak_options_init(vornak_options* options) {
  if (options == nullptr) return VORNAK_E_ARGUMENT;
  *options = vornak_options{1, VORNAK_MISSING_FAIL, 1};
  return VORNAK_OK;
}
