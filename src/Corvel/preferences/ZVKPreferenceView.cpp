/*
 * Shows a list of preference sections beside one section view and keeps both in step with a single
 * selection set, m_selected. Changes arrive from the list itself, from setSelection or from a
 * posted section request, and all of them end in showSelection. That method asks displayedSection
 * what belongs in the detail column, swaps the view only if the answer differs, and then emits
 * sectionViewChanged. Theme changes take a separate path through restyle and a repaint, which
 * leaves the current section view in place.
 */
#include "ZVKPreferenceView.h"

#include "CorvelInk.h"
#include "CorvelNotificationCenter.h"
#include "CorvelPreferenceForm.h"
#include "CorvelPreferenceSeams.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceAppearanceView.h"
#include "ZVKPreferenceDefaultView.h"
#include "ZVKPreferenceGeneralView.h"
#include "ZVKPreferenceHelperView.h"
#include "ZVKPreferenceMCPView.h"
#include "ZVKPreferenceSupportView.h"
#include "ZVKPreferenceWorkspaceView.h"
#include "ZVKPreferenceWrapper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 200;

}  // namespace

const QList<zvk_pref_item>& ZVKPreferenceView::items()
{
    // shortcutsx and filesx have no row here and no view in makeSectionView, which is why
    // handleSectionRequest redirects both to editorx.
    static const QList<zvk_pref_item> listed{
        zvk_pref_item::generalx,     zvk_pref_item::appearancex, zvk_pref_item::editorx,
        zvk_pref_item::workspacex,   zvk_pref_item::aiProvidersx, zvk_pref_item::helperx,
        zvk_pref_item::mcpx,         zvk_pref_item::versionControlx, zvk_pref_item::feedbackx,
    };
    return listed;
}

// The switch has no default, so a compiler can warn when a new enumerator is left out. The result
// is null for a value without a view, and callers must handle that as showSelection does.
QWidget* ZVKPreferenceView::makeSectionView(zvk_pref_item item, QWidget* parent)
{
    switch (item) {
    case zvk_pref_item::generalx: return new ZVKPreferenceGeneralView(parent);
    case zvk_pref_item::appearancex: return new ZVKPreferenceAppearanceView(parent);
    case zvk_pref_item::editorx: return new ZVKPreferenceDefaultView(parent);
    case zvk_pref_item::workspacex: return new ZVKPreferenceWorkspaceView(parent);
    case zvk_pref_item::aiProvidersx: return new ZVKPreferenceAIProvidersView(parent);
    case zvk_pref_item::helperx: return new ZVKPreferenceHelperView(parent);
    case zvk_pref_item::mcpx: return new ZVKPreferenceMCPView(parent);
    case zvk_pref_item::versionControlx: {
        // The version control view comes from an installed factory function. When that function is
        // empty, the placeholder stands in, so the row still has something to show.
        const auto& make = CorvelPreferenceSeams::installed().makeVersionControlView;
        return make ? make(parent) : makePreferenceVersionControlPlaceholder(parent);
    }
    case zvk_pref_item::feedbackx: return new ZVKPreferenceSupportView(parent);
    case zvk_pref_item::shortcutsx:
    case zvk_pref_item::filesx: break;
    }
    return nullptr;
}

ZVKPreferenceView::ZVKPreferenceView(ZVKPreferenceWrapper& pref, const QSet<ZVKPrefListItem>& selection,
                                     QWidget* parent)
    : QWidget(parent), m_pref(pref), m_selected(selection)
{
    setObjectName(QStringLiteral("ZVKPreferenceView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 0, 12);
    row->setSpacing(8);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ZVKPreferenceListView"));
    m_list->setFixedWidth(kListWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(CorvelChromeFonts::system(13));
    m_list->setIconSize(QSize(16, 16));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Several rows can be selected together although the detail column shows one section;
    // displayedSection decides which.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (zvk_pref_item item : items()) {
        auto* entry = new QListWidgetItem(ZVKPrefItems::title(item), m_list);
        // The enumerator is kept as an int in the row's user data. The selection handler,
        // setSelection and restyle cast it back, so each row needs it: a missing value would read
        // as 0.
        entry->setData(Qt::UserRole, int(item));
    }
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(m_list);

    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("ZVKPreferenceContentView"));
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    row->addWidget(detail, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // setSelection changes the rows one by one, and each change can emit this signal. Without
        // the guard, a half-updated list would overwrite m_selected and build views for states
        // that are only passing.
        if (m_updatingList)
            return;
        QSet<ZVKPrefListItem> chosen;
        for (QListWidgetItem* entry : m_list->selectedItems())
            chosen.insert(ZVKPrefListItem{zvk_pref_item(entry->data(Qt::UserRole).toInt())});
        m_selected = chosen;
        showSelection();
    });
    CorvelNotificationCenter::defaultCenter().observe(
        kSectionRequestedNotification, this,
        [this](const QVariantMap& userInfo) { handleSectionRequest(userInfo.value(QStringLiteral("object"))); });
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this, [this] {
        // restyle renews the palette, style sheet and icons; the update is for paintEvent, which
        // reads the theme's colours afresh at each paint.
        restyle();
        update();
    });
    // The rows must exist by now, because restyle also gives them their icons. The setSelection
    // call after it marks the initial rows and builds the first section view.
    restyle();
    setSelection(m_selected);
}

