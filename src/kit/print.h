// Printing: a printer display is a display context on pages of a PDF file
// chosen through the printer setup question; a print job asks a pane to
// draw page after page.
#pragma once

#include "kit/display.h"

#include <memory>
#include <string>

class zWindow;
class zPane;

class zPrinterDisplay : public zDisplay {
public:
    zPrinterDisplay();
    ~zPrinterDisplay() override;
    bool isValid() const { return true; }
    // Pages the user asked for (1-based, inclusive).
    int firstPage() const { return first_; }
    int lastPage() const { return last_; }
    void setFirstPage(int p) { first_ = p; }
    void setLastPage(int p) { last_ = p; }
    // The page being printed (1-based).
    int currentPage() const { return current_; }
    void setCurrentPage(int p) { current_ = p; }
    // The printer setup question; true when confirmed. Output goes to the
    // PDF file named by the answer.
    bool printerSetup(zWindow *parent);
    std::string outputFile() const { return file_; }
    // Writes the pages into this open descriptor (a temporary file the
    // caller made, renamed over the output file once the document is
    // whole) instead of the output file: the file written is the one made,
    // never opened again by a name. The descriptor stays the caller's.
    void writeTo(int fd);
    // Starts, advances and ends the document (kit use). beginDoc is false
    // when the file cannot be opened for writing.
    [[nodiscard]] bool beginDoc();
    void newPage();
    void endDoc();
    // After the document ended: whether the file holds the whole document
    // (every write succeeded and it ends with the PDF trailer; a full disk
    // leaves it cut short).
    [[nodiscard]] bool documentWhole() const;
    // After a document that was not whole: the system's reason a write of
    // it failed ("No space left on device", "File too large"); empty when
    // no write was refused (the document was cut short otherwise).
    std::string writeFailure() const;
private:
    struct Impl;
    std::unique_ptr<Impl> p;
    int first_ = 1, last_ = 9999, current_ = 1;
    std::string file_;
    int writeTo_ = -1;
};

// Prints a pane: page by page from the first page while the pane has more
// pages and the last page is not passed.
class zPrintJob {
public:
    zPrintJob(zPane *pane, zPrinterDisplay *display, int jobDialogId, const char *jobName);
    // Runs the job; the number of pages printed, 0 when the document
    // could not be begun or was not written whole.
    [[nodiscard]] int go();
    const std::string &name() const { return name_; }
private:
    zPane *pane_;
    zPrinterDisplay *display_;
    std::string name_;
};
