// The equation editor's mediator: binds an equation window to one
// equation data control and keeps its graph showing the curve of the
// equation being edited. The boxes choose the site, the species or stock
// and the form; each parameter has a slider within its range; every slider
// movement changes the control's cached copy and redraws the curve; a
// change of form loads that form's default parameters.
#pragma once

#include "dialogs/dialog_base.h"

#include <memory>
#include <vector>

class idcEquationBase;
class datContainer;
class ZatEquationBase;
class ZatEquationFactory;
class ZatEquationDialogBase;
class ZatGraphDataToken;
class ZatGraphPane;
class ZatGraphSubMediator;

class ZasDialogMedEquationBase : public ZatDialogMedBase {
public:
    // site: the entry of box 0 selected first (null or not listed: the first).
    ZasDialogMedEquationBase(idcEquationBase *control, ZatEquationDialogBase *dialog, const char *site);
    ~ZasDialogMedEquationBase() override;

    void listUpdate() override;
    void cbApply(const int) override;
    void cbApplyAll(const int) override;
    void cbReset(const int) override;
    void cbHelp(const int) override;
    void cbControlRegistration(ZatItem *item) override;
    void cbEditSliderDoubleModified(const double value, const int k) override;
    void cbStaticComboBox3(const int index) override;
    virtual void setupGraph();
    virtual void addListItems(const char *site);
    virtual void updateGraph();
    virtual void updateEquation();
    void insertSubMediator(ZatGraphSubMediator *sub);
    void removeSubMediator(int isA);

    // The cached container of the equation shown, or null.
    datContainer *shown();
    ZatGraphDataToken *token() const { return token_; }
    ZatEquationBase *evaluator() const { return evaluator_; }
    ZatEquationDialogBase *equationDialog() const { return eqDialog_; }

private:
    std::string key(int box);
    void newToken(datContainer *c);

    ZatEquationBase *evaluator_ = nullptr;
    ZatEquationFactory *factory_;
    idcEquationBase *eqControl_;
    ZatGraphPane *pane_ = nullptr;
    ZatGraphDataToken *token_ = nullptr;
    ZatEquationDialogBase *eqDialog_;
    std::vector<std::unique_ptr<ZatGraphSubMediator>> subs_;
    int selections_[3] = {-2, -2, -2};
};

// Opens the equation editor of a request id (4108, 4300-4306, 4350-4355)
// for a site; layout 822 when large, else 833. Null for another id.
zWindow *zasOpenEquationDialog(zWindow *parent, int requestId, const char *site, int large);

// Lets the mediator builder open equation editors.
void registerEquationEditors();
