# summary() under coxph's names, the concordance, predictions, residuals
# and the likelihood methods, each against coxph(ties = "breslow") on lung
# and veteran. The estimate is the float32 root, within about 1e-6 relative
# of coxph's, and every statistic of the fit inherits that: 1e-5 relative
# (1e-5 of the largest residual for residuals). The concordance is a count
# of pairs, so C and its standard error agree to rounding (1e-12).

test_that("summary's tests, concordance and counts read as coxph's", {
  for (case in list(list(survival::lung, Surv(time, status) ~ age),
                    list(survival::lung, Surv(time, status) ~ wt.loss),
                    list(survival::veteran, Surv(time, status) ~ karno))) {
    label <- deparse(case[[2]])
    fit <- summary(vornak_cox(case[[2]], case[[1]]))
    ref <- summary(breslow_fit(case[[2]], case[[1]]))
    for (name in c("logtest", "sctest", "waldtest")) {
      expect_identical(names(fit[[name]]), c("test", "df", "pvalue"))
      # coxph rounds its Wald statistic to two decimals (not its p).
      tolerance <- if (name == "waldtest") c(5e-3, 0, 1e-4) else c(1e-5, 0, 1e-4)
      expect_true(all(abs(fit[[name]] - ref[[name]]) <= tolerance * pmax(1, abs(ref[[name]]))),
                  label = paste(label, name))
    }
    expect_identical(names(fit$concordance), c("C", "se(C)"))
    expect_equal(fit$concordance, ref$concordance, tolerance = 1e-12, label = label)
    expect_identical(c(fit$n, fit$nevent), c(ref$n, ref$nevent))
    expect_identical(dimnames(fit$coefficients), dimnames(ref$coefficients))
    expect_identical(dimnames(fit$conf.int), dimnames(ref$conf.int))
    expect_lt(max(relative(fit$coefficients, ref$coefficients)), 1e-4)
    printed <- capture.output(print(fit))
    want <- capture.output(print(ref))
    # The same lines after the call, but for digits of the float32 estimate.
    shape <- function(lines) gsub("[0-9]", "9", lines[-(1:3)])
    expect_identical(shape(printed)[-1], shape(want)[-(1:2)], label = label)
  }
})

test_that("concordance counts pairs as coxph does, ties and censoring included", {
  set.seed(5)
  d <- data.frame(time = sample(1:15, 60, TRUE), status = rbinom(60, 1, 0.6),
                  x = sample(c(-1, 0, 1, 2), 60, TRUE))
  fit <- vornak_cox(Surv(time, status) ~ x, d)
  ref <- breslow_fit(Surv(time, status) ~ x, d)
  expect_identical(unname(fit$concordance[1:5]), unname(ref$concordance[1:5]))
  expect_equal(unname(fit$concordance[6:7]), unname(ref$concordance[6:7]), tolerance = 1e-12)
})

test_that("predict, residuals, fitted and the likelihood methods match coxph", {
  d <- survival::lung
  d$wt.loss[c(2, 9)] <- NA
  cases <- list(list(d, Surv(time, status) ~ wt.loss, na.omit),
                list(d, Surv(time, status) ~ wt.loss, na.exclude),
                list(survival::veteran, Surv(time, status) ~ karno, na.omit))
  for (case in cases) {
    fit <- vornak_cox(case[[2]], case[[1]], na.action = case[[3]])
    ref <- survival::coxph(case[[2]], case[[1]], ties = "breslow", na.action = case[[3]],
                           control = survival::coxph.control(eps = 1e-10))
    for (type in c("lp", "risk", "expected")) {
      got <- predict(fit, type = type)
      want <- predict(ref, type = type)
      expect_identical(names(got), names(want), label = type)
      expect_identical(which(is.na(unname(got))), which(is.na(unname(want))), label = type)
      expect_lt(max(abs(got - want) / abs(want), na.rm = TRUE), 1e-5, label = type)
    }
    for (type in c("martingale", "deviance", "score")) {
      got <- residuals(fit, type = type)
      want <- residuals(ref, type = type)
      expect_identical(names(got), names(want), label = type)
      expect_lt(max(abs(got - want), na.rm = TRUE), 1e-5 * max(abs(want), na.rm = TRUE),
                label = type)
    }
    expect_identical(fitted(fit), predict(fit))
    expect_identical(nobs(fit), ref$nevent)
    expect_lt(relative(AIC(fit), AIC(ref)), 1e-9)
    expect_lt(relative(deviance(fit), -2 * ref$loglik[2]), 1e-9)
    expect_identical(dim(model.frame(fit)), dim(model.frame(ref)))
  }
  newdata <- data.frame(karno = c(20, 60, 99))
  expect_lt(max(relative(predict(fit, newdata, type = "risk"),
                         predict(ref, newdata, type = "risk"))), 1e-5)
})

