// Process-wide run state shared by the main thread and the run thread:
// the run_mode words, the output-settings lock, the version text and the
// names of the mortality classes.
#pragma once

#include <atomic>
#include <cstdint>

struct monte_object;

// Every word is read and written whole; each has one meaning, so a reader
// never needs two words to agree.
struct run_mode_struct {
    std::atomic<int32_t> running{0};           // 1 while a run is active; cleared by Cancel
    std::atomic<int32_t> batch{0};             // 1 when the command line holds b
    std::atomic<int32_t> mode{0};              // 0 none, 1 scenario, 2 Monte Carlo, 3/4 real-time
    std::atomic<int32_t> stop{0};              // stop request for flow and gas computations
    std::atomic<int32_t> summary_each_game{0}; // the u letter: a summary after every game
    std::atomic<monte_object *> job{nullptr};  // the Monte Carlo job, or null
};

extern run_mode_struct run_mode;
extern std::atomic<int32_t> lock_output_settings;

// Mortality classes of the run, indexed by the run's class.
enum { MORTALITY_GAS_PRED = 0, MORTALITY_SIMPLE = 1, NUM_MORTALITY_CLASSES = 2 };
extern const char *const mortality_class_names[NUM_MORTALITY_CLASSES];

// "QUELP v1.6.0 (Solaris 2.x)": the same buffer on every call.
const char *get_program_version();
