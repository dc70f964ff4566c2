# The test on a real data set shipped with R: the weights of chicks on four
# diets (ChickWeight), weight ~ Time | Diet. Writes the regions table and the
# plot beside this script.
# Usage: Rscript validation/archive/real_data/chick_weight.R, with the package
# installed (tools/install-r-package.sh build/R-library; R_LIBS=build/R-library).
suppressPackageStartupMessages(library(compareCurves))
here <- "validation/archive/real_data"
r <- multiscale_test(weight ~ Time | Diet, data = ChickWeight, n_sim = 1000, seed = 1)
print(r)
reg <- regions(r, combine = TRUE)
print(reg, digits = 3, row.names = FALSE)
utils::write.csv(reg, file.path(here, "chick_weight_regions.csv"), row.names = FALSE)
grDevices::png(file.path(here, "chick_weight_plot.png"), 1500, 1000, res = 110)
plot(r, bands = TRUE)
grDevices::dev.off()
