#' vornak: one-covariate Cox models with an exact single-precision score
#'
#' \code{\link{vornak_cox}} fits one covariate, \code{\link{vornak_path}}
#' gives a path of L1-penalised estimates. Every score comes from the Vornak
#' library's float32 routines, through the model library that the command
#' line and Python use too, so a fit gives the same bits from every host.
#'
#' @keywords internal
#' @importFrom stats coef confint deviance fitted logLik model.frame nobs predict
#'   residuals vcov
#' @importFrom survival Surv
"_PACKAGE"
