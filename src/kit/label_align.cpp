// Vertical placement of static text lines.
#include "kit/label_align.h"
#include "kit/qt_private.h"

#include <QLabel>

void kitCentreTextVertically(zWindow *label)
{
    auto *l = label ? qobject_cast<QLabel *>(label->widget()) : nullptr;
    if (!l)
        return;
    // Only the horizontal bits are kept, so an earlier top or bottom flag is replaced by the
    // vertical centring.
    const Qt::Alignment h = l->alignment() & Qt::AlignHorizontal_Mask;
    l->setAlignment(h | Qt::AlignVCenter);
}

bool kitTextCentredVertically(zWindow *label)
{
    auto *l = label ? qobject_cast<QLabel *>(label->widget()) : nullptr;
    return l && (l->alignment() & Qt::AlignVCenter);
}
