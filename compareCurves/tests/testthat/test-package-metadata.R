test_that("citation() gives the title, the year of the release and its version, with no warning", {
  desc <- utils::packageDescription("compareCurves")
  expect_warning(cit <- utils::citation("compareCurves"), NA)
  expect_length(cit, 1L)
  expect_identical(cit$year, substr(desc$Date, 1L, 4L))
  expect_match(cit$year, "^20[0-9]{2}$")
  expect_match(cit$title, "Multiscale Comparison of Regression Curves", fixed = TRUE)
  expect_match(cit$note, paste("version", desc$Version), fixed = TRUE)
  expect_match(format(cit, style = "text"), cit$year, fixed = TRUE)
})

test_that("NEWS has a section for the installed version, the newest first", {
  news_file <- system.file("NEWS.md", package = "compareCurves")
  skip_if(news_file == "", "NEWS.md is not installed (devtools::load_all)")
  versions <- sub("^# compareCurves ", "", grep("^# ", readLines(news_file), value = TRUE))
  expect_identical(versions[1L], as.character(utils::packageVersion("compareCurves")))
  expect_true(all(grepl("^[0-9]+\\.[0-9]+\\.[0-9]+$", versions)))
  expect_identical(versions, as.character(sort(package_version(versions), decreasing = TRUE)))
})
