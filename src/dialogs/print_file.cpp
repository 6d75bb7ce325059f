// Printing to a PDF file replaced whole (see print_file.h).
#include "dialogs/print_file.h"
#include "engine/escaped_name.h"

#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/print.h"
#include "modes/run_files.h"

#include <cstring>
#include <string>

namespace {
void tellFailure(zWindow *parent, const std::string &file, const char *reason)
{
    zMessage(parent, kitFormat("Unable to print to file %s: %s.", escaped_name(file).c_str(), reason).c_str(), "Print Error",
             MB_OK | MB_ICONEXCLAMATION);
}
} // namespace

int zatPrintToFile(zWindow *parent, zPane *pane, zPrinterDisplay *display, const char *jobName)
{
    const std::string file = display->outputFile();
    // Never over a file the session runs on.
    const std::string refusal = write_refusal(file, file_writer::other);
    if (!refusal.empty()) {
        zMessage(parent, refusal.c_str(), "Print Error", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The printer setup's file dialog asks nothing about an existing file,
    // so that the refusal above is the only question for a file of the
    // session; any other existing file is confirmed here.
    if (!kitConfirmOverwrite(parent, file.c_str()))
        return 0;
    // The box below tells every failure; logged as well, it would bring
    // the log window forward over the box.
    safe_output out(false);
    if (!out.open(file)) {
        tellFailure(parent, file, out.reason().c_str());
        return 0;
    }
    // The pages go through the descriptor made with the temporary file,
    // so the file written is the one renamed over the output.
    display->writeTo(out.descriptor());
    zPrintJob job(pane, display, 400, jobName);
    const int pages = job.go();
    // The system's reason when a write was refused (a full disk, the
    // file-size limit), as every other writer's box gives it.
    const std::string reason = pages == 0 ? display->writeFailure() : std::string();
    display->writeTo(-1);
    if (pages == 0) {
        out.discard();
        tellFailure(parent, file, reason.empty() ? "the PDF document could not be written whole" : reason.c_str());
        return 0;
    }
    if (!out.commit()) {
        tellFailure(parent, file, out.reason().c_str());
        return 0;
    }
    return pages;
}
