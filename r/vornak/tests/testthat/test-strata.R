# Stratified fits against coxph's on real data, and strata() in every form.
breslow <- function(formula, data) coxph(formula, data = data, ties = "breslow")

test_that("stratified fits match coxph on lung and veteran", {
  cases <- list(
    list(Surv(time, status) ~ age + strata(sex), lung),
    list(Surv(time, status) ~ ph.ecog + strata(sex), lung),
    list(Surv(time, status) ~ karno + strata(celltype), veteran),
    list(Surv(time, status) ~ age + strata(trt, celltype), veteran))
  for (case in cases) {
    fit <- vornak_cox(case[[1L]], data = case[[2L]])
    ref <- breslow(case[[1L]], case[[2L]])
    se <- sqrt(diag(vcov(ref)))
    label <- deparse(case[[1L]])
    expect_lt(abs(unname(coef(fit) - coef(ref))), 1e-3 * se, label = label)
    expect_lt(abs(sqrt(vcov(fit))[1L] / se - 1), 1e-4, label = label)
    expect_lt(abs(diff(fit$loglik) - diff(ref$loglik)), 1e-4 * max(1, abs(diff(ref$loglik))),
              label = label)
    expect_lt(abs(fit$score - ref$score), 1e-4 * max(1, ref$score), label = label)
  }
})

test_that("path, screen and the matrix screen take the strata", {
  fit <- vornak_cox(Surv(time, status) ~ karno + strata(celltype), data = veteran)
  path <- vornak_path(Surv(time, status) ~ karno + strata(celltype), data = veteran,
                      lambda = c(0, 1))
  expect_identical(path$coef[1L], unname(coef(fit)))
  screen <- vornak_screen(Surv(time, status) ~ karno + age + strata(celltype), data = veteran)
  expect_identical(screen$x, c("karno", "age"))
  expect_identical(screen$coef[1L], unname(coef(fit)))
  expect_identical(screen$strata, c(4L, 4L))
  dot <- vornak_screen(Surv(time, status) ~ . + strata(celltype),
                       data = veteran[c("time", "status", "karno", "celltype")])
  expect_identical(dot$x, "karno")
  expect_identical(unname(dot$coef), screen$coef[1L])
  matrix_form <- vornak_screen(as.matrix(veteran[c("karno", "age")]),
                               with(veteran, Surv(time, status)), strata = veteran$celltype)
  expect_identical(matrix_form$coef, screen$coef)
})

test_that("missing and unreadable strata are refused or dropped", {
  data <- veteran
  data$celltype[4] <- NA
  expect_error(vornak_cox(Surv(time, status) ~ karno + strata(celltype), data = data,
                          na.action = na.fail), "row 4 has a missing value \\(strata\\)")
  fit <- vornak_cox(Surv(time, status) ~ karno + strata(celltype), data = data)
  expect_equal(fit$n, nrow(data) - 1)
  data$celltype <- NA
  expect_error(vornak_cox(Surv(time, status) ~ karno + strata(celltype), data = data),
               "missing")
  data$g <- rep(c(Inf, 1), length.out = nrow(data))
  expect_error(vornak_cox(Surv(time, status) ~ karno + strata(g), data = data), "not finite")
  expect_error(vornak_cox(Surv(time, status) ~ strata(celltype), data = veteran),
               "no covariate")
  expect_error(vornak_screen(Surv(time, status) ~ karno + strata(celltype), data = veteran,
                             strata = veteran$trt), "matrix form")
})
