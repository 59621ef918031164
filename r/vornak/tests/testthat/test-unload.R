# The libraries keep worker threads parked between calls, running in the
# package's shared object: unloading it after threaded calls leaves it
# mapped (on Linux, where /proc shows it), and the session carries on and
# ends cleanly. In a child R session, which the unload leaves without the
# package's routines.
test_that("unloading the package after threaded calls leaves the session running", {
  code <- '
    library(vornak)
    set.seed(3)
    n <- 20000
    d <- data.frame(time = rexp(n), status = rbinom(n, 1, 0.7), x = rnorm(n))
    fit <- vornak_cox(survival::Surv(time, status) ~ x, data = d, threads = 3)
    s <- vornak_screen(survival::Surv(time, status) ~ age + ph.karno + wt.loss,
                       data = survival::lung, threads = 3)
    so <- getLoadedDLLs()[["vornak"]][["path"]]
    library.dynam.unload("vornak", system.file(package = "vornak"))
    if (file.exists("/proc/self/maps") &&
        !any(grepl(basename(so), readLines("/proc/self/maps"), fixed = TRUE)))
      stop("the shared object was unmapped")
    invisible(gc())
    cat("carried on\n")'
  r <- file.path(R.home("bin"), "R")
  out <- suppressWarnings(system2(r, c("--vanilla", "--slave", "-e", shQuote(code)),
                                  stdout = TRUE, stderr = TRUE))
  expect_null(attr(out, "status"), info = paste(out, collapse = "\n"))
  expect_true("carried on" %in% out, info = paste(out, collapse = "\n"))
})
