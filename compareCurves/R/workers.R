# The workers of the engine: the parallel plumbing shared by the simulated
# null and the resampling calibration (engine: bootstrap.R, gaussian_null.R).
# Work is cut into blocks, block b always draws from the b-th
# L'Ecuyer-CMRG stream of the seed (the resampling's blocks from a
# generator filled from it), and the blocks run in this process, on
# forked workers, on a cluster or on the future plan the user has set. Since
# a block's random numbers come from its own stream, the results are the same
# whichever backend runs it and however many workers share the blocks.

# How the blocks run, from checked options (arguments.R): a cluster when one
# is given, else `workers` forked processes (a local cluster on Windows),
# else the user's future plan when one other than sequential is set, else
# this process.
block_runner <- function(workers, cluster) {
  if (!is.null(cluster)) list(cluster = cluster, workers = length(cluster))
  else list(cluster = NULL, workers = workers)
}

# TRUE when the user has set a future plan other than sequential. The future
# package is loaded by whoever sets a plan, so an unloaded one means no plan,
# and nothing is loaded here to find that out.
future_plan_set <- function() {
  if (!isNamespaceLoaded("future")) return(FALSE)
  !inherits(future::plan(), "sequential")
}

# Runs the blocks 1..n_blocks and returns their results in block order. With
# `batch` (a whole number), fun(b, ...) takes up to `batch` consecutive
# blocks b at once and returns a list of their results, one per block;
# without it, fun(block, ...) returns one block's result. The blocks are
# shared out as `width` runs of consecutive blocks of nearly equal length,
# one run per worker (so a plan's worker gets one future and a cluster's
# node one task per run), and each run goes through fun in calls of up to
# `batch` blocks. Since a block's random numbers come from its own stream,
# neither the sharing nor the calls change any result. A block whose worker
# died (its result came back NULL) is run again here, from the same stream,
# so the results are unchanged.
#
# Progress, with `progress` TRUE, goes through the package progressr when it
# is installed: steps of one per block, which the user's progressr handlers
# show (progressr::handlers(global = TRUE), or a call inside
# with_progress()). Blocks on a future plan report from their workers after
# each call, through the plan (multisession, a cluster, batchtools on a
# scheduler); the other backends run the calls in rounds of one call per
# worker and report after each round. An interactive session whose
# progressr handlers would show nothing (none set globally, no call inside
# with_progress(), or no progressr) gets a text bar in this console with no
# set-up: once the first block, run alone, shows that the whole run takes
# more than about two seconds, the rest run one block per worker and call,
# and the bar advances per block (measured: 2 x 50,000 observations take
# 18 % longer so than in the usual calls of several blocks, and nothing
# changes in a script or a short run).
#
# With `long_calls` (fun's calls are cut short only so that this process can
# answer an interrupt), a run in this process runs each call in a forked
# child instead, where the calls are whole (long_calls_here), while this
# process waits and answers the interrupts (child_backend).
run_blocks <- function(n_blocks, run, progress, fun, ..., batch = NULL, meanwhile = NULL,
                       long_calls = FALSE) {
  backend <- block_backend(run)
  if (long_calls && backend$name == "here" && child_backend()) backend$name <- "child"
  if (backend$name == "fork" && .Platform$OS.type == "windows") {
    # No forking on Windows: a local cluster for the duration of the run.
    backend$cluster <- parallel::makePSOCKcluster(run$workers)
    on.exit(parallel::stopCluster(backend$cluster), add = TRUE)
    backend$name <- "cluster"
  }
  if (backend$name == "cluster") load_on_workers(backend$cluster)
  calls_of <- if (is.null(batch)) single_blocks(fun) else fun
  if (is.null(batch)) batch <- 1L
  # each worker's run of blocks, cut into calls
  runs <- lapply(parallel::splitIndices(n_blocks, min(backend$width, n_blocks)), function(r)
    unname(split(r, (seq_along(r) - 1L) %/% batch)))
  step <- if (progress && requireNamespace("progressr", quietly = TRUE))
    progressr::progressor(steps = n_blocks, label = "compareCurves blocks")
  bar <- progress && interactive() && !progressr_shows()
  # `meanwhile` runs here while a future plan's workers run the blocks, else
  # before them
  if (!is.null(meanwhile) && (backend$name != "future" || bar)) {
    meanwhile()
    meanwhile <- NULL
  }
  if (bar) return(run_with_bar(backend, n_blocks, calls_of, ..., batch = batch, step = step))
  # progressr's bar in an interactive session advances per block too
  if (!is.null(step) && progress && interactive() && backend$name != "future")
    return(run_with_bar(backend, n_blocks, calls_of, ..., batch = batch, step = step, text_bar = FALSE))
  if (is.null(step))
    return(dispatch_units(backend, runs, calls_of, ..., batch = batch, meanwhile = meanwhile))
  if (backend$name == "future")
    return(dispatch_units(backend, runs, calls_of, ..., batch = batch, step = step,
                          meanwhile = meanwhile))
  run_rounds(backend, runs, n_blocks, calls_of, ..., batch = batch, step = step)
}

