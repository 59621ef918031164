# What the one-covariate model cannot honour is refused, naming the term or
# the argument, before any of it could be left out of a fit; and the
# messages of awkward input say what is wrong.

test_that("every term and argument the model cannot fit is refused by name", {
  lung <- survival::lung
  cases <- list(
    list(Surv(time, status) ~ ph.ecog + offset(0.02 * age), list(), "offset\\(0.02 \\* age\\): an offset cannot be fitted"),
    list(Surv(time, status) ~ offset(age), list(), "offset\\(age\\)"),
    list(Surv(time, status) ~ age + strata(sex) + strata(ph.ecog), list(),
         "strata\\(ph.ecog\\): give one strata\\(\\) term"),
    list(Surv(time, status) ~ age:sex, list(), "age:sex: interaction terms cannot be fitted.*I\\(age \\* sex\\)"),
    list(Surv(time, status) ~ age * sex, list(), "age:sex: interaction"),
    list(Surv(time, status) ~ age + cluster(inst), list(), "cluster\\(inst\\): cluster\\(\\) terms"),
    list(Surv(time, status) ~ tt(age), list(), "tt\\(age\\): tt\\(\\) terms"),
    list(Surv(time, status) ~ age + frailty(inst), list(), "frailty\\(inst\\): frailty\\(\\) terms"),
    list(Surv(time, status) ~ age, list(weights = rep(1, 228)), "weights = is not supported"),
    list(Surv(time, status) ~ age, list(ties = "efron"), "ties = \"efron\" is not supported"),
    list(Surv(time, status) ~ age, list(cluster = quote(inst)), "cluster = is not supported"),
    list(Surv(time, status) ~ age, list(tt = function(x, t, ...) x), "tt = is not supported"),
    list(Surv(time, time + 5, status) ~ age, list(), "'counting' Surv object.*counting-process"),
    list(Surv(time, time + 5, type = "interval2") ~ age, list(), "'interval' Surv object; only right-censored"),
    list(Surv(time, status) ~ age, list(data = lung[0, ]), "the data have no rows"),
    list(Surv(time, status) ~ age, list(subset = quote(age > 200)), "no rows in the subset"))
  for (case in cases) {
    args <- list(case[[1]], data = lung)
    args[names(case[[2]])] <- case[[2]]
    expect_error(do.call(vornak_cox, args), case[[3]], label = deparse(case[[1]]))
    expect_error(do.call(vornak_screen, args), case[[3]], label = deparse(case[[1]]))
  }
  # Without the refusal the offset was dropped: coxph's 0.4181 became 0.4751.
  expect_error(vornak_path(Surv(time, status) ~ ph.ecog + offset(0.02 * age), lung), "offset")
})

test_that("non-syntactic names are fitted and reported as they are", {
  set.seed(3)
  d <- data.frame(time = survival::lung$time, status = survival::lung$status,
                  matrix(stats::rnorm(228 * 4), 228), check.names = FALSE)
  names(d)[3:6] <- c("HLA-DRB1", "NKX2-1", "1433B", "gene 5")
  screen <- vornak_screen(Surv(time, status) ~ `HLA-DRB1` + `NKX2-1` + `1433B` + `gene 5`, d)
  expect_identical(screen$x, names(d)[3:6])
  expect_identical(row.names(screen), names(d)[3:6])
  expect_identical(vornak_screen(Surv(time, status) ~ ., d), screen)
  for (j in 3:6) {
    renamed <- stats::setNames(d[, c(1, 2, j)], c("time", "status", "v"))
    expect_identical(screen$coef[j - 2], unname(coef(vornak_cox(Surv(time, status) ~ v, renamed))))
  }
  fit <- vornak_cox(Surv(time, status) ~ `HLA-DRB1`, d)
  expect_identical(names(coef(fit)), "HLA-DRB1")
})

test_that("subset= selects rows as coxph's does, and event = 2 stays quiet", {
  lung <- survival::lung
  fit <- vornak_cox(Surv(time, status) ~ age, lung, subset = sex == 2)
  expect_identical(coef(fit), coef(vornak_cox(Surv(time, status) ~ age, lung[lung$sex == 2, ])))
  ref <- breslow_fit(Surv(time, status) ~ age, lung[lung$sex == 2, ])
  expect_lt(relative(unname(coef(fit)), unname(coef(ref))), 1e-5)
  expect_identical(vornak_cox(Surv(time, status) ~ age, lung, subset = 1:100)$n, 100)
  # 0/1 censored and 2 the event: Surv() itself would warn of 2 as an
  # invalid status.
  d <- transform(lung, status = ifelse(status == 2, 2, rbinom(228, 1, 0.5) * 0))
  d$status[1:5] <- 1
  expect_silent(fit <- vornak_cox(Surv(time, status) ~ age, d, event = 2))
  expect_equal(fit$nevent, sum(d$status == 2))
})

test_that("a covariate float32 cannot fit is an error, not an estimate", {
  lung <- survival::lung
  # Units of 1e-48 put the estimate beyond float32: an error naming the
  # cure, where the fit used to be coef 0 with p = 1.
  expect_error(vornak_cox(Surv(time, status) ~ I(age * 1e-48), data = lung),
               "below float32's precision.*rescale x.*\\[code 21, precision\\]")
  screen <- vornak_screen(Surv(time, status) ~ age + I(age * 1e-48), data = lung)
  expect_equal(screen$status, c("ok", "precision"))
  expect_true(is.na(screen$p[2]))
})
