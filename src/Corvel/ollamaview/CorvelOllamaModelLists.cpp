/*
 * Builds the panel of installed and downloadable Ollama models and keeps it in step with a
 * CorvelOllamaSurfaceModel. The constructor makes the fixed widgets once, connects the model's
 * changed signal to refresh() and calls it for the first fill. Clicks and typed text are passed to
 * the model, and refresh() reads the model's state back into the tabs, both lists and the download
 * box. Row widgets are made again only when their list differs from the one last shown, while
 * selection, enabled state and progress are set on every refresh.
 */
#include "CorvelOllamaModelLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "CorvelAssistantEndpoints.h"
#include "CorvelLocalBar.h"
#include "CorvelOllamaSurfaceModel.h"
#include "CorvelOllamaViewParts.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspace.h"

namespace {

namespace Parts = CorvelOllamaViewParts;
using CorvelChromeFonts::monospaced;
using CorvelChromeFonts::system;

using CorvelOllamaViewParts::white;

QFont captionFont()
{
    QFont font = system(9, QFont::DemiBold);
    // Absolute spacing adds the same 0.7 pixels after each letter whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

// A row of the lists: symbol, name over size, a flexible space.
QHBoxLayout* rowLayout(QWidget* row, const CorvelOllamaModel& model, const QString& symbol, const QColor& tint,
                       bool showsSize)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    QLabel* icon = Parts::symbol(symbol, 11, tint, row);
    // A fixed width lines the names up, however wide each symbol is.
    icon->setFixedWidth(14);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    // This stretch and its twin below centre the name vertically, with or without a size under it.
    texts->addStretch(1);
    QLabel* name = Parts::label(model.name, system(10.5, QFont::Medium), white(CorvelWhite::primary), row);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    if (showsSize) {
        QLabel* size = Parts::label(Parts::byteCount(model.size), monospaced(9), white(CorvelWhite::tertiary), row);
        // CorvelOllamaCatalogRow finds its size label by this name, so the two have to change
        // together.
        size->setObjectName(QStringLiteral("size"));
        texts->addWidget(size);
    }
    texts->addStretch(1);
    layout->addLayout(texts);
    layout->addStretch(1);
    row->setFixedHeight(34);
    // Handed back so that a caller can add controls after the stretch, at the row's far end.
    return layout;
}

// `trailing` stands at the far end and is required; `trailing2` may be null and otherwise goes
// just before it.
QWidget* captionRow(const QString& caption, QWidget* trailing, QWidget* trailing2, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(26);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(Parts::label(caption, captionFont(), white(CorvelWhite::tertiary), row));
    layout->addStretch(1);
    if (trailing2) {
        layout->addWidget(trailing2);
    }
    layout->addWidget(trailing);
    return row;
}

// A vertically scrolling list of rows.
CorvelThemedScrollView* listView(QVBoxLayout*& rows, QWidget* parent)
{
    // Made without a parent and handed to the scroll view below.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    rows = new QVBoxLayout;
    rows->setSpacing(2);
    rows->setContentsMargins(0, 0, 0, 0);
    // Callers get this inner layout through `rows` and append to it freely: the stretch after it
    // stays last and keeps a short list at the top.
    column->addLayout(rows);
    column->addStretch(1);
    return new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, content, parent);
}

QWidget* emptyState(const QString& symbol, const QString& title, const QString& text, const QFont& titleFont,
                    qreal titleOpacity, qreal textOpacity, int spacing, QWidget* parent)
{
    auto* state = new QWidget(parent);
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    // An empty symbol name leaves the icon out, as the catalog's "no match" text does.
    if (!symbol.isEmpty()) {
        layout->addWidget(Parts::symbol(symbol, 20, white(CorvelWhite::tertiary), state), 0, Qt::AlignHCenter);
    }
    QLabel* heading = Parts::label(title, titleFont, white(titleOpacity), state);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    QLabel* body = Parts::label(text, system(9.5), white(textOpacity), state);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addStretch(1);
    return state;
}

void setSmall(QWidget* control)
{
    // The attribute matters to the macOS style alone; the font makes the control small elsewhere
    // too.
    control->setAttribute(Qt::WA_MacSmallSize);
    control->setFont(system(10));
}

}  // namespace

