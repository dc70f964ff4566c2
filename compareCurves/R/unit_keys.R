# Keys of the observations and of the bootstrap's units made from the data
# alone, so that a result does not depend on the labels of the groups or
# subjects, the order of the group factor's levels or the order of the rows.
# They are made from ranks: an observation's key from the rank of its x
# among the distinct design points and of its y among the distinct
# responses, so that adding a constant to y or multiplying it by a positive
# number keeps every key (as long as no two responses become equal in
# rounding). Arithmetic on whole numbers below 2^53 and bitwXor on 31-bit
# ones, exact everywhere.

key_prime <- 2147483647  # 2^31 - 1

# A 31-bit word mixed with a constant c (below 2^21): multiplication modulo
# the prime, then the high half folded onto the low one, twice; k * c + c
# stays below 2^53, so every step is exact.
mix_word <- function(k, c) {
  for (round in 1:2) {
    k <- modulo_prime(k * c + c)
    i <- as.integer(k)
    k <- as.double(bitwXor(i, bitwShiftR(i, 16L)))
  }
  k
}

# v modulo the prime for whole numbers 0 <= v < 2^53: the quotient's
# rounding puts the remainder at most one prime off, which the last step
# puts right (the same as v %% key_prime, and faster).
modulo_prime <- function(v) {
  r <- v - floor(v / key_prime) * key_prime
  r + key_prime * ((r < 0) - (r >= key_prime))
}

# Two words of an observation from the ranks (whole numbers) of its design
# point and its response.
point_words <- function(xr, yr)
  list(point_word(xr, yr), mix_word(modulo_prime(mix_word(xr, 1299709) + yr), 1664525 %% 2097152))

point_word <- function(xr, yr) mix_word(modulo_prime(mix_word(xr, 1597463) + yr), 1046527)

# Dense ranks of the distinct values of v (equal values, equal ranks).
dense_rank <- function(v) match(v, sort(unique(v)))

# The key of each observation's place among observations tied in x: a word
# unrelated to the size of its response (the canonical order, canonical_order.R).
tie_key <- function(x, y) point_word(dense_rank(x), dense_rank(y))

# The bootstrap's units, numbered by the rank of a key of their own data:
# each observation (subject NULL) or each subject is keyed by its
# observations' (x, y) ranks and by its group's data, a sum modulo the
# prime of mixed keys, so a multiset key that depends neither on the order
# of the rows nor on any label. The group's key tells apart units with the
# same data in different groups. Units with the same key have the same data
# in groups of the same data: exchanging their multipliers exchanges equal
# things, so the result stays (up to the chance of equal 62-bit keys of
# different data). Returns list(unit = each observation's unit number,
# n_units).
unit_ranks <- function(x, y, group, subject = NULL) {
  w <- point_words(dense_rank(x), dense_rank(y))
  own <- if (is.null(subject)) seq_along(y) else match(subject, unique(subject))
  # each unit's multiset key: sums of at most 2^22 words are exact
  unit_sum <- if (is.null(subject)) function(v) v
              else function(v) modulo_prime(as.vector(rowsum(v, own, reorder = TRUE)))
  k1 <- unit_sum(mix_word(w[[1L]], 1103515))
  k2 <- unit_sum(mix_word(w[[2L]], 1812433))
  unit_group <- as.integer(group)[match(seq_along(k1), own)]
  group_sum <- function(v) modulo_prime(as.vector(rowsum(v, unit_group, reorder = TRUE)))
  g1 <- group_sum(mix_word(k1, 1234567))[match(unit_group, sort(unique(unit_group)))]
  g2 <- group_sum(mix_word(k2, 2147001 %% 2097152))[match(unit_group, sort(unique(unit_group)))]
  u1 <- mix_word(modulo_prime(mix_word(g1, 1013904) + k1), 1640531)
  u2 <- mix_word(modulo_prime(mix_word(g2, 1597334) + k2), 1103515)
  rank <- integer(length(u1))
  rank[order(u1, u2)] <- seq_along(u1)
  list(unit = rank[own], n_units = length(u1))
}
