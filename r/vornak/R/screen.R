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
#' Two forms: \code{vornak_screen(x, y)}, in glmnet's order, takes the
#' covariates as the columns of a numeric matrix or data frame \code{x} and
#' the response as a right-censored \code{Surv} object \code{y} (or a
#' matrix with columns \code{time} and \code{status}); a double matrix is
#' read in place, any other \code{x} a block of columns at a time, so the
#' screen needs little memory beyond its input, and no R code runs per
#' column. \code{vornak_screen(formula, data)} takes
#' \code{Surv(time, status) ~ .} for every other column of \code{data}
#' (read as the matrix form reads a data frame), or
#' \code{Surv(time, status) ~ a + b + c}. A \code{strata(g)} term in the
#' formula (or \code{strata = g} in the matrix form) stratifies every fit:
#' \code{g} is the stratum, not a covariate.
#'
#' @inheritParams vornak_cox
#' @param x a numeric (double, integer or logical) matrix or a data frame
#'   of numeric columns, one covariate per column, named as you like; or a
#'   formula \code{Surv(time, status) ~ .} or \code{~ a + b + c}.
#' @param y the response of the matrix form: \code{Surv(time, status)},
#'   one row per row of \code{x}; with a formula, \code{data} may be given
#'   here.
#' @param lambda the L1 penalty weight of every fit, \code{>= 0}.
#' @param threads the number of threads; 0 for every CPU this process may run on.
#' @param subset rows of \code{data} to use (the formula form).
#' @param na.action \code{na.omit} (the default) drops, for each covariate,
#'   the rows where it, the time or the status is missing (status
#'   \code{"dropped"}); \code{na.exclude} does the same here;
#'   \code{na.fail} stops at the first missing value.
#' @param event as for \code{\link{vornak_cox}} (the formula form; in the
#'   matrix form, give \code{y = Surv(time, status == 2)}).
#' @param strata the matrix form's strata: one value per row of \code{x}
#'   (a factor, text or numbers), each stratum with its own baseline
#'   hazard, as \code{+ strata(g)} in a formula; \code{NULL} for none.
#' @param fit \code{FALSE} for the score-test screen, the one to run first
#'   over very many covariates: each covariate's score test at beta 0 and
#'   its float32 U(0) (\code{score0}), with no estimate. Every column that
#'   only an estimate defines (\code{coef}, \code{se}, \code{p},
#'   \code{loglik}, the likelihood-ratio test, ...) is then \code{NA}, and
#'   \code{p_bonferroni} and \code{p_bh} adjust \code{score_test.p}.
#' @param formula the formula, for a call that names it (\code{formula =}).
#' @return A data frame of class \code{vornak_screen} (drawn by
#'   \code{\link{plot.vornak_screen}}; \code{as.data.frame} gives the plain
#'   table), one row per covariate, its row names the covariates' names
#'   where these are unique. Its columns are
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
#' genes <- matrix(rnorm(228 * 50), 228, dimnames = list(NULL, paste0("HLA-", 1:50)))
#' head(as.data.frame(vornak_screen(genes, with(lung, Surv(time, status)))))
#' @export
vornak_screen <- function(x, y, data = NULL, lambda = 0, threads = 0L, subset,
                          na.action = NULL, event = NULL, ties = "breslow",
                          strata = NULL, fit = TRUE, ..., formula) {
  caller <- "vornak_screen"
  refuse_arguments(names(substitute(list(...)))[-1L], ties, caller)
  if (!missing(formula)) {
    if (!missing(x)) stop_input(caller, "give the formula as x or as formula =, not both")
    x <- formula
  }
  if (!is.numeric(lambda) || length(lambda) != 1L || !is.finite(lambda) || lambda < 0)
    stop_input(caller, "lambda must be one finite number >= 0, not %s", deparse(lambda))
  if (!is.logical(fit) || length(fit) != 1L || is.na(fit))
    stop_input(caller, "fit must be TRUE or FALSE, not %s", deparse(fit))
  if (!fit && lambda != 0)
    stop_input(caller, "fit = FALSE gives the score test at beta 0 alone; lambda needs the estimates")
  check_threads(threads, caller)
  if (missing(x)) stop_input(caller, "x is missing: give a matrix and a Surv response, or a formula")
  if (inherits(x, "formula")) {
    if (!missing(y)) {
      if (!is.null(data) || !is.data.frame(y))
        stop_input(caller, "with a formula, the second argument is the data frame")
      data <- y
    }
    if (!is.null(strata))
      stop_input(caller, "strata = is for the matrix form; write + strata(g) in the formula")
    rows <- if (missing(subset)) NULL else eval(substitute(subset), data, parent.frame())
    prepared <- formula_screen(x, data, na.action, event, caller, rows)
  } else {
    if (!missing(subset)) stop_input(caller, "subset = is for the formula form; give x[rows, ] and y[rows]")
    if (!is.null(event))
      stop_input(caller, "event = is for the formula form; give y = Surv(time, status == code)")
    if (missing(y)) stop_input(caller, "y is missing: give the response as Surv(time, status)")
    prepared <- matrix_screen(x, y, na.action, caller)
    if (!is.null(strata)) {
      if (length(strata) != length(prepared$time))
        stop_input(caller, "strata has %d values for %d rows of x", length(strata),
                   length(prepared$time))
      prepared$strata <- codes_of_strata(strata, caller)
      if (prepared$missing == "fail" && anyNA(prepared$strata))
        stop_input(caller, "%s has a missing value (strata); na.action = na.omit drops such rows",
                   row_label(prepared$rows, which(is.na(prepared$strata))[1L]))
    }
  }
  library_screen(prepared, lambda, threads, caller, fit = fit)
}

