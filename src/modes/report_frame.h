// Report back end: writes the report of a window's selection - the chosen
// variables of the chosen items of one category, or of every category - as
// pages of fixed-width columns that fit the chosen line length, into a new
// private temporary file whose name the window shows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct report_info;
struct report_choice;
struct report_struct;
struct report_var;
struct period_list_struct;

// Line length of reports (80, 104, 140 or 1024 from the window); 80 at start.
extern int g_report_line_length;

constexpr int REPORT_LABEL_WIDTH = 21;
constexpr int REPORT_COLUMN_WIDTH = 11;

// Value columns of one page at the current line length (at least 1).
int report_page_columns();

// The variables placed on one page, in table order: the element range
// [first, end) of each (a period list has the range 0..1). An array that
// does not fit is split over pages.
struct report_page_entry {
    int var;
    int first;
    int end;
};
struct report_page {
    std::vector<report_page_entry> entries;
};

// Where the next page starts.
struct report_pager {
    int next_var = 0;
    int next_element = 0;
};

// Fills the next page of the selected variables; 0 when nothing is left.
int get_next_var_list(const report_var *table, const report_struct *selection,
                      report_pager *state, report_page *page);

// Five heading lines: each column's name (array elements with "_[n]") cut
// at underscores, the last piece on the fifth line.
void write_report_header(FILE *file, const report_var *table, const report_page *page);
// One row: the page's values of the record (index: second-level entry or
// output slot), then a newline.
void do_report(FILE *file, const report_var *table, const report_page *page, const void *record,
               int index);
// Elements [first, end) of one variable; -1 for an unknown kind (logged).
[[nodiscard]] int report_write_var(FILE *file, const report_var *row, const void *record, int index, int first,
                     int end);
// A period list as "a-b:v, c-d(e-f), ..." wrapped at the line length with
// continuation lines indented to the label width; returns the column
// reached.
int write_period(FILE *file, const period_list_struct *list, int column, int nested);

// The report of one category into an open file.
void write_data(FILE *file, const report_info *info, const report_choice *category);

// Name of a new temporary file holding the category's report; empty after
// "Couldn't open a temporary file in the report tool.". The caller removes
// the file.
[[nodiscard]] std::string write_current_report_file(const report_info *info, const report_choice *category);
// Name of a new temporary file holding the reports of every category that
// has a selected variable and, with an item list, a selected item; empty
// after "Couldn't open a temporary file in the report stuff.".
[[nodiscard]] std::string write_all_report_file(const report_info *info);
