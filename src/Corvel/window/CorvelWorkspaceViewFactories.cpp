/*
 * Keeps one application-wide set of view factories and lets several registrations share a slot.
 * Each add call wraps the factory already there in a new one, so a request runs through the
 * registrations from the oldest to the newest until one returns a view.
 */
#include "CorvelWorkspaceViewFactories.h"

#include <QWidget>

CorvelWorkspaceViewFactories& CorvelWorkspaceViewFactories::installed()
{
    static CorvelWorkspaceViewFactories factories;
    return factories;
}

namespace {

// Chains `make` for the slot `slot` after the factory's earlier views.
template <typename Slot>
void addAfter(std::function<QWidget*(CorvelNativeWorkspaceModel&, Slot)>& factory, Slot slot,
              CorvelWorkspaceViewFactories::View make)
{
    factory = [earlier = factory, slot, make = std::move(make)](CorvelNativeWorkspaceModel& model, Slot asked) -> QWidget* {
        // The earlier factory is asked first, so a later registration for the same slot is used
        // only when the earlier ones return null.
        if (QWidget* view = earlier ? earlier(model, asked) : nullptr)
            return view;
        return asked == slot ? make(model) : nullptr;
    };
}

}  // namespace

void CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID panel, View make)
{
    addAfter(installed().panel, panel, std::move(make));
}

void CorvelWorkspaceViewFactories::addRightColumnSurface(CorvelRightColumnSurface surface, View make)
{
    addAfter(installed().rightColumn, surface, std::move(make));
}

void CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface surface, View make)
{
    addAfter(installed().resultsSurface, surface, std::move(make));
}

QWidget* CorvelWorkspaceViewFactories::makeSlot(const View& factory, CorvelNativeWorkspaceModel& model,
                                                const char* objectName)
{
    // An unset factory and one that returns null end alike, so the caller gets a widget either
    // way.
    QWidget* view = factory ? factory(model) : nullptr;
    if (!view)
        view = new QWidget;
    view->setObjectName(QString::fromLatin1(objectName));
    return view;
}
