# Calls into the model library and words its failures.

#' @useDynLib vornak, .registration = TRUE, .fixes = "C_"
NULL

# The bits of a fit's flags, by name (vornak_model.h), and whether each
# fit has one.
has_flag <- function(flags, name) {
  bitwAnd(as.integer(flags), .Call(C_vk_fit_flags)[[name]]) != 0L
}

# Fits every lambda (or a grid below lambda_max) on one covariate:
# list(fits = matrix, status, dropped, x_mean, lambda_max, groups), the
# matrix's columns the library's fields of a fit (src/glue.h).
library_fit <- function(prepared, x, lambdas, nlambda = 1L, ratio = 1,
                        caller, label = colnames(prepared$x)[1L]) {
  out <- .Call(C_vk_fit, prepared$time, prepared$status, as.double(x),
               prepared$event, prepared$missing != "fail",
               if (is.null(lambdas)) NULL else as.double(lambdas),
               as.integer(nlambda), as.double(ratio))
  if (!is.null(out$message)) library_failure(out, prepared$frame, caller, label)
  out
}

library_failure <- function(out, frame, caller, label) {
  where <- if (out$index >= 0) sprintf(" (%s of the data)", row_label(row.names(frame), out$index + 1))
           else ""
  # A covariate's own fault names the covariate.
  prefix <- if (out$status == 14L && nzchar(label)) paste0(label, ": ") else ""
  stop_input(caller, "%s%s%s [code %d, %s]", prefix, out$message, where,
             out$status, out$name)
}

# Screens every column of prepared$x: a vornak_screen data frame, one row
# per column.
# hook, for tests only: a function(done, total) the library's progress
# callback calls just before it polls for an interrupt.
library_screen <- function(prepared, lambda, threads, caller, hook = NULL) {
  out <- .Call(C_vk_screen, prepared$time, prepared$status, prepared$x,
               prepared$event, prepared$missing != "fail", as.double(lambda),
               as.integer(threads), hook)
  if (isTRUE(out$interrupted)) raise_interrupt()
  if (!is.null(out$message)) library_failure(out, prepared$frame, caller, "")
  fits <- out$fits
  fits[is.nan(fits)] <- NA_real_
  screen <- data.frame(x = colnames(prepared$x), status = out$status, fits,
                       stringsAsFactors = FALSE, check.names = FALSE)
  for (name in c("row", "n", "events", "dropped", "groups", "direction", "calls"))
    screen[[name]] <- as.integer(screen[[name]])
  class(screen) <- c("vornak_screen", "data.frame")
  screen
}

# R's interrupt, raised once the library has returned from the call that
# caught it: handlers for "interrupt" see it; without one, it ends the
# computation as Ctrl-C does.
raise_interrupt <- function() {
  signalCondition(structure(list(message = "", call = NULL),
                            class = c("interrupt", "condition")))
  invokeRestart("abort")
}
