// How far the level of one spectrum line strays from the true noise
// density by chance. A line's level is an average of few periodograms:
// its power is the true density times a chi-square variable with dof
// degrees of freedom, divided by dof. Three half-overlapping Hann segments
// per captured block, blocks independent of each other.
#pragma once

// The degrees of freedom of one block's estimate at a line other than the
// first and the middle one (those have half as many): three segments of
// sample_count / 2 samples overlapping by half, with the window the
// estimate uses, whose overlap makes them worth fewer than three.
double dof_per_block(int sample_count);

// The probability that a chi-square variable with dof degrees of freedom
// exceeds x (the regularised upper incomplete gamma function Q(dof/2, x/2)).
double chi_square_tail(double dof, double x);

// How many dB over the true density chance lifts a line's level with
// probability tail (0 < tail < 1).
double chance_level_db(double dof, double tail);

// The distance in dB between the upper and the lower quartile of a line's
// level about the true density.
double quartile_spread_db(double dof);

// The degrees of freedom whose quartile spread is spread_db (the inverse
// of quartile_spread_db, from 0.5 to 1e6).
double dof_from_quartile_spread(double spread_db);
