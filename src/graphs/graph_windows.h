// Installs the graph windows' hooks: equation editors by request id, a
// river site's graph by kind, any request id for a named site, and the
// save dialog of the graph data file.
#pragma once

void registerGraphWindows();

// The box of a graph's Save while a run computes its results.
extern const char kSaveWhileComputing[];