CorvelOllamaInstalledRow::CorvelOllamaInstalledRow(const CorvelOllamaModel& model, const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_ink(ink)
{
    rowLayout(this, model, QStringLiteral("cpu"), ink.palette.gold, true);
    setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, as its name is drawn by a child label, so assistive tools
    // need the name set here.
    setAccessibleName(model.name);
}

void CorvelOllamaInstalledRow::setSelected(bool selected)
{
    // refreshInstalled() calls this for every row on each refresh; the check spares rows that did
    // not change a repaint.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

// Paints just the rounded highlight of a selected row. The symbol, name and size are child widgets
// and draw themselves on top.
void CorvelOllamaInstalledRow::paintEvent(QPaintEvent*)
{
    if (!m_selected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, corvelFaded(m_ink.palette.blue, 0.2));
}

CorvelOllamaCatalogRow::CorvelOllamaCatalogRow(const CorvelOllamaModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    // A size below 1 gets no size label, so m_size is then null.
    QHBoxLayout* layout = rowLayout(this, model, QStringLiteral("icloud.and.arrow.down"), ink.palette.blue, model.size >= 1);
    m_size = findChild<QLabel*>(QStringLiteral("size"));
    m_download = new QPushButton(QStringLiteral("Download"), this);
    m_download->setFlat(true);
    setSmall(m_download);
    // Added after the stretch of rowLayout(), which puts the button at the row's far end.
    layout->addWidget(m_download);
}

CorvelOllamaModelLists::CorvelOllamaModelLists(CorvelOllamaSurfaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(model), m_ink(ink)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTabBar());
    m_sections = new QStackedWidget(this);
    // The installed section is page 0 and the catalog with the download box is page 1; refresh()
    // selects them by these numbers.
    m_sections->addWidget(makeInstalledSection());
    auto* available = new QWidget(m_sections);
    auto* availableLayout = new QVBoxLayout(available);
    availableLayout->setContentsMargins(0, 0, 0, 0);
    availableLayout->setSpacing(0);
    availableLayout->addWidget(makeCatalogSection(), 1);
    availableLayout->addWidget(makeDownloadBox());
    m_sections->addWidget(available);
    layout->addWidget(m_sections, 1);
    connect(&m_model, &CorvelOllamaSurfaceModel::changed, this, &CorvelOllamaModelLists::refresh);
    // Has to come last, since refresh() uses widgets that all of the make functions above create.
    refresh();
}

QWidget* CorvelOllamaModelLists::makeTabBar()
{
    auto* bar = new QWidget(this);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(14);
    // The buttons are appended in the order of allCases(), and refresh() relies on that order to
    // give each its count and selected state.
    for (const CorvelOllamaModelListTab tab : CorvelOllamaModelListTab::allCases()) {
        auto* button = new CorvelUnderlineTabButton(tab.rawValue(), m_ink, bar);
        // The click changes the model alone; the button's look and the visible page follow in
        // refresh().
        connect(button, &QAbstractButton::clicked, this, [this, tab] { m_model.setSelectedListTab(tab); });
        m_tabs.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(Parts::hairline(bar));
    return bar;
}

QWidget* CorvelOllamaModelLists::makeInstalledSection()
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_installedCount = Parts::label(QString(), monospaced(9), white(CorvelWhite::tertiary), section);
    layout->addWidget(captionRow(QStringLiteral("INSTALLED MODELS"), m_installedCount, nullptr, section));
    layout->addWidget(Parts::hairline(section));
    m_installedStack = new QStackedWidget(section);
    m_installedEmpty = emptyState(QStringLiteral("cpu"), QStringLiteral("No models installed"),
                                  QStringLiteral("Download a model below, then use it in the AI Assistant."),
                                  system(11, QFont::DemiBold), CorvelWhite::primary, CorvelWhite::secondary, 7,
                                  m_installedStack);
    // The empty state is page 0 and the list page 1, the numbers refreshInstalled() uses.
    m_installedStack->addWidget(m_installedEmpty);
    // Also sets m_installedList, the layout that refreshInstalled() adds its rows to.
    CorvelThemedScrollView* list = listView(m_installedList, m_installedStack);
    list->setMinimumHeight(90);
    m_installedStack->addWidget(list);
    layout->addWidget(m_installedStack, 1);
    return section;
}

QWidget* CorvelOllamaModelLists::makeCatalogSection()
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Parts::hairline(section));
    m_catalogCount = Parts::label(QString(), monospaced(9), white(CorvelWhite::tertiary), section);
    // The spinner and the count share the caption row; refreshCatalog() shows one and hides the
    // other.
    m_catalogSpinner = new CorvelSpinner(section);
    m_catalogSpinner->setFixedSize(12, 12);
    // The host name is read once, when the section is built.
    layout->addWidget(captionRow(QStringLiteral("AVAILABLE FROM ") + CorvelAssistantEndpoints::current().catalogHost.toUpper(),
                                 m_catalogCount, m_catalogSpinner, section));
    layout->addWidget(Parts::hairline(section));
    auto* searchRow = new QWidget(section);
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(6, 6, 6, 6);
    m_search = new QLineEdit(searchRow);
    m_search->setPlaceholderText(QStringLiteral("Search models not installed"));
    setSmall(m_search);
    // textEdited reports the user's typing only, so the setText() in refreshCatalog() is not sent
    // back to the model as a new search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setCatalogSearch(text); });
    searchLayout->addWidget(m_search);
    searchRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(searchRow);
    layout->addWidget(Parts::hairline(section));

    m_catalogStack = new QStackedWidget(section);
    auto* errorPage = new QWidget(m_catalogStack);
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    m_catalogError = Parts::label(QString(), system(9.5), white(CorvelWhite::secondary), errorPage);
    m_catalogError->setWordWrap(true);
    errorLayout->addWidget(m_catalogError);
    errorLayout->addStretch(1);
    // The error text is page 0 and the list page 1, as refreshCatalog() expects.
    m_catalogStack->addWidget(errorPage);
    CorvelThemedScrollView* list = listView(m_catalogList, m_catalogStack);
    // Has no parent yet; inserting it into the list's column below gives it one.
    m_noMatch = emptyState(QString(), QStringLiteral("No catalog match"),
                           QStringLiteral("No model in the catalog matches that text. Enter an exact model name below "
                                          "to download it anyway."),
                           system(10.5, QFont::Medium), CorvelWhite::secondary, CorvelWhite::tertiary, 6, nullptr);
    // The column that listView() builds holds the rows at 0 and the stretch at 1, so inserting at
    // 1 places the text under the rows and above the stretch. The cast holds because that column
    // is a QVBoxLayout.
    static_cast<QBoxLayout*>(m_catalogList->parentWidget()->layout())->insertWidget(1, m_noMatch);
    m_catalogStack->addWidget(list);
    m_catalogStack->setMinimumHeight(70);
    m_catalogStack->setMaximumHeight(170);
    layout->addWidget(m_catalogStack, 1);
    // Can take the height left over once the stack has reached its maximum of 170.
    layout->addStretch(0);
    return section;
}

