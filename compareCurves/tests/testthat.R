library(testthat)
library(compareCurves)

test_check("compareCurves")
