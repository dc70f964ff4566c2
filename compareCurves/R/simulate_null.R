# The distribution of the multiscale statistic when all curves are equal,
# simulated from the limiting Gaussian field. It depends on the grid, the
# bandwidths, their corrections and the number of groups, not on the data,
# so one simulation serves any number of tests with the same set-up.

# Draws are simulated in blocks of this many; block b always uses the b-th
# random-number stream of the seed, whichever worker runs it, so the draws do
# not depend on how many workers share the blocks.
draws_per_block <- 100L

simulate_null <- function(grid = default_grid(), bandwidths, corrections = default_corrections(bandwidths),
                          n_groups, n_sim = 1000L, seed = NULL, workers = 1L, cluster = NULL,
                          progress = interactive()) {
  call <- sys.call()
  grid <- check_unit_grid(grid, call)
  if (missing(bandwidths))
    refuse("bandwidths", "is missing: give the bandwidths on [0, 1], e.g. default_bandwidths(n_obs)", call)
  sc <- check_scales(bandwidths, corrections, call)
  if (missing(n_groups)) refuse("n_groups", "is missing", call)
  n_groups <- check_count(n_groups, "n_groups", 2, call)
  check_product(n_groups, length(grid) * length(sc$bandwidths), "n_groups * positions",
                "n_groups", call)
  n_sim <- check_count(n_sim, "n_sim", 1, call)
  seed <- check_seed(seed, call)
  run <- check_parallel(workers, cluster, call)
  check_flag(progress, "progress", call)
  simulate_maxima(grid, sc$bandwidths, sc$corrections, n_groups, n_sim, seed, run, progress)
}

# The work of simulate_null on checked arguments.
simulate_maxima <- function(grid, bandwidths, corrections, n_groups, n_sim, seed, run, progress) {
  n_grid <- length(grid)
  points <- rep(grid, length(bandwidths))
  widths <- rep(bandwidths, each = n_grid)
  covariance <- cov_matrix(points, widths, complete = TRUE)
  if (any(!is.finite(covariance)))
    stop("the covariance of the limiting field is not finite at some positions: ",
         "grid points must lie in [0, 1] and bandwidths be positive", call. = FALSE)
  root <- field_root(covariance)

  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + draws_per_block - 1L) %/% draws_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, null_block,
                       streams = streams, root = root$factor,
                       corrections = rep(corrections, each = n_grid),
                       n_groups = n_groups, n_sim = n_sim)
  maxima <- do.call(cbind, maxima)

  structure(list(grid = grid, bandwidths = bandwidths, corrections = corrections,
                 n_groups = n_groups, n_sim = n_sim, seed = seed,
                 max_corrected = maxima["max_corrected", ],
                 max_plain = maxima["max_plain", ],
                 eigen = root$summary),
            class = "multiscale_null")
}

# A matrix F with F F' equal to the covariance with its negative eigenvalues
# set to zero. The covariance comes from a numerical integration: it is
# symmetric but may be singular or slightly indefinite, so a Cholesky
# factorisation could fail. The symmetric eigen decomposition always exists;
# clipping the negative eigenvalues gives the nearest positive semi-definite
# matrix (in the Frobenius norm). Eigenvalues below the rounding level of the
# largest one are dropped with them, which keeps F narrow.
field_root <- function(covariance) {
  e <- eigen(covariance, symmetric = TRUE)
  values <- e$values
  tolerance <- max(values) * nrow(covariance) * .Machine$double.eps
  keep <- values > tolerance
  factor <- e$vectors[, keep, drop = FALSE] * rep(sqrt(values[keep]), each = nrow(covariance))
  list(factor = factor,
       summary = list(positions = nrow(covariance), rank = sum(keep),
                      n_negative = sum(values < 0), smallest = min(values),
                      largest = max(values),
                      clipped_share = sum(-values[values < 0]) / sum(abs(values))))
}

# The L'Ecuyer-CMRG stream of each block: the first from the seed, each next
# one by parallel::nextRNGStream. The caller's random-number state is left as
# it was.
block_streams <- function(seed, n_blocks) {
  restore <- save_rng()
  on.exit(restore())
  RNGkind("L'Ecuyer-CMRG", "Inversion", "Rejection")
  set.seed(seed)
  streams <- vector("list", n_blocks)
  s <- get(".Random.seed", envir = globalenv())
  for (b in seq_len(n_blocks)) {
    streams[[b]] <- s
    s <- parallel::nextRNGStream(s)
  }
  streams
}

# Saves the random-number state of the session (the kinds and .Random.seed,
# or its absence) and returns a function that puts it back.
save_rng <- function() {
  env <- globalenv()
  had_seed <- exists(".Random.seed", envir = env, inherits = FALSE)
  seed <- if (had_seed) get(".Random.seed", envir = env, inherits = FALSE)
  kinds <- RNGkind()
  function() {
    if (had_seed) {
      assign(".Random.seed", seed, envir = env)
    } else {
      RNGkind(kinds[1L], kinds[2L], kinds[3L])
      if (exists(".Random.seed", envir = env, inherits = FALSE))
        rm(".Random.seed", envir = env)
    }
  }
}

