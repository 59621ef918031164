# The matrix screen vornak_screen(x, y): the formula screen's rows, bit for
# bit, from a double, integer or logical matrix or a data frame, whatever
# the columns' names; wide inputs without R's limits, and no copy of the
# input beyond a block of columns.

genes <- function(n, p, seed = 7) {
  set.seed(seed)
  x <- matrix(stats::rnorm(n * p), n, p)
  x[sample(length(x), 5)] <- NA
  colnames(x) <- c("HLA-DRB1", "NKX2-1", "1433B", "gene 5", sprintf("g%d", seq_len(p - 4)))
  x
}

test_that("every form of x gives the formula screen's rows, names kept", {
  lung <- survival::lung
  x <- genes(nrow(lung), 40)
  x[, 6] <- 1  # no variation
  y <- with(lung, Surv(time, status))
  d <- data.frame(time = lung$time, status = lung$status, x, check.names = FALSE)
  want <- vornak_screen(Surv(time, status) ~ ., d, threads = 2)
  expect_identical(want$x, colnames(x))
  expect_identical(row.names(want), colnames(x))
  expect_identical(want$status[6], "no_variation")
  # The p adjustments span every column, not one block of them.
  expect_lte(max(abs(want$p_bh - p.adjust(want$p, "BH")), na.rm = TRUE), 1e-14)
  expect_identical(vornak_screen(x, y, threads = 2), want)
  expect_identical(vornak_screen(as.data.frame(x, optional = TRUE), y), want)
  explicit <- stats::as.formula(paste("Surv(time, status) ~", paste0("`", colnames(x), "`", collapse = " + ")))
  expect_identical(vornak_screen(explicit, d), want)
  rounded <- round(x * 10)
  storage.mode(rounded) <- "integer"
  expect_identical(vornak_screen(rounded, y), vornak_screen(rounded + 0, y))
  flags <- x > 0
  expect_identical(vornak_screen(flags, y), vornak_screen(flags + 0, y))
  expect_identical(vornak_screen(x, cbind(time = lung$time, status = lung$status - 1)), want)
  expect_identical(as.data.frame(want), structure(want, class = "data.frame"))
  unnamed <- vornak_screen(unname(x[, 1:3]), y)
  expect_identical(unnamed$x, c("V1", "V2", "V3"))
})

test_that("bad matrix-screen input is named", {
  y <- with(survival::lung, Surv(time, status))
  x <- genes(228, 5)
  d <- data.frame(x, f = factor(rep(c("a", "b"), 114)), check.names = FALSE)
  expect_error(vornak_screen(d, y), "covariate 'f' is a factor")
  expect_error(vornak_screen(x[1:10, ], y), "y has 228 rows and x 10")
  expect_error(vornak_screen(x, with(survival::lung, Surv(time, time + 1, status))), "'counting' Surv")
  expect_error(vornak_screen(letters, y), "x must be a numeric matrix")
  expect_error(vornak_screen(x, y, event = 2), "event = is for the formula form")
  expect_error(vornak_screen(x, y, weights = 1), "weights = is not supported")
})

test_that("wide screens run without R's limits and within a block of memory", {
  # 10^5 columns (R's formula machinery stops near 2 * 10^4 on its
  # protection stack) and a data frame of 2 * 10^4 through the formula.
  n <- 20
  set.seed(2)
  y <- Surv(stats::rexp(n), rep(c(1, 0, 1, 1), 5))
  wide <- vornak_screen(matrix(stats::rnorm(n * 1e5), n), y)
  expect_identical(nrow(wide), 100000L)
  # Screened a block of columns at a time, adjusted over all of them.
  expect_lte(max(abs(wide$p_bh - p.adjust(wide$p, "BH")), na.rm = TRUE), 1e-14)
  d <- data.frame(time = y[, 1], status = y[, 2], matrix(stats::rnorm(n * 2e4), n))
  expect_identical(nrow(vornak_screen(Surv(time, status) ~ ., d)), 20000L)
  # Within 1.2 times the input at the peak: the R heap grows by at most a
  # fifth of the input (the result, built in C without a copy, and one
  # block's rows and gathered columns), for a matrix read in place and a
  # data frame gathered a block at a time, tall or wide.
  grown <- function(x, y) {
    force(x)
    before <- gc(reset = TRUE)[2L, 2L]  # Vcells used, in MB
    screen <- vornak_screen(x, y, threads = 1)
    (gc()[2L, 6L] - before) * 2^20 / as.numeric(utils::object.size(x))  # peak since the reset
  }
  for (shape in list(c(4000, 400), c(500, 4000))) {
    x <- genes(shape[1], shape[2])
    y <- Surv(stats::rexp(shape[1]), stats::rbinom(shape[1], 1, 0.7))
    expect_lt(grown(x, y), 0.2)
    expect_lt(grown(as.data.frame(x), y), 0.2)
  }
})
