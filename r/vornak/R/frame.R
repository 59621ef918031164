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
# Surv() recodes it, or NULL when the response is not such a call (another
# type of Surv, or a counting-process Surv(start, stop, event), is refused
# by its type later). `keep`: the rows of a subset, or NULL.
raw_status <- function(formula, data, keep = NULL) {
  lhs <- formula[[2L]]
  if (!is.call(lhs)) return(NULL)
  head <- lhs[[1L]]
  if (!(identical(head, quote(Surv)) || identical(head, quote(survival::Surv))))
    return(NULL)
  # Surv(time, status) matches status to time2; Surv() reads it as the event
  # when no event is given.
  call <- match.call(survival::Surv, lhs)
  if (!is.null(call$type) && !identical(call$type, "right")) return(NULL)
  status <- if (is.null(call$time2)) call$event else if (is.null(call$event)) call$time2
  if (is.null(status)) return(NULL)
  raw <- eval(status, if (is.null(data)) NULL else as.list(data), environment(formula))
  if (is.null(keep)) raw else raw[keep]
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

# Formula terms that a one-covariate model cannot honour: refused, named,
# before any is silently left out of the fit.
refused_specials <- c("strata", "cluster", "tt", "frailty", "frailty.gamma",
                      "frailty.gaussian", "frailty.t", "ridge", "pspline")

# A term label as the user wrote the name: `HLA-DRB1` without its quotes.
term_name <- function(label) {
  e <- str2lang(label)
  if (is.name(e)) as.character(e) else label
}

# The formula's terms, once every term the model cannot fit is refused.
checked_terms <- function(formula, data, caller) {
  terms <- stats::terms(formula, specials = refused_specials, data = data)
  variables <- as.list(attr(terms, "variables"))[-1L]
  variable <- function(i) paste(deparse(variables[[i]]), collapse = " ")
  if (length(attr(terms, "offset")))
    stop_input(caller, paste0(
      "%s: an offset cannot be fitted; the model has one covariate, its ",
      "coefficient estimated, and no fixed term"), variable(attr(terms, "offset")[1L]))
  specials <- attr(terms, "specials")
  strata <- NULL
  if (length(specials$strata)) {
    # The stratum, not a covariate: its variables are kept aside, and a
    # covariate that is one of them (through "~ . + strata(g)") is dropped.
    if (length(specials$strata) > 1L)
      stop_input(caller, "%s: give one strata() term (strata(a, b) crosses several variables)",
                 variable(specials$strata[2L]))
    strata <- as.list(variables[[specials$strata]])[-1L]
    inner <- unlist(lapply(strata, all.vars))
    factors <- attr(terms, "factors")
    drop <- which(factors[specials$strata, ] > 0 |
                  colSums(factors[rownames(factors) %in% inner, , drop = FALSE]) > 0)
    if (length(drop) == ncol(factors)) stop_input(caller, "the formula has no covariate")
    terms <- stats::drop.terms(terms, drop, keep.response = TRUE)
    attr(terms, "specials") <- NULL
  }
  for (name in setdiff(refused_specials, "strata"))
    if (length(specials[[name]]))
      stop_input(caller, "%s: %s() terms cannot be fitted; the model has one covariate and no %s",
                 variable(specials[[name]][1L]), name,
                 switch(name, cluster = "clustered variance",
                        tt = "time-transformed covariate", "penalised or random term"))
  labels <- attr(terms, "term.labels")
  wide <- attr(terms, "order") > 1L
  if (any(wide))
    stop_input(caller, paste0(
      "%s: interaction terms cannot be fitted; the model has one covariate ",
      "(for the product as that covariate, write I(%s))"),
      labels[wide][1L], gsub(":", " * ", labels[wide][1L], fixed = TRUE))
  if (!length(labels)) stop_input(caller, "the formula has no covariate")
  attr(terms, "vornak_strata") <- strata
  terms
}

# Integer codes of the strata (NA where missing), numbering the values in
# their sorted order: numbers numerically, text and factor labels in byte
# order; several variables are crossed. NULL for no strata.
strata_codes <- function(strata, data, keep, environment, caller) {
  if (is.null(strata)) return(NULL)
  codes_of_strata(strata_values(strata, data, keep, environment), caller)
}

# The stratum of each row as one vector (several variables pasted, NA where
# any is missing), before strata_codes() numbers them.
strata_values <- function(strata, data, keep, environment) {
  calls <- lapply(strata, function(e) e)
  frame <- do.call(stats::model.frame,
                   list(stats::as.formula(call("~", Reduce(function(a, b) call("+", a, b), calls)),
                                          env = environment),
                        data = data, subset = keep, na.action = stats::na.pass))
  v <- if (ncol(frame) == 1L) frame[[1L]] else
    do.call(paste, c(lapply(frame, as.character), sep = ", "))
  if (ncol(frame) > 1L) v[!stats::complete.cases(frame)] <- NA
  v
}

# The codes of one vector of stratum values, as strata_codes() numbers them.
codes_of_strata <- function(v, caller) {
  if (is.factor(v)) v <- as.character(v)
  if (is.logical(v)) v <- as.integer(v)
  if (is.numeric(v)) {
    if (any(is.infinite(v)))
      stop_input(caller, "strata: the value %s is not finite", format(v[is.infinite(v)][1L]))
    levels <- sort(unique(v[!is.na(v)]))
  } else if (is.character(v)) {
    levels <- sort(unique(v[!is.na(v)]), method = "radix")
  } else {
    stop_input(caller, "strata: a %s cannot be read as strata; give a factor, text or numbers",
               class(v)[1L])
  }
  structure(as.integer(match(v, levels) - 1L), strata_levels = levels)
}

# The covariate columns of the model frame as a double matrix, one column
# per covariate, named as the formula names them (a name that is not
# syntactic, such as HLA-DRB1, as it is). Values that are not finite, or
# beyond float32, are the library's to refuse (a screen flags the column).
covariates <- function(frame, caller) {
  terms <- attr(frame, "terms")
  labels <- vapply(attr(terms, "term.labels"), term_name, "", USE.NAMES = FALSE)
  # Each term is one variable of the frame (checked_terms() refused the
  # rest), found by its row in the factors table, never by its label.
  index <- apply(attr(terms, "factors") != 0, 2L, which)
  x <- matrix(0, nrow(frame), length(labels), dimnames = list(NULL, labels))
  for (j in seq_along(labels)) {
    label <- labels[j]
    v <- frame[[index[j]]]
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
    x[, j] <- v
  }
  x
}

# The rows a subset= selects, as model.frame's subset takes them: NULL for
# all rows, else positive row numbers (a logical NA is not selected).
subset_rows <- function(subset, n, caller) {
  if (is.null(subset)) return(NULL)
  if (is.logical(subset)) {
    if (length(subset) != n)
      stop_input(caller, "subset has %d values for %d rows", length(subset), n)
    return(which(subset))
  }
  if (!is.numeric(subset) || anyNA(subset))
    stop_input(caller, "subset must be logical or row numbers")
  seq_len(n)[subset]
}

# Arguments of coxph that this model cannot honour, refused by name rather
# than ignored. `given`: the names of the arguments given.
refuse_arguments <- function(given, ties, caller) {
  if (!identical(ties, "breslow"))
    stop_input(caller, paste0(
      "ties = %s is not supported: the score handles tied event times as ",
      "Breslow does (ties = \"breslow\")"), deparse(ties))
  reasons <- c(
    weights = "every observation has weight 1",
    cluster = "there is no clustered (robust) variance",
    robust = "there is no clustered (robust) variance",
    tt = "there are no time-transformed covariates",
    offset = "an offset cannot be fitted",
    init = "the solver starts on its own",
    method = "ties are handled as Breslow does (ties = \"breslow\")",
    istate = "the model has one state transition")
  for (name in given) {
    if (!nzchar(name)) stop_input(caller, "an unnamed argument is not one of this function's")
    reason <- if (name %in% names(reasons)) reasons[[name]] else "it is not an argument of this function"
    stop_input(caller, "%s = is not supported: %s", name, reason)
  }
}

# Everything a fit or a screen needs: list(time, status, event, x, frame,
# missing); subset: NULL, or the value of the
# subset= argument. Stops with a message naming the argument, the row and
# the value.
survival_frame <- function(formula, data, na.action, event, caller,
                           subset = NULL, response_only = FALSE) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop_input(caller, "formula must be Surv(time, status) ~ covariate")
  missing <- na_mode(na.action, caller)
  terms <- if (response_only) stats::terms(formula) else checked_terms(formula, data, caller)
  all_rows <- if (is.data.frame(data)) nrow(data) else NA_integer_
  keep <- if (is.null(subset)) NULL else
    subset_rows(subset, if (is.na(all_rows)) length(subset) else all_rows, caller)
  # Before Surv() sees no rows (it warns of a maximum of nothing).
  if (identical(all_rows, 0L) || (!is.null(keep) && !length(keep)))
    stop_input(caller, "the data have no rows%s", if (is.null(keep)) "" else " in the subset")
  raw <- raw_status(formula, data, keep)
  check_event(event, raw, caller)
  if (!is.null(raw)) {
    rows <- if (is.na(all_rows)) character() else if (is.null(keep)) row.names(data)
            else row.names(data)[keep]
    if (length(rows) != length(raw)) rows <- as.character(seq_along(raw))
    check_status(raw, event, rows, caller)
  }
  # With an event code, the status as written is the one read (checked
  # above), and Surv()'s own reading of a 2 is beside the point.
  quiet <- function(w) if (!is.null(event) && grepl("Invalid status value", conditionMessage(w)))
    invokeRestart("muffleWarning")
  frame <- withCallingHandlers(
    do.call(stats::model.frame, list(terms, data = data, subset = keep,
                                     na.action = stats::na.pass)),
    warning = quiet)
  if (!nrow(frame))
    stop_input(caller, "the data have no rows%s", if (is.null(keep)) "" else " in the subset")
  rows <- row.names(frame)
  y <- stats::model.response(frame)
  if (!inherits(y, "Surv"))
    stop_input(caller, "the response must be a survival object, Surv(time, status)")
  type <- attr(y, "type")
  if (!identical(type, "right"))
    stop_input(caller, "the response is a '%s' Surv object; only right-censored data, Surv(time, status), can be fitted%s",
               type, if (identical(type, "counting"))
                 " (counting-process (start, stop] data are not supported)" else "")
  # Any finite time, negative and zero too (the fit reads only their order);
  # the library refuses the others, naming the row.
  time <- as.double(y[, "time"])
  # With an event code the library reads the status as written.
  status <- if (is.null(event)) as.integer(y[, "status"]) else as.integer(raw)
  x <- if (response_only) matrix(0, length(time), 0L) else covariates(frame, caller)
  strata <- strata_codes(attr(terms, "vornak_strata"), data, keep,
                         environment(formula), caller)
  if (missing == "fail") {
    absent <- cbind(time = is.na(time), status = is.na(status),
                    strata = if (is.null(strata)) logical(length(time)) else is.na(strata),
                    is.na(x))
    first <- which(rowSums(absent) > 0L)
    if (length(first)) {
      i <- first[1L]
      stop_input(caller, "%s has a missing value (%s); na.action = na.omit drops such rows",
                 row_label(rows, i), paste(colnames(absent)[absent[i, ]], collapse = ", "))
    }
  }
  list(time = time, status = status, event = if (is.null(event)) 1L else as.integer(event),
       x = x, frame = frame, missing = missing, rows = rows, keep = keep,
       strata = strata, strata_terms = attr(terms, "vornak_strata"))
}

# The na.action attribute for the rows the library dropped, as R's own
# na.omit and na.exclude record them.
na_record <- function(dropped, frame, missing) {
  if (!length(dropped)) return(NULL)
  structure(dropped, names = row.names(frame)[dropped],
            class = if (missing == "exclude") "exclude" else "omit")
}
