// The "Runtime Settings" dialog: the three option bits of the current run
// record's runtime_settings (variance suppression, predator density /
// volume interaction, age-dependent FGE) and its mortality class. The
// controls are the only copy: nothing is written before Apply or OK, nor
// while a run works, and nothing is edited while a Monte Carlo run works.
#pragma once

#include "kit/controls.h"

class ZatCornerMarks;

class ZasRunSettings : public zDialogFrame {
public:
    // Layout 811 (10 points) on a large screen, else 839. Loads the
    // controls from the run record and shows the window.
    explicit ZasRunSettings(zWindow *parent);
    ~ZasRunSettings() override;

    // Check boxes from bits 0..2, radio 670 for class 0, 672 for class 1
    // (neither for any other class); hides the corner marks.
    void getSettings();
    // Writes the class (unchanged when no radio is checked) and bits 0..2
    // (higher bits kept), marks the passage outputs invalid and reloads
    // every graph; hides the corner marks.
    void applySettings();
    // 1 when a mortality class is chosen; otherwise asks the user to choose
    // one and gives 0.
    int checkMortClass();
    void showDirty(int show);
    bool dirtyShown() const;
    // While a run works OK and Apply are disabled. While a Monte Carlo run
    // works (the record holds the settings of the alternative running, and
    // its end puts the user's back) Reset and the boxes and radios are too,
    // and a change that arrives then is put back with a box; during a
    // scenario run the edits wait for Apply. At a run's end a window
    // without edits shows the record again.
    void cbRunStatusChanged();
    static void _cbRunStatusChanged(void *receiver);
    int command(zCommandEvt *e) override;

    zCheckBox *box(int id) const;
    zRadioButton *radio(int id) const;
    zPushButton *button(int id) const;

private:
    // The boxes and radios as the record or the user last set them: what
    // a change refused during a Monte Carlo run puts back.
    struct Shown {
        bool bits[3] = {false, false, false};
        bool gasPred = false, simple = false;
    };
    void keepShown();
    void putShownBack();

    ZatCornerMarks *marks_ = nullptr;
    Shown shown_;
};

// Opens the dialog, or shows the one already open.
zWindow *openRunSettings();
