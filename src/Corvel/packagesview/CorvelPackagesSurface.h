#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelPackageRows.h"
#include "CorvelPackageSheets.h"
#include "CorvelPackagesState.h"
#include "CorvelWorkspaceState.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class CorvelPackageDetailsPane;
class CorvelUnderlineTabButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

// The lists of the Packages surface.
enum class CorvelPackagesTab { pypi, installed };

namespace CorvelPackagesTabs {
QList<CorvelPackagesTab> allCases();
QString rawValue(CorvelPackagesTab tab);
QString title(CorvelPackagesTab tab);
}  // namespace CorvelPackagesTabs

// The Packages surface of the results dock: the package-index search with
// its status, the install target, the results and installed lists beside
// the details pane, and the footer with the package and update counts. It
// keeps only its tab and which chooser or sheet is shown; everything else
// it reads from the model on each change and every control calls the model.
class CorvelPackagesSurface : public QWidget {
    Q_OBJECT
public:
    // Which content the list pane shows.
    enum class Content { searching, results, resultsEmpty, installed, installedEmpty };

    static constexpr int versionColumn = 70;
    static constexpr int columnGap = 22;
    static constexpr int footerHeight = 25;
    static constexpr int columnHeaderHeight = 21;

    CorvelPackagesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // Puts the surface into every project window's results dock.
    static void install();

    // The installed list: one entry per installed record, or per text line
    // when there are none; never sorted, filtered or merged.
    static QList<CorvelPackageEntry> installedEntries(const CorvelWorkspacePackagesState& packages);
    // Records whose latest version is known and differs from the installed one.
    static int availableUpdateCount(const CorvelWorkspacePackagesState& packages);
    // "1 update", "0 updates", "3 updates".
    static QString updateCountText(int count);
    static std::optional<QUrl> projectPageURL(const QString& name);

    CorvelPackagesTab selectedTab() const { return m_selectedTab; }
    void selectTab(CorvelPackagesTab tab);
    Content content() const { return m_content; }
    bool diskImporterPresented() const { return m_fileDialog != nullptr; }
    bool vcsInstallerPresented() const { return m_vcsSheet != nullptr; }
    bool repositoriesPresented() const { return m_repositoriesSheet != nullptr; }

    // What the controls do.
    void runSearch();
    void presentDiskImporter();
    void presentVCSInstaller();
    void presentRepositories();
    // A file chosen in the "From Disk…" chooser.
    void installChosenFile(const QString& path);
    // The more-sources menu and the rows' context menus for the state now.
    QList<CorvelMenuRow> moreSourcesRows() const;
    QList<CorvelMenuRow> searchRowMenu(int row) const;
    QList<CorvelMenuRow> installedRowMenu(int row) const;

    // The parts (tests and accessibility).
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* searchButton() const { return m_searchButton; }
    QWidget* searchSpinner() const { return m_searchSpinner; }
    QToolButton* moreSourcesButton() const { return m_moreSources; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* targetLabel() const { return m_target; }
    CorvelUnderlineTabButton* tabButton(CorvelPackagesTab tab) const;
    CorvelPackageListView* resultsList() const { return m_resultsList; }
    CorvelPackageListView* installedList() const { return m_installedList; }
    CorvelActionEmptyState* resultsEmptyState() const { return m_resultsEmpty; }
    CorvelActionEmptyState* installedEmptyState() const { return m_installedEmpty; }
    QLabel* searchingLabel() const { return m_searchingText; }
    CorvelPackageDetailsPane* detailsPane() const { return m_details; }
    QLabel* footerLabel() const { return m_footer; }
    QLabel* updateCountLabel() const { return m_updates; }
    QFileDialog* fileDialog() const { return m_fileDialog; }
    CorvelVCSInstallSheet* vcsSheet() const { return m_vcsSheet; }
    CorvelPackageRepositoriesSheet* repositoriesSheet() const { return m_repositoriesSheet; }
    QSplitter* splitter() const { return m_split; }

public Q_SLOTS:
    void refresh();

private:
    QWidget* makeHeader();
    QWidget* makeListPane();
    QWidget* makeFooter();
    void showRowMenu(const QList<CorvelMenuRow>& rows, const QPoint& globalPosition);
    void selectResult(int row);
    void selectEntry(int row);
    void upgradeEntry(int row);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    CorvelPackagesTab m_selectedTab = CorvelPackagesTab::pypi;
    Content m_content = Content::resultsEmpty;

    QLineEdit* m_searchField = nullptr;
    QPushButton* m_searchButton = nullptr;
    QWidget* m_searchSpinner = nullptr;
    QToolButton* m_moreSources = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_target = nullptr;
    QSplitter* m_split = nullptr;
    QList<CorvelUnderlineTabButton*> m_tabs;
    QStackedWidget* m_listStack = nullptr;
    QWidget* m_searchingPage = nullptr;
    QLabel* m_searchingText = nullptr;
    CorvelPackageListView* m_resultsList = nullptr;
    CorvelPackageListView* m_installedList = nullptr;
    CorvelActionEmptyState* m_resultsEmpty = nullptr;
    CorvelActionEmptyState* m_installedEmpty = nullptr;
    CorvelPackageDetailsPane* m_details = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_updates = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<CorvelVCSInstallSheet> m_vcsSheet;
    QPointer<CorvelPackageRepositoriesSheet> m_repositoriesSheet;
};
