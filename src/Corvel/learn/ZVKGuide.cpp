/*
 * Shows the guide book in a single window: a chapter list beside a web page of the chosen chapter.
 * show_guide_window() makes the one ZVKGuide, which sets up the guide's folders and then the
 * window; the window's content starts loading the page at once but builds its columns when first
 * shown. Typed search text goes to the shared QXLoader, whose chaptersChanged signal refills the
 * list. Choosing a row runs select(), which stores the index and has updateDetail() make, switch
 * or remove the page.
 */
#include "ZVKGuide.h"

#include "CorvelSymbols.h"
#include "CorvelUserDefaults.h"
#include "KoLogger.h"
#include "QXLoader.h"
#include "CorvelWebEngineModule.h"
#include "ZVKGuideUrlUtility.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QThreadPool>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Each row keeps its chapter's index here, not its row number, since a search changes which rows
// exist.
constexpr int kChapterIndexRole = Qt::UserRole + 1;

// Returned by reference so that show_guide_window() can set the pointer and the quit handler can
// clear it.
ZVKGuide*& sharedGuide()
{
    static ZVKGuide* guide = nullptr;
    return guide;
}

// Writes x, y, width and height, for example "610 240 700 600", the form frameFromText() reads
// back.
QString frameText(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Gives nothing unless the text holds exactly four integers: "610 240 700" and "610 240 700 x"
// both fail, while repeated spaces between the numbers do no harm. The size is not range-checked
// here; the window's constructor raises it to the minimum.
std::optional<QRect> frameFromText(const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

// The chapter of the book at `index`: the first of that index in the book's order.
QXChapterRef chapterAt(const QXLoader& loader, std::optional<qint64> index)
{
    if (index) {
        // Looks through the loaded chapters, not the filtered ones, so the selected chapter is
        // still found while the search hides its row.
        for (const QXChapterRef& candidate : loader.loaded_chapters()) {
            if (candidate->index == *index) {
                return candidate;
            }
        }
    }
    return {};
}

}  // namespace

ZVKGuideViewController::ZVKGuideViewController(QWidget* parent) : ZVKView(parent), m_loader(&QXLoader::shared())
{
    setObjectName(QStringLiteral("guideViewController"));
    // The selected chapter's page is made and its load started before any
    // other widget of the window: the page then loads in the web engine's
    // processes while the window is made and shown (it joins the chapter
    // column when that is built).
    const CorvelWebEngineViews* views = CorvelWebEngineModule::views();
    // The selection starts at 1, so the page opened first is that of chapter 1. Without such a
    // chapter, or without the web engine's module, the page stays null and updateDetail() decides
    // later what to show.
    if (const QXChapterRef chapter = chapterAt(*m_loader, m_selection); chapter && views) {
        // The window's first widgets read style icons through the image
        // plugins, a dozen libraries: loaded on a worker while the page is made.
        QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
        // The detail column does not exist yet, so the page belongs to this widget until
        // buildRootView() moves it.
        m_markdown = views->makeGuideChapterView(m_loader, chapter->url, this);
    }
}

ZVKGuideViewController::~ZVKGuideViewController()
{
    ALog.generic_log(QStringLiteral("deinit ZVKGuideViewController"), kolog_level::debug);
}

void ZVKGuideViewController::showEvent(QShowEvent* event)
{
    ZVKView::showEvent(event);
    // The sidebar doubles as the mark that the columns are built: later showings keep the widgets
    // and their state.
    if (!m_sidebar) {
        buildRootView();
    }
}

void ZVKGuideViewController::buildRootView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("guideSplit"));
    split->setChildrenCollapsible(false);
    m_sidebar = new QListWidget(split);
    m_sidebar->setObjectName(QStringLiteral("chapterList"));
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(14, 14));
    m_detail = new QWidget(split);
    m_detail->setObjectName(QStringLiteral("chapterDetail"));
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(8, 0, 0, 0);
    if (m_markdown) {
        m_markdown->setParent(m_detail);
        detailLayout->addWidget(m_markdown);
    }
    split->addWidget(m_sidebar);
    split->addWidget(m_detail);
    // Extra width goes to the page, as the list keeps a stretch factor of 0.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 480});
    layout->addWidget(split);

    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item is null when no row is current; ignoring that keeps the stored selection.
        if (item) {
            select(item->data(kChapterIndexRole).toLongLong());
        }
    });
    connect(m_loader, &QXLoader::chaptersChanged, this, &ZVKGuideViewController::reloadSidebar);
    // The first fill marks the selected row with signals blocked, so select() does not run and the
    // page needs its own update afterwards.
    reloadSidebar();
    updateDetail();
}

