// The log window's shared record (see log_record.h).
#include "app/log_record.h"

#include "files/safe_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

logRecord &theLogRecord()
{
    static logRecord record;
    return record;
}

namespace {

// The file is made with a unique name, created exclusively with mode 0600,
// in $TMPDIR or /tmp: nobody else can have made it or read it.
void openLogFile(logRecord &r)
{
    const char *dir = std::getenv("TMPDIR");
    if (!dir || !*dir || std::strlen(dir) > sizeof r.fileName - 32)
        dir = "/tmp";
    std::snprintf(r.fileName, sizeof r.fileName, "%s/quelp1XXXXXX.logfile", dir);
    int fd;
    {
        // Removed by an ending signal too, so noted before a signal can
        // come; kept after a fatal message, whose notice names it.
        ending_signals_held hold;
        fd = mkstemps(r.fileName, 8);
        if (fd >= 0)
            note_temporary(r.fileName, TEMPORARY_FILE_KEPT_AFTER_FATAL);
    }
    if (fd < 0) {
        r.fileName[0] = '\0';
        return;
    }
    r.file = fdopen(fd, "w+");
    if (!r.file) {
        // The file made just now, empty: nothing of the session's is lost
        // or left in it, whatever these say (and nothing may log here:
        // the record's lock is held).
        (void)close(fd);
        (void)unlink(r.fileName);
        forget_temporary(r.fileName);
        r.fileName[0] = '\0';
    }
}

} // namespace

void logWindowMade(logRecord &r)
{
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.file)
        openLogFile(r);
    r.windowMade = true;
}

bool logWrite(logRecord &r, const char *text)
{
    if (!r.file || r.writeFailed)
        return false;
    errno = 0;
    if (std::fputs(text, r.file) >= 0 && std::fflush(r.file) == 0)
        return false;
    r.writeFailed = true;
    r.writeError = errno != 0 ? errno : EIO;
    return true;
}

bool logWaitWhileClosed(logRecord &r, const char *text, size_t bound)
{
    if (!r.windowMade || !text)
        return false;
    const bool failed = logWrite(r, text);
    r.waiting.emplace_back(text);
    r.waitingTotal += r.waiting.back().size();
    while (r.waitingTotal > bound && r.waiting.size() > 1) {
        r.waitingTotal -= r.waiting.front().size();
        r.waiting.pop_front();
    }
    return failed;
}
