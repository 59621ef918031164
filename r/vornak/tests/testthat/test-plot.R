# The plots, drawn to files: each file is written at its size, and what is
# drawn (returned invisibly) equals the data.

png_size <- function(path) {
  header <- readBin(path, "raw", 24L)
  expect_identical(header[1:8], as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  c(sum(as.integer(header[17:20]) * 256^(3:0)), sum(as.integer(header[21:24]) * 256^(3:0)))
}

# Every covariate of lung, and one that does not vary: its p is NA, so it is
# drawn nowhere and counts in no adjustment.
lung_screen <- function() {
  vornak_screen(Surv(time, status) ~ ., data = transform(survival::lung, one = 1))
}

test_that("the volcano plot colours what the adjustment passes", {
  screen <- lung_screen()
  kept <- !is.na(screen$p)
  expect_identical(screen$x[!kept], "one")
  for (adjust in c("bonferroni", "bh")) {
    file <- tempfile(fileext = ".png")
    drawn <- plot(screen, type = "volcano", adjust = adjust, alpha = 0.05, file = file)
    expect_equal(png_size(file), c(640, 480))
    expect_identical(drawn$x, screen$x[kept])
    expect_identical(drawn$coef, screen$coef[kept])
    expect_equal(drawn$y, -log10(screen$p[kept]), tolerance = 1e-15)
    reference <- p.adjust(screen$p[kept], method = if (adjust == "bh") "BH" else "bonferroni")
    expect_identical(drawn$significant, reference <= 0.05)
    expect_true(any(drawn$significant) && !all(drawn$significant))
  }
})

test_that("the Q-Q plot draws sorted p against their expected values, with lambda_GC", {
  screen <- lung_screen()
  file <- tempfile(fileext = ".png")
  drawn <- plot(screen, type = "qq", file = file)
  expect_equal(png_size(file), c(480, 480))
  p <- sort(screen$p[!is.na(screen$p)])
  expect_equal(drawn$observed, -log10(p), tolerance = 1e-15)
  expect_equal(drawn$expected, -log10(ppoints(length(p), a = 0.5)), tolerance = 1e-15)
  expect_equal(attr(drawn, "lambda_gc"),
               median(qchisq(p, 1, lower.tail = FALSE)) / qchisq(0.5, 1),
               tolerance = 1e-12)
})

test_that("the forest plot draws the top hits' ratios, intervals and p", {
  screen <- lung_screen()
  file <- tempfile(fileext = ".png")
  drawn <- plot(screen, type = "forest", top = 3, file = file)
  expect_equal(png_size(file), c(640, 210))
  rows <- order(screen$p)[1:3]
  expect_identical(drawn$x, screen$x[rows])
  expect_identical(drawn$hr, exp(screen$coef[rows]))
  expect_identical(drawn$lower, exp(screen$lower95[rows]))
  expect_identical(drawn$upper, exp(screen$upper95[rows]))
  expect_identical(drawn$p, screen$p[rows])
})

test_that("the path plot draws the path, to a file of the kind its name gives", {
  path <- vornak_path(Surv(time, status) ~ age, data = survival::lung,
                      lambda = c(4, 2, 1, 0))
  # 640 x 480 pixels at 100 per inch, 72 points per inch.
  sizes <- list(png = function(f) png_size(f),
                svg = function(f) {
                  root <- readLines(f, 2L)[2L]
                  regmatches(root, regexpr('width="[^"]*" height="[^"]*"', root))
                },
                pdf = function(f) any(grepl("/MediaBox [0 0 460 345]", readLines(f, warn = FALSE),
                                            fixed = TRUE, useBytes = TRUE)))
  want <- list(png = c(640, 480), svg = 'width="460pt" height="345pt"', pdf = TRUE)
  for (ext in names(sizes)) {
    file <- tempfile(fileext = paste0(".", ext))
    drawn <- plot(path, file = file)
    expect_equal(sizes[[ext]](file), want[[ext]], label = ext)
    expect_equal(drawn$lambda, c(0, 1, 2, 4))
    expect_identical(drawn$coef, rev(path$coef))
  }
  expect_error(plot(path, file = tempfile(fileext = ".gif")), "must end in .png, .pdf or .svg")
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

test_that("a penalised screen draws its score tests; nothing to draw is said so", {
  screen <- vornak_screen(Surv(time, status) ~ ., data = survival::lung, lambda = 5)
  expect_true(all(is.na(screen$p)))
  file <- tempfile(fileext = ".png")
  drawn <- plot(screen, type = "volcano", adjust = "bh", file = file)
  expect_equal(png_size(file), c(640, 480))
  kept <- !is.na(screen$coef) & !is.na(screen$score_test.p)
  expect_identical(drawn$x, screen$x[kept])
  expect_equal(drawn$y, -log10(screen$score_test.p[kept]), tolerance = 1e-15)
  bh <- p.adjust(screen$score_test.p, "BH")
  expect_identical(drawn$significant, (bh <= 0.05)[kept])
  qq <- plot(screen, type = "qq", file = tempfile(fileext = ".png"))
  expect_equal(qq$observed, -log10(sort(screen$score_test.p)), tolerance = 1e-15)
  expect_error(plot(screen, type = "forest", file = tempfile(fileext = ".png")),
               "no covariate of the screen has a confidence interval \\(a penalised fit has none\\)")
  constant <- vornak_screen(Surv(time, status) ~ one + two,
                            data = transform(survival::lung, one = 1, two = 2))
  for (type in c("volcano", "qq", "forest"))
    expect_error(plot(constant, type = type, file = tempfile(fileext = ".png")),
                 "no covariate of the screen has .* to draw \\(statuses: no_variation\\)")
  expect_error(plot(lung_screen(), type = "forest", top = 0), "top must be one whole number >= 1")
})
