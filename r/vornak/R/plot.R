# Plots of paths, screens and fits in base graphics. The adjusted p-values
# (columns of the screen) and the inflation factor come from the model
# library; the Kaplan-Meier curves from survival::survfit.

# Runs draw() on the current device, or on a new one writing `file`
# (.png, .pdf or .svg, chosen by the extension), closed afterwards.
with_device <- function(file, width, height, draw) {
  if (!is.null(file)) {
    ext <- tolower(tools::file_ext(file))
    switch(ext,
           png = grDevices::png(file, width = width, height = height),
           pdf = grDevices::pdf(file, width = width / 100, height = height / 100),
           svg = grDevices::svg(file, width = width / 100, height = height / 100),
           stop(sprintf("plot: file '%s' must end in .png, .pdf or .svg", file),
                call. = FALSE))
    on.exit(grDevices::dev.off())
  }
  draw()
}

inflation_factor <- function(p) .Call(C_vk_inflation, as.double(p))

format_p <- function(p) {
  ifelse(is.na(p), "p = NA",
         ifelse(p < 1e-3, sprintf("p = %.2e", p), sprintf("p = %.3f", p)))
}

minus_log10 <- function(p) -log10(pmax(p, .Machine$double.xmin))

#' Plot a lambda path
#'
#' The coefficient against the L1 penalty weight, as \code{glmnet} draws a
#' path, with \code{lambda_max = |U(0)|} dotted.
#'
#' @param x a \code{\link{vornak_path}} result.
#' @param log draw lambda on a log axis (lambda = 0 left out).
#' @param main,xlab,ylab title and axis labels.
#' @param highlight ignored for a one-covariate path; for symmetry with the
#'   screen's plots.
#' @param file \code{NULL} to draw on the current device, or a .png, .pdf
#'   or .svg file to write.
#' @param ... passed to \code{plot}.
#' @return Invisibly, the points drawn: a data frame of lambda and coef.
#' @examples
#' plot(vornak_path(Surv(time, status) ~ age, data = lung))
#' @importFrom graphics plot
#' @export
plot.vornak_path <- function(x, log = FALSE, main = NULL, xlab = "lambda",
                             ylab = "coefficient", highlight = NULL,
                             file = NULL, ...) {
  keep <- !is.na(x$coef) & (!log | x$lambda > 0)
  drawn <- data.frame(lambda = x$lambda[keep], coef = x$coef[keep])
  drawn <- drawn[order(drawn$lambda), , drop = FALSE]
  lambda_max <- attr(x, "lambda_max")
  with_device(file, 640, 480, function() {
    graphics::plot(drawn$lambda, drawn$coef, type = "o", pch = 20,
                   log = if (log) "x" else "",
                   main = if (is.null(main)) paste("Lambda path of", attr(x, "covariate"))
                          else main,
                   xlab = xlab, ylab = ylab, ...)
    graphics::abline(h = 0, col = "grey50")
    if (!is.null(lambda_max)) graphics::abline(v = lambda_max, lty = 3)
  })
  invisible(drawn)
}

