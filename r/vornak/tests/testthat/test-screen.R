# Screening: every row is the fit of its covariate alone, bit for bit, for
# any thread count; a column that cannot be fitted is flagged and leaves
# the others alone; an interrupt stops the screen and reaches R.

# A vornak_cox fit as a screen row, fields under the screen's names.
fit_as_row <- function(fit) {
  list(lambda = fit$lambda, coef = unname(coef(fit)), se = fit$se, z = fit$z, p = fit$p,
       lower95 = fit$conf.int[1], upper95 = fit$conf.int[2],
       loglik0 = fit$loglik[1], loglik = fit$loglik[2],
       score_test.statistic = fit$score_test[["statistic"]],
       score_test.df = fit$score_test[["df"]], score_test.p = fit$score_test[["p"]],
       lr_test.statistic = fit$lr_test[["statistic"]],
       lr_test.df = fit$lr_test[["df"]], lr_test.p = fit$lr_test[["p"]],
       n = as.integer(fit$n), events = as.integer(fit$nevent),
       dropped = length(fit$na.action), groups = as.integer(fit$groups),
       x_mean = fit$x_mean, score = fit$penalised_score, score0 = fit$score0,
       information = fit$information, direction = as.integer(fit$direction),
       calls = as.integer(fit$calls))
}

expect_rows_are_fits <- function(screen, response, data, lambda) {
  for (i in seq_len(nrow(screen))) {
    fit <- suppressWarnings(vornak_cox(
      stats::as.formula(paste(response, "~", screen$x[i])), data = data, lambda = lambda))
    want <- fit_as_row(fit)
    expect_identical(as.list(screen[i, names(want)]), want, label = screen$x[i])
  }
}

separating <- function(d) {
  # At each event time the largest value of those at risk: monotone.
  d$separates <- ifelse(d$status == 1, 2e4, 0) - d$time
  d
}

test_that("each row is vornak_cox of its covariate alone, for any thread count", {
  cases <- list(
    list(response = "Surv(time, status)", data = survival::lung,
         rhs = "age + ph.karno + wt.loss + meal.cal + log(pat.karno)", lambda = 0,
         status = c("ok", "dropped", "dropped", "dropped", "dropped")),
    list(response = "Surv(time, status)", data = survival::lung, rhs = "age + wt.loss", lambda = 3,
         status = c("ok", "dropped")),
    list(response = "Surv(time, status)", data = separating(survival::veteran), rhs = "karno + diagtime + separates",
         lambda = 0, status = c("ok", "ok", "monotone")),
    list(response = "Surv(futime, fustat)", data = transform(survival::ovarian, one = 1),
         rhs = "age + one", lambda = 0,
         status = c("ok", "no_variation")))
  for (case in cases) {
    formula <- stats::as.formula(paste(case$response, "~", case$rhs))
    screen <- vornak_screen(formula, data = case$data, lambda = case$lambda, threads = 1)
    expect_identical(screen$status, case$status)
    expect_rows_are_fits(screen, case$response, case$data, case$lambda)
    for (threads in c(0L, 3L))
      expect_identical(vornak_screen(formula, data = case$data, lambda = case$lambda,
                                     threads = threads), screen)
  }
})

test_that("a bad column is flagged and the others are untouched", {
  d <- survival::veteran[, c("time", "status", "karno", "age")]
  d$constant <- 1
  d$infinite <- d$age
  d$infinite[5] <- Inf
  d$censored_only <- ifelse(d$status == 0, d$age, NA)
  screen <- vornak_screen(Surv(time, status) ~ ., data = d)
  expect_identical(screen$x, c("karno", "age", "constant", "infinite", "censored_only"))
  expect_identical(screen$status, c("ok", "ok", "no_variation", "non_finite", "no_events"))
  expect_identical(screen$coef[3], 0)
  expect_identical(screen$row, c(NA, NA, NA, 5L, NA))
  expect_true(all(is.na(unlist(screen[4:5, c("coef", "se", "p", "loglik", "x_mean")]))))
  expect_identical(screen[1:2, ], vornak_screen(Surv(time, status) ~ karno + age, data = d))
})

