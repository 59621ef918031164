# An interrupt stops one fit at the library's next poll, within a score
# evaluation (the polls of a large fit are a few hundredths of a second
# apart), and reaches R as Ctrl-C does.

test_that("an interrupt stops a fit at its first poll and reaches R", {
  # A real SIGINT, sent from the progress hook to this process: R's handler
  # marks the interrupt pending, and the poll right after the hook finds it.
  skip_on_os("windows")
  prepared <- survival_frame(Surv(time, status) ~ age, survival::lung, NULL, NULL, "test")
  for (lambda in list(0, c(5, 0))) {
    polls <- list()
    hook <- function(done, total) {
      polls[[length(polls) + 1L]] <<- c(done, total)
      tools::pskill(Sys.getpid(), tools::SIGINT)
    }
    got <- tryCatch(library_fit(prepared, prepared$x[, 1L], lambda, caller = "test", hook = hook),
                    interrupt = function(condition) "interrupted")
    expect_identical(got, "interrupted")
    # The first poll: the preparation's score at 0, no evaluation done.
    expect_identical(polls, list(c(0, 0)))
  }
  # Nothing is left pending: the same fit runs to the end, with its bits.
  polled <- 0
  fit <- library_fit(prepared, prepared$x[, 1L], 0, caller = "test",
                     hook = function(done, total) polled <<- polled + 1)
  expect_identical(unname(fit$fits[1L, "coef"]),
                   unname(coef(vornak_cox(Surv(time, status) ~ age, survival::lung))))
  expect_gt(polled, fit$fits[1L, "calls"])
})
