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
#' @param subset an expression giving the rows of \code{data} to use, as
#'   for \code{coxph} (a logical vector or row numbers).
#' @param na.action \code{na.omit} (the default, as R's option
#'   \code{na.action} gives it), \code{na.exclude} or \code{na.fail}.
#' @param event \code{NULL}, or the status value that marks an event in the
#'   status as written in the formula; then 0 and 1 (where not the event)
#'   mark censoring. Without it the status is read as \code{Surv()} reads
#'   it: 0/1, TRUE/FALSE, or 1/2 when its largest value is 2.
#' @param threads the number of threads that share each score evaluation
#'   of a large data set (0: every core); the bits do not depend on it.
#' @param ties \code{"breslow"}, the one handling of tied event times the
#'   score has; any other value is refused.
#' @param ... other arguments of \code{coxph} (\code{weights},
#'   \code{cluster}, \code{tt}, ...) are refused by name: the model has
#'   none of them.
#' @return An object of class \code{vornak_cox}, with \code{print},
#'   \code{summary}, \code{coef}, \code{vcov}, \code{confint},
#'   \code{logLik}, \code{AIC}, \code{nobs}, \code{predict},
#'   \code{residuals}, \code{fitted}, \code{deviance} and
#'   \code{model.frame} methods. Its elements include
#'   \code{coefficients}, \code{var}, \code{loglik} (at 0 and at the
#'   estimate), \code{score} (the score test statistic), \code{means} (the
#'   covariate's mean, where predictions are centred), \code{n},
#'   \code{nevent}, \code{y} and \code{na.action}.
#' @details A monotone likelihood (the penalised score never changes sign)
#'   has no finite estimate: the fit warns, naming the direction, and its
#'   coefficient and statistics are \code{NA}. A covariate with no variation
#'   gives coefficient 0 and no statistics, with a warning. A
#'   \code{strata(g)} term stratifies the fit, as in \code{coxph}: each
#'   stratum keeps its own baseline hazard (\code{strata(a, b)} crosses
#'   several variables). Terms the one-covariate model cannot fit
#'   (\code{offset()}, \code{cluster()}, \code{tt()}, \code{frailty()},
#'   interactions, a second covariate) are refused, named.
#' @examples
#' fit <- vornak_cox(Surv(time, status) ~ age, data = lung)
#' fit
#' summary(fit)
#' confint(fit)
#' vornak_cox(Surv(time, status) ~ age, data = lung, lambda = 2)
#' @export
vornak_cox <- function(formula, data = NULL, lambda = 0, subset, na.action = NULL,
                       event = NULL, threads = 0L, ties = "breslow", ...) {
  caller <- "vornak_cox"
  refuse_arguments(names(substitute(list(...)))[-1L], ties, caller)
  if (!is.numeric(lambda) || length(lambda) != 1L || is.na(lambda) || lambda < 0)
    stop_input(caller, "lambda must be one number >= 0, not %s", deparse(lambda))
  check_threads(threads, caller)
  rows <- if (missing(subset)) NULL else eval(substitute(subset), data, parent.frame())
  prepared <- survival_frame(formula, data, na.action, event, caller, subset = rows)
  if (ncol(prepared$x) != 1L)
    stop_input(caller, "vornak_cox fits one covariate; the formula has %d (%s): use vornak_screen() for several",
               ncol(prepared$x), paste(colnames(prepared$x), collapse = ", "))
  out <- library_fit(prepared, prepared$x[, 1L], lambda, caller = caller, threads = threads)
  fit <- cox_object(out$fits[1L, ], out$status[1L], colnames(prepared$x), out)
  fit$na.action <- na_record(out$dropped, prepared$frame, prepared$missing)
  used <- if (length(out$dropped)) -out$dropped else seq_along(prepared$time)
  fit$y <- survival::Surv(prepared$time[used], prepared$status[used] == prepared$event)
  fit$x <- prepared$x[used, 1L]
  # Each stratum's risk sets, for the concordance and the residuals, and
  # its mean, where its linear predictor is centred (as coxph centres it).
  if (!is.null(prepared$strata)) {
    fit$strata_codes <- as.vector(prepared$strata[used])
    fit$strata_terms <- prepared$strata_terms
    fit$strata_levels <- attr(prepared$strata, "strata_levels")
    fit$strata_means <- vapply(seq_along(fit$strata_levels) - 1L, function(code)
      mean(fit$x[fit$strata_codes == code]), 0)
  }
  fit$means <- stats::setNames(out$x_mean, colnames(prepared$x))
  fit$frame <- prepared$frame
  fit$concordance <- concordance(fit)
  fit$call <- match.call()
  fit$formula <- formula
  fit$terms <- attr(prepared$frame, "terms")
  warn_fit(fit, out$warning, caller)
  fit
}