void ZVKGuideViewController::reloadSidebar()
{
    if (!m_sidebar) {
        return;
    }
    // Most keystrokes of a search keep the same chapters: their rows (and the
    // selection, which select() keeps) stay as they are.
    if (m_loader->chapters() == m_listed && m_sidebar->count() == m_listed.size()) {
        return;
    }
    // Kept for the comparison above, which compares shared pointers: the list counts as unchanged
    // when it holds the same chapter objects in the same order.
    m_listed = m_loader->chapters();
    // Unblocked, marking the current row would run select() and so update the page again on every
    // refill.
    const QSignalBlocker block(m_sidebar);
    m_sidebar->clear();
    const QIcon icon = CorvelSymbols::icon(QStringLiteral("list.bullet"), 12, palette().color(QPalette::Text),
                                           palette().color(QPalette::PlaceholderText));
    bool selected = false;
    for (const QXChapterRef& chapter : m_loader->chapters()) {
        auto* item = new QListWidgetItem(icon, chapter->title, m_sidebar);
        item->setData(kChapterIndexRole, chapter->index);
        // Only the first row of a repeated index is marked, matching the chapter that chapterAt()
        // picks.
        if (!selected && m_selection && chapter->index == *m_selection) {
            m_sidebar->setCurrentItem(item);
            selected = true;
        }
    }
    // The selected chapter is filtered out: no row is marked, but m_selection stays, so its row is
    // marked again once a later search brings it back.
    if (!selected) {
        m_sidebar->setCurrentItem(nullptr);
        m_sidebar->clearSelection();
    }
}

// No index clears the marked row and removes the page. Before the columns exist just the index is
// stored, and buildRootView() applies it. An index whose row is filtered out still shows its
// chapter.
void ZVKGuideViewController::select(std::optional<qint64> index)
{
    m_selection = index;
    if (m_sidebar) {
        const QSignalBlocker block(m_sidebar);
        QListWidgetItem* current = nullptr;
        for (int row = 0; row < m_sidebar->count() && index; ++row) {
            if (m_sidebar->item(row)->data(kChapterIndexRole).toLongLong() == *index) {
                current = m_sidebar->item(row);
                break;
            }
        }
        m_sidebar->setCurrentItem(current);
    }
    updateDetail();
}

void ZVKGuideViewController::updateDetail()
{
    if (!m_detail) {
        return;
    }
    const QXChapterRef chapter = chapterAt(*m_loader, m_selection);
    if (!chapter) {
        // The QPointer turns null by itself here, so the next chapter chosen gets a new widget.
        delete m_markdown;
        return;
    }
    const CorvelWebEngineViews* views = CorvelWebEngineModule::views();
    if (!views) {
        // Without the web engine's module the chapter cannot show; the page says why.
        if (!m_markdown) {
            auto* unavailable = new QLabel(CorvelWebEngineModule::unavailableText(), m_detail);
            unavailable->setObjectName(QStringLiteral("guideChapterUnavailable"));
            unavailable->setAlignment(Qt::AlignCenter);
            unavailable->setWordWrap(true);
            m_markdown = unavailable;
            m_detail->layout()->addWidget(m_markdown);
        }
    } else if (m_markdown) {
        // An existing page is kept and only pointed at the other chapter's file.
        views->setGuideChapterFile(m_markdown, chapter->url);
    } else {
        m_markdown = views->makeGuideChapterView(m_loader, chapter->url, m_detail);
        m_detail->layout()->addWidget(m_markdown);
    }
    // Set every time, because the same widget serves one chapter after another.
    m_markdown->setAccessibleName(chapter->title);
}

