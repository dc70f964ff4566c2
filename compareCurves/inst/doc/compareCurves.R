## ----setup, include = FALSE---------------------------------------------------
knitr::opts_chunk$set(collapse = TRUE, comment = "#>", fig.width = 9, fig.height = 3.4)
have_sm <- requireNamespace("sm", quietly = TRUE)

## ----test---------------------------------------------------------------------
library(compareCurves)
r <- multiscale_test(uptake ~ conc | Type, data = CO2, subject = Plant, n_sim = 500, seed = 1)
r

## ----regions------------------------------------------------------------------
regions(r)

## ----plot, fig.height = 3.6---------------------------------------------------
plot(r, bands = TRUE)

## ----bands--------------------------------------------------------------------
band <- confint(r)
head(band[, c("x", "difference", "lower", "upper", "differ")])
all(band$differ == (band$lower > 0 | band$upper < 0))

## ----sm, eval = have_sm, fig.height = 4, fig.width = 5------------------------
with(CO2, sm::sm.ancova(conc, uptake, Type, h = 150, model = "equal"))

## ----chicks-------------------------------------------------------------------
chicks <- multiscale_test(weight ~ Time | Diet, data = ChickWeight, subject = Chick,
                          n_sim = 500, seed = 1)
chicks
regions(chicks, combine = TRUE)

## ----chicks-plot, fig.height = 3.4--------------------------------------------
plot(chicks, pairs = c("1 vs 3", "2 vs 3"))

## ----mtcars-------------------------------------------------------------------
cars <- multiscale_test(mpg ~ hp | am, data = mtcars, n_sim = 500, seed = 1)
cars

## ----mtcars-effect------------------------------------------------------------
as.data.frame(cars)[, c("group1", "group2", "look", "p_local", "p_whole", "effect",
                        "effect_lower", "effect_upper")]

## ----mtcars-local-------------------------------------------------------------
update(cars, look = "local")$pairs[, c("group1", "group2", "p_value", "comparable")]

## ----tidy---------------------------------------------------------------------
as.data.frame(r)
nobs(r)
if (requireNamespace("generics", quietly = TRUE)) generics::glance(r)

