# Bad input stops with a message naming the argument, the row and the value.

test_that("bad input gives an error a user can act on", {
  d <- data.frame(time = c(5, 8, 2, 9, 4, 7), status = c(1, 0, 1, 1, 0, 1),
                  x = c(0.5, 1.2, -0.3, 2.2, 0.9, 1.4),
                  group = factor(c("a", "b", "a", "b", "a", "b")),
                  label = c("u", "v", "u", "v", "u", "v"), start = 0,
                  stringsAsFactors = FALSE)
  replace <- function(column, row, value) { d[[column]][row] <- value; d }
  cases <- list(
    list(Surv(time, status) ~ group, d, "covariate 'group' is a factor"),
    list(Surv(time, status) ~ label, d, "covariate 'label' is a character vector"),
    list(Surv(start, time, status) ~ x, d, "'counting' Surv object; only right-censored"),
    list(Surv(time, status, type = "left") ~ x, d, "'left' Surv object"),
    list(Surv(time, status) ~ x, replace("time", 2, Inf), "time: row 2 has Inf: times must be finite"),
    list(Surv(time, status) ~ x, replace("status", 4, 3), "status must be 0/1, 1/2 or TRUE/FALSE: row 4 has 3"),
    list(Surv(time, status) ~ x, replace("status", 4, -1), "row 4 has -1"),
    list(Surv(time, status) ~ x, transform(d, status = c(2, 1, 0, 2, 1, 2)),
         "coded 1/2 \\(its largest value is 2\\), but row 3 has 0; give event = 2"),
    list(Surv(time, status) ~ x, replace("x", 5, -Inf), "x: row 5 has -Inf: the covariate must be finite"),
    list(Surv(time, status) ~ x, replace("x", 1, 1e39), "row 1 has 1e\\+39: beyond the float32 range"),
    list(Surv(time, status) ~ x + start, d, "one covariate; the formula has 2 \\(x, start\\)"),
    list(Surv(time, status) ~ x, transform(d, status = 0), "no events.*code 16"),
    list(time ~ x, d, "the response must be a survival object"))
  for (case in cases)
    expect_error(vornak_cox(case[[1]], data = case[[2]]), case[[3]],
                 label = deparse(case[[1]]))
  named <- d
  row.names(named) <- sprintf("P%02d", 1:6)
  named$time[2] <- Inf
  expect_error(vornak_cox(Surv(time, status) ~ x, data = named), 'row 2 \\("P02"\\) has Inf')
  expect_error(vornak_cox(Surv(time, status) ~ x, data = d, lambda = -1), "lambda must be")
  expect_error(vornak_cox(Surv(time, status) ~ x, data = replace("status", 4, 3), event = 2),
               "with event = 2 the status must be 0, 1 or 2: row 4 has 3")
  expect_error(vornak_cox(Surv(time, status) ~ x, data = d, event = 1.5), "event must be one whole")
  expect_error(vornak_path(Surv(time, status) ~ x, data = d, lambda = c(1, NA)), "lambda must be")
})

test_that("negative and zero times are fitted: only their order counts", {
  d <- data.frame(time = c(5, 8, 2, 9, 4, 7, 3, 6), status = c(1, 0, 1, 1, 0, 1, 1, 0),
                  x = c(0.5, 1.2, -0.3, 2.2, 0.9, 1.4, 0.1, -1))
  shifted <- transform(d, time = time - 5)  # -3 .. 4, a zero among them
  want <- vornak_cox(Surv(time, status) ~ x, data = d)
  got <- vornak_cox(Surv(time, status) ~ x, data = shifted)
  expect_identical(coef(got), coef(want))
  expect_identical(got$loglik, want$loglik)
})

test_that("event = 2 reads 1/2 coding without guessing", {
  lung <- survival::lung
  expect_identical(coef(vornak_cox(Surv(time, status) ~ age, data = lung, event = 2)),
                   coef(vornak_cox(Surv(time, status) ~ age, data = lung)))
  # Coded 1/2 with nobody dead: Surv() reads the 1s as events, event = 2 as
  # censored.
  alive <- data.frame(time = 1:5, status = 1, x = c(3, 1, 4, 1, 5))
  expect_identical(vornak_cox(Surv(time, status) ~ x, data = alive)$nevent, 5)
  expect_error(vornak_cox(Surv(time, status) ~ x, data = alive, event = 2), "no events")
  y <- with(alive, Surv(time, status))
  expect_error(vornak_cox(y ~ x, data = alive, event = 2), "needs the status written in the formula")
})
