// Report categories and variable tables: what a report window offers (the
// categories of the input report - dams, reaches, headwaters, species,
// stocks, transport, the run - and the one category of the Monte Carlo
// report), the selection lists of items and variables, the variable tables
// with one accessor per variable, and the lookups from an item name to the
// model record whose values are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct period_list_struct;
struct river_segment;
struct dam_part;
struct reach_part;
struct headwater_part;
struct translist;
struct species;
struct stock;
struct run_struct;

// Value kinds of a variable.
enum {
    RV_FLOAT = 0,        // float of the looked-up record
    RV_INT = 1,          // int of the looked-up record
    RV_SPEC_FLOAT = 2,   // float of the record's per-species entry (second-level index)
    RV_SPEC_INT = 3,     // int of the record's per-species entry
    RV_SPEC_ARRAY = 4,   // float of the record's per-species float array
    RV_PERIOD = 5,       // period list, written as text
    RV_OUTPUT = 6        // float of the result in the given output slot
};

// One value read through an accessor. `present` is 0 when there is nothing
// to write (an empty output slot, an index outside the record's table).
struct report_value {
    int present = 1;
    float f = 0.0f;
    int32_t i = 0;
    const period_list_struct *period = nullptr;
};

// Reads element `element` of the variable from `record`; `index` is the
// second-level entry (species) or the output slot, used by kinds 2 to 6.
typedef report_value (*report_get_fn)(const void *record, int index, int element);

// A row of a variable table; a table ends with a row whose name is null.
struct report_var {
    int vartype;
    const char *name;
    int count;  // consecutive values; 1 for a scalar, 0 for a period list
    report_get_fn get;
};

// Index of each table in the input report's table array.
enum {
    RT_DAM_SPEC = 0,
    RT_DAM = 1,
    RT_SPECIES = 2,
    RT_RELEASE = 3,
    RT_TRANSPORT = 4,
    RT_HEADWATER = 5,
    RT_REACH_SPEC = 6,
    RT_REACH = 7,
    RT_RUN = 8,
    RT_STOCK = 9
};

extern const report_var dam_spec_vars[];
extern const report_var dam_vars[];
extern const report_var species_vars[];
extern const report_var release_vars[];
extern const report_var transport_vars[];
extern const report_var headwater_vars[];
extern const report_var reach_spec_vars[];
extern const report_var reach_vars[];
extern const report_var run_vars[];
extern const report_var stock_vars[];
extern const report_var monte_vars[];

// A selection list: names with one selected byte each.
struct report_struct {
    int table = 0;
    int count = 0;
    std::string title;
    std::vector<std::string> names;
    std::vector<unsigned char> selected;  // count entries, 1 = selected
};

typedef const void *(*report_lookup_fn)(const char *name);
typedef const char *const *(*report_names_fn)();
typedef report_struct *(*report_list_fn)();

// One category of a report window; a category table ends with a row whose
// name is null.
struct report_choice {
    const char *name;         // also the row label when there is no item list
    int table;                // index of its variable table
    int flag;                 // 1 for "transport" only (read by the window)
    report_lookup_fn lookup;  // item name -> record
    report_names_fn varnames;
    report_list_fn items;     // null: one unnamed item
    report_list_fn index;     // second-level list, or null
    report_list_fn index2;    // third-level list, or null
    report_struct *variables; // set by the window; null until then
};

struct report_info {
    const char *title;
    report_choice *choices;          // ended by a row whose name is null
    const report_var *const *tables; // indexed by report_choice::table, ended by null
};

// "Input Report Tool" (nine categories) and "Monte Report Tool" ("alterns").
extern report_info input_report_info;
extern report_info monte_report_info;

// A null-terminated copy of a table's row names.
const char *const *create_names_list(const report_var *table);
// A list over the names of a name-list function, nothing selected; the
// caller owns it (destroy_report_list).
report_struct *get_var_list(int table, report_names_fn names);
void destroy_report_list(report_struct *list);

// Names of each table, built on first use and kept (the same array on
// every call).
const char *const *get_dam_varnames();
const char *const *get_dam_spec_varnames();
const char *const *get_species_varnames();
const char *const *get_stock_varnames();
const char *const *get_release_varnames();
const char *const *get_transport_varnames();
const char *const *get_headwater_varnames();
const char *const *get_reach_varnames();
const char *const *get_reach_spec_varnames();
const char *const *get_run_varnames();
const char *const *get_output_varnames();

// Item lists, kept with their selections and brought in line with the
// model on every call: when the model's items are no longer the names a
// list holds, the list is made anew over them, the names chosen before and
// still present chosen (an item that is gone is no longer chosen; one that
// comes is not chosen). Unchanged, a list is the same object as before.
report_struct *get_dam_list();
report_struct *get_dam_spec_list();
report_struct *get_headwater_list();
report_struct *get_reach_list();
report_struct *get_reach_spec_list();
report_struct *get_species_list();
report_struct *get_species_index();
report_struct *get_stock_list();
report_struct *get_stock_index();
// The dams that have a transport operation now.
report_struct *get_transport_list();
// A new list of all segments of either type, nothing selected (caller owns).
report_struct *get_river_list(int type1, int type2);
// Frees every kept item list and name list (used when the river changes
// and at shutdown).
void free_report_lists();

// Takes the rows a report window shows into a list's choices, by name, so
// that a row always acts on the item it shows: an item's flag becomes
// whether a row showing its name is chosen; an item no row shows (one that
// came since the rows were made) keeps its flag, and a row whose item is
// gone from the list acts on nothing. 1 when the rows are the list's names
// in its order; 0 when the window must show the list again.
int report_take_rows(report_struct *list, const std::vector<std::string> &rows,
                     const std::vector<unsigned char> &chosen);

// Lookups by exact name; null and a message when not found.
const dam_part *get_dam_segment(const char *name);
const reach_part *get_reach_segment(const char *name);
const headwater_part *get_headwater_segment(const char *name);
const translist *get_transport_segment(const char *name);
const species *get_species_by_name(const char *name);
const stock *get_stock_by_name(const char *name);
const run_struct *get_run();

// 1 when the category has a variable selection with a selected entry.
int report_variables_set(const report_info *info, const report_choice *category);
// -1 without an item list, 0 when its list is missing or has nothing
// selected, 1 otherwise.
int report_categories_set(const report_info *info, const report_choice *category);
