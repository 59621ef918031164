# Calls into the model library and words its failures.

#' @useDynLib vornak, .registration = TRUE, .fixes = "C_"
NULL

# The bits of a fit's flags, by name (vornak_model.h), and whether each
# fit has one.
has_flag <- function(flags, name) {
  bitwAnd(as.integer(flags), .Call(C_vk_fit_flags)[[name]]) != 0L
}

# Fits every lambda (or a grid below lambda_max) on one covariate; an
# interrupt stops it within a score evaluation (hook: as for
# library_screen):
# list(fits = matrix, status, dropped, x_mean, lambda_max, groups), the
# matrix's columns the library's fields of a fit (src/glue.h).
library_fit <- function(prepared, x, lambdas, nlambda = 1L, ratio = 1,
                        caller, label = colnames(prepared$x)[1L], threads = 1L,
                        hook = NULL) {
  out <- .Call(C_vk_fit, prepared$time, prepared$status, as.double(x),
               prepared$event, prepared$missing != "fail",
               if (is.null(lambdas)) NULL else as.double(lambdas),
               as.integer(nlambda), as.double(ratio), as.integer(threads), hook,
               prepared$strata)
  if (isTRUE(out$interrupted)) raise_interrupt()
  if (!is.null(out$message)) library_failure(out, row.names(prepared$frame), caller, label)
  out
}

# The library's refusal worded from its parts: the argument (the covariate
# under its label, lams as lambda), the row of the data (rows: its row
# names), the value and the reason.
library_failure <- function(out, rows, caller, label) {
  argument <- switch(out$argument, x = if (nzchar(label)) label else "x",
                     lams = "lambda", out$argument)
  text <- if (!nzchar(out$argument)) out$message
          else if (out$argument == "lams")
            sprintf("lambda[%d] is %s: %s", out$row, format(out$value), out$reason)
          else if (out$row > 0 && out$name == "missing")
            sprintf("%s: %s has a missing value", argument, row_label(rows, out$row))
          else if (out$row > 0)
            sprintf("%s: %s has %s: %s", argument, row_label(rows, out$row),
                    format(out$value), out$reason)
          else if (!is.nan(out$value))
            sprintf("%s is %s: %s", argument, format(out$value), out$reason)
          else sprintf("%s: %s", argument, out$reason)
  stop_input(caller, "%s [code %d, %s]", text, out$status, out$name)
}

# Screens every column of prepared$x (a numeric matrix, or a list of
# numeric columns) named by prepared$names: a vornak_screen data frame, one
# row per column, the names as they are in x and as row names (where they
# are unique).
# hook, for tests only: a function(done, total) the library's progress
# callback calls just before it polls for an interrupt.
library_screen <- function(prepared, lambda, threads, caller, hook = NULL, fit = TRUE) {
  out <- .Call(C_vk_screen, prepared$time, prepared$status, prepared$x,
               prepared$event, prepared$missing != "fail", as.double(lambda),
               as.integer(threads), !fit, hook, prepared$strata)
  if (isTRUE(out$interrupted)) raise_interrupt()
  if (!is.null(out$column)) {
    v <- prepared$x[[out$column]]
    stop_input(caller, "covariate '%s' is %s; only numeric covariates can be screened%s",
               prepared$names[out$column],
               if (is.factor(v)) "a factor" else if (is.character(v)) "a character vector"
               else if (length(v) != length(prepared$time)) sprintf("of length %d, not %d", length(v), length(prepared$time))
               else paste("of class", class(v)[1L]),
               if (is.factor(v) || is.character(v))
                 " (an indicator such as x == \"level\", or as.numeric() of its codes)" else "")
  }
  if (!is.null(out$message)) library_failure(out, prepared$rows, caller, "")
  names <- if (is.null(prepared$names)) colnames(prepared$x) else prepared$names
  rows <- if (!anyNA(names) && !anyDuplicated(names)) names else .set_row_names(length(names))
  # The library's columns as they are (built in C): no copy of the table.
  structure(c(list(x = as.character(names), status = out$status), out$table),
            row.names = rows, class = c("vornak_screen", "data.frame"), fit = fit)
}

# R's interrupt, raised once the library has returned from the call that
# caught it: handlers for "interrupt" see it; without one, it ends the
# computation as Ctrl-C does.
raise_interrupt <- function() {
  signalCondition(structure(list(message = "", call = NULL),
                            class = c("interrupt", "condition")))
  invokeRestart("abort")
}