QWidget* CorvelOllamaModelLists::makeDownloadBox()
{
    auto* box = new QWidget(this);
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(Parts::hairline(box));
    m_downloadStack = new QStackedWidget(box);

    // Page 0 takes a model name and page 1 shows the running download; refreshDownloadBox()
    // switches between them.
    auto* entry = new QWidget(m_downloadStack);
    auto* entryLayout = new QVBoxLayout(entry);
    entryLayout->setContentsMargins(8, 8, 8, 8);
    entryLayout->setSpacing(7);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_name = new QLineEdit(entry);
    m_name->setPlaceholderText(QStringLiteral("Model name, for example model:tag"));
    setSmall(m_name);
    // As with the search field, textEdited keeps the setText() in refreshDownloadBox() from coming
    // back as input.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setModelToPull(text); });
    // Return and the button both use the name held by the model, which the connection above
    // updates with each edit.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_model.pullModel(m_model.modelToPull()); });
    fieldRow->addWidget(m_name, 1);
    m_download = new QPushButton(QStringLiteral("Download"), entry);
    setSmall(m_download);
    connect(m_download, &QPushButton::clicked, this, [this] { m_model.pullModel(m_model.modelToPull()); });
    fieldRow->addWidget(m_download);
    entryLayout->addLayout(fieldRow);
    auto* link = new QPushButton(QStringLiteral("Browse the Ollama model library"), entry);
    link->setFlat(true);
    link->setFont(system(9.5));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; color: %1; }")
                            .arg(corvelStyleColour(m_ink.palette.blue)));
    connect(link, &QPushButton::clicked, this,
            [] { CorvelWorkspace::openURL(CorvelAssistantEndpoints::current().modelLibraryURL); });
    // The alignment keeps the button as wide as its text, so the empty space beside it is not
    // clickable.
    entryLayout->addWidget(link, 0, Qt::AlignLeft);
    m_downloadStack->addWidget(entry);

    m_progressBlock = new QWidget(m_downloadStack);
    auto* progressRow = new QHBoxLayout(m_progressBlock);
    progressRow->setContentsMargins(8, 8, 8, 8);
    progressRow->setSpacing(8);
    auto* progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(4);
    m_progressTitle = Parts::label(QString(), system(9.5, QFont::Medium), white(CorvelWhite::primary), m_progressBlock);
    progressColumn->addWidget(m_progressTitle);
    m_progressBar = new QProgressBar(m_progressBlock);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    progressColumn->addWidget(m_progressBar);
    m_progressStatus = Parts::label(QString(), system(9), white(CorvelWhite::tertiary), m_progressBlock);
    progressColumn->addWidget(m_progressStatus);
    progressRow->addLayout(progressColumn, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_progressBlock);
    m_cancel->setFlat(true);
    setSmall(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelPull(); });
    progressRow->addWidget(m_cancel);
    m_downloadStack->addWidget(m_progressBlock);
    outer->addWidget(m_downloadStack);
    return box;
}

