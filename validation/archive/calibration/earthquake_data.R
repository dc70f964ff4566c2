# nlme::Earthquake as the Earthquake diagnoses read it: distance and peak
# acceleration, the design mapped onto [0, 1] and the default's pilot fit
# (sourced after `ns`, the package's namespace, is set).
x <- nlme::Earthquake$distance
y0 <- nlme::Earthquake$accel
n <- length(x)
x01 <- (x - min(x)) / diff(range(x))
pilot <- ns$local_fit(x01, y0, x01, ns$pilot_bandwidth)$fit
