// Client-area sizing of dialog frames.
#include "kit/frame_size.h"

#include "kit/dialog_geometry.h"
#include "kit/window.h"

#include <QWidget>

void kitSetClientSizeAndMinimum(zFrameWin *frame, int width, int height)
{
    if (!frame || !frame->clientWidget())
        return;
    QWidget *client = frame->clientWidget();
    // A client whose least and largest sizes match is fixed by its layout, so it is fixed again at
    // the new size; otherwise only the least size moves and it may still grow.
    if (client->minimumSize() == client->maximumSize())
        client->setFixedSize(width, height);
    else
        client->setMinimumSize(width, height);
    client->resize(width, height);
    kitFitFrameToClient(frame);
}
