# Screening: every row is the fit of its covariate alone, bit for bit, for
# any thread count; a column that cannot be fitted is flagged and leaves
# the others alone.

fields <- c("coef", "se", "z", "p", "lower95", "upper95", "loglik0", "loglik")

test_that("each row is vornak_cox of its covariate, for any thread count", {
  lung <- survival::lung
  screen <- vornak_screen(Surv(time, status) ~ age + ph.karno + wt.loss + meal.cal,
                          data = lung, threads = 1)
  expect_identical(screen$x, c("age", "ph.karno", "wt.loss", "meal.cal"))
  expect_identical(screen$status, c("ok", "dropped", "dropped", "dropped"))
  for (i in seq_len(nrow(screen))) {
    fit <- vornak_cox(stats::as.formula(paste("Surv(time, status) ~", screen$x[i])),
                      data = lung)
    got <- unlist(screen[i, fields])
    want <- c(coef(fit), fit$se, fit$z, fit$p, fit$conf.int, fit$loglik)
    expect_identical(unname(got), unname(want), label = screen$x[i])
    expect_identical(screen$score_test[i], fit$score_test[["statistic"]])
    expect_identical(screen$lr_test[i], fit$lr_test[["statistic"]])
    expect_identical(c(screen$n[i], screen$events[i], screen$dropped[i]),
                     as.integer(c(fit$n, fit$nevent, length(fit$na.action))))
  }
  for (threads in c(0L, 2L, 3L))
    expect_identical(vornak_screen(Surv(time, status) ~ age + ph.karno + wt.loss + meal.cal,
                                   data = lung, threads = threads), screen)
  penalised <- vornak_screen(Surv(time, status) ~ age + wt.loss, data = lung, lambda = 3)
  expect_identical(penalised$coef[2], unname(coef(vornak_cox(Surv(time, status) ~ wt.loss,
                                                             data = lung, lambda = 3))))
  expect_true(all(is.na(penalised$se)))
})

test_that("a bad column is flagged and the others are untouched", {
  d <- survival::veteran[, c("time", "status", "karno", "age")]
  d$constant <- 1
  d$infinite <- d$age
  d$infinite[5] <- Inf
  screen <- vornak_screen(Surv(time, status) ~ ., data = d)
  expect_identical(screen$x, c("karno", "age", "constant", "infinite"))
  expect_identical(screen$status, c("ok", "ok", "no_variation", "non_finite"))
  expect_identical(screen$coef[3], 0)
  expect_true(is.na(screen$se[3]))
  expect_identical(screen$row[4], 5L)
  expect_true(is.na(screen$coef[4]))
  expect_identical(screen[1:2, ], vornak_screen(Surv(time, status) ~ karno + age, data = d))
})

test_that("bad screening input stops with a message", {
  expect_error(vornak_screen(Surv(time, status) ~ ., data = survival::veteran),
               "covariate 'celltype' is a factor")
  expect_error(vornak_screen(Surv(time, status) ~ age, data = survival::lung, threads = -1),
               "threads must be one whole number >= 0")
  expect_error(vornak_screen(Surv(time, status) ~ age + wt.loss, data = survival::lung,
                             na.action = na.fail),
               "row 1 has a missing value \\(wt.loss\\)")
})
