// Vertical placement of a static text's line within its control, so a row
// label lines up with the check boxes and sliders beside it.
#pragma once

#include "kit/window.h"

// Centres the text of a static text control vertically, keeping its
// horizontal alignment. Does nothing for other controls.
void kitCentreTextVertically(zWindow *label);
// True when the static text's line is centred vertically (tests).
bool kitTextCentredVertically(zWindow *label);
