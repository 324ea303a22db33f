#include "CorvelWorkspaceViewFactories.h"

#include <QWidget>

CorvelWorkspaceViewFactories& CorvelWorkspaceViewFactories::installed()
{
    static CorvelWorkspaceViewFactories factories;
    return factories;
}

void CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID panel, View make)
{
    PanelView& factory = installed().panel;
    factory = [earlier = factory, panel, make = std::move(make)](CorvelNativeWorkspaceModel& model,
                                                                  CorvelWorkspacePanelID asked) -> QWidget* {
        if (QWidget* view = earlier ? earlier(model, asked) : nullptr)
            return view;
        return asked == panel ? make(model) : nullptr;
    };
}

QWidget* CorvelWorkspaceViewFactories::makeSlot(const View& factory, CorvelNativeWorkspaceModel& model,
                                                const char* objectName)
{
    QWidget* view = factory ? factory(model) : nullptr;
    if (!view)
        view = new QWidget;
    view->setObjectName(QString::fromLatin1(objectName));
    return view;
}