test_that("p is followed by its adjustments over the covariates that have one", {
  d <- transform(survival::lung, one = 1, censored = ifelse(status == 1, age, NA))
  screen <- vornak_screen(Surv(time, status) ~ ., data = d)
  expect_identical(names(screen)[match("p", names(screen)) + 1:2], c("p_bonferroni", "p_bh"))
  expect_identical(screen$status[screen$x %in% c("one", "censored")], c("no_variation", "no_events"))
  for (method in c("bonferroni", "BH")) {
    got <- screen[[if (method == "BH") "p_bh" else "p_bonferroni"]]
    want <- p.adjust(screen$p, method = method)  # NA stays NA, uncounted
    expect_identical(is.na(got), is.na(screen$p))
    expect_lte(max(abs(got - want), na.rm = TRUE), 1e-14)
  }
})

test_that("bad screening input stops with a message", {
  expect_error(vornak_screen(Surv(time, status) ~ ., data = survival::veteran),
               "covariate 'celltype' is a factor")
  expect_error(vornak_screen(Surv(time, status) ~ age, data = survival::lung, threads = -1),
               "threads must be one whole number >= 0")
  expect_error(vornak_screen(Surv(time, status) ~ age, data = survival::lung, lambda = Inf),
               "lambda must be one finite number >= 0")
  expect_error(vornak_screen(Surv(time, status) ~ age + wt.loss, data = survival::lung,
                             na.action = na.fail),
               "row 1 has a missing value \\(wt.loss\\)")
})

test_that("an interrupt stops the screen at its first poll and reaches R", {
  # A real SIGINT, sent from the progress hook to this process: R's handler
  # marks the interrupt pending, and the poll right after the hook finds it.
  skip_on_os("windows")
  set.seed(11)
  d <- data.frame(time = survival::lung$time, status = survival::lung$status,
                  matrix(stats::rnorm(nrow(survival::lung) * 40), ncol = 40))
  prepared <- survival_frame(Surv(time, status) ~ ., d, NULL, NULL, "test")
  polls <- list()
  hook <- function(done, total) {
    polls[[length(polls) + 1L]] <<- c(done, total)
    tools::pskill(Sys.getpid(), tools::SIGINT)
  }
  got <- tryCatch(library_screen(prepared, 0, 1L, "test", hook),
                  interrupt = function(condition) "interrupted")
  expect_identical(got, "interrupted")
  # One poll, after the first block of columns of 40, and no other.
  expect_length(polls, 1L)
  expect_identical(polls[[1L]][2L], 40)
  expect_true(polls[[1L]][1L] >= 1 && polls[[1L]][1L] < 40)
  # Nothing is left pending: the same screen runs to the end.
  expect_identical(library_screen(prepared, 0, 1L, "test"),
                   vornak_screen(Surv(time, status) ~ ., data = d, threads = 1))
})

test_that("the columns are the library's fields of a screen row, in its order", {
  screen <- vornak_screen(Surv(time, status) ~ age + wt.loss, data = survival::lung)
  fields <- .Call(vornak:::C_vk_field_names, "screen_row")
  # R names the penalty weight lambda, as its functions' argument.
  expect_identical(names(screen), c("x", sub("^lam$", "lambda", fields)))
})

test_that("fit = FALSE gives each covariate's score test alone, with the full screen's bits", {
  d <- survival::lung
  formula <- Surv(time, status) ~ age + ph.karno + wt.loss + sex
  full <- vornak_screen(formula, data = d, threads = 1)
  tested <- vornak_screen(formula, data = d, fit = FALSE, threads = 2)
  kept <- c("x", "lambda", "loglik0", "score_test.statistic", "score_test.df",
            "score_test.p", "n", "events", "dropped", "groups", "x_mean", "score0")
  expect_identical(as.data.frame(tested)[kept], as.data.frame(full)[kept])
  for (name in c("coef", "se", "p", "loglik", "lr_test.p", "information"))
    expect_true(all(is.na(tested[[name]])), label = name)
  expect_equal(tested$p_bonferroni, pmin(1, 4 * tested$score_test.p))
  # The same through formula = and through the matrix form.
  expect_identical(vornak_screen(formula = formula, data = d, fit = FALSE), tested)
  expect_error(vornak_screen(formula, data = d, fit = NA), "fit must be TRUE or FALSE")
  expect_error(vornak_screen(formula, data = d, fit = FALSE, lambda = 1), "lambda needs the estimates")
  # Drawn by its score tests; a volcano needs estimates.
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(tested, type = "qq"))
  expect_error(plot(tested, type = "volcano"), "type = \"qq\"")
})