check_threads <- function(threads, caller) {
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads < 0 || threads != round(threads) || threads > .Machine$integer.max)
    stop_input(caller, "threads must be one whole number >= 0 (0: every CPU this process may run on), not %s",
               deparse(threads))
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
    note = out$note[1L],
    n = row$n, nevent = row$events, groups = out$groups,
    x_mean = out$x_mean, lambda_max = out$lambda_max),
    class = "vornak_cox")
}

# The library's warning of a fit without estimate, or its note on a
# covariate without variation.
warn_fit <- function(fit, warning, caller) {
  name <- names(fit$coefficients)
  if (fit$monotone)
    warning(sprintf("%s: %s: %s", caller, name, warning), call. = FALSE)
  if (fit$no_variation)
    warning(sprintf("%s: %s: %s", caller, name, fit$note), call. = FALSE)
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
    cat(name, ": ", x$note, "\n", sep = "")
  } else if (x$no_variation) {
    cat(name, ": ", x$note, "\n", sep = "")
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


# Harrell's C of the fit's linear predictor and its standard error, as
# coxph gives them, from the model library; NA without an estimate.
concordance <- function(fit) {
  beta <- unname(fit$coefficients)
  none <- c(concordant = NA, discordant = NA, tied.x = NA, tied.y = NA, tied.xy = NA,
            concordance = NA, std = NA) + NA_real_
  if (is.na(beta) || !fit$nevent) return(none)
  out <- .Call(C_vk_concordance, as.double(fit$y[, "time"]),
               as.integer(fit$y[, "status"]), beta * (fit$x - fit$means), fit$strata_codes)
  if (is.list(out)) return(none)
  out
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
  test <- function(statistic) c(test = unname(statistic), df = 1,
                                pvalue = stats::pchisq(unname(statistic), 1, lower.tail = FALSE))
  structure(list(call = object$call, n = object$n, nevent = object$nevent,
                 na.action = object$na.action, loglik = object$loglik,
                 lambda = object$lambda,
                 coefficients = table, conf.int = ratios,
                 logtest = test(object$lr_test[["statistic"]]),
                 sctest = test(object$score_test[["statistic"]]),
                 waldtest = test(object$z^2),
                 concordance = c(C = object$concordance[["concordance"]],
                                 "se(C)" = object$concordance[["std"]]),
                 used.robust = FALSE, fit = object),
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
  cat("  n= ", x$n, ", number of events= ", x$nevent, " \n", sep = "")
  if (length(x$na.action)) cat("   (", stats::naprint(x$na.action), ")\n", sep = "")
  cat("\n")
  stats::printCoefmat(x$coefficients, digits = digits, signif.stars = signif.stars,
                      P.values = TRUE, has.Pvalue = TRUE)
  cat("\n")
  print(x$conf.int, digits = digits)
  cat("\n")
  cat("Concordance= ", format(round(x$concordance[[1L]], 3)), "  (se = ",
      format(round(x$concordance[[2L]], 3)), " )\n", sep = "")
  line <- function(label, test) {
    cat(label, "= ", format(round(test[["test"]], 2)), "  on ", test[["df"]], " df,   p=",
        format.pval(test[["pvalue"]], digits = max(1L, digits - 3L)), "\n", sep = "")
  }
  line("Likelihood ratio test", x$logtest)
  line("Wald test            ", x$waldtest)
  line("Score (logrank) test ", x$sctest)
  cat("\n")
  invisible(x)
}

# The expected events and score residuals of each row fitted, from the
# model library's Breslow estimate of the baseline hazard.
breslow <- function(fit) {
  out <- .Call(C_vk_residuals, as.double(fit$y[, "time"]), as.integer(fit$y[, "status"]),
               as.double(fit$x), unname(fit$coefficients), unname(fit$means),
               fit$strata_codes)
  if (!is.null(out$message)) stop(sprintf("residuals: %s", out$message), call. = FALSE)
  out
}

#' Predictions and residuals of a one-covariate Cox fit
#'
#' As \code{coxph}'s: the linear predictor is centred at the covariate's
#' mean over the rows fitted (\code{fit$means}), in a stratified fit at its
#' mean over the rows of each one's stratum (\code{newdata} then needs the
#' strata variables; a stratum the fit did not have gives \code{NA});
#' \code{"expected"} is the
#' expected number of events (the Breslow cumulative hazard at each time
#' times the risk), and the martingale residual is the status less it.
#' \code{fitted} is the linear predictor. Rows that \code{na.exclude} left
#' out are \code{NA}.
#'
#' @param object a \code{\link{vornak_cox}} fit.
#' @param newdata a data frame for \code{"lp"} and \code{"risk"}; by
#'   default the rows fitted.
#' @param type \code{"lp"}, \code{"risk"} or \code{"expected"} (predict);
#'   \code{"martingale"}, \code{"deviance"} or \code{"score"} (residuals).
#' @param ... unused.
#' @return A numeric vector, one value per row.
#' @examples
#' fit <- vornak_cox(Surv(time, status) ~ age, data = lung)
#' head(predict(fit, type = "risk"))
#' head(residuals(fit, type = "deviance"))
#' @name predict.vornak_cox
#' @export
predict.vornak_cox <- function(object, newdata, type = c("lp", "risk", "expected"), ...) {
  type <- match.arg(type)
  beta <- unname(object$coefficients)
  if (!missing(newdata)) {
    if (type == "expected")
      stop("predict: type = \"expected\" is of the rows fitted; newdata is for \"lp\" and \"risk\"",
           call. = FALSE)
    frame <- stats::model.frame(stats::delete.response(object$terms), newdata,
                                na.action = stats::na.pass)
    centre <- object$means
    if (!is.null(object$strata_codes)) {
      value <- strata_values(object$strata_terms, newdata, NULL, environment(object$formula))
      if (is.factor(value)) value <- as.character(value)
      if (is.logical(value)) value <- as.integer(value)
      centre <- object$strata_means[match(value, object$strata_levels)]
    }
    lp <- beta * (covariates(frame, "predict")[, 1L] - centre)
    return(if (type == "lp") lp else exp(lp))
  }
  centre <- if (is.null(object$strata_codes)) object$means
            else object$strata_means[object$strata_codes + 1L]
  value <- switch(type,
                  lp = beta * (object$x - centre),
                  risk = exp(beta * (object$x - centre)),
                  expected = breslow(object)$expected)
  # Named by row as coxph names them: the expected counts, and lp and risk
  # only of a stratified fit.
  if (type == "expected" || !is.null(object$strata_codes))
    value <- stats::setNames(value, fitted_rows(object))
  stats::naresid(object$na.action, value)
}

fitted_rows <- function(object) {
  rows <- row.names(object$frame)
  if (length(object$na.action)) rows[-object$na.action] else rows
}

#' @rdname predict.vornak_cox
#' @export
residuals.vornak_cox <- function(object, type = c("martingale", "deviance", "score"), ...) {
  type <- match.arg(type)
  b <- breslow(object)
  status <- object$y[, "status"]
  martingale <- status - b$expected
  value <- switch(type,
                  martingale = martingale,
                  deviance = sign(martingale) *
                    sqrt(-2 * (martingale + ifelse(status == 1, log(status - martingale), 0))),
                  score = b$score)
  stats::naresid(object$na.action, stats::setNames(value, fitted_rows(object)))
}

#' @rdname predict.vornak_cox
#' @export
fitted.vornak_cox <- function(object, ...) stats::predict(object, type = "lp")

#' @export
model.frame.vornak_cox <- function(formula, ...) {
  frame <- formula$frame
  if (length(formula$na.action)) {
    frame <- frame[-formula$na.action, , drop = FALSE]
    attr(frame, "na.action") <- formula$na.action
  }
  frame
}

#' @export
deviance.vornak_cox <- function(object, ...) -2 * object$loglik[2L]
