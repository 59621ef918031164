# The plots, drawn to PNG files: each file is written at its size, and what
# is drawn equals the data.

png_size <- function(path) {
  header <- readBin(path, "raw", 24L)
  expect_identical(header[1:8], as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  c(sum(as.integer(header[17:20]) * 256^(3:0)), sum(as.integer(header[21:24]) * 256^(3:0)))
}

# A screen of lung's numeric covariates, one vornak_cox fit each, in the
# shape of vornak_screen's result (the plots read only these columns).
lung_screen <- function() {
  names <- c("age", "ph.ecog", "ph.karno", "pat.karno", "meal.cal", "wt.loss", "inst")
  fits <- lapply(names, function(x)
    vornak_cox(stats::as.formula(paste("Surv(time, status) ~", x)), data = survival::lung))
  structure(data.frame(x = names, coef = vapply(fits, coef, 0),
                       p = vapply(fits, function(f) f$p, 0),
                       lower95 = vapply(fits, function(f) f$conf.int[1L], 0),
                       upper95 = vapply(fits, function(f) f$conf.int[2L], 0)),
            class = c("vornak_screen", "data.frame"))
}

test_that("the volcano plot colours what the adjustment passes", {
  screen <- lung_screen()
  for (adjust in c("bonferroni", "bh")) {
    file <- tempfile(fileext = ".png")
    drawn <- plot(screen, type = "volcano", adjust = adjust, alpha = 0.05, file = file)
    expect_equal(png_size(file), c(640, 480))
    kept <- !is.na(screen$p)
    expect_equal(drawn$coef, screen$coef[kept])
    expect_equal(drawn$y, -log10(screen$p[kept]))
    reference <- p.adjust(screen$p[kept], method = if (adjust == "bh") "BH" else "bonferroni")
    expect_identical(drawn$significant, reference <= 0.05)
  }
})

test_that("the Q-Q plot gives the inflation factor", {
  screen <- lung_screen()
  file <- tempfile(fileext = ".png")
  drawn <- plot(screen, type = "qq", file = file)
  expect_equal(png_size(file), c(480, 480))
  p <- sort(screen$p[!is.na(screen$p)])
  expect_equal(drawn$observed, -log10(p))
  expect_equal(drawn$expected, -log10(ppoints(length(p), a = 0.5)))
  expect_equal(attr(drawn, "lambda_gc"),
               median(qchisq(p, 1, lower.tail = FALSE)) / qchisq(0.5, 1),
               tolerance = 1e-12)
})

test_that("the forest plot draws the top hits' ratios and intervals", {
  screen <- lung_screen()
  file <- tempfile(fileext = ".png")
  drawn <- plot(screen, type = "forest", top = 3, file = file)
  expect_equal(png_size(file), c(640, 210))
  rows <- order(screen$p)[1:3]
  expect_identical(drawn$x, screen_names(screen)[rows])
  expect_equal(drawn$hr, exp(screen$coef[rows]))
  expect_equal(drawn$lower, exp(screen$lower95[rows]))
  expect_equal(drawn$upper, exp(screen$upper95[rows]))
})

test_that("the path plot draws the path", {
  path <- vornak_path(Surv(time, status) ~ age, data = survival::lung,
                      lambda = c(4, 2, 1, 0))
  file <- tempfile(fileext = ".png")
  drawn <- plot(path, file = file)
  expect_equal(png_size(file), c(640, 480))
  expect_equal(drawn$lambda, c(0, 1, 2, 4))
  expect_equal(drawn$coef, rev(path$coef))
})

test_that("the Kaplan-Meier plot draws survfit's curves of the split", {
  fit <- vornak_cox(Surv(time, status) ~ age, data = survival::lung)
  file <- tempfile(fileext = ".png")
  curves <- plot(fit, type = "km", file = file)
  expect_equal(png_size(file), c(640, 480))
  older <- survival::lung$age > median(survival::lung$age)
  reference <- survival::survfit(Surv(time, status) ~ older, data = survival::lung)
  expect_equal(unname(curves$surv), unname(reference$surv))
  expect_equal(unname(curves$strata), unname(reference$strata))
  expect_error(plot(fit, type = "volcano"), "should be")
})
