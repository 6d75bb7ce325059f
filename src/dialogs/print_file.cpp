// Printing to a PDF file replaced whole (see print_file.h).
#include "dialogs/print_file.h"

#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/print.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {
void tellFailure(zWindow *parent, const std::string &file, const char *reason)
{
    zMessage(parent, kitFormat("Unable to print to file %s: %s.", file.c_str(), reason).c_str(), "Print Error",
             MB_OK | MB_ICONEXCLAMATION);
}
} // namespace

int zatPrintToFile(zWindow *parent, zPane *pane, zPrinterDisplay *display, const char *jobName)
{
    const std::string file = display->outputFile();
    safe_output out;
    if (!out.open(file)) {
        tellFailure(parent, file, out.error() == EINVAL ? "not a file that can be replaced" : std::strerror(out.error()));
        return 0;
    }
    // The printer opens the temporary file by its name and writes it
    // itself; this stream only holds it until the rename.
    display->writeTo(out.temp_path());
    zPrintJob job(pane, display, 400, jobName);
    const int pages = job.go();
    if (pages == 0) {
        out.discard();
        tellFailure(parent, file, "the PDF document could not be written whole");
        return 0;
    }
    if (!out.commit()) {
        tellFailure(parent, file, std::strerror(out.error()));
        return 0;
    }
    return pages;
}