#' Plot a screen
#'
#' \code{type = "volcano"}: coef (the log hazard ratio) against -log10 p,
#' the covariates whose adjusted p is at most \code{alpha} in red, and the
#' \code{top} most significant named. \code{"qq"}: observed against
#' expected -log10 p, with the genomic-inflation factor lambda_GC in the
#' title. \code{"forest"}: the \code{top} covariates by p, hazard ratio and
#' 95\% confidence interval on a log axis, p beside each.
#' A penalised screen (\code{lambda > 0}) has no Wald p: its volcano and
#' Q-Q plots draw the p of the score test at 0, adjusted as a screen adjusts
#' p, and it has no forest plot. A screen with nothing to draw is an error
#' that says so.
#'
#' @param x a \code{\link{vornak_screen}} result (or rows of one): its
#'   columns x, coef, p, the adjusted p_bonferroni or p_bh, lower95 and
#'   upper95 are drawn.
#' @param type \code{"volcano"}, \code{"qq"} or \code{"forest"}.
#' @param alpha the level of the adjusted p-values (volcano).
#' @param adjust \code{"bonferroni"} or \code{"bh"} (Benjamini-Hochberg).
#' @param top how many covariates to name (volcano) or draw (forest).
#' @param highlight names of covariates to mark.
#' @inheritParams plot.vornak_path
#' @return Invisibly, the points drawn: a data frame with the covariates'
#'   names and the coordinates, and for \code{"qq"} the attribute
#'   \code{lambda_gc}.
#' @examples
#' screen <- vornak_screen(Surv(time, status) ~ ., data = lung)
#' plot(screen, adjust = "bh", highlight = "age")
#' plot(screen, type = "qq")
#' plot(screen, type = "forest", top = 5)
#' @export
plot.vornak_screen <- function(x, type = c("volcano", "qq", "forest"),
                               alpha = 0.05, adjust = c("bonferroni", "bh"),
                               top = if (type == "forest") 20L else 10L,
                               highlight = NULL, main = NULL, xlab = NULL,
                               ylab = NULL, file = NULL, ...) {
  type <- match.arg(type)
  adjust <- match.arg(adjust)
  if (!is.numeric(top) || length(top) != 1L || is.na(top) || top < 1 || top != round(top))
    stop(sprintf("plot: top must be one whole number >= 1, not %s", deparse(top)), call. = FALSE)
  names <- as.character(x$x)
  # A score-test screen has no estimate to draw against.
  tested <- isFALSE(attr(x, "fit")) || (all(is.na(x$coef)) && any(!is.na(x$score_test.p)))
  if (tested && type != "qq")
    stop(sprintf("plot: a score-test screen (fit = FALSE) has no estimates for a %s plot; use type = \"qq\"",
                 type), call. = FALSE)
  # A penalised fit has no Wald p: its screen is drawn by the score test
  # at 0, adjusted here by the model library as a screen adjusts p.
  penalised <- any(x$lambda > 0, na.rm = TRUE)
  p <- as.double(if (penalised || tested) x$score_test.p else x$p)
  adjusted <- if (penalised) adjust_p(p, adjust) else as.double(x[[paste0("p_", adjust)]])
  shown <- !is.na(p) & (type == "qq" | !is.na(x$coef))
  if (type == "forest") shown <- shown & !is.na(x$lower95) & !is.na(x$upper95)
  if (!any(shown))
    stop(sprintf("plot: no covariate of the screen has %s to draw (statuses: %s)",
                 if (type == "forest" && penalised)
                   "a confidence interval (a penalised fit has none)"
                 else if (type == "forest") "a confidence interval" else "a p-value",
                 paste(unique(x$status), collapse = ", ")), call. = FALSE)
  switch(type,
         volcano = volcano(names, as.double(x$coef), p, adjusted, alpha, top,
                           highlight, main, xlab, ylab, file,
                           if (penalised) "-log10 p (score test)" else "-log10 p", ...),
         qq = qq(names, p, highlight, main, xlab, ylab, file, ...),
         forest = forest(names, as.double(x$coef), p, as.double(x$lower95),
                         as.double(x$upper95), top, highlight, main, xlab, ylab,
                         file, ...))
}

adjust_p <- function(p, method) .Call(C_vk_p_adjust, as.double(p), method == "bh")

mark <- function(drawn, highlight) {
  chosen <- drawn$x %in% highlight
  if (any(chosen)) {
    graphics::points(drawn[chosen, 2L], drawn[chosen, 3L], cex = 2, col = "#2471a3", lwd = 1.5)
    graphics::text(drawn[chosen, 2L], drawn[chosen, 3L], drawn$x[chosen], pos = 3,
                   col = "#2471a3")
  }
}

volcano <- function(names, coef, p, adjusted, alpha, top, highlight,
                    main, xlab, ylab, file, p_label, ...) {
  shown <- !is.na(coef) & !is.na(p)
  drawn <- data.frame(x = names, coef = coef, y = minus_log10(p),
                      significant = !is.na(adjusted) & adjusted <= alpha)[shown, ]
  with_device(file, 640, 480, function() {
    graphics::plot(drawn$coef, drawn$y, pch = 20,
                   col = ifelse(drawn$significant, "#c0392b", "#7f8c8d"),
                   main = if (is.null(main))
                     sprintf("Volcano plot (%d covariates, %d significant)",
                             nrow(drawn), sum(drawn$significant)) else main,
                   xlab = if (is.null(xlab)) "coef (log hazard ratio)" else xlab,
                   ylab = if (is.null(ylab)) p_label else ylab, ...)
    graphics::abline(v = 0, col = "grey50")
    hits <- drawn[drawn$significant, , drop = FALSE]
    if (nrow(hits)) {
      graphics::abline(h = min(hits$y), lty = 2, col = "#c0392b")
      hits <- utils::head(hits[order(-hits$y), , drop = FALSE], top)
      graphics::text(hits$coef, hits$y, hits$x, pos = 4, cex = 0.7, xpd = NA)
    }
    mark(drawn, highlight)
  })
  invisible(drawn)
}

