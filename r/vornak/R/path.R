#' A lambda path of the L1-penalised estimate
#'
#' Fits the L1-penalised one-covariate Cox model at a sequence of penalty
#' weights on data prepared once, each fit started from the previous one.
#' Each estimate is the one \code{\link{vornak_cox}} gives at that
#' \code{lambda}.
#'
#' @inheritParams vornak_cox
#' @param lambda the penalty weights, each \code{>= 0}, fitted in the order
#'   given; \code{NULL} for \code{nlambda} weights from \code{lambda_max}
#'   down to \code{lambda.min.ratio * lambda_max}, evenly spaced on the log
#'   scale, where \code{lambda_max = |U(0)|} is the smallest weight whose
#'   estimate is 0.
#' @param nlambda the number of weights when \code{lambda} is \code{NULL}.
#' @param lambda.min.ratio the smallest weight of the default sequence, as
#'   a fraction of \code{lambda_max}.
#' @return A data frame of class \code{vornak_path}, one row per weight:
#'   \code{lambda}, \code{coef} (\code{NA} where there is no finite
#'   estimate), \code{score} (the penalised float32 score at \code{coef}),
#'   \code{zero}, \code{monotone} and \code{calls} (the score evaluations
#'   the fit used); attributes \code{lambda_max}, \code{n}, \code{nevent}
#'   and \code{na.action}.
#' @examples
#' vornak_path(Surv(time, status) ~ age, data = lung)
#' vornak_path(Surv(time, status) ~ age, data = lung, lambda = c(4, 2, 1, 0))
#' @export
vornak_path <- function(formula, data = NULL, lambda = NULL, nlambda = 20L,
                        lambda.min.ratio = 0.01, subset, na.action = NULL, event = NULL,
                        threads = 0L, ties = "breslow", ...) {
  caller <- "vornak_path"
  refuse_arguments(names(substitute(list(...)))[-1L], ties, caller)
  check_threads(threads, caller)
  if (!is.null(lambda) && (!is.numeric(lambda) || !length(lambda) ||
                           anyNA(lambda) || any(lambda < 0)))
    stop_input(caller, "lambda must be numbers >= 0, or NULL for the default sequence")
  if (is.null(lambda) && (!is.numeric(nlambda) || length(nlambda) != 1L ||
                          is.na(nlambda) || nlambda < 1))
    stop_input(caller, "nlambda must be one whole number >= 1")
  if (!is.numeric(lambda.min.ratio) || length(lambda.min.ratio) != 1L ||
      is.na(lambda.min.ratio) || lambda.min.ratio <= 0 || lambda.min.ratio > 1)
    stop_input(caller, "lambda.min.ratio must be one number in (0, 1]")
  rows <- if (missing(subset)) NULL else eval(substitute(subset), data, parent.frame())
  prepared <- survival_frame(formula, data, na.action, event, caller, subset = rows)
  if (ncol(prepared$x) != 1L)
    stop_input(caller, "vornak_path fits one covariate; the formula has %d (%s)",
               ncol(prepared$x), paste(colnames(prepared$x), collapse = ", "))
  out <- library_fit(prepared, prepared$x[, 1L], lambda, nlambda, lambda.min.ratio,
                     caller, threads = threads)
  fits <- out$fits
  monotone <- out$status == "monotone"
  coef <- fits[, "coef"]
  coef[monotone] <- NA_real_
  score <- fits[, "score"]
  score[monotone] <- NA_real_
  if (any(monotone))
    warning(sprintf("%s: %s: at lambda %s: %s", caller, colnames(prepared$x),
                    paste(format(fits[monotone, "lambda"]), collapse = ", "), out$warning),
            call. = FALSE)
  path <- data.frame(lambda = fits[, "lambda"], coef = coef, score = score,
                     zero = has_flag(fits[, "flags"], "zero"), monotone = monotone,
                     calls = as.integer(fits[, "calls"]))
  structure(path, class = c("vornak_path", "data.frame"),
            covariate = colnames(prepared$x), lambda_max = out$lambda_max,
            n = fits[1L, "n"], nevent = fits[1L, "events"],
            na.action = na_record(out$dropped, prepared$frame, prepared$missing))
}

#' @export
print.vornak_path <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("L1 path of ", attr(x, "covariate"), ": lambda_max = |U(0)| = ",
      format(attr(x, "lambda_max"), digits = digits), "\n", sep = "")
  cat("n= ", attr(x, "n"), ", number of events= ", attr(x, "nevent"), "\n", sep = "")
  if (length(attr(x, "na.action")))
    cat("   (", stats::naprint(attr(x, "na.action")), ")\n", sep = "")
  class(x) <- "data.frame"
  print(x, digits = digits, ...)
  invisible(x)
}
