// Printing a pane into the PDF file the printer setup named, replaced
// whole: the pages go into a temporary file beside it, renamed over it only
// once the document is complete, so a failed print keeps the earlier file.
// A file the session runs on (see run_files.h) is refused before anything
// is written (the printer setup asks nothing about an existing file); any
// other existing file is confirmed with "File already exists, overwrite
// it?". A failure is told in a message box with the reason.
#pragma once

class zWindow;
class zPane;
class zPrinterDisplay;

// Runs the print job of `pane` on a display whose printer setup was
// confirmed. The number of pages printed; 0 after telling the failure or
// when the user did not confirm overwriting the file.
[[nodiscard]] int zatPrintToFile(zWindow *parent, zPane *pane, zPrinterDisplay *display, const char *jobName);
