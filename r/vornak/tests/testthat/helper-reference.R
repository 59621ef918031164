# References for the tests: survival's own fits, and the Breslow score in
# plain float64 R for the L1 optimality conditions.

breslow_fit <- function(formula, data) {
  survival::coxph(formula, data = data, ties = "breslow",
                  control = survival::coxph.control(eps = 1e-10, iter.max = 100))
}

# The Breslow score U(beta) = sum over event times of
# (sum of x over the events - d * S1 / S0), on complete rows.
breslow_score <- function(time, status, x, beta) {
  keep <- !is.na(time) & !is.na(status) & !is.na(x)
  time <- time[keep]; status <- status[keep]; x <- x[keep] - mean(x[keep])
  w <- exp(beta * x)
  u <- 0
  for (t in unique(time[status == 1])) {
    risk <- time >= t
    events <- time == t & status == 1
    u <- u + sum(x[events]) - sum(events) * sum(x[risk] * w[risk]) / sum(w[risk])
  }
  u
}

relative <- function(got, want) abs(got - want) / abs(want)
