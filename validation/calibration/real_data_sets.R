# Real data sets made null by construction, for the calibration benchmark:
# the responses and design points of a data set as they are, with group
# labels that cannot be related to the curve. Cross-sectional data: the rows
# are split at random into 2 or 3 groups of (nearly) equal size. Repeated
# measures (one curve per subject): the subjects keep all their
# observations, and the group labels are permuted among the subjects (the
# data set's own treatment factor where it has one, else a random split of
# the subjects in halves); `subject` is passed to the test.
# With `per_group`, each data set draws that many subjects for each of
# `groups` groups at random from all of the data set's subjects (designs
# with few subjects per group from a larger study).
# Each entry: name, the data (x, y and, for repeated measures, subject and
# the subjects' own group), the number of groups, and a note on the data.

real_rows <- function(name, data, x, y, groups, note) {
  d <- stats::na.omit(data.frame(x = as.numeric(data[[x]]), y = as.numeric(data[[y]])))
  list(name = name, kind = "rows", x = d$x, y = d$y, groups = groups,
       source = sprintf("%s: %s ~ %s", note, y, x))
}
real_subjects <- function(name, data, x, y, subject, group = NULL, note, per_group = NULL,
                          groups = 2L) {
  d <- data.frame(x = as.numeric(data[[x]]), y = as.numeric(data[[y]]),
                  subject = as.character(data[[subject]]),
                  group = if (is.null(group)) NA else as.character(data[[group]]),
                  stringsAsFactors = FALSE)
  d <- d[stats::complete.cases(d[c("x", "y", "subject")]), ]
  of_subject <- tapply(d$group, d$subject, `[`, 1L)
  list(name = name, kind = "subjects", x = d$x, y = d$y, subject = d$subject,
       labels = if (is.null(group)) rep(1:2, length.out = length(of_subject)) else unname(of_subject),
       subjects = names(of_subject), per_group = per_group, groups = groups,
       source = sprintf("%s: %s ~ %s, subjects %s%s", note, y, x, subject,
                        if (!is.null(per_group)) sprintf(", %d groups of %d drawn", groups, per_group)
                        else if (is.null(group)) ", split in halves" else sprintf(", %s permuted", group)))
}

