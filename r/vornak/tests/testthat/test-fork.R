# Forked children (parallel::mclapply) screen on threads of their own, with
# the bits of the parent's screen.

test_that("screens in forked children give the parent's rows", {
  skip_on_os("windows")  # no fork()
  formula <- Surv(time, status) ~ age + ph.karno + wt.loss + meal.cal
  want <- vornak_screen(formula, data = survival::lung, threads = 3)
  got <- parallel::mclapply(1:2, function(i)
    vornak_screen(formula, data = survival::lung, threads = 3), mc.cores = 2)
  for (screen in got) expect_identical(screen, want)
})
