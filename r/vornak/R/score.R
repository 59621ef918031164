#' The library's single-precision score
#'
#' Evaluates the Vornak library's float32 penalised score,
#' \eqn{U(\beta) - \lambda \mathrm{sign}(\beta)}, of one covariate centred
#' at its mean (as every fit centres it; a shift leaves the exact score
#' unchanged), bit for bit what the library's routine returns. Each
#' \code{beta} is rounded to float32 first.
#'
#' @inheritParams vornak_cox
#' @param beta the coefficients at which to evaluate the score.
#' @param lambda the L1 penalty weight, \code{>= 0}.
#' @return A double vector, one score per \code{beta}; \code{NaN} where an
#'   exponential leaves the float32 range.
#' @examples
#' vornak_score(Surv(time, status) ~ age, data = lung, beta = c(0, 0.01, 0.02))
#' @export
vornak_score <- function(formula, data = NULL, beta = 0, lambda = 0, na.action = NULL,
                         event = NULL) {
  caller <- "vornak_score"
  if (!is.numeric(beta) || !length(beta) || anyNA(beta))
    stop_input(caller, "beta must be numbers")
  if (!is.numeric(lambda) || length(lambda) != 1L || is.na(lambda) || lambda < 0)
    stop_input(caller, "lambda must be one number >= 0")
  prepared <- survival_frame(formula, data, na.action, event, caller)
  if (ncol(prepared$x) != 1L)
    stop_input(caller, "the score is of one covariate; the formula has %d", ncol(prepared$x))
  out <- .Call(C_vk_score, prepared$time, prepared$status, prepared$x[, 1L],
               prepared$event, prepared$missing != "fail", as.double(beta),
               as.double(lambda))
  if (is.list(out)) library_failure(out, row.names(prepared$frame), caller, colnames(prepared$x))
  out
}
