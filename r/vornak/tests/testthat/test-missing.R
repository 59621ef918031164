# Missing values under na.omit (the default), na.exclude and na.fail, in the
# covariate, the time and the status.

with_missing <- function() {
  d <- survival::lung[, c("time", "status", "wt.loss")]
  d$time[3] <- NA
  d$status[7] <- NA
  d
}

test_that("na.omit drops the rows and fits the complete cases", {
  d <- with_missing()
  absent <- which(!stats::complete.cases(d))
  fit <- vornak_cox(Surv(time, status) ~ wt.loss, data = d)
  complete <- vornak_cox(Surv(time, status) ~ wt.loss, data = d[-absent, ])
  expect_identical(coef(fit), coef(complete))
  expect_identical(fit$se, complete$se)
  expect_identical(unclass(fit$na.action), stats::setNames(absent, row.names(d)[absent]))
  expect_s3_class(fit$na.action, "omit")
  expect_equal(fit$n, nrow(d) - length(absent))
  excluded <- vornak_cox(Surv(time, status) ~ wt.loss, data = d, na.action = na.exclude)
  expect_identical(coef(excluded), coef(fit))
  expect_s3_class(excluded$na.action, "exclude")
  path <- vornak_path(Surv(time, status) ~ wt.loss, data = d, lambda = 5)
  expect_identical(path$coef, unname(coef(vornak_cox(Surv(time, status) ~ wt.loss,
                                                     data = d, lambda = 5))))
  expect_identical(length(attr(path, "na.action")), length(absent))
})

test_that("na.fail stops at the first missing row, naming it", {
  d <- with_missing()
  expect_error(vornak_cox(Surv(time, status) ~ wt.loss, data = d, na.action = na.fail),
               "row 1 has a missing value \\(wt.loss\\); na.action = na.omit")
  d$wt.loss[is.na(d$wt.loss)] <- 0
  expect_error(vornak_cox(Surv(time, status) ~ wt.loss, data = d, na.action = "na.fail"),
               "row 3 has a missing value \\(time\\)")
  old <- options(na.action = "na.fail")
  on.exit(options(old))
  expect_error(vornak_path(Surv(time, status) ~ wt.loss, data = d), "row 3 has a missing")
  expect_error(vornak_cox(Surv(time, status) ~ wt.loss, data = d, na.action = na.pass),
               "na.action must be na.omit, na.exclude or na.fail")
})
