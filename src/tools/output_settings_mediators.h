// The output-settings check-box mediators: which results the model
// records for every dam, reach and headwater. Row 0 ("all") and, for dams
// and reaches, the "all" column act on many boxes at once, and only one
// dam can be the flow indicator.
#pragma once

#include "dialogs/checkbox_dialog.h"

class ZasDamOutputCBDMedBase : public ZatCheckBoxDialogMedBase {
public:
    using ZatCheckBoxDialogMedBase::ZatCheckBoxDialogMedBase;
    ~ZasDamOutputCBDMedBase() override = default;
    void doBoxInteractions(int row, int column, int value) override;
};

class ZasReachOutputCBDMedBase : public ZatCheckBoxDialogMedBase {
public:
    using ZatCheckBoxDialogMedBase::ZatCheckBoxDialogMedBase;
    ~ZasReachOutputCBDMedBase() override = default;
    void doBoxInteractions(int row, int column, int value) override;
};

class ZasHeadwOutputCBDMedBase : public ZatCheckBoxDialogMedBase {
public:
    using ZatCheckBoxDialogMedBase::ZatCheckBoxDialogMedBase;
    ~ZasHeadwOutputCBDMedBase() override = default;
    void doBoxInteractions(int row, int column, int value) override;
};
