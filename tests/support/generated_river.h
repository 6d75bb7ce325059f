// A larger river made in code for the Monte Carlo benchmark and the golden
// tests: a main stem of 20 dams with a tributary of 10 dams joining below
// its sixth dam, release sites along both, and a season with a spring
// freshet, fish spill and planned spill at every dam. Also a very long
// river for the walks over the river tree: one chain of short reaches.
#pragma once

#include <string>

// Writes `dir`/big.desc (the river) and `dir`/big.dat (the season with
// `releases` releases, 100 in the benchmark; variance on unless
// `suppress_variance`).
void write_generated_river(const std::string &dir, int releases = 100,
                           bool suppress_variance = false);

// Writes `dir`/chain.desc: one river of `segments` segments (at least 2)
// from the mouth up, short reaches of about 0.04 miles with a dam every
// tenth segment, topped by its headwater, with a release site at the top;
// and `dir`/chain.dat: one small release there.
void write_chain_river(const std::string &dir, int segments);
