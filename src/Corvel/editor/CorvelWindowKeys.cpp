#include "CorvelWindowKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

namespace {

constexpr Qt::KeyboardModifiers kCompared = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The actions carrying `sequence`, in menu order.
void collect(const QList<QAction*>& actions, const QKeySequence& sequence, QList<QAction*>& found)
{
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            collect(menu->actions(), sequence, found);
        } else if (action->shortcuts().contains(sequence)) {
            found.append(action);
        }
    }
}

}  // namespace

namespace CorvelWindowKeys {

QKeySequence keysOf(const QKeyEvent& key)
{
    return QKeySequence(QKeyCombination(key.modifiers() & kCompared, Qt::Key(key.key())));
}

QAction* menuAction(const QWidget* inside, const QKeyEvent& key)
{
    const QWidget* top = inside ? inside->window() : nullptr;
    const auto* bar = top ? top->findChild<QMenuBar*>() : nullptr;
    if (!bar || key.key() == 0 || key.key() == Qt::Key_unknown) {
        return nullptr;
    }
    auto* menus = const_cast<QMenuBar*>(bar);
    // A bar that keeps its keys' actions at hand (and their enabled states
    // up to date lazily) answers itself, without its menus walked.
    if (menus->metaObject()->indexOfMethod("enabledActionFor(QKeySequence)") >= 0) {
        QAction* enabled = nullptr;
        QMetaObject::invokeMethod(menus, "enabledActionFor", Qt::DirectConnection, Q_RETURN_ARG(QAction*, enabled),
                                  Q_ARG(QKeySequence, keysOf(key)));
        return enabled;
    }
    QList<QAction*> carrying;
    collect(bar->actions(), keysOf(key), carrying);
    if (carrying.isEmpty()) {
        return nullptr;
    }
    // A bar that brings its enabled states up to date lazily does it before
    // they decide; a key no action carries never waits for that.
    if (menus->metaObject()->indexOfMethod("refreshIfScheduled()") >= 0) {
        QMetaObject::invokeMethod(menus, "refreshIfScheduled", Qt::DirectConnection);
    }
    for (QAction* action : std::as_const(carrying)) {
        if (action->isEnabled()) {
            return action;
        }
    }
    return nullptr;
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
    // Typing stays with the text widget: a printable character without
    // Ctrl, Alt or Meta is never looked up among the menus' keys.
    const QString text = key.text();
    if (!(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !text.isEmpty() &&
        text.at(0).isPrint()) {
        return false;
    }
    return !isEditingKey(key) && menuAction(inside, key);
}

}  // namespace CorvelWindowKeys
