// Control ids of the Monte Carlo tool's window, shared by its window side
// and its run side.
#pragma once

namespace monte_tool_ids {

// Ids of the push buttons, the radio buttons, check boxes, edit lines and
// lists whose notifications the tool handles.
enum {
    B_NEW = 700, B_DELETE = 701, B_RENAME = 716, B_OK = 710, B_CANCEL = 706, B_APPLY = 707,
    B_RESET = 712, B_APPLY_ALL = 708, B_RESET_ALL = 713, B_HELP = 711, B_SET_NGAME = 719,
    B_SET_ALL_NGAME = 720, B_GET_DIR = 717, B_GET_FLOW = 718, B_RUN = 530, B_SET_FILE = 722,
    B_SET_ALL_FILE = 723, B_GET_YEAR_FILE = 721, B_GO = 724, B_USE_FLOW = 725, B_USE_NFILES = 726,
    B_CANCEL_RUN = 727,
    R_FLOW_ARCH = 670, R_FLOW_USER = 671, R_SPILL_ARCH = 672, R_SPILL_USER = 673, R_ELEV_ARCH = 674,
    R_ELEV_USER = 675, T_SPILL = 678, T_ELEV = 679,
    C_SUPPLEMENTAL = 680, C_LOCK = 681,
    E_YEAR = 642, E_FILENAME = 645, E_CURDIR = 640, E_FLOWARCH = 641, E_NGAMES = 643, E_NFILES = 644,
    T_CURDIR = 650, T_FLOWARCH = 651, T_YEAR = 652,
    L_ALTERNS = 620, L_YEARS = 621, L_FILES = 622, CB_ALTERNS = 770,
    G_EDITED = 790, G_RUN = 791,
    // The run's counters and their text gauges.
    T_GAMES = 760, T_YEARS = 761, T_ALTERNS = 762, T_GAMES_GAUGE = 690, T_YEARS_GAUGE = 691,
    T_ALTERNS_GAUGE = 692
};

} // namespace monte_tool_ids
