#pragma once

#include <QPointer>
#include <QTreeWidget>

class CorvelNativeWorkspaceModel;
struct CorvelFileNode;

// The project tree beside the editor: mirrors the model's tree slice and
// opens a file when it is chosen.
class CorvelProjectNavigator : public QTreeWidget {
    Q_OBJECT
public:
    explicit CorvelProjectNavigator(CorvelNativeWorkspaceModel& model, QWidget* parent = nullptr);

private:
    void rebuild();
    void addNode(QTreeWidgetItem* parent, const CorvelFileNode& node, const QSet<QString>& expanded);
    void selectCurrentFile();

    QPointer<CorvelNativeWorkspaceModel> m_model;
};
