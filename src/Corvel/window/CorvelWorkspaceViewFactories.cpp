#include "CorvelWorkspaceViewFactories.h"

#include <QWidget>

CorvelWorkspaceViewFactories& CorvelWorkspaceViewFactories::installed()
{
    static CorvelWorkspaceViewFactories factories;
    return factories;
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
