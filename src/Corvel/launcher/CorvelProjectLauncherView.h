#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class CorvelIconButton;
class CorvelLauncherProjectList;
class CorvelProjectLauncherModel;
class CorvelThemeManager;
class QLabel;
class QLineEdit;
class QPushButton;

// The launcher window's content: the application's icon, name and version,
// the search over the remembered projects, the New, Clone and Open buttons
// and the project list. It is keyboard-first: the search has the focus each
// time the view is shown, Up and Down move the selection through the list,
// Return opens the selected project.
class CorvelProjectLauncherView : public QWidget {
    Q_OBJECT
public:
    enum class Direction { up, down, left, right };

    static constexpr int kSearchWidth = 560;
    static constexpr int kSearchHeight = 46;

    // The clone sheet over the launcher; nothing when the subsystem that
    // makes it is not there.
    using CloneSheet = std::function<QWidget*(QWidget* parent, const QUrl& destination,
                                              std::function<void(const QUrl&)> openProject)>;

    CorvelProjectLauncherView(CorvelProjectLauncherModel& model, CorvelThemeManager& themeManager,
                              QWidget* parent = nullptr);

    CorvelProjectLauncherModel& model() const { return m_model; }
    int selectedIndex() const { return m_selectedIndex; }
    void openSelectedProject();
    void moveSelection(Direction direction);
    void focusSearch();
    void showCloneRepository();
    void setCloneSheet(CloneSheet factory) { m_cloneSheet = std::move(factory); }
    // The version the badge shows: the bundle's short version string.
    static QString versionText();
    // The images of the symbols the launcher's first frame shows (the search
    // field's, the buttons', a project row's), drawn at `devicePixelRatio`
    // before the view is made: the launch draws them while it waits for the
    // fonts, which they do not need.
    static void drawSymbolsAhead(CorvelThemeManager& themeManager, qreal devicePixelRatio);

    QLineEdit* searchField() const { return m_search; }
    QLabel* keyHint() const { return m_hint; }
    CorvelIconButton* clearButton() const { return m_clear; }
    QLabel* versionBadge() const { return m_version; }
    QLabel* appIcon() const { return m_icon; }
    QPushButton* newProjectButton() const { return m_newProject; }
    QPushButton* cloneButton() const { return m_clone; }
    QPushButton* openButton() const { return m_open; }
    CorvelLauncherProjectList* projectList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSelectedIndex(int index);
    void queryChanged();
    void restyle();

    CorvelProjectLauncherModel& m_model;
    CorvelThemeManager& m_themeManager;
    int m_selectedIndex = 0;
    CloneSheet m_cloneSheet;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_searchBox = nullptr;
    QLabel* m_searchSymbol = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_hint = nullptr;
    CorvelIconButton* m_clear = nullptr;
    QPushButton* m_newProject = nullptr;
    QPushButton* m_clone = nullptr;
    QPushButton* m_open = nullptr;
    CorvelLauncherProjectList* m_list = nullptr;
};