# One block of draws: for each draw an independent Gaussian vector per group
# with the field's covariance (root times standard normals), reduced by
# peak_draw. Returns a 2 x draws matrix of the plain and corrected maxima.
null_block <- function(block, streams, root, corrections, n_groups, n_sim) {
  restore <- save_rng()
  on.exit(restore())
  first <- (block - 1L) * draws_per_block
  count <- min(draws_per_block, n_sim - first)
  assign(".Random.seed", streams[[block]], envir = globalenv())
  normals <- matrix(stats::rnorm(ncol(root) * n_groups * count), ncol(root))
  fields <- root %*% normals
  # The draws are finite and their shapes fixed by simulate_null's checks, so
  # the routine is looked up once per block and called directly: looking it
  # up again for every draw cost more than the draw itself.
  routine <- entry_routine("peak_draw")
  n_groups <- as.integer(n_groups)
  n_points <- as.integer(nrow(fields))
  corrections <- as.double(corrections)
  columns <- seq_len(n_groups)
  vapply(seq_len(count), function(d) {
    out <- .C(routine, draws = as.double(fields[, (d - 1L) * n_groups + columns]),
              n_groups = n_groups, n_points = n_points, corrections = corrections,
              max_plain = double(1L), max_corrected = double(1L))
    c(max_plain = out$max_plain, max_corrected = out$max_corrected)
  }, c(max_plain = 0, max_corrected = 0))
}

# How the blocks run: one process, forked workers or a cluster.
check_parallel <- function(workers, cluster, call) {
  if (!is.null(cluster)) {
    if (!inherits(cluster, "cluster"))
      refuse("cluster", sprintf("must be a cluster made by the parallel package, not %s",
                                describe(cluster)), call)
    open <- tryCatch(all(vapply(cluster, function(node) is.null(node$con) || isOpen(node$con), NA)),
                     error = function(e) FALSE)
    if (!open) refuse("cluster", "is not running: it was stopped, or a worker has died; make a new one with parallel::makeCluster(), or leave `cluster` out", call)
    return(list(cluster = cluster, workers = length(cluster)))
  }
  workers <- check_count(workers, "workers", 1, call)
  list(cluster = NULL, workers = workers)
}

# Runs fun(block, ...) for every block and returns the results in block
# order. With a progress bar the blocks go out in rounds of one block per
# worker; the bar appears once the first round shows that the whole run takes
# more than a second.
run_blocks <- function(n_blocks, run, progress, fun, ...) {
  blocks <- seq_len(n_blocks)
  cluster <- run$cluster
  if (is.null(cluster) && run$workers > 1L && .Platform$OS.type == "windows") {
    # No forking on Windows: a local cluster for the duration of the run.
    cluster <- parallel::makePSOCKcluster(run$workers)
    on.exit(parallel::stopCluster(cluster), add = TRUE)
  }
  if (!is.null(cluster)) load_on_workers(cluster)
  dispatch <- function(b) {
    if (!is.null(cluster)) return(parallel::parLapply(cluster, b, fun, ...))
    if (run$workers > 1L && length(b) > 1L) {
      out <- parallel::mclapply(b, fun, ..., mc.cores = run$workers, mc.set.seed = FALSE)
      failed <- vapply(out, inherits, logical(1), "try-error")
      if (any(failed)) stop(conditionMessage(attr(out[[which(failed)[1L]]], "condition")),
                            call. = FALSE)
      return(out)
    }
    lapply(b, fun, ...)
  }
  if (!progress) return(dispatch(blocks))

  rounds <- split(blocks, (blocks - 1L) %/% run$workers)
  out <- vector("list", n_blocks)
  bar <- NULL
  start <- proc.time()[["elapsed"]]
  for (r in seq_along(rounds)) {
    out[rounds[[r]]] <- dispatch(rounds[[r]])
    if (r == 1L && length(rounds) > 1L &&
        (proc.time()[["elapsed"]] - start) * length(rounds) > 1) {
      bar <- utils::txtProgressBar(min = 0, max = n_blocks, style = 3)
      on.exit(close(bar), add = TRUE)
    }
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(rounds[[r]]))
  }
  out
}

# Loads this package on every worker of a cluster, looking first in the
# library it was loaded from here (the same path on a local cluster), so that
# the block function finds its namespace there; a folder of libraries given
# here by option or variable is given to the workers too. Each worker reports
# whether its libraries are usable.
load_on_workers <- function(cluster) {
  lib <- dirname(system.file(package = "compareCurves"))
  loader <- function(lib, libdir) {
    if (!is.null(libdir)) options(compareCurves.libdir = libdir)
    if (!suppressWarnings(requireNamespace("compareCurves", lib.loc = c(lib, .libPaths()),
                                           quietly = TRUE)))
      return("the package compareCurves cannot be loaded: install it there")
    asNamespace("compareCurves")$worker_libraries(libdir)
  }
  environment(loader) <- globalenv()
  problems <- tryCatch(parallel::clusterCall(cluster, loader, lib, worker_library_dir()),
                       error = function(e) stop(unreachable_cluster(conditionMessage(e)), call. = FALSE))
  problems <- unlist(problems)
  if (length(problems))
    stop("on a worker of `cluster`: ", problems[1L], call. = FALSE)
}

unreachable_cluster <- function(why)
  sprintf(paste("`cluster` cannot be reached (%s): it was stopped, or a worker has died.",
                "Make a new one with parallel::makeCluster(), or leave `cluster` out."), why)

print.multiscale_null <- function(x, digits = 4L, ...) {
  cat(sprintf("Simulated null distribution of the multiscale statistic: %d groups, %d draws (seed %d)\n",
              x$n_groups, x$n_sim, x$seed))
  cat(sprintf("Grid on [0, 1]: %s; bandwidths on [0, 1]: %s\n", describe_points(x$grid, digits),
              describe_points(x$bandwidths, digits, geometric = TRUE)))
  q <- stats::quantile(x$max_corrected, c(0.9, 0.95, 0.99))
  cat(sprintf("Corrected maxima: %s\n",
              paste(sprintf("%s quantile %s", names(q), format(q, digits = digits)), collapse = ", ")))
  invisible(x)
}