# Whether progressr shows the progress of this call: its handlers are set
# globally, or the call runs inside with_progress().
progressr_shows <- function() {
  if (!requireNamespace("progressr", quietly = TRUE)) return(FALSE)
  if (isTRUE(progressr::handlers(global = NA))) return(TRUE)
  any(vapply(sys.calls(), function(cl) {
    f <- cl[[1L]]
    identical(f, quote(with_progress)) || identical(f, quote(progressr::with_progress))
  }, NA))
}

# The blocks with a text bar in this console (text_bar), or progressr's
# steps alone: the first block alone, timed; if the run then looks shorter
# than about two seconds, the rest as usual and no bar, else the rest in
# rounds of one block per worker, the bar and the progressr steps advancing
# after each round.
run_with_bar <- function(backend, n_blocks, calls_of, ..., batch, step = NULL,
                         threshold = 2, text_bar = TRUE) {
  in_runs <- function(blocks, batch) lapply(parallel::splitIndices(length(blocks), min(backend$width, length(blocks))),
                                         function(r) unname(split(blocks[r], (seq_along(r) - 1L) %/% batch)))
  out <- vector("list", n_blocks)
  start <- proc.time()[["elapsed"]]
  out[1L] <- dispatch_units(backend, list(list(1L)), calls_of, ..., batch = 1L)
  if (!is.null(step)) step(amount = 1L)
  if (n_blocks == 1L) return(out)
  rest <- seq.int(2L, n_blocks)
  per_block <- proc.time()[["elapsed"]] - start
  if (per_block * n_blocks / backend$width < threshold) {
    out[rest] <- dispatch_units(backend, in_runs(rest, batch), calls_of, ..., batch = batch)
    if (!is.null(step)) step(amount = length(rest))
    return(out)
  }
  bar <- if (text_bar) utils::txtProgressBar(min = 0, max = n_blocks, style = 3)
  if (text_bar) {
    on.exit(close(bar), add = TRUE)
    utils::setTxtProgressBar(bar, 1L)
  }
  for (first in seq.int(2L, n_blocks, by = backend$width)) {
    done <- first:min(n_blocks, first + backend$width - 1L)
    out[done] <- dispatch_units(backend, lapply(done, function(b) list(b)), calls_of, ..., batch = 1L)
    if (!is.null(step)) step(amount = length(done))
    if (text_bar) utils::setTxtProgressBar(bar, max(done))
  }
  out
}

# The backend of a run (block_runner): its name ("cluster", "fork",
# "future" or "here"), the cluster, the number of forked workers, and
# `width`, the number of runs of consecutive blocks the blocks are shared
# out in. A future plan gets one run per worker of the plan and one for this
# process, which would otherwise only wait (future_blocks).
block_backend <- function(run) {
  name <- if (!is.null(run$cluster)) "cluster" else if (run$workers > 1L) "fork" else "here"
  width <- run$workers
  if (name == "here" && future_plan_set()) {
    name <- "future"
    width <- max(1L, as.integer(future::nbrOfWorkers())) + 1L
  }
  list(name = name, cluster = run$cluster, workers = run$workers, width = width)
}

# The results of the blocks of `units` (one list of calls per worker), in
# the units' order, run on the backend; a block that did not come back is
# run again here (complete_blocks). `meanwhile` (the future backend only:
# run_blocks runs it before the others) runs once, here, while the plan's
# workers compute.
dispatch_units <- function(backend, units, calls_of, ..., batch, step = NULL, meanwhile = NULL) {
  out <- switch(backend$name,
                cluster = parallel::parLapply(backend$cluster, units, run_calls, calls_of, ...),
                fork = if (length(units) > 1L) forked_blocks(units, calls_of, backend$workers, ...)
                       else lapply(units, run_calls, calls_of, ...),
                future = future_units(units, calls_of, step, ..., meanwhile = meanwhile),
                child = lapply(units, function(u) in_child(list(unlist(u)), calls_of, ...)),
                here = lapply(units, run_calls, calls_of, ...))
  b <- unlist(units, use.names = FALSE)
  if (length(out) != length(units)) length(out) <- length(units)
  counts <- vapply(units, function(u) length(unlist(u)), 0L)
  per_block <- unlist(lapply(seq_along(units), function(i)
    if (is.null(out[[i]]) || length(out[[i]]) != counts[i]) vector("list", counts[i])
    else out[[i]]), recursive = FALSE)
  attr(per_block, "reason") <- attr(out, "reason")
  complete_blocks(per_block, b, calls_of, ..., batch = batch)
}