// Gives the part done from 0 to 1, or nothing when either number is missing or the total is below
// 1, which also rules out dividing by zero. 25 of 200 gives 0.125, 250 of 200 is capped at 1, and
// a negative count gives 0. No value makes refreshDownloadBox() show a busy bar.
std::optional<double> CorvelOllamaModelLists::progressFraction(const std::optional<CorvelOllamaPullProgress>& progress)
{
    if (!progress || !progress->completed || !progress->total || *progress->total < 1) {
        return std::nullopt;
    }
    const double fraction = double(*progress->completed) / double(*progress->total);
    if (!std::isfinite(fraction) || fraction < 0) {
        return 0.0;
    }
    return std::min(fraction, 1.0);
}

// An empty list alone is not enough: with a blank search, spaces included, nothing was looked for
// and so nothing failed to match.
bool CorvelOllamaModelLists::showsNoMatch(qsizetype filteredCount, const QString& search)
{
    return filteredCount == 0 && !search.trimmed().isEmpty();
}

void CorvelOllamaModelLists::refresh()
{
    const QList<CorvelOllamaModel> filtered = m_model.filteredCatalogModels();
    // Paired with the tabs by position: installed first, then the catalog as filtered by the
    // search. Another tab case would need its own count here, since at() must not go past the end.
    const QList<qsizetype> counts{m_model.models().size(), filtered.size()};
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_tabs.at(i)->setBadge(QString::number(counts.at(i)));
        m_tabs.at(i)->setSelected(CorvelOllamaModelListTab::allCases().at(i) == m_model.selectedListTab());
    }
    m_sections->setCurrentIndex(m_model.selectedListTab() == CorvelOllamaModelListTab::installed ? 0 : 1);
    refreshInstalled();
    refreshCatalog();
    refreshDownloadBox();
}

