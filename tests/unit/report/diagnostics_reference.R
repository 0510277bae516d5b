# Reference values for tests/unit/report/diagnostics_test.cpp, from the R package `posterior`
# (Debian: r-cran-posterior) of Vehtari, Gelman, Simpson, Carpenter and Bürkner.
# Run:  Rscript tests/unit/report/diagnostics_reference.R
# and paste the printed rows into the test. The arrays here are the ones hard-coded there.
suppressPackageStartupMessages(library(posterior))

num <- function(v) ifelse(is.na(v), "NAN", sprintf("%.17g", v))

# rhat() is the larger of these two; this version of the package keeps them internal.
split_rhat <- function(x) posterior:::.rhat(z_scale(posterior:::.split_chains(x)))
folded_rhat <- function(x) posterior:::.rhat(z_scale(posterior:::.split_chains(posterior:::fold_draws(x))))

# A deterministic autocorrelated chain: AR(1) with coefficient phi on a sawtooth of integers,
# the same arithmetic as in the C++ test, so both sides hold the same doubles.
ar_chain <- function(n, phi, step) {
  x <- numeric(n)
  for (t in 2:n) x[t] <- phi * x[t - 1] + ((t * step) %% 1000) / 1000 - 0.5
  x
}

cases <- list(
  two_chains_with_ties = cbind(
    c(1.2, 0.8, 1.5, 1.5, 0.3, 2.1, 1.1, 0.9, 1.7, 1.0),
    c(0.5, 1.9, 1.3, 0.7, 1.5, 2.4, 0.6, 1.8, 1.2, 1.5)),
  four_chains_odd_length = cbind(
    c(0.12, -0.40, 0.95, 0.33, -1.20, 0.07, 0.61),
    c(0.88, 1.05, 0.47, 1.31, 0.92, 0.29, 1.14),
    c(-0.35, 0.18, -0.72, 0.44, 0.03, -0.91, 0.26),
    c(0.51, 0.64, 0.39, 0.77, 0.58, 0.46, 0.70)),
  one_chain = cbind(c(3.1, 2.7, 3.4, 2.9, 3.8, 3.3, 2.5, 3.0, 3.6, 2.8, 3.2, 3.5)),
  antithetic = cbind(
    c(1.0, -1.0, 1.1, -0.9, 1.2, -1.1, 0.9, -1.2, 1.05, -0.95, 1.15, -1.05),
    c(-1.0, 1.0, -1.1, 0.9, -1.2, 1.1, -0.9, 1.2, -1.05, 0.95, -1.15, 1.05)),
  trend = cbind(
    c(-60.1, -58.4, -57.9, -56.2, -55.8, -54.1, -53.6, -52.2, -51.9, -50.3,
      -50.8, -49.6, -49.1, -48.4, -48.9, -47.7, -47.2, -47.9, -46.8, -46.5),
    c(-59.2, -58.8, -57.1, -56.9, -55.2, -54.7, -53.1, -52.8, -51.4, -51.0,
      -50.2, -49.9, -49.3, -48.6, -48.1, -48.3, -47.5, -47.0, -47.4, -46.9)),
  ar_two_chains = cbind(ar_chain(200, 0.9, 7919), ar_chain(200, 0.9, 104729)),
  constant = cbind(rep(3, 8), rep(3, 8)),
  indicator_like = cbind(c(0, 0, 1, 0, 0, 0, 1, 0), c(0, 0, 0, 0, 1, 0, 0, 0))
)

cat("posterior", as.character(packageVersion("posterior")), "\n")
cat("// name: rhat_bulk, rhat_tail, rhat, ess_bulk, ess_tail, ess_q05, ess_q95, rhat_basic, ess_basic,",
    "sd / sqrt(ess_basic); rhat_basic and ess_basic unsplit\n")
for (name in names(cases)) {
  x <- cases[[name]]
  # The package warns when it caps an ESS at S log10 S; the capped value is the reference.
  values <- suppressWarnings(c(split_rhat(x), folded_rhat(x), rhat(x), ess_bulk(x), ess_tail(x),
              ess_quantile(x, 0.05, names = FALSE), ess_quantile(x, 0.95, names = FALSE),
              rhat_basic(x, split = FALSE), ess_basic(x, split = FALSE),
              sd(x) / sqrt(ess_basic(x, split = FALSE))))
  cat(sprintf("{\"%s\", {%s}},\n", name, paste(num(values), collapse = ", ")))
}

cat("// normal quantiles\n")
p <- c(1e-300, 1e-10, 0.02, 0.3, 0.5, 0.7, 0.975, 1 - 1e-12)
cat(sprintf("{%s, %s},\n", num(p), num(qnorm(p))), sep = "")

cat("// rank-normalised two_chains_with_ties, chain 1 then chain 2, before any split\n")
z <- z_scale(cases$two_chains_with_ties)
cat(paste(num(z), collapse = ", "), "\n")
