// Printing to PDF through Qt's printer: the setup question names the file,
// the job loops over the pane's pages.
#include "kit/print.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/qt_private.h"

#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pages' device on a descriptor it does not own: written in order,
// gathered into blocks, each block written whole; the first write the
// system refuses stops the writing and its error number is kept (a device
// of Qt's own gives no reason for a write cut short).
class descriptorDevice : public QIODevice {
public:
    explicit descriptorDevice(int fd) : fd_(fd) {}
    // Everything gathered goes out; false once a write was refused.
    bool drain()
    {
        for (size_t done = 0; err_ == 0 && done < held_.size();) {
            const ssize_t n = ::write(fd_, held_.data() + done, held_.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (n == 0)
                err_ = EIO;
            else if (errno != EINTR)
                err_ = errno;
        }
        held_.clear();
        return err_ == 0;
    }
    // The error number of the refused write; 0 when none was.
    int failure() const { return err_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 n) override
    {
        if (err_ != 0)
            return -1;
        held_.append(data, size_t(n));
        if (held_.size() >= 65536 && !drain())
            return -1;
        return n;
    }

private:
    int fd_;
    int err_ = 0;
    std::string held_;
};

} // namespace

struct zPrinterDisplay::Impl {
    std::unique_ptr<QPrinter> printer;
    // Writing into a descriptor: the device on it and the PDF writer with
    // the printer's page layout and resolution.
    std::unique_ptr<descriptorDevice> out;
    std::unique_ptr<QPdfWriter> writer;
    void newPage()
    {
        if (writer)
            writer->newPage();
        else
            printer->newPage();
    }
};

zPrinterDisplay::zPrinterDisplay() : p(std::make_unique<Impl>())
{
    kitInit();
    p->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->printer->setOutputFormat(QPrinter::PdfFormat);
    p->printer->setResolution(300);
    setDevice(p->printer.get());
}

zPrinterDisplay::~zPrinterDisplay()
{
    endDoc();
}

bool zPrinterDisplay::printerSetup(zWindow *parent)
{
    kitModalRequest r;
    r.kind = kitModalRequest::PrinterSetup;
    r.title = "Print";
    kitModalAnswer a = kitAsk(parent, r);
    if (a.result != IDOK || a.fileName.empty())
        return false;
    file_ = a.fileName;
    p->printer->setOutputFileName(kitQ(file_.c_str()));
    return true;
}

void zPrinterDisplay::writeTo(int fd)
{
    endDoc();
    setDevice(p->printer.get());
    p->writer.reset();
    p->out.reset();
    writeTo_ = fd;
    if (fd < 0)
        return;
    // The descriptor stays open after the device goes: its owner checks
    // and closes it.
    p->out = std::make_unique<descriptorDevice>(fd);
    if (!p->out->open(QIODevice::WriteOnly)) {
        p->out.reset();
        return;
    }
    p->writer = std::make_unique<QPdfWriter>(p->out.get());
    p->writer->setResolution(p->printer->resolution());
    p->writer->setPageLayout(p->printer->pageLayout());
    p->writer->setCreator(p->printer->creator());
    setDevice(p->writer.get());
}

bool zPrinterDisplay::beginDoc()
{
    if (file_.empty() || (writeTo_ >= 0 && !p->writer))
        return false;
    lock();
    if (!painting()) {
        endDoc();
        return false;
    }
    return true;
}

bool zPrinterDisplay::documentWhole() const
{
    // The PDF writer reports no failed write; a document it finished ends
    // with "%%EOF" and a line break.
    char tail[16] = {};
    ssize_t n = 0;
    if (writeTo_ >= 0) {
        // The device keeps the first failed write; the tail is read back
        // through the same descriptor.
        if (!p->out || p->out->failure() != 0)
            return false;
        struct stat st;
        if (::fstat(writeTo_, &st) != 0 || st.st_size < off_t(sizeof tail - 1))
            return false;
        n = ::pread(writeTo_, tail, sizeof tail - 1, st.st_size - off_t(sizeof tail - 1));
    } else {
        FILE *f = std::fopen(file_.c_str(), "rb");
        if (!f)
            return false;
        if (std::fseek(f, -long(sizeof tail - 1), SEEK_END) == 0)
            n = ssize_t(std::fread(tail, 1, sizeof tail - 1, f));
        std::fclose(f);
    }
    return n > 0 && std::strstr(tail, "%%EOF") != nullptr;
}

std::string zPrinterDisplay::writeFailure() const
{
    if (!p->out || p->out->failure() == 0)
        return std::string();
    return std::strerror(p->out->failure());
}

void zPrinterDisplay::newPage()
{
    p->newPage();
}

void zPrinterDisplay::endDoc()
{
    while (lockCount() > 0)
        unlock();
    // Everything the writer buffered reaches the descriptor.
    if (p->out)
        (void)p->out->drain(); // a refused write is kept for documentWhole and writeFailure
}

zPrintJob::zPrintJob(zPane *pane, zPrinterDisplay *display, int, const char *jobName)
    : pane_(pane), display_(display), name_(jobName ? jobName : "")
{
}

int zPrintJob::go()
{
    if (!display_ || !pane_ || !display_->beginDoc())
        return 0;
    int pages = 0;
    int page = std::max(1, display_->firstPage());
    for (;;) {
        display_->setCurrentPage(page);
        if (pages > 0)
            display_->newPage();
        zRect r(0, 0, display_->width(), display_->height());
        pane_->print(display_, &r);
        ++pages;
        if (!pane_->morePages() || page >= display_->lastPage())
            break;
        ++page;
    }
    display_->endDoc();
    return display_->documentWhole() ? pages : 0;
}
