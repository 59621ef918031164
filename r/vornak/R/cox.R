#' One-covariate Cox model
#'
#' Fits the Cox proportional-hazards model of one covariate, with Breslow's
#' handling of tied event times, or its L1-penalised estimate. The score is
#' the Vornak library's exact single-precision score, and the estimate a
#' float32 value where that score changes sign; every other statistic is
#' computed in double precision.
#'
#' @param formula \code{Surv(time, status) ~ x}, right-censored, with one
#'   numeric covariate (an expression such as \code{log(x)} or
#'   \code{I(x > 5)} is fine).
#' @param data a data frame holding the variables.
#' @param lambda the L1 penalty weight, \code{>= 0}. At 0 the fit is the
#'   partial-likelihood estimate with its standard error, z, p and confidence
#'   limits; above 0 it is the penalised estimate, 0 when
#'   \code{|U(0)| <= lambda}.
#' @param na.action \code{na.omit} (the default, as R's option
#'   \code{na.action} gives it), \code{na.exclude} or \code{na.fail}.
#' @param event \code{NULL}, or the status value that marks an event in the
#'   status as written in the formula; then 0 and 1 (where not the event)
#'   mark censoring. Without it the status is read as \code{Surv()} reads
#'   it: 0/1, TRUE/FALSE, or 1/2 when its largest value is 2.
#' @return An object of class \code{vornak_cox}, with \code{print},
#'   \code{summary}, \code{coef}, \code{vcov}, \code{confint},
#'   \code{logLik} and \code{nobs} methods. Its elements include
#'   \code{coefficients}, \code{var}, \code{loglik} (at 0 and at the
#'   estimate), \code{score} (the score test statistic), \code{n},
#'   \code{nevent} and \code{na.action}.
#' @details A monotone likelihood (the penalised score never changes sign)
#'   has no finite estimate: the fit warns, naming the direction, and its
#'   coefficient and statistics are \code{NA}. A covariate with no variation
#'   gives coefficient 0 and no statistics, with a warning.
#' @examples
#' fit <- vornak_cox(Surv(time, status) ~ age, data = lung)
#' fit
#' summary(fit)
#' confint(fit)
#' vornak_cox(Surv(time, status) ~ age, data = lung, lambda = 2)
#' @export
vornak_cox <- function(formula, data = NULL, lambda = 0, na.action = NULL,
                       event = NULL) {
  caller <- "vornak_cox"
  if (!is.numeric(lambda) || length(lambda) != 1L || is.na(lambda) || lambda < 0)
    stop_input(caller, "lambda must be one number >= 0, not %s", deparse(lambda))
  prepared <- survival_frame(formula, data, na.action, event, caller)
  if (ncol(prepared$x) != 1L)
    stop_input(caller, "vornak_cox fits one covariate; the formula has %d (%s): use vornak_screen() for several",
               ncol(prepared$x), paste(colnames(prepared$x), collapse = ", "))
  out <- library_fit(prepared, prepared$x[, 1L], lambda, caller = caller)
  fit <- cox_object(out$fits[1L, ], out$status[1L], colnames(prepared$x), out)
  fit$na.action <- na_record(out$dropped, prepared$frame, prepared$missing)
  fit$call <- match.call()
  fit$formula <- formula
  warn_fit(fit, caller)
  fit
}

# A vornak_cox object from one row of the library's fit matrix and its
# status name.
cox_object <- function(row, status, name, out) {
  row <- as.list(row)
  na_if_nan <- function(v) ifelse(is.nan(v), NA_real_, v)
  coef <- stats::setNames(na_if_nan(row$coef), name)
  structure(list(
    coefficients = coef,
    var = matrix(na_if_nan(row$se)^2, 1L, 1L, dimnames = list(name, name)),
    se = na_if_nan(row$se), z = na_if_nan(row$z), p = na_if_nan(row$p),
    conf.int = na_if_nan(c(row$lower95, row$upper95)),
    loglik = na_if_nan(c(row$loglik0, row$loglik)),
    score = na_if_nan(row$score_test.statistic),
    score_test = na_if_nan(c(statistic = row$score_test.statistic, df = row$score_test.df,
                             p = row$score_test.p)),
    lr_test = na_if_nan(c(statistic = row$lr_test.statistic, df = row$lr_test.df,
                          p = row$lr_test.p)),
    information = na_if_nan(row$information),
    lambda = row$lambda,
    penalised_score = row$score,
    score0 = row$score0,
    zero = has_flag(row$flags, "zero"),
    no_variation = status == "no_variation",
    monotone = status == "monotone",
    direction = row$direction,
    calls = row$calls,
    n = row$n, nevent = row$events, groups = out$groups,
    x_mean = out$x_mean, lambda_max = out$lambda_max),
    class = "vornak_cox")
}

monotone_sentence <- function(fit) {
  sprintf(paste0("no finite estimate: the partial likelihood keeps rising as ",
                 "coef -> %sInf (monotone likelihood; the covariate separates ",
                 "the events from the risk sets)"),
          if (fit$direction > 0) "+" else "-")
}

warn_fit <- function(fit, caller) {
  name <- names(fit$coefficients)
  if (fit$monotone)
    warning(sprintf("%s: %s: %s", caller, name, monotone_sentence(fit)), call. = FALSE)
  if (fit$no_variation)
    warning(sprintf("%s: %s does not vary: coefficient 0, no statistics", caller, name),
            call. = FALSE)
}

