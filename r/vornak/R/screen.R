#' Screen many covariates
#'
#' Fits the one-covariate Cox model of each covariate in turn, on every
#' core: the times, the status and their event-time table are prepared
#' once, each covariate is centred and fitted on its own. Row \code{j}
#' equals, bit for bit, \code{\link{vornak_cox}} of covariate \code{j}
#' alone; the results do not depend on \code{threads}. A covariate that
#' cannot be fitted gets a status of its own and never stops the others.
#' An interrupt (Ctrl-C) stops the screen between rounds of covariates,
#' about a tenth of a second apart.
#'
#' @inheritParams vornak_cox
#' @param formula \code{Surv(time, status) ~ .} for every other column of
#'   \code{data}, or \code{Surv(time, status) ~ a + b + c}; numeric
#'   covariates only.
#' @param lambda the L1 penalty weight of every fit, \code{>= 0}.
#' @param threads the number of threads; 0 for all the hardware has.
#' @param na.action \code{na.omit} (the default) drops, for each covariate,
#'   the rows where it, the time or the status is missing (status
#'   \code{"dropped"}); \code{na.exclude} does the same here;
#'   \code{na.fail} stops at the first missing value.
#' @return A data frame of class \code{vornak_screen} (drawn by
#'   \code{\link{plot.vornak_screen}}), one row per covariate. Its columns are
#'   \code{x} (the covariate), \code{status} (\code{"ok"},
#'   \code{"dropped"}, \code{"no_variation"}, \code{"monotone"},
#'   \code{"non_finite"}, \code{"no_events"}, \code{"span"},
#'   \code{"precision"}), \code{row} (the data row
#'   a \code{"non_finite"} status names), then the fields of the fit under
#'   the model library's names, as the command line and Python give them
#'   (but \code{lambda}, as R names the penalty weight, for their
#'   \code{lam}): \code{lambda}, \code{coef}, \code{exp_coef}, \code{se}, \code{z},
#'   \code{p}, \code{p_bonferroni} and \code{p_bh} (p adjusted by
#'   Bonferroni's and Benjamini-Hochberg's methods over the covariates
#'   whose p is not \code{NA}, in float64 by the model library),
#'   \code{lower95}, \code{upper95}, \code{exp_lower95},
#'   \code{exp_upper95}, \code{loglik0}, \code{loglik},
#'   \code{score_test.statistic}, \code{score_test.df},
#'   \code{score_test.p}, \code{lr_test.statistic}, \code{lr_test.df},
#'   \code{lr_test.p}, \code{n}, \code{events}, \code{dropped},
#'   \code{groups} (distinct event times), \code{x_mean} (the centring),
#'   \code{score} (the float32 penalised score at \code{coef}),
#'   \code{score0} (the float32 U(0)), \code{information},
#'   \code{direction} (of a monotone likelihood) and \code{calls} (score
#'   evaluations). Statistics that are not defined are \code{NA}.
#' @examples
#' screen <- vornak_screen(Surv(time, status) ~ age + ph.karno + wt.loss, data = lung)
#' screen[, c("x", "status", "coef", "se", "p", "n", "events")]
#' @export
vornak_screen <- function(formula, data = NULL, lambda = 0, threads = 0L,
                          na.action = NULL, event = NULL) {
  caller <- "vornak_screen"
  if (!is.numeric(lambda) || length(lambda) != 1L || !is.finite(lambda) || lambda < 0)
    stop_input(caller, "lambda must be one finite number >= 0, not %s", deparse(lambda))
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads < 0 || threads != round(threads) || threads > .Machine$integer.max)
    stop_input(caller, "threads must be one whole number >= 0 (0: every hardware thread), not %s",
               deparse(threads))
  prepared <- survival_frame(formula, data, na.action, event, caller, finite = FALSE)
  library_screen(prepared, lambda, threads, caller)
}
