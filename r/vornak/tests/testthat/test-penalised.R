# The L1 estimate against its optimality conditions, on the float64 Breslow
# score computed here: 0 exactly when |U(0)| <= lambda; otherwise on the
# side of U(0), where the penalised score U(b) - lambda * sign(b) changes
# sign.

# The float32 neighbours of a float32 value b != 0: toward 0 and away.
float32_neighbours <- function(b) {
  e <- floor(log2(abs(b)))
  ulp <- 2^(e - 23)
  sign(b) * c(abs(b) - if (abs(b) == 2^e) ulp / 2 else ulp, abs(b) + ulp)
}

cases <- list(list(data = survival::lung, time = "time", status = "status", x = "age"),
              list(data = survival::veteran, time = "time", status = "status", x = "karno"))

test_that("the L1 estimate meets its optimality conditions in float64", {
  for (case in cases) {
    d <- case$data
    time <- d[[case$time]]
    status <- as.integer(survival::Surv(time, d[[case$status]])[, "status"])
    x <- d[[case$x]]
    formula <- stats::as.formula(sprintf("Surv(%s, %s) ~ %s", case$time, case$status, case$x))
    u0 <- breslow_score(time, status, x, 0)
    expect_lt(relative(vornak_cox(formula, data = d)$score0, u0), 1e-5)
    for (lambda in c(0.1, 0.5, 0.9) * abs(u0)) {
      fit <- vornak_cox(formula, data = d, lambda = lambda)
      b <- unname(coef(fit))
      expect_false(fit$zero)
      expect_identical(sign(b), sign(u0))
      penalised <- function(beta) breslow_score(time, status, x, beta) - lambda * sign(beta)
      delta <- 1e-3 * abs(b)
      expect_lt(penalised(b - delta) * penalised(b + delta), 0,
                label = sprintf("%s at lambda %g: sign change of the penalised score", case$x, lambda))
    }
  }
})

test_that("the L1 estimate is where the float32 penalised score changes sign", {
  for (case in cases) {
    formula <- stats::as.formula(sprintf("Surv(%s, %s) ~ %s", case$time, case$status, case$x))
    lambda_max <- vornak_cox(formula, data = case$data)$lambda_max
    u0 <- vornak_score(formula, data = case$data, beta = 0)
    expect_identical(abs(u0), lambda_max)
    for (lambda in c(0, 0.1, 0.5, 0.9, 0.999, 0.99999) * lambda_max) {
      fit <- vornak_cox(formula, data = case$data, lambda = lambda)
      b <- unname(coef(fit))
      expect_identical(sign(b), sign(u0))
      around <- c(b, float32_neighbours(b))
      score <- vornak_score(formula, data = case$data, beta = around, lambda = lambda)
      expect_identical(score[1], fit$penalised_score)
      # A sign change between b and one neighbour, b the smaller |score|.
      changes <- score[1] == 0 | sign(score[1]) != sign(score[2:3])
      expect_true(any(changes), label = sprintf("%s at lambda %g", case$x, lambda))
      expect_true(all(abs(score[1]) <= abs(score[2:3][changes])))
    }
    for (lambda in c(1, 1.5, 100) * lambda_max) {
      fit <- vornak_cox(formula, data = case$data, lambda = lambda)
      expect_identical(unname(coef(fit)), 0)
      expect_true(fit$zero)
    }
    below <- vornak_cox(formula, data = case$data, lambda = lambda_max * (1 - 1e-6))
    expect_false(below$zero)
  }
})

test_that("a path gives each lambda's own estimate, bit for bit", {
  path <- vornak_path(Surv(time, status) ~ age, data = survival::lung, nlambda = 8)
  expect_s3_class(path, "vornak_path")
  expect_identical(nrow(path), 8L)
  expect_identical(path$lambda[1], attr(path, "lambda_max"))
  expect_true(path$zero[1])
  expect_true(all(diff(path$lambda) < 0))
  for (i in seq_len(nrow(path))) {
    fit <- vornak_cox(Surv(time, status) ~ age, data = survival::lung, lambda = path$lambda[i])
    expect_identical(unname(coef(fit)), path$coef[i])
  }
  given <- vornak_path(Surv(time, status) ~ age, data = survival::lung, lambda = c(0, 50, 1e6))
  expect_identical(given$coef[1], unname(coef(vornak_cox(Surv(time, status) ~ age,
                                                         data = survival::lung))))
  expect_identical(given$coef[3], 0)
  expect_output(print(given), "lambda_max = |U(0)| =", fixed = TRUE)
})

test_that("no variation and a monotone likelihood are flagged, not estimated", {
  flat <- data.frame(time = 1:6, status = c(1, 0, 1, 1, 0, 1), x = 3)
  expect_warning(fit <- vornak_cox(Surv(time, status) ~ x, data = flat), "does not vary")
  expect_true(fit$no_variation)
  expect_identical(unname(coef(fit)), 0)
  expect_true(is.na(fit$se))
  # Each event has the largest x of its risk set: the likelihood rises for ever.
  separated <- data.frame(time = 1:6, status = c(1, 1, 1, 0, 0, 0), x = c(6, 5, 4, 1, 2, 3))
  expect_warning(fit <- vornak_cox(Surv(time, status) ~ x, data = separated),
                 "no finite estimate.*\\+infinity")
  expect_true(fit$monotone)
  expect_true(is.na(coef(fit)))
  expect_output(print(fit), "no finite estimate")
  expect_warning(path <- vornak_path(Surv(time, status) ~ x, data = separated, lambda = c(0, 0.5)),
                 "at lambda 0: .*no finite estimate.*\\+infinity")
  expect_identical(path$monotone[1], TRUE)
  expect_true(is.na(path$coef[1]))
})