# The units on the future plan (future_blocks). When the plan fails, every
# unit comes back NULL with the reason, for complete_blocks to run again
# here; `meanwhile` runs all the same, once.
future_units <- function(units, calls_of, step, ..., meanwhile = NULL) {
  ran <- FALSE
  once <- if (!is.null(meanwhile)) function() {
    ran <<- TRUE
    meanwhile()
  }
  out <- tryCatch(future_blocks(units, calls_of, step, ..., meanwhile = once),
                  FutureError = function(e)
                    structure(vector("list", length(units)),
                              reason = paste("the future backend failed:",
                                             sub("[.] .*", "", conditionMessage(e)))))
  if (!is.null(meanwhile) && !ran) meanwhile()
  out
}

# The runs in rounds, the r-th call of every worker's run in round r, with
# the progressr steps after each round.
run_rounds <- function(backend, runs, n_blocks, calls_of, ..., batch, step) {
  n_rounds <- max(lengths(runs))
  out <- vector("list", n_blocks)
  for (r in seq_len(n_rounds)) {
    units <- lapply(Filter(function(u) length(u) >= r, runs), function(u) u[r])
    done <- unlist(units, use.names = FALSE)
    out[done] <- dispatch_units(backend, units, calls_of, ..., batch = batch)
    step(amount = length(done))
  }
  out
}

# A block function as a function of a call's blocks.
single_blocks <- function(fun) {
  force(fun)
  function(b, ...) lapply(b, fun, ...)
}

# The results of one worker's calls (each a vector of blocks), as one list
# over their blocks; `step` (a progressr progressor, or NULL) reports each
# finished call.
run_calls <- function(calls, calls_of, ..., step = NULL) {
  out <- vector("list", length(calls))
  for (i in seq_along(calls)) {
    out[[i]] <- calls_of(calls[[i]], ...)
    if (!is.null(step)) step(amount = length(calls[[i]]))
  }
  unlist(out, recursive = FALSE)
}

# The workers' runs of calls on forked workers, one process for each. An
# error inside a block stops the run with its message. A worker that dies
# leaves NULL for its run, whose blocks complete_blocks runs again;
# mclapply's own warning about it is replaced by complete_blocks's.
forked_blocks <- function(units, calls_of, workers, ...) {
  out <- withCallingHandlers(
    parallel::mclapply(units, run_calls, calls_of, ..., mc.cores = workers, mc.set.seed = FALSE),
    warning = function(w)
      if (grepl("did not deliver", conditionMessage(w), fixed = TRUE))
        invokeRestart("muffleWarning"))
  failed <- vapply(out, inherits, logical(1), "try-error")
  if (any(failed)) stop(conditionMessage(attr(out[[which(failed)[1L]]], "condition")),
                        call. = FALSE)
  out
}

# Whether calls may run in a forked child while this process waits: on a
# system that forks, unless options(compareCurves.child_calls = FALSE), and
# by default not in a GUI (RStudio, R.app), where forking the session is
# not safe (parallel::mcparallel's documentation).
child_backend <- function() {
  v <- getOption("compareCurves.child_calls", !in_gui())
  if (!isTRUE(v) && !isFALSE(v))
    refuse("options(compareCurves.child_calls)", sprintf("must be TRUE or FALSE, not %s", describe(v)), NULL)
  v && .Platform$OS.type == "unix"
}
in_gui <- function() .Platform$GUI %in% c("AQUA", "Rgui", "RStudio") || nzchar(Sys.getenv("RSTUDIO"))

# What this process knows of itself: parent_waits, TRUE in a child of
# in_child, whose parent answers the interrupts.
process_state <- new.env(parent = emptyenv())

# Whether this process's library calls may be long: it is a child of
# in_child, whose parent stops it at once on an interrupt.
long_calls_here <- function() isTRUE(process_state$parent_waits)

