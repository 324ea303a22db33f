#include "CorvelWindowKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr Qt::KeyboardModifiers kCompared = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

QAction* find(const QList<QAction*>& actions, const QKeySequence& sequence)
{
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            if (QAction* found = find(menu->actions(), sequence)) {
                return found;
            }
            continue;
        }
        if (action->isEnabled() && action->shortcuts().contains(sequence)) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

namespace CorvelWindowKeys {

QAction* menuAction(const QWidget* inside, const QKeyEvent& key)
{
    const QWidget* top = inside ? inside->window() : nullptr;
    const auto* bar = top ? top->findChild<QMenuBar*>() : nullptr;
    if (!bar || key.key() == 0 || key.key() == Qt::Key_unknown) {
        return nullptr;
    }
    return find(bar->actions(), QKeySequence(QKeyCombination(key.modifiers() & kCompared, Qt::Key(key.key()))));
}

bool isEditingKey(const QKeyEvent& key)
{
    for (const QKeySequence::StandardKey standard : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                                                     QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll}) {
        if (key.matches(standard)) {
            return true;
        }
    }
    return false;
}

bool windowTakes(const QWidget* inside, const QKeyEvent& key)
{
    return !isEditingKey(key) && menuAction(inside, key);
}

}  // namespace CorvelWindowKeys