#' @export
coef.vornak_cox <- function(object, ...) object$coefficients

#' @export
vcov.vornak_cox <- function(object, ...) object$var

#' @export
confint.vornak_cox <- function(object, parm, level = 0.95, ...) {
  q <- stats::qnorm((1 + level) / 2)
  ci <- matrix(object$coefficients + c(-q, q) * object$se, 1L,
               dimnames = list(names(object$coefficients),
                               sprintf("%s %%", format(100 * c((1 - level) / 2, (1 + level) / 2),
                                                       trim = TRUE, scientific = FALSE, digits = 3))))
  if (!missing(parm)) ci <- ci[parm, , drop = FALSE]
  ci
}

#' @export
logLik.vornak_cox <- function(object, ...) {
  structure(object$loglik[2L], df = if (isTRUE(object$coefficients == 0)) 0 else 1,
            nobs = object$nevent, class = "logLik")
}

#' @export
nobs.vornak_cox <- function(object, ...) object$nevent

# The lines under a coefficient table: n, events and the rows dropped.
print_counts <- function(x) {
  cat("n= ", x$n, ", number of events= ", x$nevent, "\n", sep = "")
  if (length(x$na.action)) cat("   (", stats::naprint(x$na.action), ")\n", sep = "")
}

coef_table <- function(x) {
  matrix(c(x$coefficients, exp(x$coefficients), x$se, x$z, x$p), 1L,
         dimnames = list(names(x$coefficients),
                         c("coef", "exp(coef)", "se(coef)", "z", "p")))
}

#' @export
print.vornak_cox <- function(x, digits = max(1L, getOption("digits") - 3L), ...) {
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  name <- names(x$coefficients)
  if (x$monotone) {
    cat(name, ": ", monotone_sentence(x), "\n", sep = "")
  } else if (x$no_variation) {
    cat(name, " does not vary: coefficient 0, no statistics\n", sep = "")
  } else if (x$lambda == 0) {
    stats::printCoefmat(coef_table(x), digits = digits, P.values = TRUE,
                        has.Pvalue = TRUE, signif.stars = FALSE)
    cat("\nLikelihood ratio test=", format(round(x$lr_test[["statistic"]], 2)),
        "  on 1 df, p=", format.pval(x$lr_test[["p"]], digits = digits), "\n", sep = "")
  } else {
    cat("L1-penalised estimate at lambda = ", format(x$lambda, digits = digits), "\n\n", sep = "")
    table <- matrix(c(x$coefficients, exp(x$coefficients), x$penalised_score), 1L,
                    dimnames = list(name, c("coef", "exp(coef)", "penalised score")))
    print(signif(table, digits))
    if (x$zero)
      cat("\ncoef is exactly 0: |U(0)| = ", format(abs(x$score0), digits = digits),
          " <= lambda\n", sep = "")
    cat("\n")
  }
  cat("Score (logrank) test=", format(round(x$score_test[["statistic"]], 2)),
      "  on 1 df, p=", format.pval(x$score_test[["p"]], digits = digits), "\n", sep = "")
  print_counts(x)
  invisible(x)
}

#' @export
summary.vornak_cox <- function(object, conf.int = 0.95, ...) {
  ci <- stats::confint(object, level = conf.int)
  beta <- object$coefficients
  table <- coef_table(object)
  colnames(table)[5L] <- "Pr(>|z|)"
  ratios <- cbind(exp(beta), exp(-beta), exp(ci))
  dimnames(ratios) <- list(names(beta), c("exp(coef)", "exp(-coef)",
                                          paste0("lower .", round(100 * conf.int, 2)),
                                          paste0("upper .", round(100 * conf.int, 2))))
  wald <- object$z^2
  structure(list(call = object$call, n = object$n, nevent = object$nevent,
                 na.action = object$na.action, lambda = object$lambda,
                 coefficients = table, conf.int = ratios,
                 logtest = object$lr_test, sctest = object$score_test,
                 waldtest = c(statistic = wald, df = 1,
                              p = stats::pchisq(wald, 1, lower.tail = FALSE)),
                 fit = object),
            class = "summary.vornak_cox")
}

#' @export
print.summary.vornak_cox <- function(x, digits = max(getOption("digits") - 3L, 3L),
                                     signif.stars = getOption("show.signif.stars"), ...) {
  fit <- x$fit
  if (fit$lambda != 0 || fit$monotone || fit$no_variation) {
    print(fit, digits = digits)
    return(invisible(x))
  }
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("  ")
  print_counts(x)
  cat("\n")
  stats::printCoefmat(x$coefficients, digits = digits, signif.stars = signif.stars,
                      P.values = TRUE, has.Pvalue = TRUE)
  cat("\n")
  print(x$conf.int, digits = digits)
  cat("\n")
  line <- function(label, test) {
    cat(label, "= ", format(round(test[["statistic"]], 2)), "  on 1 df,   p=",
        format.pval(test[["p"]], digits = digits), "\n", sep = "")
  }
  line("Likelihood ratio test", x$logtest)
  line("Wald test            ", x$waldtest)
  line("Score (logrank) test ", x$sctest)
  invisible(x)
}