# One worker's run of calls (run_calls) in a forked child (dispatch_units
# gives it the run's calls as one: no call is cut short there, and the
# library then fills its batches of columns but the last), this process
# polling for its result ten times a second, so that an interrupt here stops
# the run at once: the child is killed on the way out. NULL when the child
# died without a result (complete_blocks then runs its blocks here); an
# error in the child stops the run with its message.
in_child <- function(calls, calls_of, ...) {
  # the child shares this process's pages: its garbage collected first, so
  # that neither process keeps it resident while the child runs
  gc(verbose = FALSE)
  job <- parallel::mcparallel({
    process_state$parent_waits <- TRUE
    run_calls(calls, calls_of, ...)
  }, mc.set.seed = FALSE, silent = TRUE)
  finished <- FALSE
  # on an interrupt or error here: the child killed and reaped (its missing
  # result is no news)
  on.exit(if (!finished) {
    tools::pskill(job$pid, tools::SIGKILL)
    suppressWarnings(parallel::mccollect(job, wait = TRUE))
  })
  repeat {
    # a child that died is no result (NULL), which complete_blocks reports
    out <- withCallingHandlers(parallel::mccollect(job, wait = FALSE, timeout = 0.1),
                               warning = function(w)
                                 if (grepl("did not deliver", conditionMessage(w), fixed = TRUE))
                                   invokeRestart("muffleWarning"))
    if (!is.null(out)) break
  }
  finished <- TRUE
  out <- out[[1L]]
  if (inherits(out, "try-error"))
    stop(conditionMessage(attr(out, "condition")), call. = FALSE)
  out
}

# The workers' runs of calls on the user's future plan, one future for each
# but the last run, which this process computes itself once `meanwhile` has
# run, while the workers compute theirs (there is one run per worker of the
# plan and one for this process); the work done here meanwhile makes up for
# the time a future's message waits on its socket. What the calls need (the
# block function, its arguments, the folder of the libraries when this
# session took them from an override, the progressor when progress is
# reported) goes out as one serialized object, and the function of the
# futures is a small one of this package's namespace, found there on the
# worker: the plan then searches nothing for globals and exports none, since
# every global it exports costs a wait on the socket (measured:
# docs/notes-from-code.md, "Futures and their sockets").
future_blocks <- function(units, calls_of, step, ..., meanwhile = NULL) {
  here <- units[[length(units)]]
  units <- units[-length(units)]
  payload <- serialize(list(calls_of = calls_of, args = list(...), libdir = worker_library_dir(),
                            step = step), NULL)
  task <- future_task()
  # the task, its calls and the payload are constants of the future's
  # expression: they go out with it, in the message that starts the future,
  # and no global is exported before
  futures <- lapply(units, function(calls)
    future::future(as.call(list(task, calls, payload)), substitute = FALSE, globals = FALSE,
                   packages = "compareCurves", seed = FALSE))
  # an error here leaves no future running
  own <- tryCatch({
    if (!is.null(meanwhile)) meanwhile()
    run_calls(here, calls_of, ..., step = step)
  }, error = function(e) {
    try(future::value(futures), silent = TRUE)
    stop(e)
  })
  c(future::value(futures), list(own))
}

# The function of the futures: a call of run_task in this namespace, made
# without byte code so that it serializes to a few hundred bytes.
future_task <- function()
  as.function(c(alist(calls = , payload = ), quote(run_task(calls, unserialize(payload)))),
              envir = topenv())

# One worker's run of calls as it runs on a worker of the plan; the step of
# the task (a progressr progressor, or NULL) reports each finished call from
# there.
run_task <- function(calls, task) {
  if (!is.null(task$libdir)) {
    options(compareCurves.libdir = task$libdir)
    problem <- worker_libraries(task$libdir)
    if (!is.null(problem)) stop("on a worker of the future plan: ", problem, call. = FALSE)
  }
  do.call(run_calls, c(list(calls, task$calls_of), task$args, list(step = task$step)))
}

# Every block's result present: a block that came back NULL (its worker was
# killed or died, or the future backend failed) is run again in this process
# with the same arguments, so from the same stream, in calls of up to
# `batch` blocks, and a warning says how many were lost and, where known,
# why. `calls_of` takes a vector of blocks and returns their results.
complete_blocks <- function(out, b, calls_of, ..., batch = 1L) {
  reason <- attr(out, "reason")
  if (is.null(reason)) reason <- "a worker died?"
  attr(out, "reason") <- NULL
  if (length(out) != length(b)) length(out) <- length(b)
  lost <- which(vapply(out, is.null, logical(1)))
  if (length(lost)) {
    warning(sprintf("%d of %d blocks did not come back from their workers (%s): they were run again in this process",
                    length(lost), length(b), reason), call. = FALSE)
    out[lost] <- run_calls(unname(split(b[lost], (seq_along(lost) - 1L) %/% batch)), calls_of, ...)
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