real_data_sets <- list(
  real_rows("faithful /2", datasets::faithful, "waiting", "eruptions", 2, "datasets::faithful"),
  real_rows("faithful /3", datasets::faithful, "waiting", "eruptions", 3, "datasets::faithful"),
  real_rows("cars /2", datasets::cars, "speed", "dist", 2, "datasets::cars"),
  real_rows("airquality /2", datasets::airquality, "Temp", "Ozone", 2, "datasets::airquality"),
  real_rows("quakes /3", datasets::quakes, "depth", "mag", 3, "datasets::quakes"),
  real_rows("attenu /2", transform(datasets::attenu, ldist = log(dist)), "ldist", "accel", 2,
            "datasets::attenu, log distance"),
  real_rows("iris /3", datasets::iris, "Petal.Length", "Petal.Width", 3, "datasets::iris"),
  real_rows("LakeHuron /2", data.frame(year = seq(1875, 1972), level = as.numeric(datasets::LakeHuron)),
            "year", "level", 2, "datasets::LakeHuron"),
  real_rows("mcycle /2", MASS::mcycle, "times", "accel", 2, "MASS::mcycle"),
  real_rows("Boston /3", MASS::Boston, "lstat", "medv", 3, "MASS::Boston"),
  real_rows("GAGurine /2", MASS::GAGurine, "Age", "GAG", 2, "MASS::GAGurine"),
  real_rows("geyser /2", MASS::geyser, "waiting", "duration", 2, "MASS::geyser"),
  real_rows("birthwt /2", MASS::birthwt, "lwt", "bwt", 2, "MASS::birthwt"),
  real_rows("crabs /2", MASS::crabs, "FL", "CW", 2, "MASS::crabs"),
  real_rows("Earthquake /3", nlme::Earthquake, "distance", "accel", 3, "nlme::Earthquake"),
  real_subjects("ChickWeight by chick", datasets::ChickWeight, "Time", "weight", "Chick", "Diet",
                "datasets::ChickWeight"),
  real_subjects("Oxboys", nlme::Oxboys, "age", "height", "Subject", note = "nlme::Oxboys"),
  real_subjects("BodyWeight", nlme::BodyWeight, "Time", "weight", "Rat", "Diet", "nlme::BodyWeight"),
  real_subjects("Milk", nlme::Milk, "Time", "protein", "Cow", "Diet", "nlme::Milk"),
  real_subjects("Soybean", nlme::Soybean, "Time", "weight", "Plot", "Variety", "nlme::Soybean"),
  real_subjects("Spruce", nlme::Spruce, "days", "logSize", "Tree", "plot", "nlme::Spruce"),
  real_subjects("sleepstudy", lme4::sleepstudy, "Days", "Reaction", "Subject", note = "lme4::sleepstudy"),
  real_subjects("CO2 by plant", datasets::CO2, "conc", "uptake", "Plant", "Type", "datasets::CO2"),
  # the records of "Earthquake /3" and "attenu /2" (the same 182 records)
  # with whole quakes split in halves and the quake passed as the subject
  real_subjects("Earthquake by quake", nlme::Earthquake, "distance", "accel", "Quake",
                note = "nlme::Earthquake"),
  real_subjects("attenu by event", transform(datasets::attenu, ldist = log(dist)), "ldist", "accel",
                "event", note = "datasets::attenu, log distance"),
  # few subjects per group: a study's own split where it has 4 to 6 per
  # group, else subjects drawn from a larger one
  real_subjects("IGF lots 5/5", nlme::IGF, "age", "conc", "Lot", note = "nlme::IGF"),
  real_subjects("Ovary 6/5", nlme::Ovary, "Time", "follicles", "Mare", note = "nlme::Ovary"),
  real_subjects("Theoph 6/6", datasets::Theoph, "Time", "conc", "Subject", note = "datasets::Theoph"),
  real_subjects("Loblolly 7/7", datasets::Loblolly, "age", "height", "Seed", note = "datasets::Loblolly"),
  real_subjects("Oxboys 4/4", nlme::Oxboys, "age", "height", "Subject", note = "nlme::Oxboys",
                per_group = 4L),
  real_subjects("Oxboys 5/5", nlme::Oxboys, "age", "height", "Subject", note = "nlme::Oxboys",
                per_group = 5L),
  real_subjects("Oxboys 6/6", nlme::Oxboys, "age", "height", "Subject", note = "nlme::Oxboys",
                per_group = 6L),
  real_subjects("Sitka 4/4", MASS::Sitka, "Time", "size", "tree", note = "MASS::Sitka",
                per_group = 4L),
  real_subjects("Sitka 5/5", MASS::Sitka, "Time", "size", "tree", note = "MASS::Sitka",
                per_group = 5L),
  real_subjects("Sitka 6/6", MASS::Sitka, "Time", "size", "tree", note = "MASS::Sitka",
                per_group = 6L),
  real_subjects("Loblolly 4/4/4", datasets::Loblolly, "age", "height", "Seed", note = "datasets::Loblolly",
                per_group = 4L, groups = 3L),
  real_subjects("Orthodont 5/5", nlme::Orthodont, "age", "distance", "Subject",
                note = "nlme::Orthodont", per_group = 5L))

# One null data set of an entry, from the current random state.
real_null_data <- function(e) {
  if (e$kind == "rows") {
    n <- length(e$x)
    return(list(x = e$x, y = e$y, group = sample(rep_len(seq_len(e$groups), n))))
  }
  if (!is.null(e$per_group)) {
    drawn <- sample(e$subjects, e$per_group * e$groups)
    of_subject <- stats::setNames(rep(seq_len(e$groups), each = e$per_group), drawn)
    keep <- e$subject %in% drawn
    return(list(x = e$x[keep], y = e$y[keep], group = unname(of_subject[e$subject[keep]]),
                subject = e$subject[keep]))
  }
  of_subject <- stats::setNames(sample(e$labels), e$subjects)
  list(x = e$x, y = e$y, group = as.integer(factor(of_subject[e$subject])), subject = e$subject)
}