void CorvelOllamaModelLists::refreshInstalled()
{
    const QList<CorvelOllamaModel>& models = m_model.models();
    m_installedCount->setText(QString::number(models.size()));
    m_installedStack->setCurrentIndex(models.isEmpty() ? 0 : 1);
    // Rebuilding only on a difference keeps the row widgets in place during refreshes that concern
    // something else, such as download progress.
    if (models != m_shownInstalled) {
        m_shownInstalled = models;
        // A deleted widget leaves its layout by itself, so clearing the pointer list is all that
        // remains.
        qDeleteAll(m_installedRows);
        m_installedRows.clear();
        for (const CorvelOllamaModel& model : models) {
            auto* row = new CorvelOllamaInstalledRow(model, m_ink);
            // Copied, because the handler outlives this loop and its reference into the model's
            // list.
            const QString id = model.id();
            connect(row, &QAbstractButton::clicked, this, [this, id] { m_model.setSelectedModelID(id); });
            m_installedList->addWidget(row);
            m_installedRows.append(row);
        }
    }
    // Done for kept rows too, since the selection can change while the list stays the same.
    for (CorvelOllamaInstalledRow* row : std::as_const(m_installedRows)) {
        row->setSelected(m_model.selectedModelID() == row->model().id());
    }
}

void CorvelOllamaModelLists::refreshCatalog()
{
    const QList<CorvelOllamaModel> filtered = m_model.filteredCatalogModels();
    // Loading is worked out rather than reported: the catalog has no models yet and no error has
    // been set.
    const bool loading = m_model.catalogModels().isEmpty() && !m_model.catalogErrorMessage();
    m_catalogSpinner->setVisible(loading);
    m_catalogCount->setVisible(!loading);
    // Matches over the whole catalog, such as "3/120".
    m_catalogCount->setText(QStringLiteral("%1/%2").arg(filtered.size()).arg(m_model.catalogModels().size()));
    // Setting the text moves the cursor to the end, so it is left alone while it already equals
    // the model's, as it does during typing.
    if (m_search->text() != m_model.catalogSearch()) {
        m_search->setText(m_model.catalogSearch());
    }
    if (const auto& error = m_model.catalogErrorMessage()) {
        m_catalogError->setText(*error);
        m_catalogStack->setCurrentIndex(0);
    } else {
        m_catalogStack->setCurrentIndex(1);
    }
    // Compares the filtered list, so typing that leaves the same matches keeps the rows.
    if (filtered != m_shownCatalog) {
        m_shownCatalog = filtered;
        qDeleteAll(m_catalogRows);
        m_catalogRows.clear();
        for (const CorvelOllamaModel& model : filtered) {
            auto* row = new CorvelOllamaCatalogRow(model, m_ink);
            const QString name = model.name;
            connect(row->downloadButton(), &QPushButton::clicked, this, [this, name] { m_model.pullModel(name); });
            m_catalogList->addWidget(row);
            m_catalogRows.append(row);
        }
    }
    // While a download runs, every row's button is disabled. This is applied outside the rebuild
    // above because a download starts and ends without changing the list.
    const bool downloading = m_model.pullingModel().has_value();
    for (CorvelOllamaCatalogRow* row : std::as_const(m_catalogRows)) {
        row->downloadButton()->setEnabled(!downloading);
    }
    m_noMatch->setVisible(showsNoMatch(filtered.size(), m_model.catalogSearch()));
}

void CorvelOllamaModelLists::refreshDownloadBox()
{
    // Guarded for the cursor's sake, like the search field.
    if (m_name->text() != m_model.modelToPull()) {
        m_name->setText(m_model.modelToPull());
    }
    // A name of nothing but spaces counts as empty.
    m_download->setEnabled(!m_model.modelToPull().trimmed().isEmpty());
    const std::optional<QString>& pulling = m_model.pullingModel();
    m_downloadStack->setCurrentIndex(pulling ? 1 : 0);
    // Without a download the progress widgets keep their last values, unseen behind page 0.
    if (!pulling) {
        return;
    }
    m_progressTitle->setText(QStringLiteral("Downloading ") + *pulling);
    const auto& progress = m_model.pullProgress();
    m_progressStatus->setText(progress ? progress->status : QStringLiteral("Preparing download"));
    if (const std::optional<double> fraction = progressFraction(progress)) {
        // The range is set each time because an unknown total may have left it at 0 to 0. The
        // fraction is shown in thousandths: 0.125 becomes 125.
        m_progressBar->setRange(0, 1000);
        m_progressBar->setValue(int(std::lround(*fraction * 1000)));
    } else {
        // Equal limits of 0 make QProgressBar show a moving busy indicator instead of a share.
        m_progressBar->setRange(0, 0);
    }
}

#include "moc_CorvelOllamaModelLists.cpp"