qq <- function(names, p, highlight, main, xlab, ylab, file, ...) {
  shown <- !is.na(p)
  order <- order(p[shown])
  m <- sum(shown)
  drawn <- data.frame(x = names[shown][order], expected = -log10((seq_len(m) - 0.5) / m),
                      observed = minus_log10(p[shown][order]))
  lambda <- inflation_factor(p)
  with_device(file, 480, 480, function() {
    graphics::plot(drawn$expected, drawn$observed, pch = 20, col = "#7f8c8d",
                   main = if (is.null(main))
                     bquote("Q-Q plot," ~ lambda[GC] == .(sprintf("%.3f", lambda)))
                     else main,
                   xlab = if (is.null(xlab)) "expected -log10 p" else xlab,
                   ylab = if (is.null(ylab)) "observed -log10 p" else ylab, ...)
    graphics::abline(0, 1, col = "#c0392b")
    mark(drawn, highlight)
  })
  invisible(structure(drawn, lambda_gc = lambda))
}

forest <- function(names, coef, p, lower, upper, top, highlight, main, xlab,
                   ylab, file, ...) {
  shown <- which(!is.na(coef) & !is.na(p) & !is.na(lower) & !is.na(upper))
  rows <- utils::head(shown[order(p[shown])], top)
  k <- length(rows)
  drawn <- data.frame(x = names[rows], hr = exp(coef[rows]), lower = exp(lower[rows]),
                      upper = exp(upper[rows]), p = p[rows], y = rev(seq_len(k)))
  with_device(file, 640, 120 + 30 * max(k, 1L), function() {
    old <- graphics::par(mar = c(4, 8, 3, 7))
    on.exit(graphics::par(old))
    colours <- ifelse(drawn$x %in% highlight, "#2471a3", "black")
    graphics::plot(drawn$hr, drawn$y, log = "x", pch = 15, col = colours,
                   xlim = range(drawn$lower, drawn$upper, 1), ylim = c(0.5, k + 0.5),
                   yaxt = "n", ylab = if (is.null(ylab)) "" else ylab,
                   xlab = if (is.null(xlab)) "hazard ratio (95% CI)" else xlab,
                   main = if (is.null(main)) sprintf("Top %d by p", k) else main, ...)
    graphics::segments(drawn$lower, drawn$y, drawn$upper, drawn$y, col = colours)
    graphics::abline(v = 1, lty = 2, col = "grey50")
    graphics::axis(2, at = drawn$y, labels = drawn$x, las = 1)
    graphics::mtext(format_p(drawn$p), side = 4, at = drawn$y, las = 1, line = 0.5,
                    cex = 0.8)
  })
  invisible(drawn)
}

#' Kaplan-Meier curves split by the covariate of a fit
#'
#' Splits the observations of a \code{\link{vornak_cox}} fit at the median
#' of its covariate (or at \code{split}) and draws the two Kaplan-Meier
#' curves (\code{survival::survfit}), with the fit's hazard ratio and p in
#' the legend. Censored times are marked.
#'
#' @param x a \code{\link{vornak_cox}} fit.
#' @param type \code{"km"}, the one kind of plot of a fit.
#' @param data the data the fit was made on; by default the \code{data} of
#'   its call, evaluated where the formula was written.
#' @param split \code{"median"} or a number: the curves are of covariate
#'   values at most, and above, it.
#' @inheritParams plot.vornak_screen
#' @return Invisibly, the \code{survfit} object drawn.
#' @examples
#' plot(vornak_cox(Surv(time, status) ~ age, data = lung), type = "km")
#' @export
plot.vornak_cox <- function(x, type = "km", data = NULL, split = "median",
                            main = NULL, xlab = "time", ylab = "survival",
                            highlight = NULL, file = NULL, ...) {
  type <- match.arg(type, "km")
  if (is.null(data)) data <- eval(x$call$data, environment(x$formula))
  frame <- stats::model.frame(x$formula, data = data, na.action = stats::na.omit)
  y <- stats::model.response(frame)
  covariate <- frame[[2L]]
  cut <- if (identical(split, "median")) stats::median(covariate) else as.double(split)
  name <- names(x$coefficients)
  labels <- sprintf(c("%s <= %.4g", "%s > %.4g"), name, cut)
  group <- factor(ifelse(covariate > cut, labels[2L], labels[1L]), levels = labels)
  curves <- survival::survfit(y ~ group)
  with_device(file, 640, 480, function() {
    colours <- c("#1f77b4", "#d62728")
    graphics::plot(curves, col = colours, mark.time = TRUE, xlab = xlab, ylab = ylab,
                   main = if (is.null(main)) paste("Kaplan-Meier curves split by", name)
                          else main, ...)
    graphics::legend("topright", col = colours, lty = 1, bty = "n",
                     legend = sprintf("%s (n = %d)", labels, as.integer(table(group))),
                     title = sprintf("HR %.3g per unit of %s, %s", exp(x$coefficients),
                                     name, format_p(x$p)))
  })
  invisible(curves)
}
