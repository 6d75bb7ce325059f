// Every modal question of the program: message boxes with Windows-style
// style bits and result codes, file open and save dialogs and the printer
// setup. All go through one replaceable hook, so tests answer them without
// showing anything; with no hook the window system shows real dialogs.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class zWindow;

// Message box style bits and result codes.
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_BUTTONMASK = 0xF,
    MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0
};
enum { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// One modal question.
struct kitModalRequest {
    enum Kind { MessageBox, FileOpen, FileSave, PrinterSetup } kind = MessageBox;
    std::string title;
    std::string text;       // message boxes
    unsigned style = 0;     // message boxes
    std::string fileName;   // file dialogs: the initial name or pattern
    std::vector<std::pair<std::string, std::string>> filters; // (label, pattern)
};

// The answer: a result code (IDOK, IDCANCEL, IDYES, IDNO...) and, for file
// dialogs and the printer setup, the chosen file name.
struct kitModalAnswer {
    int result = IDCANCEL;
    std::string fileName;
};

using kitModalHook = std::function<kitModalAnswer(const kitModalRequest &)>;
// Installs a hook (an empty one restores the real dialogs); returns the old.
kitModalHook kitSetModalHook(kitModalHook hook);
// Asks the question through the hook or the real dialog.
kitModalAnswer kitAsk(zWindow *parent, const kitModalRequest &req);

// A message box; the result is one of the ID* codes.
class zMessage {
public:
    zMessage(zWindow *parent, const char *text, const char *title, unsigned style = MB_OK | MB_ICONEXCLAMATION);
    int result() const { return result_; }
    bool isOk() const { return result_ == IDOK; }
    bool isYes() const { return result_ == IDYES; }
    bool isNo() const { return result_ == IDNO; }
    bool isCancel() const { return result_ == IDCANCEL; }
private:
    int result_;
};

// File open and save dialogs: completed() tells whether the user chose a
// file, name() gives it. Filters are (label, pattern) pairs.
class zFileForm {
public:
    bool completed() const { return ok_; }
    const std::string &name() const { return name_; }
protected:
    // Asks for a file name with a dialog of that kind.
    zFileForm(kitModalRequest::Kind kind, zWindow *parent, const char *title, const char *initial,
              const std::vector<std::pair<std::string, std::string>> &filters);
private:
    bool ok_ = false;
    std::string name_;
};

class zFileOpenForm : public zFileForm {
public:
    zFileOpenForm(zWindow *parent, const char *title, const char *initial,
                  const std::vector<std::pair<std::string, std::string>> &filters)
        : zFileForm(kitModalRequest::FileOpen, parent, title, initial, filters) {}
};

class zFileSaveAsForm : public zFileForm {
public:
    zFileSaveAsForm(zWindow *parent, const char *title, const char *initial,
                    const std::vector<std::pair<std::string, std::string>> &filters)
        : zFileForm(kitModalRequest::FileSave, parent, title, initial, filters) {}
};

// True when a file of that name exists.
bool kitFileExists(const char *path);
// Before a file is written over: when a file of that name exists, asks
// "File already exists, overwrite it?" (OK, Cancel). True when there is no
// such file or the user chose OK.
[[nodiscard]] bool kitConfirmOverwrite(zWindow *parent, const char *path);
