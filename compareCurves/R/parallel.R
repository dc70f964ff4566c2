# The parallel plumbing shared by the simulated null and the resampling
# calibration: work is cut into blocks, block b always draws from the b-th
# L'Ecuyer-CMRG stream of the seed, and the blocks run in this process, on
# forked workers, on a cluster or on the future plan the user has set. Since
# a block's random numbers come from its own stream, the results are the same
# whichever backend runs it and however many workers share the blocks.

# How the blocks run: a cluster when one is given, else `workers` forked
# processes (a local cluster on Windows), else the user's future plan when
# one other than sequential is set, else this process.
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

# TRUE when the user has set a future plan other than sequential. The future
# package is loaded by whoever sets a plan, so an unloaded one means no plan,
# and nothing is loaded here to find that out.
future_plan_set <- function() {
  if (!isNamespaceLoaded("future")) return(FALSE)
  !inherits(future::plan(), "sequential")
}

# Runs fun(block, ...) for every block and returns the results in block
# order. A block whose worker died (its result came back NULL) is run again
# here, from the same stream, so the results are unchanged.
#
# Progress, with `progress` TRUE, goes through the package progressr when it
# is installed: one step per block, which the user's progressr handlers show
# (progressr::handlers(global = TRUE), or a call inside with_progress()).
# Blocks on a future plan report from their workers as they finish, through
# the plan (multisession, a cluster, batchtools on a scheduler); the other
# backends run the blocks in rounds of one block per worker and report after
# each round. Without progressr, an interactive session shows a text bar in
# this console once the first round shows that the whole run takes more than
# a second.
run_blocks <- function(n_blocks, run, progress, fun, ...) {
  blocks <- seq_len(n_blocks)
  cluster <- run$cluster
  width <- run$workers
  backend <- if (!is.null(cluster)) "cluster" else if (run$workers > 1L) "fork" else "here"
  if (backend == "fork" && .Platform$OS.type == "windows") {
    # No forking on Windows: a local cluster for the duration of the run.
    cluster <- parallel::makePSOCKcluster(run$workers)
    on.exit(parallel::stopCluster(cluster), add = TRUE)
    backend <- "cluster"
  }
  if (backend == "here" && future_plan_set()) {
    if (requireNamespace("future.apply", quietly = TRUE)) {
      backend <- "future"
      width <- max(1L, as.integer(future::nbrOfWorkers()))
    } else {
      warning("a future plan is set, but the package future.apply is not installed: ",
              "the blocks run in this process", call. = FALSE)
    }
  }
  if (backend == "cluster") load_on_workers(cluster)
  step <- if (progress && requireNamespace("progressr", quietly = TRUE))
    progressr::progressor(steps = n_blocks, label = "compareCurves blocks")
  dispatch <- function(b, step = NULL) {
    out <- switch(backend,
                  cluster = parallel::parLapply(cluster, b, fun, ...),
                  fork = if (length(b) > 1L) forked_blocks(b, fun, run$workers, ...)
                         else lapply(b, fun, ...),
                  future = tryCatch(future_blocks(b, fun, step, ...), FutureError = function(e)
                    structure(vector("list", length(b)),
                              reason = paste("the future backend failed:",
                                             sub("[.] .*", "", conditionMessage(e))))),
                  here = lapply(b, fun, ...))
    complete_blocks(out, b, fun, ...)
  }
  if (is.null(step) && !(progress && interactive())) return(dispatch(blocks))
  if (!is.null(step) && backend == "future") return(dispatch(blocks, step))

  rounds <- split(blocks, (blocks - 1L) %/% width)
  out <- vector("list", n_blocks)
  bar <- NULL
  start <- proc.time()[["elapsed"]]
  for (r in seq_along(rounds)) {
    out[rounds[[r]]] <- dispatch(rounds[[r]])
    if (!is.null(step)) {
      step(amount = length(rounds[[r]]))
      next
    }
    if (r == 1L && length(rounds) > 1L &&
        (proc.time()[["elapsed"]] - start) * length(rounds) > 1) {
      bar <- utils::txtProgressBar(min = 0, max = n_blocks, style = 3)
      on.exit(close(bar), add = TRUE)
    }
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(rounds[[r]]))
  }
  out
}

# The blocks on forked workers. An error inside a block stops the run with
# its message. A worker that dies leaves NULL for its blocks, which
# complete_blocks runs again; mclapply's own warning about it is replaced by
# complete_blocks's.
forked_blocks <- function(b, fun, workers, ...) {
  out <- withCallingHandlers(
    parallel::mclapply(b, fun, ..., mc.cores = workers, mc.set.seed = FALSE),
    warning = function(w)
      if (grepl("did not deliver", conditionMessage(w), fixed = TRUE))
        invokeRestart("muffleWarning"))
  failed <- vapply(out, inherits, logical(1), "try-error")
  if (any(failed)) stop(conditionMessage(attr(out[[which(failed)[1L]]], "condition")),
                        call. = FALSE)
  out
}

# The blocks on the user's future plan. The block function goes out in a
# small closure of its own (not this frame), with the folder of the
# libraries when this session took them from an override, as for a cluster,
# and the progressor when progress is reported.
future_blocks <- function(b, fun, step, ...) {
  future.apply::future_lapply(b, block_task(fun, worker_library_dir(), step), ...,
                              future.seed = FALSE, future.packages = "compareCurves")
}

# The block function as it runs on a worker of the plan; `step` (a progressr
# progressor, or NULL) reports each finished block from there.
block_task <- function(fun, libdir, step = NULL) {
  force(fun)
  force(libdir)
  force(step)
  function(block, ...) {
    if (!is.null(libdir)) {
      options(compareCurves.libdir = libdir)
      problem <- worker_libraries(libdir)
      if (!is.null(problem)) stop("on a worker of the future plan: ", problem, call. = FALSE)
    }
    out <- fun(block, ...)
    if (!is.null(step)) step()
    out
  }
}

# Every block's result present: a block that came back NULL (its worker was
# killed or died, or the future backend failed) is run again in this process
# with the same arguments, so from the same stream, and a warning says how
# many were lost and, where known, why.
complete_blocks <- function(out, b, fun, ...) {
  reason <- attr(out, "reason")
  if (is.null(reason)) reason <- "a worker died?"
  attr(out, "reason") <- NULL
  if (length(out) != length(b)) length(out) <- length(b)
  lost <- which(vapply(out, is.null, logical(1)))
  if (length(lost)) {
    warning(sprintf("%d of %d blocks did not come back from their workers (%s): they were run again in this process",
                    length(lost), length(b), reason), call. = FALSE)
    out[lost] <- lapply(b[lost], fun, ...)
    if (any(vapply(out, is.null, logical(1))))
      stop("a block of the run gave no result, even in this process", call. = FALSE)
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