void ZVKPreferenceView::setSelection(const QSet<ZVKPrefListItem>& selection)
{
    m_selected = selection;
    m_updatingList = true;
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem* entry = m_list->item(index);
        const bool selected = m_selected.contains(ZVKPrefListItem{zvk_pref_item(entry->data(Qt::UserRole).toInt())});
        entry->setSelected(selected);
        // NoUpdate moves the current row without touching the selection, so rows selected earlier
        // in the loop stay selected. With several selected, the last one in list order ends up
        // current.
        if (selected)
            m_list->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
    }
    m_updatingList = false;
    showSelection();
}

std::optional<zvk_pref_item> ZVKPreferenceView::displayedSection() const
{
    if (m_selected.isEmpty())
        return std::nullopt;
    // A QSet has no dependable order, so the fixed order of allCases settles which section wins.
    // With two sections selected, the earlier one in allCases is shown, whichever was clicked
    // first.
    for (zvk_pref_item item : ZVKPrefItems::allCases())
        if (m_selected.contains(ZVKPrefListItem{item}))
            return item;
    return std::nullopt;
}

void ZVKPreferenceView::handleSectionRequest(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    std::optional<zvk_pref_item> item = ZVKPrefItems::fromRawValue(object.toString());
    if (!item)
        return;
    if (*item == zvk_pref_item::shortcutsx || *item == zvk_pref_item::filesx)
        item = zvk_pref_item::editorx;
    // The request replaces the whole selection, so earlier selected rows are cleared and the
    // requested section is certain to be the one displayed.
    setSelection({ZVKPrefListItem{*item}});
}

void ZVKPreferenceView::showSelection()
{
    const std::optional<zvk_pref_item> wanted = displayedSection();
    // Adding a row to the selection keeps the present view, with its state, as long as the
    // displayed section is the same. The null test matters on the first call: with an empty
    // selection both optionals are empty and compare equal, yet a view still has to be made.
    if (m_sectionView && wanted == m_shown)
        return;
    if (m_sectionView) {
        // Destroyed with its models; a new visit makes new ones.
        m_detail->removeWidget(m_sectionView);
        // deleteLater takes effect only when control returns to the event loop, so the old view is
        // hidden at once to keep it from showing beside the new one.
        m_sectionView->hide();
        m_sectionView->deleteLater();
    }
    m_shown = wanted;
    QWidget* view = wanted ? makeSectionView(*wanted, this) : nullptr;
    // Reached with an empty selection or a section that makeSectionView has no view for. The label
    // becomes m_sectionView like any other view and is replaced in the same way.
    if (!view) {
        QLabel* missing = CorvelPreferenceForm::text(tr("Missing", "Fallback text shown when a preference section is missing"),
                                                     13, true, this);
        missing->setAlignment(Qt::AlignCenter);
        missing->setObjectName(QStringLiteral("preferenceMissing"));
        view = missing;
    }
    m_sectionView = view;
    // The view was made as a child of this widget; adding it to the layout moves it under the
    // detail widget. The signal comes last, so a listener calling sectionView() already gets the
    // new view.
    m_detail->addWidget(view);
    view->show();
    Q_EMIT sectionViewChanged();
}

void ZVKPreferenceView::paintEvent(QPaintEvent*)
{
    const CorvelPalette palette = CorvelThemeManager::shared().palette();
    QPainter painter(this);
    painter.fillRect(rect(), palette.canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The panel reaches 6 px beyond the list on each side. With the list at x 12 and 200 px wide,
    // it spans x 6 to 218, just short of the detail column, which starts at 220 after the 8 px
    // spacing.
    panel.addRoundedRect(QRectF(m_list->geometry()).adjusted(-6, -6, 6, 6), 10, 10);
    painter.fillPath(panel, palette.panel);
}

void ZVKPreferenceView::restyle()
{
    const CorvelPalette palette = CorvelThemeManager::shared().palette();
    // Starts from the widget's own palette so that roles not set here keep their values. Child
    // widgets inherit these colours unless they set their own, which carries the theme into the
    // section views.
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.canvas);
    colours.setColor(QPalette::WindowText, CorvelPreferenceColours::primary());
    colours.setColor(QPalette::Text, CorvelPreferenceColours::primary());
    colours.setColor(QPalette::Base, palette.panel);
    colours.setColor(QPalette::Button, corvelFaded(palette.panel, 1.0).lighter(130));
    colours.setColor(QPalette::ButtonText, CorvelPreferenceColours::primary());
    colours.setColor(QPalette::Highlight, palette.blue);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::PlaceholderText, CorvelPreferenceColours::secondary());
    setPalette(colours);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; outline: none; }"
                       "QListWidget::item { padding: 5px 6px; border-radius: 6px; }"
                       "QListWidget::item:selected { background: %3; color: %4; }"
                       "QListWidget::item:hover:!selected { background: %5; }")
            .arg(corvelStyleColour(palette.panel), corvelStyleColour(CorvelPreferenceColours::primary()),
                 corvelStyleColour(corvelFaded(palette.blue, 0.35)), corvelStyleColour(Qt::white),
                 corvelStyleColour(CorvelWhite::at(CorvelWhite::hover))));
    // The icons are pixmaps painted in a theme colour, so they cannot follow a palette change and
    // have to be drawn again, at the current device pixel ratio.
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem* entry = m_list->item(index);
        const QString symbol = ZVKPrefItems::icon(zvk_pref_item(entry->data(Qt::UserRole).toInt()));
        entry->setIcon(QIcon(CorvelSymbols::pixmap(symbol, 14, palette.blue.lighter(140), QFont::Normal, devicePixelRatioF())));
    }
}

#include "moc_ZVKPreferenceView.cpp"
