// Code-built menus, menu lookup by command id, and toolbar extras, on the
// native menu bar and toolbar that the frame and zToolbar made.
#include "kit/menu.h"
#include "kit/qt_private.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// Property holding an action's command id; idOf reads it and gives -1 for an action never tagged.
const char kIdProp[] = "kitMenuId";

// Finds the top widget's direct child bar; with make, creates a non-native bar and, when the top
// uses a QVBoxLayout, sets it as that layout's menu bar.
QMenuBar *barOf(zFrameWin *frame, bool make)
{
    if (!frame || !frame->widget())
        return nullptr;
    QWidget *top = frame->widget();
    auto *bar = top->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar && make) {
        bar = new QMenuBar(top);
        bar->setNativeMenuBar(false);
        if (auto *v = qobject_cast<QVBoxLayout *>(top->layout()))
            v->setMenuBar(bar);
    }
    return bar;
}

int idOf(const QAction *a)
{
    QVariant v = a->property(kIdProp);
    return v.isValid() ? v.toInt() : -1;
}

// Recurses into submenus through addMenu; each leaf action gets its id tagged and is wired to the
// frame.
void fill(zFrameWin *frame, QMenu *menu, const zMenu &src)
{
    for (const zMenu::Item &it : src.items()) {
        if (it.separator) {
            menu->addSeparator();
        } else if (it.sub) {
            fill(frame, menu->addMenu(kitQ(it.text.c_str())), *it.sub);
        } else {
            QAction *a = menu->addAction(kitQ(it.text.c_str()));
            int id = it.id;
            a->setProperty(kIdProp, id);
            // The menu is the context of both connections, so they end when the menu is destroyed;
            // the id is captured by value.
            QObject::connect(a, &QAction::triggered, menu, [frame, id]() { frame->sendCommand(id); });
            QObject::connect(a, &QAction::hovered, menu, [frame, id]() {
                if (kitHears(frame))
                    frame->menuHighlight(id);
            });
        }
    }
}

// Only leaf actions reach f; an action carrying a submenu is replaced by a walk of that submenu's
// actions.
template <class F> void forEachAction(const QList<QAction *> &actions, F &&f)
{
    for (QAction *a : actions) {
        if (QMenu *m = a->menu())
            forEachAction(m->actions(), f);
        else
            f(a);
    }
}

// Calls f for every matching leaf, not only the first; nothing happens when the frame has no bar.
template <class F> void forEachWithId(zFrameWin *frame, int id, F &&f)
{
    QMenuBar *bar = barOf(frame, false);
    if (!bar)
        return;
    forEachAction(bar->actions(), [&](QAction *a) {
        if (!a->isSeparator() && idOf(a) == id)
            f(a);
    });
}

// Builds the tree depth first; only leaves that are not separators get an id, so drop-downs and
// submenus keep -1.
kitMenuNode nodeOf(QAction *a)
{
    kitMenuNode n;
    n.separator = a->isSeparator();
    n.text = kitS(a->text());
    n.checkable = a->isCheckable();
    n.checked = a->isChecked();
    n.enabled = a->isEnabled();
    if (QMenu *m = a->menu()) {
        for (QAction *c : m->actions())
            n.children.push_back(nodeOf(c));
    } else if (!n.separator) {
        n.id = idOf(a);
    }
    return n;
}

} // namespace

void zMenu::append(int id, const char *text)
{
    Item it;
    it.id = id;
    it.text = text ? text : "";
    items_.push_back(std::move(it));
}

void zMenu::appendSeparator()
{
    Item it;
    it.separator = true;
    items_.push_back(std::move(it));
}

void zMenu::appendPopup(const char *text, zMenu *sub)
{
    Item it;
    it.text = text ? text : "";
    // A null sub becomes an empty menu, so a popup item always has a submenu.
    it.sub.reset(sub ? sub : new zMenu);
    items_.push_back(std::move(it));
}

void kitAppendMenu(zFrameWin *frame, const char *title, zMenu *menu)
{
    // The menu is owned from here on, so it is deleted at return also when no bar can be found or
    // made.
    std::unique_ptr<zMenu> owned(menu);
    QMenuBar *bar = barOf(frame, true);
    if (!bar)
        return;
    QMenu *m = bar->addMenu(kitQ(title));
    if (owned)
        fill(frame, m, *owned);
}

// Walks the resource records and the bar's actions side by side: a popup record takes the next
// action and descends into its submenu, a popup end returns to the parent level, an item record
// tags the next action with its id.
void kitTagMenuIds(zFrameWin *frame, int menuResId)
{
    auto *items = static_cast<const kitMenuItem *>(zAppFindResource(menuResId, RES_MENU));
    QMenuBar *bar = barOf(frame, false);
    if (!items || !bar)
        return;
    // setMenu builds the bar in record order: walk both together.
    struct Level {
        QList<QAction *> actions;
        int next = 0;
    };
    std::vector<Level> stack{{bar->actions(), 0}};
    for (const kitMenuItem *m = items; m->type != MENU_END; ++m) {
        Level &lv = stack.back();
        // The bar's own level is never popped, so a stray popup end does not empty the stack.
        if (m->type == MENU_POPUP_END) {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        // Stops at the first mismatch; items tagged before it keep their ids.
        if (lv.next >= lv.actions.size())
            return; // the bar is not the one this resource built
        QAction *a = lv.actions[lv.next++];
        if (m->type == MENU_POPUP) {
            if (!a->menu())
                return;
            stack.push_back({a->menu()->actions(), 0});
        } else if (m->type == MENU_ITEM) {
            // A record of any other type, such as a separator, uses up its action without tagging
            // it.
            a->setProperty(kIdProp, m->id);
        }
    }
}

void kitMenuCheck(zFrameWin *frame, int id, bool checked)
{
    forEachWithId(frame, id, [&](QAction *a) {
        a->setCheckable(true);
        a->setChecked(checked);
    });
}

bool kitMenuChecked(zFrameWin *frame, int id)
{
    bool on = false;
    // True when any item with this id is checked; the enabled query below works the same way.
    forEachWithId(frame, id, [&](QAction *a) { on = on || a->isChecked(); });
    return on;
}

void kitMenuEnable(zFrameWin *frame, int id, bool enabled)
{
    forEachWithId(frame, id, [&](QAction *a) { a->setEnabled(enabled); });
}

bool kitMenuEnabled(zFrameWin *frame, int id)
{
    bool on = false;
    forEachWithId(frame, id, [&](QAction *a) { on = on || a->isEnabled(); });
    return on;
}

bool kitMenuHover(zFrameWin *frame, int id)
{
    QAction *found = nullptr;
    forEachWithId(frame, id, [&](QAction *a) {
        // The first match in bar order, depth first, is the one hovered; kitMenuTrigger picks the
        // same way.
        if (!found)
            found = a;
    });
    if (found)
        found->hover();
    return found != nullptr;
}

bool kitMenuTrigger(zFrameWin *frame, int id)
{
    QAction *found = nullptr;
    forEachWithId(frame, id, [&](QAction *a) {
        if (!found)
            found = a;
    });
    // trigger flips a checkable action's mark and emits triggered, whose handler sends the id to
    // the frame.
    if (found)
        found->trigger();
    return found != nullptr;
}

std::vector<kitMenuNode> kitMenuBarTree(zFrameWin *frame)
{
    std::vector<kitMenuNode> out;
    if (QMenuBar *bar = barOf(frame, false))
        for (QAction *a : bar->actions())
            out.push_back(nodeOf(a));
    return out;
}

