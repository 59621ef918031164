// What vornak-score prints: the score at one beta, or fits, as text or JSON.
#ifndef VORNAK_CLI_REPORT_H
#define VORNAK_CLI_REPORT_H

#include <string>
#include <vector>

#include "data.h"
#include "vornak_model.h"

namespace vornak_cli {

struct Subject {
  std::string source;  // the file, or <stdin>
  std::string x_name;
  const Data& data;
};

// The score at (beta, lam).
std::string score_text(const Subject& s, float beta, float lam);
std::string score_json(const Subject& s, float beta, float lam);

// One fit: the coefficient table, the tests and the counts.
std::string fit_text(const Subject& s, const vornak_fit& fit);
// A path: one line per lam.
std::string path_text(const Subject& s, const std::vector<vornak_fit>& fits);
// One JSON object per fit; an array for a path.
std::string fit_json(const Subject& s, const vornak_fit& fit);
std::string path_json(const Subject& s, const std::vector<vornak_fit>& fits);

// "ok", "monotone" or "no_variation".
const char* fit_status(const vornak_fit& fit);

}  // namespace vornak_cli

#endif
