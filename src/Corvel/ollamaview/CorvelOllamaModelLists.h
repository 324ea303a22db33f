#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelOllamaClient.h"

class CorvelOllamaSurfaceModel;
class CorvelSpinner;
class CorvelUnderlineTabButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// An installed model's row: a button over the whole row that selects it.
class CorvelOllamaInstalledRow : public QAbstractButton {
    Q_OBJECT
public:
    CorvelOllamaInstalledRow(const CorvelOllamaModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    const CorvelOllamaModel& model() const { return m_model; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {200, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelOllamaModel m_model;
    CorvelInk m_ink;
    bool m_selected = false;
};

// A catalog model's row: its name, its size (when it has one) and a
// Download button, disabled while a download runs.
class CorvelOllamaCatalogRow : public QWidget {
    Q_OBJECT
public:
    CorvelOllamaCatalogRow(const CorvelOllamaModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    const CorvelOllamaModel& model() const { return m_model; }
    QPushButton* downloadButton() const { return m_download; }
    QLabel* sizeLabel() const { return m_size; }

private:
    CorvelOllamaModel m_model;
    QPushButton* m_download = nullptr;
    QLabel* m_size = nullptr;
};

// The first pane of the Ollama surface: the Installed and Available tabs,
// the installed list with its selection, the catalog with its search and
// per-model download, and the download box with the running download's
// progress. All of it is drawn from the surface model and calls its
// operations.
class CorvelOllamaModelLists : public QWidget {
    Q_OBJECT
public:
    CorvelOllamaModelLists(CorvelOllamaSurfaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    CorvelUnderlineTabButton* tabButton(int index) const { return m_tabs.value(index); }
    QList<CorvelOllamaInstalledRow*> installedRows() const { return m_installedRows; }
    QList<CorvelOllamaCatalogRow*> catalogRows() const { return m_catalogRows; }
    QWidget* installedEmptyState() const { return m_installedEmpty; }
    QWidget* noMatchState() const { return m_noMatch; }
    QLabel* catalogCount() const { return m_catalogCount; }
    CorvelSpinner* catalogSpinner() const { return m_catalogSpinner; }
    QLabel* catalogError() const { return m_catalogError; }
    QLineEdit* searchField() const { return m_search; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* downloadButton() const { return m_download; }
    QWidget* progressBlock() const { return m_progressBlock; }
    QLabel* progressTitle() const { return m_progressTitle; }
    QLabel* progressStatus() const { return m_progressStatus; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The bar's value (0…1) for a progress record; nothing: indeterminate.
    static std::optional<double> progressFraction(const std::optional<CorvelOllamaPullProgress>& progress);
    // Whether the no-match state shows for this filtered list and search.
    static bool showsNoMatch(qsizetype filteredCount, const QString& search);

private:
    QWidget* makeTabBar();
    QWidget* makeInstalledSection();
    QWidget* makeCatalogSection();
    QWidget* makeDownloadBox();
    void refresh();
    void refreshInstalled();
    void refreshCatalog();
    void refreshDownloadBox();

    CorvelOllamaSurfaceModel& m_model;
    CorvelInk m_ink;
    QList<CorvelUnderlineTabButton*> m_tabs;
    QStackedWidget* m_sections = nullptr;
    QLabel* m_installedCount = nullptr;
    QStackedWidget* m_installedStack = nullptr;
    QWidget* m_installedEmpty = nullptr;
    QVBoxLayout* m_installedList = nullptr;
    QList<CorvelOllamaInstalledRow*> m_installedRows;
    QList<CorvelOllamaModel> m_shownInstalled;
    QLabel* m_catalogCount = nullptr;
    CorvelSpinner* m_catalogSpinner = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_catalogStack = nullptr;
    QLabel* m_catalogError = nullptr;
    QVBoxLayout* m_catalogList = nullptr;
    QList<CorvelOllamaCatalogRow*> m_catalogRows;
    QList<CorvelOllamaModel> m_shownCatalog;
    QWidget* m_noMatch = nullptr;
    QStackedWidget* m_downloadStack = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_download = nullptr;
    QWidget* m_progressBlock = nullptr;
    QLabel* m_progressTitle = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressStatus = nullptr;
    QPushButton* m_cancel = nullptr;
};
