// Printing to PDF through Qt's printer: the setup question names the file,
// the job loops over the pane's pages.
#include "kit/print.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/qt_private.h"

#include <QPainter>
#include <QPrinter>

#include <cstdio>
#include <cstring>

struct zPrinterDisplay::Impl {
    std::unique_ptr<QPrinter> printer;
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

void zPrinterDisplay::writeTo(const std::string &path)
{
    writeTo_ = path;
    p->printer->setOutputFileName(kitQ(path.c_str()));
}

bool zPrinterDisplay::beginDoc()
{
    if (file_.empty())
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
    FILE *f = std::fopen((writeTo_.empty() ? file_ : writeTo_).c_str(), "rb");
    if (!f)
        return false;
    char tail[16] = {};
    size_t n = 0;
    if (std::fseek(f, -long(sizeof tail - 1), SEEK_END) == 0)
        n = std::fread(tail, 1, sizeof tail - 1, f);
    std::fclose(f);
    return n > 0 && std::strstr(tail, "%%EOF") != nullptr;
}

void zPrinterDisplay::newPage()
{
    p->printer->newPage();
}

void zPrinterDisplay::endDoc()
{
    while (lockCount() > 0)
        unlock();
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