ZVKGuideWindowController::ZVKGuideWindowController(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("guideWindow"));
    setWindowTitle(QStringLiteral("Learn"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(700, 600);
    resize(700, 600);
    // Centres the default frame: on an available area of 1920 by 1080 at the origin, the top left
    // corner lands at 610, 240.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), QSize(700, 600));
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (const auto stored = CorvelUserDefaults::standard().string(frameKey)) {
        if (const auto frame = frameFromText(*stored)) {
            // A stored frame replaces the centred one, with its size raised to the minimum: 500 by
            // 900 becomes 700 by 900.
            setGeometry(frame->x(), frame->y(), std::max(frame->width(), 700), std::max(frame->height(), 600));
        }
    }
    // Each move or resize restarts the timer, so a drag is written once, 300 ms after its last
    // event.
    m_frameSave.setSingleShot(true);
    m_frameSave.setInterval(300);
    connect(&m_frameSave, &QTimer::timeout, this, &ZVKGuideWindowController::saveFrame);

    // The content first: it starts the chapter's page (above).
    m_content = new ZVKGuideViewController(this);
    setCentralWidget(m_content);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("guideToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // The expanding spacer pushes the search field to the far end of the toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_search = new QLineEdit(toolbar);
    m_search->setObjectName(QStringLiteral("SearchItem"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFixedWidth(220);
    toolbar->addWidget(m_search);
    addToolBar(Qt::TopToolBarArea, toolbar);
    connect(m_search, &QLineEdit::textChanged, this, [](const QString& text) { QXLoader::shared().setSearch(text); });
    // Return sends the text again even if it is unchanged, which runs the filter once more.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { QXLoader::shared().setSearch(m_search->text()); });

    // Set last, so the moves and resizes made during construction do not count as the user's.
    m_restored = true;
}

void ZVKGuideWindowController::showWindow(QObject* sender)
{
    Q_UNUSED(sender);
    show();
    raise();
    activateWindow();
}

void ZVKGuideWindowController::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_restored && isVisible()) {
        m_frameSave.start();
    }
}

void ZVKGuideWindowController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_restored && isVisible()) {
        m_frameSave.start();
    }
}

void ZVKGuideWindowController::saveFrame()
{
    // geometry() leaves out the window's frame, as setGeometry() in the constructor does, so the
    // window does not drift between runs.
    CorvelUserDefaults::standard().setValue(frameKey, frameText(geometry()));
}

// Needs a running application object, which becomes the parent. Failed folder setup is logged and
// the window is made all the same.
ZVKGuide::ZVKGuide() : QObject(QCoreApplication::instance())
{
    // The page's folder before the window, whose chapter page loads from it.
    if (auto prepared = ZVKGuideUrlUtility::setup_guide_folders(); !prepared) {
        ALog.generic_log(QStringLiteral("ZVKGUIDE ") + prepared.error().description(), kolog_level::debug);
    }
    // Made without a parent, so the quit handler below has to delete it.
    m_pref_wc = new ZVKGuideWindowController;
    // The window, its page with it, goes before the web engine's profile.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        delete m_pref_wc;
        m_pref_wc = nullptr;
        sharedGuide() = nullptr;
        // Deferred, because this object's own handler is still running.
        deleteLater();
    });
}

ZVKGuide* ZVKGuide::existing()
{
    return sharedGuide();
}

// Closing the window hides it without deleting it, so a later call brings back the same window
// with its search and selection.
void ZVKGuide::show_guide_window(QObject* sender)
{
    if (!sharedGuide()) {
        sharedGuide() = new ZVKGuide;
    }
    sharedGuide()->m_pref_wc->showWindow(sender);
}

#include "moc_ZVKGuide.cpp"
