// The table of window hooks and the notice shown for a hook not installed.
#include "app/window_openers.h"

#include "app/q1main.h"
#include "kit/modal.h"

WindowOpeners &windowOpeners()
{
    static WindowOpeners openers;
    return openers;
}

void showNotAvailable()
{
    zMessage(appWin, "This command is not available yet.", "QUELP Passage", MB_OK | MB_ICONINFORMATION);
}
