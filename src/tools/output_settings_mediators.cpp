// Output-settings check-box mediators. Every store is a plain cell write
// on the control's table; the ticked box itself is stored afterwards and
// refreshes the page.
#include "tools/output_settings_mediators.h"

#include "app/data_container.h"

// Dams: "all" is column C - 2, "Flow Ind." column C - 1.
void ZasDamOutputCBDMedBase::doBoxInteractions(int row, int column, int value)
{
    datContainer *c = table();
    const int N = rows(), C = columns();
    if (!c || C < 2)
        return;
    if (column == C - 1) {
        // At most one row keeps the flow indicator.
        if (value)
            for (int r = 0; r < N; ++r)
                if (r != row)
                    store(c, r, C - 1, 0);
        return;
    }
    if (row == 0) {
        const int from = column == C - 2 ? 0 : column, to = column == C - 2 ? C - 3 : column;
        for (int r = 1; r < N; ++r)
            for (int k = from; k <= to; ++k) store(c, r, k, value);
        return;
    }
    if (column == C - 2)
        for (int k = 0; k <= C - 3; ++k) store(c, row, k, value);
}

// Reaches: "all" is column C - 1.
void ZasReachOutputCBDMedBase::doBoxInteractions(int row, int column, int value)
{
    datContainer *c = table();
    const int N = rows(), C = columns();
    if (!c || C < 1)
        return;
    if (row == 0) {
        const int from = column == C - 1 ? 0 : column, to = column == C - 1 ? C - 2 : column;
        for (int r = 1; r < N; ++r)
            for (int k = from; k <= to; ++k) store(c, r, k, value);
        return;
    }
    if (column == C - 1)
        for (int k = 0; k <= C - 2; ++k) store(c, row, k, value);
}

// Headwaters: no "all" column; the "all" row copies a column down.
void ZasHeadwOutputCBDMedBase::doBoxInteractions(int row, int column, int value)
{
    datContainer *c = table();
    if (!c || row != 0)
        return;
    for (int r = 1; r < rows(); ++r) store(c, r, column, value);
}
