// A larger river made in code for the Monte Carlo benchmark and the golden
// tests: a main stem of 20 dams with a tributary of 10 dams joining below
// its sixth dam, release sites along both, and a season with a spring
// freshet, fish spill and planned spill at every dam.
#pragma once

#include <string>

// Writes `dir`/big.desc (the river) and `dir`/big.dat (the season with
// `releases` releases, 100 in the benchmark; variance on unless
// `suppress_variance`).
void write_generated_river(const std::string &dir, int releases = 100,
                           bool suppress_variance = false);
