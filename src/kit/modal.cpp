// Modal questions: message boxes, file dialogs and the printer setup, each
// answered by the installed hook or, without one, by a real dialog.
#include "kit/modal.h"
#include "kit/app.h"
#include "kit/qt_private.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>
#include <sys/stat.h>

namespace {
// Guards theHook; kitAsk copies the hook under the lock and calls it after releasing it, so a hook
// may itself call kitSetModalHook without blocking.
std::mutex hookMutex;
kitModalHook theHook;

// Example: ("Text files", "*.txt") becomes "Text files (*.txt)"; labels are joined with ";;", and
// an empty list gives an empty string.
QString filterString(const std::vector<std::pair<std::string, std::string>> &filters)
{
    QStringList parts;
    for (const auto &f : filters) {
        QString label = kitQ(f.first.c_str());
        // A label already naming its pattern is used as is.
        if (!label.contains('('))
            label += " (" + kitQ(f.second.c_str()) + ")";
        parts << label;
    }
    return parts.join(";;");
}

kitModalAnswer realMessageBox(QWidget *parent, const kitModalRequest &req)
{
    QMessageBox box(parent);
    // Application-modal: no window (nor its mediator) can be closed while
    // the question waits.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(kitQ(req.title.c_str()));
    box.setText(kitQ(req.text.c_str()));
    // The low four bits of style choose the buttons and the next four the icon; an unknown icon
    // code shows no icon.
    switch (req.style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    std::vector<std::pair<QAbstractButton *, int>> buttons;
    auto add = [&](const char *text, QMessageBox::ButtonRole role, int code) {
        buttons.push_back({box.addButton(QString::fromLatin1(text), role), code});
    };
    // MB_OK and any unknown button code both give a single OK button.
    switch (req.style & MB_BUTTONMASK) {
    case MB_OKCANCEL: add("OK", QMessageBox::AcceptRole, IDOK); add("Cancel", QMessageBox::RejectRole, IDCANCEL); break;
    case MB_ABORTRETRYIGNORE:
        add("Abort", QMessageBox::RejectRole, IDABORT); add("Retry", QMessageBox::AcceptRole, IDRETRY);
        add("Ignore", QMessageBox::AcceptRole, IDIGNORE); break;
    case MB_YESNOCANCEL:
        add("Yes", QMessageBox::YesRole, IDYES); add("No", QMessageBox::NoRole, IDNO);
        add("Cancel", QMessageBox::RejectRole, IDCANCEL); break;
    case MB_YESNO: add("Yes", QMessageBox::YesRole, IDYES); add("No", QMessageBox::NoRole, IDNO); break;
    case MB_RETRYCANCEL: add("Retry", QMessageBox::AcceptRole, IDRETRY); add("Cancel", QMessageBox::RejectRole, IDCANCEL); break;
    default: add("OK", QMessageBox::AcceptRole, IDOK); break;
    }
    box.exec();
    kitModalAnswer a;
    // Default when the clicked button is none of those added: IDNO for Yes/No, IDOK for OK alone,
    // IDCANCEL for every other set; a match in the loop below replaces it.
    a.result = (req.style & MB_BUTTONMASK) == MB_YESNO ? IDNO : IDCANCEL;
    if ((req.style & MB_BUTTONMASK) == MB_OK) a.result = IDOK;
    for (auto &b : buttons)
        if (box.clickedButton() == b.first)
            a.result = b.second;
    return a;
}

kitModalAnswer realDialog(QWidget *parent, const kitModalRequest &req)
{
    kitModalAnswer a;
    switch (req.kind) {
    case kitModalRequest::MessageBox:
        return realMessageBox(parent, req);
    case kitModalRequest::FileOpen:
    case kitModalRequest::FileSave: {
        QString initial = kitQ(req.fileName.c_str());
        // A start name holding a pattern such as "*.txt" is not a file name, so the dialog opens
        // with none.
        if (initial.contains('*')) initial.clear();
        // DontConfirmOverwrite leaves the overwrite question to the caller, such as
        // kitConfirmOverwrite.
        QString name = req.kind == kitModalRequest::FileOpen
            ? QFileDialog::getOpenFileName(parent, kitQ(req.title.c_str()), initial, filterString(req.filters), nullptr,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getSaveFileName(parent, kitQ(req.title.c_str()), initial, filterString(req.filters), nullptr,
                                           QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) {
            a.result = IDOK;
            a.fileName = kitS(name);
        }
        return a;
    }
    case kitModalRequest::PrinterSetup: {
        // Printing goes to a PDF file chosen here. As in the other file
        // dialogs, the dialog asks nothing about an existing file: the
        // print refuses a file of the session first, then asks itself.
        QString name = QFileDialog::getSaveFileName(parent, kitQ(req.title.c_str()), QString(),
                                                    QStringLiteral("PDF Files (*.pdf)"), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) {
            a.result = IDOK;
            a.fileName = kitS(name);
        }
        return a;
    }
    }
    // Reached only for a kind outside the enum; the answer keeps its IDCANCEL default and an empty
    // name.
    return a;
}
}

kitModalHook kitSetModalHook(kitModalHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    // The previous hook goes back to the caller, which can reinstall it later.
    kitModalHook old = std::move(theHook);
    theHook = std::move(hook);
    return old;
}

kitModalAnswer kitAsk(zWindow *parent, const kitModalRequest &req)
{
    kitModalHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = theHook;
    }
    if (hook)
        return hook(req);
    // Only the real dialogs need kitInit; a hook answers without it.
    kitInit();
    QWidget *pw = parent ? parent->widget() : nullptr;
    // A child control's widget is replaced by its top-level window, so the dialog is parented to a
    // window.
    if (pw && !pw->isWindow())
        pw = pw->window();
    return realDialog(pw, req);
}

zMessage::zMessage(zWindow *parent, const char *text, const char *title, unsigned style)
{
    kitModalRequest r;
    r.kind = kitModalRequest::MessageBox;
    r.text = text ? text : "";
    r.title = title ? title : "";
    r.style = style;
    result_ = kitAsk(parent, r).result;
}

zFileForm::zFileForm(kitModalRequest::Kind kind, zWindow *parent, const char *title, const char *initial,
                     const std::vector<std::pair<std::string, std::string>> &filters)
{
    kitModalRequest r;
    r.kind = kind;
    r.title = title ? title : "";
    r.fileName = initial ? initial : "";
    r.filters = filters;
    kitModalAnswer a = kitAsk(parent, r);
    // An OK answer with an empty name still counts as not completed, and name() stays empty.
    ok_ = a.result == IDOK && !a.fileName.empty();
    if (ok_) name_ = a.fileName;
}

bool kitFileExists(const char *path)
{
    struct stat st;
    // A null path gives false without calling stat; any entry stat finds, a directory included,
    // counts as existing.
    return path && ::stat(path, &st) == 0;
}

bool kitConfirmOverwrite(zWindow *parent, const char *path)
{
    // When no such file exists, nothing is asked and the write may go ahead.
    if (!kitFileExists(path))
        return true;
    return zMessage(parent, "File already exists, overwrite it?", "QUELP Passage", MB_OKCANCEL | MB_ICONQUESTION)
        .isOk();
}