# The covariates of a matrix or data frame as the library's screen reads
# them: list(x = a numeric matrix or a list of columns, names, rows).
screen_columns <- function(x, caller) {
  if (is.data.frame(x)) {
    list(x = unclass(x), names = names(x), rows = row.names(x))
  } else if (is.matrix(x) && (is.numeric(x) || is.logical(x))) {
    names <- colnames(x)
    if (is.null(names)) names <- paste0("V", seq_len(ncol(x)))
    rows <- rownames(x)
    list(x = x, names = names, rows = if (is.null(rows)) as.character(seq_len(nrow(x))) else rows)
  } else {
    stop_input(caller, "x must be a numeric matrix or a data frame of numeric columns, not %s",
               if (is.matrix(x)) paste(typeof(x), "matrix") else class(x)[1L])
  }
}

matrix_screen <- function(x, y, na.action, caller) {
  missing <- na_mode(na.action, caller)
  columns <- screen_columns(x, caller)
  if (!NCOL(x)) stop_input(caller, "x has no columns")
  if (!NROW(x)) stop_input(caller, "x has no rows")
  if (inherits(y, "Surv")) {
    if (!identical(attr(y, "type"), "right"))
      stop_input(caller, "y is a '%s' Surv object; only right-censored data, Surv(time, status), can be fitted",
                 attr(y, "type"))
  } else if (!(is.matrix(y) && is.numeric(y) && all(c("time", "status") %in% colnames(y)))) {
    stop_input(caller, "y must be Surv(time, status), or a matrix with columns time and status")
  }
  if (NROW(y) != NROW(x))
    stop_input(caller, "y has %d rows and x %d: one response per row of x", NROW(y), NROW(x))
  status <- y[, "status"]
  if (!inherits(y, "Surv")) check_status(status, NULL, columns$rows, caller)
  c(columns, list(time = as.double(y[, "time"]), status = as.integer(status),
                  event = 1L, missing = missing))
}

formula_screen <- function(formula, data, na.action, event, caller, subset) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop_input(caller, "formula must be Surv(time, status) ~ . or ~ a + b + ...")
  if (!identical(formula[[3L]], quote(.)) || !is.data.frame(data)) {
    prepared <- survival_frame(formula, data, na.action, event, caller, subset = subset)
    prepared$names <- colnames(prepared$x)
    return(prepared)
  }
  # Every other column of data, read as the matrix form reads a data frame
  # (model.frame would build, and check, all of them in R).
  response <- formula
  response[[3L]] <- 1
  prepared <- survival_frame(response, data, na.action, event, caller, subset = subset,
                             response_only = TRUE)
  keep <- setdiff(names(data), all.vars(formula[[2L]]))
  if (!length(keep)) stop_input(caller, "the formula has no covariate")
  x <- data[keep]
  if (!is.null(prepared$keep)) x <- x[prepared$keep, , drop = FALSE]
  columns <- screen_columns(x, caller)
  if (prepared$missing == "fail" && anyNA(columns$x, recursive = TRUE)) {
    absent <- is.na(as.matrix(x))
    i <- which(rowSums(absent) > 0L)[1L]
    stop_input(caller, "%s has a missing value (%s); na.action = na.omit drops such rows",
               row_label(prepared$rows, i), paste(colnames(absent)[absent[i, ]], collapse = ", "))
  }
  prepared$x <- columns$x
  prepared$names <- columns$names
  prepared
}

#' @export
as.data.frame.vornak_screen <- function(x, ...) {
  class(x) <- "data.frame"
  x
}
