// A screenshot of a real message box: with no modal hook installed, the
// next message box the program opens is shown by the window system; this
// grabs it into build/screenshots/<name>.png and closes it with its
// default button, so a test can look at a refusal as the user sees it.
#pragma once

#include "dialogs/shots.h"
#include "kit/modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>

struct MessageBoxShot {
    std::string text;  // what the box said
    bool taken = false;
    // The box as grabbed, and the file it goes to: a box shown while the
    // program could not write (a file-size limit, another user's
    // permissions) is saved again with save() once it can.
    QPixmap image;
    std::string path;
    bool save() { return taken = !image.isNull() && image.save(QString::fromStdString(path)); }
};

// Arms the grab; call before the command that opens the box. The result
// is filled when the box has been shown and closed.
inline std::shared_ptr<MessageBoxShot> shootNextMessageBox(const std::string &name)
{
    auto shot = std::make_shared<MessageBoxShot>();
    auto *timer = new QTimer;
    timer->setInterval(10);
    int *tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, shot, name]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (++*tries > 500) { // 5 seconds: no box came
                timer->stop();
                timer->deleteLater();
                delete tries;
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete tries;
        shot->text = box->text().toStdString();
        shot->image = box->grab();
        shot->path = shotPath(name);
        shot->save();
        if (QAbstractButton *b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
            b->click();
        else
            box->done(0);
    });
    timer->start();
    return shot;
}

// Answers the next modal question (a file dialog) with OK and `fileName`
// and then leaves the questions to the window system, so that the box a
// command opens after its file dialog is shown as the user sees it
// (shootNextMessageBox grabs it). The hook in place before is not kept.
inline void answerFileDialogThenShowBoxes(const std::string &fileName)
{
    kitSetModalHook([fileName](const kitModalRequest &) {
        kitSetModalHook(nullptr);
        kitModalAnswer a;
        a.result = IDOK;
        a.fileName = fileName;
        return a;
    });
}
