# From a Surv() formula and a data frame to the vectors the model library
# takes, with the checks that R users need worded in R's terms: rows are
# 1-based rows of the data, named as the data names them.

# "row 5", or 'row 5 ("P017")' when the data names its rows otherwise.
row_label <- function(names, i) {
  if (identical(names[i], as.character(i))) sprintf("row %d", i)
  else sprintf("row %d (\"%s\")", i, names[i])
}

stop_input <- function(caller, ...) {
  stop(sprintf("%s: %s", caller, sprintf(...)), call. = FALSE)
}

# "omit", "exclude" or "fail" from an na.action given as a function or its
# name; NULL is the na.action option, as for coxph.
na_mode <- function(na.action, caller) {
  if (is.null(na.action)) na.action <- getOption("na.action", "na.omit")
  if (is.character(na.action) && length(na.action) == 1L)
    na.action <- get(na.action, mode = "function")
  if (identical(na.action, stats::na.omit)) return("omit")
  if (identical(na.action, stats::na.exclude)) return("exclude")
  if (identical(na.action, stats::na.fail)) return("fail")
  stop_input(caller, "na.action must be na.omit, na.exclude or na.fail")
}

# The status as written inside Surv(time, status) in the formula, before
# Surv() recodes it, or NULL when the response is not such a call.
raw_status <- function(formula, data) {
  lhs <- formula[[2L]]
  if (!is.call(lhs)) return(NULL)
  head <- lhs[[1L]]
  if (!(identical(head, quote(Surv)) || identical(head, quote(survival::Surv))))
    return(NULL)
  # Surv(time, status) matches status to time2; Surv() reads it as the event
  # when no event is given.
  call <- match.call(survival::Surv, lhs)
  status <- if (is.null(call$time2)) call$event else if (is.null(call$event)) call$time2
  if (is.null(status)) return(NULL)
  eval(status, if (is.null(data)) NULL else as.list(data), environment(formula))
}

# Checks the status as written against its coding, before Surv() could turn
# a bad value into a missing one. Without `event`: 0/1, FALSE/TRUE, or 1/2
# when its largest value is 2, as Surv() reads it. With `event`: 0, 1 or
# the event code.
check_status <- function(raw, event, rows, caller) {
  if (is.logical(raw) && is.null(event)) return(invisible())
  if (!is.numeric(raw) && !is.logical(raw))
    stop_input(caller, "the status must be numeric (0/1 or 1/2) or logical, not %s",
               class(raw)[1L])
  if (!is.null(event)) {
    bad <- which(!is.na(raw) & !(raw %in% c(0, 1, event)))
    if (length(bad))
      stop_input(caller, "with event = %s the status must be 0, 1 or %s: %s has %s",
                 format(event), format(event), row_label(rows, bad[1L]), format(raw[bad[1L]]))
    return(invisible())
  }
  seen <- raw[!is.na(raw)]
  coded12 <- length(seen) > 0L && max(seen) == 2
  bad <- which(!is.na(raw) & !(raw %in% if (coded12) c(1, 2) else c(0, 1)))
  if (!length(bad)) return(invisible())
  i <- bad[1L]
  if (coded12)
    stop_input(caller, paste0(
      "the status is coded 1/2 (its largest value is 2), but %s has %s; ",
      "give event = 2 to read 2 as the event and 0 or 1 as censored"),
      row_label(rows, i), format(raw[i]))
  stop_input(caller, "the status must be 0/1, 1/2 or TRUE/FALSE: %s has %s",
             row_label(rows, i), format(raw[i]))
}

check_event <- function(event, raw, caller) {
  if (is.null(event)) return(invisible())
  if (!is.numeric(event) || length(event) != 1L || is.na(event) ||
      event != round(event) || abs(event) > .Machine$integer.max)
    stop_input(caller, "event must be one whole number, the status of an event")
  if (is.null(raw))
    stop_input(caller, "event = %s needs the status written in the formula, as in Surv(time, status)",
               format(event))
}