test_that("a stratified fit's residuals and concordance are coxph's, stratum by stratum", {
  # Strata of different covariate levels and times, rows interleaved and a
  # missing value dropped: risk sets, baseline hazards and concordant pairs
  # that crossed strata would differ from coxph's by far more than 1e-5.
  set.seed(11)
  d <- data.frame(time = rpois(90, 6) + 1, status = rbinom(90, 1, 0.7),
                  x = rnorm(90), g = rep(c("a", "b", "c"), 30))
  d$x[d$g == "b"] <- d$x[d$g == "b"] + 4
  d$time[d$g == "c"] <- d$time[d$g == "c"] * 3
  d$x[7] <- NA
  fit <- vornak_cox(Surv(time, status) ~ x + strata(g), d, na.action = na.exclude)
  ref <- survival::coxph(Surv(time, status) ~ x + strata(g), d, ties = "breslow",
                         na.action = na.exclude,
                         control = survival::coxph.control(eps = 1e-10))
  expected <- predict(fit, type = "expected")
  expect_lt(max(abs(expected - predict(ref, type = "expected")), na.rm = TRUE),
            1e-5 * max(expected, na.rm = TRUE))
  for (type in c("martingale", "deviance", "score")) {
    got <- residuals(fit, type = type)
    want <- residuals(ref, type = type)
    expect_identical(which(is.na(got)), which(is.na(want)), label = type)
    expect_lt(max(abs(got - want), na.rm = TRUE), 1e-5 * max(abs(want), na.rm = TRUE),
              label = type)
  }
  expect_identical(unname(fit$concordance[1:5]), unname(ref$concordance[1:5]))
  expect_equal(unname(fit$concordance[6:7]), unname(ref$concordance[6:7]), tolerance = 1e-12)
})

test_that("a stratified fit's linear predictor is centred in each stratum, as coxph's", {
  set.seed(3)
  d <- data.frame(time = rpois(60, 5) + 1, status = rbinom(60, 1, 0.7), x = rnorm(60),
                  g = rep(c("b", "a", "c"), each = 20), h = rep(1:2, 30))
  d$x[d$g == "a"] <- d$x[d$g == "a"] + 5
  d$x[5] <- NA
  newdata <- data.frame(x = c(0, 1, 2), g = c("a", "c", "b"), h = c(1, 2, 2))
  for (formula in list(Surv(time, status) ~ x + strata(g), Surv(time, status) ~ x + strata(g, h))) {
    fit <- vornak_cox(formula, d, na.action = na.exclude)
    ref <- survival::coxph(formula, d, ties = "breslow", na.action = na.exclude,
                           control = survival::coxph.control(eps = 1e-10))
    for (type in c("lp", "risk")) {
      got <- predict(fit, type = type)
      want <- predict(ref, type = type)
      expect_identical(names(got), names(want), label = type)
      expect_identical(which(is.na(got)), which(is.na(want)), label = type)
      # The float32 estimate's rounding: 1e-6 of the predictor's scale.
      expect_lt(max(abs(got - want) / pmax(1, abs(want)), na.rm = TRUE), 1e-6, label = type)
      want <- predict(ref, newdata, type = type)
      expect_lt(max(abs(predict(fit, newdata, type = type) - want) / pmax(1, abs(want))), 1e-6,
                label = type)
    }
  }
  # A stratum the fit has not seen has no centre.
  expect_true(is.na(predict(fit, data.frame(x = 1, g = "z", h = 1))))
})
