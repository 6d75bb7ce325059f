// Parameterised relations of the model (spill passage, gas, mortality,
// migration, delay, guidance, transport): the equation record and the
// table of default records, one per equation id.
#pragma once

enum {
    EQN_MAX_PARAMS = 10, // parameter slots of a record
    NUM_EQUATIONS = 55   // ids 0 to 54
};

struct eqn_param {
    float value;
    float min;
    float max;
    const char *name; // shared string of the default table, never freed
};

// Copied as a whole; names point into the default table.
struct equation {
    int id;          // 0 to 54: selects the formula
    int num_shown;   // parameters the equation window shows as sliders
    int num_params;  // parameter slots in use (a data file may set 0 .. num_params - 1)
    int num_written; // parameters the data-file writer writes
    int index;       // -1, or the parameter the equation windows vary
    eqn_param param[EQN_MAX_PARAMS]; // unused slots are zero
    const char *display_name;        // formula or title shown by the windows
};

// The default record of every id, in id order.
extern const equation eqn_dflt_tab[NUM_EQUATIONS];

// The default record of the id, or null for an id outside 0..54.
const equation *find_default_eq(int id);