# The covariate columns of the model frame as a double matrix, one column
# per covariate, named as the formula names them. finite = FALSE leaves
# infinite values to the library (a screen flags such a column).
covariates <- function(frame, caller, finite = TRUE) {
  rows <- row.names(frame)
  terms <- attr(frame, "terms")
  labels <- attr(terms, "term.labels")
  if (!length(labels)) stop_input(caller, "the formula has no covariate")
  columns <- lapply(labels, function(label) {
    v <- frame[[label]]
    if (is.factor(v) || is.character(v))
      stop_input(caller, paste0(
        "covariate '%s' is a %s; only numeric covariates can be fitted: ",
        "use an indicator such as I(%s == \"level\") or as.numeric() of its codes"),
        label, if (is.factor(v)) "factor" else "character vector", label)
    if (!is.numeric(v) && !is.logical(v))
      stop_input(caller, "covariate '%s' is %s, not numeric", label, class(v)[1L])
    if (!is.null(dim(v)) && NCOL(v) != 1L)
      stop_input(caller, "covariate '%s' has %d columns; give each covariate its own term",
                 label, NCOL(v))
    v <- as.double(v)
    if (!finite) return(v)
    bad <- which(!is.na(v) & !(is.finite(v) & abs(v) <= 3.4028234663852886e38))
    if (length(bad))
      stop_input(caller, "covariate '%s' must be finite and within the float32 range: %s has %s",
                 label, row_label(rows, bad[1L]), format(v[bad[1L]]))
    v
  })
  matrix(unlist(columns), nrow = nrow(frame), dimnames = list(NULL, labels))
}

# Everything a fit or a screen needs: list(time, status, event, x, frame,
# missing); finite as for covariates(). Stops with a message naming the
# argument, the row and the value.
survival_frame <- function(formula, data, na.action, event, caller, finite = TRUE) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop_input(caller, "formula must be Surv(time, status) ~ covariate")
  missing <- na_mode(na.action, caller)
  raw <- raw_status(formula, data)
  check_event(event, raw, caller)
  if (!is.null(raw))
    check_status(raw, event, if (is.data.frame(data) && nrow(data) == length(raw))
                   row.names(data) else as.character(seq_along(raw)), caller)
  frame <- stats::model.frame(formula, data = data, na.action = stats::na.pass)
  rows <- row.names(frame)
  y <- stats::model.response(frame)
  if (!inherits(y, "Surv"))
    stop_input(caller, "the response must be a survival object, Surv(time, status)")
  type <- attr(y, "type")
  if (!identical(type, "right"))
    stop_input(caller, "the response is a '%s' Surv object; only right-censored data, Surv(time, status), can be fitted",
               type)
  time <- as.double(y[, "time"])
  bad <- which(!is.na(time) & !(is.finite(time) & time >= 0))
  if (length(bad))
    stop_input(caller, "times must be finite and >= 0: %s has %s",
               row_label(rows, bad[1L]), format(time[bad[1L]]))
  # With an event code the library reads the status as written.
  status <- if (is.null(event)) as.integer(y[, "status"]) else as.integer(raw)
  x <- covariates(frame, caller, finite)
  if (missing == "fail") {
    absent <- cbind(time = is.na(time), status = is.na(status), is.na(x))
    first <- which(rowSums(absent) > 0L)
    if (length(first)) {
      i <- first[1L]
      stop_input(caller, "%s has a missing value (%s); na.action = na.omit drops such rows",
                 row_label(rows, i), paste(colnames(absent)[absent[i, ]], collapse = ", "))
    }
  }
  list(time = time, status = status, event = if (is.null(event)) 1L else as.integer(event),
       x = x, frame = frame, missing = missing)
}

# The na.action attribute for the rows the library dropped, as R's own
# na.omit and na.exclude record them.
na_record <- function(dropped, frame, missing) {
  if (!length(dropped)) return(NULL)
  structure(dropped, names = row.names(frame)[dropped],
            class = if (missing == "exclude") "exclude" else "omit")
}
