\name{multiscale_test}
\alias{multiscale_test}
\alias{multiscale_test.default}
\alias{multiscale_test.formula}
\title{Multiscale test of equal regression curves, for every pair of groups}
\description{
  Tests whether several groups of data share the same regression curve. For
  every pair of groups the two groups' local linear regression estimates are
  compared over a grid of locations and a whole list of bandwidths at once,
  so no single bandwidth has to be chosen: a narrow, sharp difference shows
  at small bandwidths, a broad one at large bandwidths. Each bandwidth
  carries an additive correction so that the many small windows do not
  dominate the maximum. By default (\code{look = "both"}) each pair is also compared as a whole
  curve (its straight-line fits and an L2 distance of its curves), so that
  differences spread over the whole range, and designs too coarse for
  local windows, are found too; both looks are calibrated together on the
  same bootstrap resamples. All pairs are decided together at the
  family-wise level \code{alpha}, with p-values from a wild bootstrap of
  the statistics themselves (by default) or, for the local windows alone,
  a critical value simulated from the limiting Gaussian field
  (\code{calibration = "gaussian"}). Each pair gets an effect size: the
  average difference of its two curves over their common range, with a
  bootstrap interval.
}
\usage{
multiscale_test(y, ..., subject = NULL, grid = NULL, bandwidths = NULL,
    corrections = NULL, alpha = 0.05,
    calibration = c("bootstrap", "gaussian", "permutation"),
    look = c("both", "local"), n_sim = NULL, seed = NULL, range = NULL,
    null = NULL, workers = 1L, cluster = NULL, progress = TRUE)

\method{multiscale_test}{formula}(formula, data = NULL, subset, na.action = na.omit, ...,
    subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
    alpha = 0.05, calibration = c("bootstrap", "gaussian", "permutation"),
    look = c("both", "local"), n_sim = NULL, seed = NULL, range = NULL,
    null = NULL, workers = 1L, cluster = NULL, progress = TRUE)

\method{multiscale_test}{default}(y, x, group, ...,
    subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
    alpha = 0.05, calibration = c("bootstrap", "gaussian", "permutation"),
    look = c("both", "local"), n_sim = NULL, seed = NULL, range = NULL,
    null = NULL, workers = 1L, cluster = NULL, progress = TRUE)
}
\arguments{
  \item{formula}{a formula \code{response ~ design | group}: one variable or
    expression in each place (\code{log(y) ~ x | interaction(a, b)} is
    fine).}
  \item{data}{a data frame, list or environment in which the formula's
    variables are looked up first (then in the formula's environment).}
  \item{subset}{an optional expression, evaluated in \code{data}, that
    selects the observations used, as in \code{\link{lm}}. Groups left
    without observations are dropped.}
  \item{na.action}{what to do with observations that have a missing value
    in the response, the design or the group: \code{\link{na.omit}} (the
    default) drops them and the result records which
    (\code{na_action}, shown by \code{print}); \code{na.exclude} does the
    same; \code{na.fail} refuses such data.}
  \item{y}{the responses, a numeric vector without missing values.}
  \item{x}{the design points, a numeric vector as long as \code{y}. Dates,
    date-times and durations are taken as the numbers they count: days
    since 1970-01-01 for a \code{Date}, seconds for a date-time, a
    \code{difftime} in its own units. \code{grid} and \code{range} may then
    be given as the same kind and \code{bandwidths} as durations
    (\code{\link{as.difftime}}). The result computes with those numbers
    and shows them in their kind: \code{print}, \code{summary},
    \code{\link{regions}}, \code{\link{confint.multiscale_test}}, the
    plot's axes and the messages give dates, date-times (in the design's
    time zone) or durations, and bandwidths as durations.}
  \item{group}{the group of each observation: a factor, or an atomic vector
    turned into one with \code{\link{factor}}. The groups are its levels, in
    level order; levels without observations are dropped with a note,
    and a level \code{NA} (\code{\link{addNA}}) is the group \code{"NA"}.
    Every group needs at least two distinct design points.}
  \item{\dots}{not used: an argument that is not one of those listed is
    refused before it is evaluated, naming the nearest argument (options
    are matched by their full names). There are no \code{weights}: every
    observation weighs alike, and the bootstrap gives each observation the
    size of its own residual.}
  \item{subject}{for repeated measures, the subject of each observation:
    \code{NULL} (the default: independent observations), or an atomic
    vector as long as \code{y}; in the formula method a variable looked up
    in \code{data} as the formula's are (\code{subject = Chick}), or the
    name of such a column (\code{subject = "Chick"}), or a vector given as
    such (from \code{\link{do.call}} or a function that passes its own
    variable on), dropped with its rows by \code{subset} and
    \code{na.action}. Each subject must lie in
    one group (subjects numbered within each group are told apart by
    \code{subject = interaction(group, subject)}), and every group needs at
    least 3 subjects. The bootstrap
    then resamples whole subjects, and only windows holding observations of
    at least 3 subjects of each group are compared (see Details). Not
    available with \code{calibration = "gaussian"}, whose field assumes
    independent observations.}
  \item{grid}{the locations at which the curves are compared, on the scale
    of \code{x} and within \code{range}; sorted and freed of repeats.
    Default: 50 evenly spaced points over \code{range}, its ends included
    (\code{\link{default_grid}}).}
  \item{bandwidths}{the bandwidths, on the scale of \code{x}, positive and
    all different, used by every pair. Default: each pair its own, in
    geometric progression chosen from the design of its two groups
    (Details; \code{\link{default_bandwidths}}).}
  \item{corrections}{the correction subtracted at each bandwidth, in the
    order of \code{bandwidths}. Default:
    \eqn{\sqrt{2 \log(1/(2h))}}{sqrt(2 log(1 / (2 h)))} for the bandwidth
    \eqn{h} on \eqn{[0, 1]} (\code{\link{default_corrections}}).}
  \item{alpha}{the family-wise level, default 0.05.}
  \item{calibration}{how the critical value is found: \code{"bootstrap"}
    (resampling the data's residuals), \code{"gaussian"} (simulating the
    limiting Gaussian field) or \code{"permutation"} (permuting the groups'
    labels among the subjects, or without \code{subject} among the
    observations at each design point). Not given: the permutation for
    groups of at most 6 subjects and for groups of fewer than 20
    observations whose design points are all shared with another group,
    else the bootstrap (see \dQuote{Few subjects, small groups} in
    Details).}
  \item{look}{what each pair is compared by: \code{"both"} (the default)
    its local windows and its whole curve, calibrated together;
    \code{"local"} its local windows alone, the test as it was before the
    whole-curve look, to the last bit. The bootstrap's resamples and the
    permutation's relabellings calibrate both looks; with
    \code{calibration = "gaussian"} (or \code{null}) the look is
    \code{"local"}, the only one the field calibrates, and
    \code{look = "both"} is refused. See
    \sQuote{The whole-curve look} in Details for when to use which.}
  \item{n_sim}{the number of resampled, simulated or permuted draws
    (default 500, 1000 for \code{"gaussian"}); \code{NULL} chooses the
    calibration's default.}
  \item{seed}{a whole number that fixes the draws; default \code{NULL}:
    one is drawn from the session's random numbers (so \code{set.seed}
    before the call also makes it reproducible) and recorded in the
    result.}
  \item{range}{the interval that is mapped onto \eqn{[0, 1]}, two numbers
    enclosing every design point. Default: the range of \code{x}.}
  \item{null}{a simulated null distribution from \code{\link{simulate_null}},
    or the \code{null} element of an earlier result: then no draws are made,
    and \code{grid}, \code{bandwidths}, \code{corrections}, \code{n_sim}
    and \code{seed} come from it and must not be given.}
  \item{workers}{the number of processes that share the draws, default 1;
    more are forked with \code{\link[parallel]{mclapply}} (on Windows a
    local cluster is made for the run).}
  \item{cluster}{a cluster from the \pkg{parallel} package
    (\code{\link[parallel]{makeCluster}}) on which the draws run instead;
    every worker must be able to load \pkg{compareCurves} and its
    libraries.}
  \item{progress}{whether to report the progress of the draws or
    resamples, one step per block (default \code{TRUE}). An interactive
    session shows a text bar with no set-up once the first block shows that
    the run takes more than about two seconds; a script shows nothing.
    Where the user has asked \pkg{progressr} for progress, with
    \code{progressr::handlers(global = TRUE)} or inside
    \code{progressr::with_progress()}, it goes through \pkg{progressr}
    instead, also from the workers of a \pkg{future} plan and in a batch
    job on a cluster; see Details.}
}
\section{Arguments and refusals}{
  The generic and both methods share the options from \code{grid} on, with
  the same defaults; an option given as \code{NULL} is the same as one left
  out. Every argument is checked before it is used: a bad one is refused
  with an error of class \code{compareCurves_input_error} whose message
  names the argument (and the group, where one is at fault) and says what
  to do. The call is recorded with the generic's name, so
  \code{\link{update}} re-evaluates it with changed arguments, e.g.
  \code{update(r, alpha = 0.1)} or \code{update(r, subset = Month > 5)}.
}
\details{
  \strong{Rescaling.} The libraries work on design points in \eqn{[0, 1]}.
  The design is mapped onto it by \eqn{(x - a) / (b - a)} with
  \code{range = c(a, b)}, the grid by the same map and the bandwidths by
  \eqn{h / (b - a)}. The corrections belong to the bandwidths on
  \eqn{[0, 1]}. The result reports grid and bandwidths on the scale of
  \code{x}.

  \strong{Statistic.} For groups \eqn{j < k}, the statistic is
  \eqn{\max_{t, h} |T_{jk}(t, h)| - c(h)}{max over t and h of |T_jk(t, h)| - c(h)},
  with \eqn{T_{jk}}{T_jk} the difference of the two local linear fits at
  location \eqn{t} and bandwidth \eqn{h}, normalised by its estimated
  standard deviation, as computed by \code{\link{multiscale_stat}}, over the
  positions at which the pair is compared (below).

  \strong{Positions compared.} A pair is compared at a grid point
  \eqn{t} and bandwidth \eqn{h} only where both groups have data of their
  own: the window \eqn{|t - x| < h}{|t - x| < h} holds at least 3 distinct
  design points and 5 observations of each group, \eqn{t} lies within each
  group's design (extended by a quarter bandwidth), and each group's
  residual variance is defined at \eqn{h} (every distinct design point has
  another one within the bandwidth), and the variance of each group's fit,
  \eqn{\sigma^2 \sum_i w_i^2}{sigma^2 sum(w_i^2)} with \eqn{w_i} its local
  linear weights, is at most 1.25 times the variance that the statistic's
  normalisation assumes for it. So no group's curve is extrapolated beyond
  its data or from a bunch of points at one side of the window, and no window
  is fitted exactly through two points: such windows would give normalised
  differences with a standard deviation far above 1, and their largest
  values would set the critical value for every other position. The
  calibration uses the same positions. With \code{look = "local"} a pair
  without any position is reported as not comparable (\code{comparable =
  FALSE}, statistic \code{NaN}, p-value \code{NA}), not as having equal
  curves; with the whole-curve look (\code{look = "both"}) the whole curve decides
  such a pair, and only a pair whose designs do not overlap, or with a group
  of fewer than 3 distinct design points, is not comparable. A note
  names the pairs and the cause; \code{summary} shows how many positions
  each pair was compared at.

  \strong{Default bandwidths.} Each pair gets the bandwidths that its two
  groups alone would get: \code{\link{default_bandwidths}} of the smaller
  group (8 in geometric progression from five observations' spacing, rounded
  up the ladder \eqn{0.25 \cdot 2^{-k/4}}{0.25 * 2^(-k/4)}, to a quarter of
  the range), raised where a gap in either group's design would leave its
  residual variance undefined. A group of fewer than 20 observations gives
  its pairs a single bandwidth of five observations' spacing, so that its
  windows hold about ten of its points; a group of fewer than 5 observations
  or 3 distinct design points cannot be compared. So a small or sparse
  group limits its own pairs only. The result's \code{bandwidths} are the
  union over the pairs, and \code{positions} restricts each pair to its own;
  the corrections depend on each bandwidth alone, and the calibration is one
  maximum over all pairs. When no pair can be compared anywhere, the result
  says so (every pair not comparable, critical value \code{NA}) with a
  warning; with \code{bandwidths} given, that is an error.

  \strong{Warnings and notes.} A warning is given only for what the user
  must change: no pair can be compared anywhere, too few draws for the
  level, blocks lost by workers. What the data make the test do (default
  bandwidths raised over gaps of the design or reduced to one, few
  distinct design points or subjects, designs that barely overlap, some
  pairs not comparable, empty levels dropped) is a note: the result keeps
  them (\code{notes}), \code{print} counts them and \code{summary} lists
  them, and \code{update()} does not repeat them as warnings.

  \strong{The whole-curve look} (\code{look = "both"}, the default). The
  local windows, up to a quarter of the range, are strongest against
  differences confined to part of the range (a bump, a difference in one
  of several groups) and weaker against a difference spread over the whole
  range, such as a shift or a different slope, and they need data of both
  groups in a window. Beside the pair's multiscale statistic this look
  therefore computes, on the data and on each of the same resamples, two
  statistics of the pair's whole curves (on the design mapped onto
  \eqn{[0, 1]}): the Wald statistic of the difference of the two groups'
  least-squares straight lines (level and slope, 2 df), and the
  studentised L2 distance of the two groups' local linear fits at bandwidth
  0.1, the mean over the grid points inside both designs of the squared
  difference over its variance. Both are studentised by each group's
  noise variance as the data give it (its mean squared difference-based
  residual), in the data's statistics and in every resample's alike, so
  that each is one fixed function of the responses whose law the resamples
  give. Each component has a family-wise p-value
  of its own, against the resamples' maxima of that component over all
  pairs; the pair's combined value is the smallest of its components'
  p-values divided by their weights (local windows 0.55, straight lines
  0.15, L2 distance 0.30), and its p-value \code{p_value} is the share of
  resamples whose combined value (each component's p-value by its rank
  among the other resamples, the same rule) is at most the pair's. So the
  combination is calibrated on the same resamples, over all pairs at once,
  and the family-wise error over the pairs holds as it does for the local
  windows alone; the p-value of all curves equal is the smallest of the
  pairs' p-values. Under the permutation calibration each relabelling's
  components are computed as the data's would be under its labels, and the
  combination is calibrated on the relabellings by the same rule; there the
  straight lines and the L2 distance are those of the residuals from the
  pooled fit of all groups (the bootstrap's common curve), in the data and
  in every relabelling, since relabelling moves subjects seen at different
  parts of the range between the groups, and the straight lines of one
  curved curve over unlike designs differ (with one group of 6 subjects
  seen at later times only, the lines of the responses alone rejected 0.205
  of 200 null data sets, those of the residuals 0.020). A differing pair's \code{look} says which look found
  it: \code{"local"}, \code{"whole curve"} or \code{"both"}, each look
  counted when its own components alone, with their weights, would have
  made the pair differ. \code{p_local} is the local windows' family-wise
  p-value alone (the p-value of \code{look = "local"}), \code{p_whole}
  that of the whole-curve components combined alone; the critical value
  reported is that of the local windows alone, and the one they are held to
  within the combination (higher, since they carry only part of the level) is
  \code{whole$local_critical}, which \code{\link{regions}},
  \code{\link{confint.multiscale_test}} and the plot use. In the
  project's power benchmark (500 data sets per alternative not used for
  choosing the weights; power at equal realised level, beside the local
  windows alone on the same resamples) the combination raised the power
  against a shift of a quarter of the noise's sd from 0.70 to 0.79, against
  a slope from 0.49 to 0.64, against two bumps of opposite sign from 0.41
  to 0.49 and against a shift and a slope in 2 of 4 groups from 0.32 to
  0.38, and lowered it against a narrow bump from 0.61 to 0.57 (the largest
  loss; a ramp at the end of the range 0.70 either way); mgcv's difference
  smooth and T.L2 stay ahead on a shift (0.86), a slope (0.72) and the 2
  of 4 groups (0.53), the local windows ahead of every peer on narrow
  bumps. A test with both looks at 3 groups of 500 takes about 1.2 times
  as long as the local windows alone. On the project's level benchmark (74
  null rows of simulated, real and longitudinal data, 400 data sets each,
  alpha 0.05; \file{validation/calibration/results/shipped-both-table.md}
  in the project's sources) the test was at most 0.065 on 71 rows; the
  other three (birthwt split in two 0.072, nlme's Earthquake in three
  0.077, 6 simulated subjects per group 0.075) are as high with the local
  windows alone on the same data sets (0.077, 0.080, 0.075). A first
  version that studentised each resample by its own noise levels exceeded
  0.065 on 12 more rows, up to 0.29 on random halves of a time series. Use \code{look = "local"} for differences
  expected in part of the range only, to repeat an analysis made with the
  local windows alone, or with the Gaussian calibration. On the straight
  lines: where the curves are curved and two groups' designs differ, their
  least-squares lines differ even for equal curves; in a measured case
  with two equal groups beside a third that differs, the equal pair was
  declared different in 0 of 200 data sets by the test and in 1\% by the
  straight lines alone (\file{validation/power/partial_null.R}).

  \strong{Effect size.} Each pair's \code{effect} is the average, over the
  grid points inside both groups' designs, of the difference group1 minus
  group2 of their local linear fits at bandwidth 0.5 of the range, on the
  response's scale. Its interval \code{effect_lower}, \code{effect_upper}
  is the effect \eqn{\pm}{+/-} the
  \eqn{\lceil (1 - \alpha)(n_{sim} + 1) \rceil}{ceiling((1 - alpha) (n_sim + 1))}-th
  smallest absolute average difference of the same pair over the
  resamples: those are drawn under one common curve, so their average
  differences are the estimate's sampling spread about zero. It is a
  pointwise interval for the pair at level \code{1 - alpha}, not adjusted
  over the pairs, and it assumes the spread does not change with the
  difference.

  \strong{Wide bandwidths.} For a difference over the whole range the
  local windows alone can also be given wide bandwidths with no
  correction: with \code{w} the width of the design's range,
  \code{bandwidths = c(0.35, 0.5, 0.71, 1) * w, corrections = rep(0, 4)}.
  In the project's power benchmark (500 data sets per alternative, power at
  equal realised level) that choice raised the local look's
  power against a shift from 0.69 to 0.88 and against a slope from 0.59 to
  0.76, and lowered it against a narrow bump from 0.56 to 0.20. Choose the
  bandwidths and the look before looking at the data: choosing them after
  seeing which gives the smaller p-value makes the level larger than
  \code{alpha}.

  \strong{What a result depends on.} The statistics, p-values and critical
  value depend on the data and the seed alone, to the last bit: not on the
  order of the rows, the names of the groups or subjects, or the order of
  the group factor's levels (which sets only the order in which the pairs
  are listed, and which group of a pair is \code{group1}), nor on the
  system's BLAS and LAPACK or their number of threads (the decompositions
  and products that shape a result are the package's own), nor on the
  platform: the bootstrap's pilot fit and the Gaussian calibration's normal
  draws are the package's library's too (\code{pilot_fit},
  \code{field_normals}, with + - * /, the square root and a logarithm of
  their own), so the only steps left to the C library are the defaults of
  \code{bandwidths} and \code{corrections} (\code{\link{default_bandwidths}}
  and \code{\link{default_corrections}} call \code{exp} and \code{log}),
  which may differ in their last bit where another platform's library
  rounds otherwise; given bandwidths and corrections leave none. The
  observations are put in one order before anything is computed: by group,
  design point, a key made from the ranks of the design point and of the
  response among the distinct ones (so that tied design points do not
  follow their responses' size) and, with \code{subject}, the subject.
  The bootstrap's multiplier of an observation or a subject is chosen by a
  key of its own data (the ranks of its design points and responses, and
  its group's data), not by its label or its row. The responses are
  divided by a power of two that brings their largest absolute value into
  \eqn{[1, 2)}: very large or very small responses neither overflow nor
  underflow, and a response multiplied by a power of two gives the same
  result. Adding a constant to the response or multiplying it by any
  positive number keeps the order and the multipliers, so it changes a
  result by rounding alone (the statistic is the same in exact
  arithmetic): on 12 data sets with tied design points (\code{n_sim =
  199}), no p-value moved, and the critical value by at most
  \eqn{6 \times 10^{-9}}{6e-9} after adding 1000.3 (which rounds away ten
  bits of the responses) and \eqn{10^{-12}}{1e-12} after multiplying by
  3.7. Only responses that such a change makes equal in rounding, or that
  it makes distinct, change the ranks. A group's residual variance is at
  least the machine epsilon times the square of the largest absolute
  response: noise-free data (a line, a constant) then show no difference
  where their curves are the same, instead of rounding errors divided by a
  variance of rounding errors.

  \strong{Calibration: the wild bootstrap (default).} The critical value
  and the p-values come from the statistic itself, recomputed on \code{n_sim}
  (default 500) resampled data sets. Each keeps every observation's design
  point and group, imposes one common curve \eqn{\hat m}{m} (a local
  linear fit to the pooled sample, bandwidth 0.1 on \eqn{[0, 1]}) and gives
  each observation its own residual from that fit:
  \eqn{y^*_i = \hat m(x_i) + v_i (y_i - \hat m(x_i)) / \sqrt{1 - h_{ii}}}{y*_i = m(x_i) + v_i (y_i - m(x_i)) / sqrt(1 - h_ii)},
  with \eqn{h_{ii}}{h_ii} the fit's leverage at \eqn{x_i} and multipliers
  \eqn{v_i} = random sign times the root of a gamma variate of mean 1 and
  variance 1/3, independent between observations, or, with
  \code{subject}, one multiplier per subject for all its observations;
  a subject's residuals are then corrected together, its residual vector
  times \eqn{(I - H_{ss})^{-1/2}}{(I - H_ss)^(-1/2)} with
  \eqn{H_{ss}}{H_ss} the block of the fit's hat matrix between its own
  observations (the subject form of \eqn{1/\sqrt{1 - h_{ii}}}{1 / sqrt(1 - h_ii)},
  kept for subjects of more than 200 observations), because a fit that a
  few subjects carry follows their residuals jointly. So
  each resample's noise has, at every observation, the size that the data's
  noise had there: noise whose level varies or jumps along \eqn{x}, is
  heavy-tailed or skewed, and with \code{subject} the correlation of a
  subject's observations, are carried into the resamples as they are. The
  statistic of each resample is computed exactly as on the data: the same
  grid, bandwidths, corrections and positions, with each group's residual
  variances estimated again, at every group size (by running window sums,
  in time linear in the group size, equal to the data's estimator to
  rounding). So the calibration also accounts for the estimated
  variances, sparse, tied and one-sided windows, and unequal and partly
  overlapping designs. The family-wise maximum over the pairs of each
  resample forms the null distribution. Measured at \code{alpha = 0.05}
  (1000 null data sets each; the method and its measurements:
  \code{vignette("calibration", package = "compareCurves")}):
  rejection rates within 0.065 on simulated designs with Gaussian, t(3),
  skewed, multiplicative and steeply rising noise and on real data sets
  split at random into groups, among them repeated measures with
  \code{subject}; \code{nlme::Earthquake} split by rows is at the bound
  (0.064 over 10,000 random splits: its near field is a handful of heavily
  weighted records). Where it is weaker: heavy-tailed or skewed noise makes
  it conservative (rates down to about 0.02 to 0.03, so less power than the
  level allows), with few subjects per group the resampling of whole
  subjects has little to draw from (hence the permutation below for groups
  of at most 6 subjects), a few subjects
  carrying a sparse end of the design are corrected for but may leave the
  test conservative (\code{nlme::Earthquake} with its quakes split between
  two groups, where 4 of the 23 quakes hold the 13 records within 5 km:
  0.039, and 0.022 on log distance, against 0.094 and 0.040 without the
  subject correction), and a difference
  between groups that is large against the noise and wider than the pilot's
  bandwidth enters the residuals and raises the critical value for every
  pair (the differing pairs are still found, but smaller differences among
  the other groups need more to be found).

  \strong{Few subjects, small groups: the permutation} (\code{calibration =
  "permutation"}, the default there). With \code{subject} and a group of at
  most 6 subjects, the groups' labels are permuted among the subjects, each
  subject keeping all of its observations and each group its number of
  subjects; without \code{subject}, when every group has fewer than 20
  observations and each design point is shared with another group (as in
  \code{Orange}: 5 trees at the same 7 ages), the labels are permuted among
  the observations at each design point. The statistic of each of the
  \code{n_sim} relabellings (drawn from the seed's stream, each drawn again
  computed once) is computed as the data's would be with those labels: its
  own bandwidths (when none are given) and positions. So the test is exact
  where the units are exchangeable between the groups: subjects assigned to
  the groups at random, with like designs; observations at one design point
  with noise of one law in every group. Its smallest p-value is the share of
  relabellings that give the data's own grouping: with 3 and 3 subjects
  about 0.1 (a warning says so), with 4 and 4 about 0.03. Measured at
  \code{alpha = 0.05} (1000 null data sets per design, labels permuted
  among the subjects, 200 relabellings; the project's
  \file{validation/calibration/results/few-subjects.md}): 0.032 to 0.059 on
  13 longitudinal designs with 4 to 6 subjects per group from
  \code{nlme}, \code{MASS} and \code{datasets} and two simulated ones,
  where the bootstrap gave 0.001 to 0.080 (\code{nlme::IGF}'s 5 and 5 lots
  0.001, \code{datasets::Theoph}'s 6 and 6 subjects 0.011,
  \code{nlme::Oxboys} with 4 boys per group 0.080, \code{nlme::BodyWeight}'s
  8, 4 and 4 rats 0.061); 0.046 and 0.050 in 5 groups of 7 at
  \code{Orange}'s ages with one common curve and Gaussian noise, where the
  bootstrap gave 0.033 and 0.086. Size-adjusted power with 6 subjects per
  group: a shift 0.484 against the bootstrap's 0.498, a bump 0.543 against
  0.550 (paired-bootstrap s.e. of the difference 0.03). With subjects that
  are not exchangeable, in simulated designs of 4 or 6 subjects per group
  whose last group's subjects vary 3 times as much, or are seen at later
  times: 0.047, 0.055 and 0.045 (the bootstrap 0.074, 0.068 and 0.021);
  groups of unequal sizes whose subjects vary unequally were not measured. The relabellings run on this
  process (\code{workers} and \code{cluster} are not used), about 2 ms each
  on one core for data of 200 to 300 observations.

  \strong{Calibration: the limiting Gaussian field} (\code{calibration =
  "gaussian"}). Under equal curves and in the limit of large groups with
  homoscedastic noise, the statistic behaves like the maximum, over all
  positions and pairs, of the corrected absolute difference of independent
  Gaussian fields, one per group, whose covariance is given by
  \code{\link{cov_matrix}}; \code{\link{simulate_null}} simulates it. It
  depends on the set-up alone (grid, bandwidths, corrections, number of
  groups), not on the data, so one simulation serves many data sets
  (\code{null}). It is accurate only for large groups (several hundred
  observations) with homoscedastic noise and well-spread designs; on small
  groups, noise that varies with \eqn{x}, ties or partly overlapping designs
  it rejects equal curves more often than \code{alpha}. Measured at
  \code{alpha = 0.05} (1000 data sets each): 0.048 with 2 groups of 500,
  0.093 with 2 groups of 100, 0.15 with 2 groups of 30, 0.21 with 10 groups
  of 50, 0.11 to 0.30 when the noise varies with \eqn{x}; the bootstrap gave
  0.035 to 0.055 on the same data sets (\code{vignette("calibration", package = "compareCurves")}
  explains why).

  In both, for the local windows alone, the critical value is the
  \eqn{\lceil (1 - \alpha)(n_{sim} + 1) \rceil}{ceiling((1 - alpha) (n_sim + 1))}-th
  smallest of the maxima, and the p-value of a pair
  \eqn{(1 + \#\{\textrm{maxima} \ge \textrm{statistic}\}) / (n_{sim} + 1)}{(1 + #(maxima >= statistic)) / (n_sim + 1)},
  so a pair is declared different exactly when its statistic exceeds the
  critical value, which is exactly when its p-value is at most \code{alpha}.

  \strong{Scale-out and progress.} The blocks run in this process, on
  \code{workers} forked processes, on \code{cluster}, or, when neither is
  given, on the user's \pkg{future} plan: \code{future::multisession} on
  one machine, \code{future::cluster} on several, and a job scheduler
  (Slurm, SGE, LSF, TORQUE/PBS) through \pkg{future.batchtools}, for
  example \code{future::plan(future.batchtools::batchtools_slurm, template =
  "slurm.tmpl")}. The blocks are shared out as one run of consecutive
  blocks per worker (one future, one job of the scheduler or one task of a
  cluster node per worker), and on a future plan this process computes the
  data's own statistic and then a run of blocks of its own while the
  workers compute theirs (a future's message can wait about 40 ms on the
  sockets of \code{future::multisession}, and this work makes up for it):
  at 2 groups of 5000 on 3 workers the test was 1.7 to 2.5 times faster
  than in one process in repeated runs, 1.8 to 2.6 times with
  \code{options(socketOptions = "no-delay")} set before
  \code{future::plan()}. Progress is reported
  through \pkg{progressr}: with \code{progressr::handlers(global = TRUE)} in
  the script (or the session), each finished library call advances the
  bar (a call takes a worker's whole run of blocks up to about 33,000
  observations, and at least 100 resamples beyond), from whichever worker
  ran it; on a future
  plan the workers report as they finish, while forked workers and a
  \code{cluster} run the calls in rounds of one call per worker and report
  after each round.

  \strong{Reproducibility.} Resamples run in blocks of 25 and draws of the
  Gaussian field in blocks of 100; block \eqn{b} uses the \eqn{b}-th
  L'Ecuyer-CMRG stream of the seed (\code{\link[parallel]{nextRNGStream}}),
  whichever process runs it, so the result depends on the seed alone, not
  on \code{workers}, \code{cluster}, a \pkg{future} plan or
  \code{progress}, and the first resamples of a longer run are those of a
  shorter one. Each resample of a block takes two 32-bit words from the
  block's stream as its key, and the library draws its multipliers from a
  SplitMix64 sequence started at that key, three uniforms each
  (\eqn{-\log(u_1 u_2 u_3)/3}{-log(u1 u2 u3) / 3} for the gamma variate and
  a bit of the first for the sign): the same law as in version 0.1.0,
  whose blocks of 100 drew \code{rgamma} and \code{rbinom} from the stream
  itself, but other numbers, so a seed gives other resamples, critical
  values and p-values than it
  did there. The session's random-number state is left as it was, except
  that a missing \code{seed} takes one number from it.

  \strong{Large data.} A group of more than 2000 observations has the
  data's residual variances computed in linear time (see
  \code{variance_route} below). The library's calls are cut so that each
  takes about a second and a half, so an interrupt (Esc, Ctrl-C) stops a
  test of any size within about two seconds, forked workers included; the
  cut changes no result, but costs time above about 2 groups of 100,000.
  So on one process (\code{workers = 1}, no cluster, no future plan), on a
  system that forks and outside a GUI (RStudio, R.app, Rgui, where forking
  the session is not safe), the resamples whose calls would be cut run
  whole in a forked child while the session waits and stops the child at
  once on an interrupt: at 2 groups of \eqn{10^6}{10^6} the test takes
  about 75 s on one core (65 s with the local windows alone, 190 s with
  the cut calls) and about 1.7 GB for the session and the child together. \code{options(compareCurves.child_calls = FALSE)}
  keeps the cut calls in the session;
  \code{options(compareCurves.call_seconds = 10)} allows longer ones (75 s
  at that size, about 2.6 GB, stopped up to 15 s after an interrupt). A bootstrap test expected to take more than
  about 10 seconds says so, with its estimate, in a message before it
  starts; data whose test would need more memory than the machine has
  available are refused with the memory it would need (an error of class
  \code{"compareCurves_memory_error"}).
}
\section{Assumptions}{
  \itemize{
    \item Without \code{subject}, the errors are independent, within each
      group and between groups: observations are assumed independent
      unless \code{subject} names their clusters. Repeated measures of the
      same subjects (growth curves of the same animals over time, as in
      \code{ChickWeight}) and records that share a cluster (the
      accelerations recorded for one earthquake in \code{nlme::Earthquake},
      which share that quake's effect) violate this, and the test then
      rejects equal curves far too often when a group is made of whole
      clusters (half of the time at \code{alpha = 0.05} on
      \code{ChickWeight} with its diets permuted among the chicks, 71\% on
      \code{nlme::Earthquake} with its quakes split in halves, 3.9\% with
      \code{subject = Quake}). Give \code{subject} (for the same records
      in \code{attenu}, \code{subject = event}, see the examples): the
      observations of different subjects are then
      assumed independent, those of one subject may be correlated in any
      way, and the subjects of a group share its curve (each subject's own
      deviation from it is part of the noise). The calibration is then by
      subjects, not observations, and needs enough of them: with at most 6
      subjects per group the default permutes the groups' labels among the
      subjects instead, which assumes the subjects exchangeable between the
      groups (see \dQuote{Few subjects, small groups} in Details).
    \item The noise may vary with \eqn{x} and between groups, also
      sharply: the bootstrap keeps each observation's own residual. The
      statistic itself uses one residual variance per group and bandwidth,
      so positions where the noise is large weigh more in its maximum; the
      calibration accounts for that.
    \item Design points are fixed (the test is conditional on them) and may
      be tied; with few distinct values per group only windows that hold
      three of them are compared, and a note names the groups.
    \item Errors need not be Gaussian; under heavy tails (t(3)) or
      skewed noise the test holds its level but is conservative, and, as
      for any least-squares method, an outlier in a small window can
      dominate the statistic.
  }
}
\value{
  An object of class \code{"multiscale_test"}, a list with
  \item{pairs}{a data frame with one row per pair of groups: \code{group1},
    \code{group2}, \code{statistic} (the multiscale statistic, \code{NaN}
    without positions), \code{p_value}, \code{differ}
    (\code{TRUE} where the curves differ at level \code{alpha}),
    \code{positions} (the number of positions compared) and
    \code{comparable} (\code{FALSE} for a pair no look compares; its
    p-value is \code{NA}). With \code{look = "both"} also \code{look}
    (which look found the difference: \code{"local"}, \code{"whole
    curve"}, \code{"both"}, or \code{"-"} where the pair does not differ),
    \code{p_local}, \code{p_whole}, \code{effect}, \code{effect_lower}
    and \code{effect_upper} (Details).}
  \item{statistic}{the matrix from \code{\link{multiscale_stat}}: row
    \eqn{k}, column \eqn{j} holds the pair \eqn{j < k}.}
  \item{variance_route}{how the data's residual variances were computed:
    \code{"exact"}, with the bits of \code{\link{multiscale_stat}}, when
    no group has more than 2000 observations; else \code{"running sums"},
    by running window sums over the sorted design as for the resamples,
    in time linear in the group size (the exact rule's time grows with
    its square: 42 s against 0.4 s at 2 groups of 200,000). These agree
    with the exact ones to within \eqn{10^{-11}(v + \max y^2)}{1e-11 (v + max y^2)}
    per group (\eqn{v} the variance, \eqn{y} the group's responses as the
    test scales them); the statistic then agrees with
    \code{multiscale_stat}'s to rounding, not bit for bit.}
  \item{critical_value, alpha, calibration, look, n_sim, seed}{as
    described above; \code{critical_value} is that of the local windows
    alone (\code{NA} without positions).}
  \item{whole}{with \code{look = "both"}: the rule (\code{rule}, the
    components' weights), \code{local_critical}, each component's
    family-wise p-values (\code{component_p}), which components fired
    (\code{fires}), each pair's common range (\code{common}) and whether
    the whole-curve look compares it (\code{comparable}); \code{NULL}
    otherwise.}
  \item{grid, bandwidths}{on the scale of \code{x}.}
  \item{corrections}{one per bandwidth.}
  \item{valid, positions}{where each pair is compared: a logical matrix,
    grid points by bandwidths, or an array with one such matrix per pair.}
  \item{per_position}{the data's per-position values, computed with its
    statistic and read by \code{\link{position_stats}}, \code{\link{regions}},
    \code{\link{confint.multiscale_test}} and \code{\link{plot.multiscale_test}}:
    \code{fit} (grid points by bandwidths by groups), \code{normalised}
    and \code{std_error} (grid points by bandwidths by pairs), at every
    position, compared or not.}
  \item{range}{the interval mapped onto \eqn{[0, 1]}.}
  \item{sizes}{the number of observations of each group.}
  \item{null}{the null distribution: the corrected maxima of the resamples
    (\code{max_corrected}) or, with \code{calibration = "gaussian"}, the
    simulated null (class \code{"multiscale_null"}, see
    \code{\link{simulate_null}}), reusable as \code{null} for further data
    sets of the same set-up.}
  \item{data, labels, call}{the data (with the rescaled design
    \code{x01}), the variable names and the call, for the methods.}
  \item{na_action, formula}{for the formula method: the rows dropped by
    \code{na.action} (see \code{\link{naresid}}) and the formula.}
  \item{notes}{the notes on the data (see Details), a character vector.}
  \item{x_kind}{for a design of dates, date-times or durations, its kind,
    unit and time zone; \code{NULL} for numbers.}
  \code{print} shows one line per pair with its statistic, p-value,
  decision (and, with \code{look = "both"}, its look and how the p-values
  combine the looks), the
  critical value, \code{alpha}, the number of draws and
  the grid and bandwidths; \code{summary} adds the rescaling of the design,
  the grid points, the number of positions each pair is compared at, the
  bandwidths with their corrections, how the data's residual variances
  were computed and quantiles of the null's corrected
  maxima (with \code{calibration = "gaussian"} also the rank of the
  covariance's factor) and, with the whole-curve look, each pair's look,
  \code{p_local}, \code{p_whole}, common range and effect with its
  interval;
  \code{\link{plot.multiscale_test}} draws the curves and where they differ.
}
\seealso{\code{\link{regions}}, \code{\link{confint.multiscale_test}},
  \code{\link{multiscale_test-methods}}, \code{\link{simulate_null}}, \code{\link{plot.multiscale_test}},
  \code{\link{position_stats}}, \code{\link{multiscale_stat}};
  \code{vignette("compareCurves")} works through real data sets, and
  \code{vignette("calibration")} explains how the test is calibrated.}
\examples{
set.seed(1)
n <- 60
x <- runif(3 * n, 0, 10)
group <- rep(c("A", "B", "C"), each = n)
y <- sin(x / 2) + 1.5 * (group == "C") * exp(-(x - 6)^2 / 0.5) + rnorm(3 * n, sd = 0.3)
d <- data.frame(y, x, group)
r <- multiscale_test(y ~ x | group, data = d, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), n_sim = 200, seed = 1)
r
summary(r)
regions(r)
update(r, alpha = 0.1)

# a design too coarse for local windows: 19 and 13 cars, decided by the
# whole-curve look
cars <- multiscale_test(mpg ~ hp | am, data = mtcars, n_sim = 200, seed = 1)
cars
summary(cars)$test$pairs[, c("look", "effect", "effect_lower", "effect_upper")]

# the local windows alone
update(r, look = "local")

# missing values are dropped by na.action = na.omit, and reported
aq <- multiscale_test(Ozone ~ Temp | Month, data = airquality, subset = Month != 6,
                      bandwidths = c(6, 9), n_sim = 200, seed = 1)
aq

# repeated measures: each chick is weighed every few days; the chicks are
# the independent units, and the calibration resamples whole chicks
chicks <- multiscale_test(weight ~ Time | Diet, data = ChickWeight, subject = Chick,
                          n_sim = 200, seed = 1)
chicks

# records clustered by event: the accelerations recorded for one earthquake
# share that quake's effect, so the quakes, not the records, are the
# independent units (quakes of magnitude 6.5 and above against smaller ones)
records <- transform(attenu, size = ifelse(mag >= 6.5, "large", "small"))
multiscale_test(accel ~ log(dist) | size, data = records, subject = event,
                n_sim = 200, seed = 1)

# the limiting Gaussian field: its null depends on the set-up alone and
# serves another data set of the same set-up
g <- multiscale_test(y ~ x | group, data = d, grid = seq(0.5, 9.5, by = 0.5),
                     bandwidths = c(1, 1.5, 2.5), calibration = "gaussian",
                     n_sim = 200, seed = 1)
d$y <- sin(d$x / 2) + rnorm(3 * n, sd = 0.3)
multiscale_test(y ~ x | group, data = d, null = g$null, range = g$range)
}
