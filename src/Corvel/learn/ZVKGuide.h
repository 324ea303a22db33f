#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <optional>

#include "CorvelViewUtil.h"
#include "QXLoader.h"

class QLineEdit;
class QListWidget;
class QStackedLayout;
class QXLoader;

// The guide book's two columns: the chapter list (filtered by the search)
// and the selected chapter's page.
class ZVKGuideViewController : public ZVKView {
    Q_OBJECT
public:
    explicit ZVKGuideViewController(QWidget* parent = nullptr);
    ~ZVKGuideViewController() override;

    // The chapter index shown; it stays while the search hides its row.
    std::optional<qint64> selection() const { return m_selection; }
    void select(std::optional<qint64> index);
    QListWidget* sidebar() const { return m_sidebar; }
    // The page of the selected chapter; none while nothing is shown.
    // The chapter page (a ZVKMDVC), or the sentence saying why the web engine could not show it.
    QWidget* markdownView() const { return m_markdown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildRootView();
    void reloadSidebar();
    void updateDetail();

    QXLoader* m_loader = nullptr;
    QListWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QPointer<QWidget> m_markdown;
    std::optional<qint64> m_selection = 1;
    // The chapters the list's rows show, in order.
    QList<QXChapterRef> m_listed;
};

// The "Learn" window: the search field in its toolbar, the guide in it.
class ZVKGuideWindowController : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString frameKey = QStringLiteral("NSWindow Frame guide1");

    explicit ZVKGuideWindowController(QWidget* parent = nullptr);

    QLineEdit* searchItemObj() const { return m_search; }
    ZVKGuideViewController* contentViewController() const { return m_content; }
    void showWindow(QObject* sender);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();

    QLineEdit* m_search = nullptr;
    ZVKGuideViewController* m_content = nullptr;
    QTimer m_frameSave;
    bool m_restored = false;
};

// The guide book window, one per process.
class ZVKGuide : public QObject {
    Q_OBJECT
public:
    // Shows the one "Learn" window (made, and the guide's folders set up,
    // on the first call). `sender` is passed on and otherwise unused.
    static void show_guide_window(QObject* sender = nullptr);
    // The guide once made; none before the first showing.
    static ZVKGuide* existing();

    ZVKGuideWindowController* pref_wc() const { return m_pref_wc; }

private:
    ZVKGuide();
    ZVKGuideWindowController* m_pref_wc = nullptr;
};
