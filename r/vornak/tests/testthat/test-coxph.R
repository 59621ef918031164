# Every statistic against survival::coxph(ties = "breslow") on survival's
# own data sets, within 1e-5 relative. The floor is the float32 estimate:
# it sits where the float32 score changes sign, up to 1e-6 relative from the
# float64 root. The Wald p inherits that error multiplied by about z^2
# (d log p / d log z is about -z^2 in the tail), so its tolerance is
# 1e-5 * max(1, z^2 / 4): 1.1e-4 at veteran's karno (z = -6.6), where 1.4e-5
# is observed.

cases <- list(
  list(data = survival::lung, formula = Surv(time, status) ~ age),  # status 1/2
  list(data = survival::lung, formula = Surv(time, status) ~ ph.karno),  # 1 NA
  list(data = survival::lung, formula = Surv(time, status) ~ wt.loss),  # 14 NA
  list(data = survival::veteran, formula = Surv(time, status) ~ karno),
  list(data = survival::veteran, formula = Surv(time, status) ~ log(diagtime)),
  list(data = survival::ovarian, formula = Surv(futime, fustat) ~ age),
  list(data = survival::pbc, formula = Surv(time, status == 2) ~ log(bili)))

test_that("coef, se, z, p, the tests and the log likelihoods match coxph", {
  for (case in cases) {
    label <- deparse(case$formula)
    fit <- vornak_cox(case$formula, data = case$data)
    ref <- breslow_fit(case$formula, case$data)
    ref_summary <- summary(ref)$coefficients
    got <- c(coef = unname(coef(fit)), se = fit$se, z = fit$z, p = fit$p,
             score = fit$score_test[["statistic"]], score_p = fit$score_test[["p"]],
             lr = fit$lr_test[["statistic"]], lr_p = fit$lr_test[["p"]],
             loglik0 = fit$loglik[1], loglik = fit$loglik[2],
             var = vcov(fit)[1, 1], lower = confint(fit)[1], upper = confint(fit)[2])
    lr <- 2 * diff(ref$loglik)
    want <- c(coef = unname(coef(ref)), se = ref_summary[1, "se(coef)"],
              z = ref_summary[1, "z"], p = ref_summary[1, "Pr(>|z|)"],
              score = unname(ref$score),
              score_p = stats::pchisq(ref$score, 1, lower.tail = FALSE),
              lr = lr, lr_p = stats::pchisq(lr, 1, lower.tail = FALSE),
              loglik0 = ref$loglik[1], loglik = ref$loglik[2],
              var = ref$var[1, 1], lower = confint(ref)[1], upper = confint(ref)[2])
    tolerance <- c(p = 1e-5 * max(1, fit$z^2 / 4))
    for (name in names(want))
      expect_lt(relative(got[[name]], want[[name]]),
                if (name %in% names(tolerance)) tolerance[[name]] else 1e-5,
                label = sprintf("%s: %s, relative difference", label, name))
    expect_identical(c(fit$n, fit$nevent), c(ref$n, ref$nevent), label = label)
    expect_identical(nobs(fit), nobs(ref), label = label)
    expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(ref)), tolerance = 1e-9)
  }
})

test_that("print and summary lay out what coxph's do", {
  fit <- vornak_cox(Surv(time, status) ~ wt.loss, data = survival::lung)
  printed <- capture.output(print(fit))
  expect_match(printed, "coef exp\\(coef\\) se\\(coef\\) +z +p", all = FALSE)
  expect_match(printed, "^wt.loss ", all = FALSE)
  expect_match(printed, "Likelihood ratio test=0.05  on 1 df", all = FALSE, fixed = TRUE)
  expect_match(printed, "Score (logrank) test=0.05  on 1 df", all = FALSE, fixed = TRUE)
  expect_match(printed, "n= 214, number of events= 152", all = FALSE, fixed = TRUE)
  expect_match(printed, "14 observations deleted due to missingness", all = FALSE,
               fixed = TRUE)
  summarised <- capture.output(print(summary(fit)))
  expect_match(summarised, "Pr(>|z|)", all = FALSE, fixed = TRUE)
  expect_match(summarised, "exp(-coef) lower .95 upper .95", all = FALSE, fixed = TRUE)
  expect_match(summarised, "Wald test            =", all = FALSE, fixed = TRUE)
})
