/*
 * Builds a surface for a local Ollama server: a header with status text and a check button above a
 * body that switches between an onboarding page and a split of model lists and details. State such
 * as the server version, refresh progress, error and selected model lives in one surface model,
 * which the lists pane shares by reference. User actions call the model, and its changed signal
 * brings control back to refresh(), which redraws the header, picks the body page and updates the
 * detail pane. Showing the surface starts a check when none is running and no version is known.
 * Widths are measured again on show, on resize and when a selected model is redrawn, so that two
 * button groups can switch between a row and a stack.
 */
#include "CorvelOllamaSurface.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantProviding.h"
#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelOllamaModelLists.h"
#include "CorvelOllamaSurfaceModel.h"
#include "CorvelOllamaViewParts.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspace.h"
#include "CorvelWorkspaceViewFactories.h"

namespace {

namespace Parts = CorvelOllamaViewParts;
using CorvelChromeFonts::monospaced;
using CorvelChromeFonts::system;

using CorvelOllamaViewParts::white;

// Stands in for a detail that has no value, and is also the text each value label starts with.
const QString kMissing = QStringLiteral("\u2014");

// Treats an absent value and an empty string alike, so a field the server leaves blank shows the
// dash and not an empty row.
QString detailValue(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : kMissing;
}

}  // namespace

// The model is made in the initializer list because the lists pane built below takes a reference
// to it. The closing refresh() needs every widget to exist and only draws the current state; the
// constructor itself does not ask for a server check, which waits for showEvent().
CorvelOllamaSurface::CorvelOllamaSurface(CorvelNativeWorkspaceModel& workspace, const CorvelInk& ink,
                                         CorvelToolSurfaceLayout layout, std::shared_ptr<CorvelOllamaClient> client,
                                         QWidget* parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_ink(ink),
      m_layout(layout),
      m_model(std::make_unique<CorvelOllamaSurfaceModel>(std::move(client)))
{
    setObjectName(QStringLiteral("ollamaSurface"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    m_body = new QStackedWidget(this);
    m_onboarding = makeOnboarding();
    // Onboarding must be added first: refresh() selects the body pages by number, 0 for this page
    // and 1 for the split.
    m_body->addWidget(m_onboarding);

    const bool horizontal = layout == CorvelToolSurfaceLayout::horizontal;
    m_split = new QSplitter(horizontal ? Qt::Horizontal : Qt::Vertical, m_body);
    // Without collapsing, dragging the handle cannot push a pane below the minimum set further
    // down.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    auto* listsPane = new QWidget(m_split);
    // A child widget does not paint its palette's Window colour by itself, so the faded panel tint
    // needs this flag to show.
    listsPane->setAutoFillBackground(true);
    QPalette panePalette = listsPane->palette();
    panePalette.setColor(QPalette::Window, corvelFaded(ink.palette.panel, 0.2));
    listsPane->setPalette(panePalette);
    auto* listsLayout = new QVBoxLayout(listsPane);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    m_lists = new CorvelOllamaModelLists(*m_model, ink, listsPane);
    listsLayout->addWidget(m_lists);
    QWidget* detail = makeDetailPane();
    // The limits apply along the split's own axis. Side by side, the panes need at least 220 + 1 +
    // 300 = 521 pixels of width, counting the one-pixel handle; stacked, they need 220 + 1 + 180 =
    // 401 of height.
    if (horizontal) {
        listsPane->setMinimumWidth(220);
        listsPane->setMaximumWidth(360);
        detail->setMinimumWidth(300);
    } else {
        listsPane->setMinimumHeight(220);
        listsPane->setMaximumHeight(480);
        detail->setMinimumHeight(180);
    }
    // The order of these two calls fixes the indices: lists at 0, detail at 1. Adding the detail
    // pane also moves it from the surface, its first parent, into the splitter.
    m_split->addWidget(listsPane);
    m_split->addWidget(detail);
    // Index 1 is the detail pane, so it is favoured when the surface grows, while the lists pane
    // stops at its maximum.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({horizontal ? 280 : 320, 10'000});
    m_body->addWidget(m_split);
    column->addWidget(m_body, 1);

    // Connected before the first refresh() so that a change in the model from here on reaches the
    // widgets.
    connect(m_model.get(), &CorvelOllamaSurfaceModel::changed, this, &CorvelOllamaSurface::refresh);
    refresh();
}

// Defined in this file, where the model's full type is known, since destroying the owned model
// needs it. Members are destroyed before QWidget deletes its children, so the lists pane outlives
// the model it refers to, and code run from the children's destructors cannot rely on that model.
CorvelOllamaSurface::~CorvelOllamaSurface() = default;

// Creates the header widgets that refresh() later updates. The status label is left empty here
// because its text comes from statusText().
QWidget* CorvelOllamaSurface::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    m_icon = Parts::symbol(QStringLiteral("cpu"), 13, white(CorvelWhite::secondary), header, QFont::Medium);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(Parts::label(QStringLiteral("Ollama"), system(11, QFont::DemiBold), white(CorvelWhite::primary), header));
    m_status = Parts::label(QString(), system(9.5), white(CorvelWhite::secondary), header);
    // Ignores the text's own width, so a long error message or server address cannot force the
    // surface wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    m_spinner = new CorvelSpinner(header);
    m_spinner->setFixedSize(14, 14);
    row->addWidget(m_spinner);
    m_refresh = new CorvelIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Check Ollama again"), header);
    m_refresh->setFixedSize(24, 22);
    m_refresh->setToolTip(QStringLiteral("Check Ollama again"));
    m_refresh->setAccessibleName(QStringLiteral("Check Ollama again"));
    m_refresh->setColour(white(CorvelWhite::secondary));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_model->refresh(); });
    row->addWidget(m_refresh);
    auto* bar = new QWidget(header);
    bar->setFixedHeight(35);
    // The row's widgets were created under the header; installing the layout here reparents them
    // to the fixed-height bar, which keeps the hairline outside those 35 pixels.
    bar->setLayout(row);
    column->addWidget(bar);
    column->addWidget(Parts::hairline(header));
    return header;
}

// Body page 0, shown while the model has no version. The equal stretches at the top and bottom
// keep the content vertically centred.
QWidget* CorvelOllamaSurface::makeOnboarding()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(Parts::symbol(QStringLiteral("cpu"), 34, white(CorvelWhite::tertiary), page), 0, Qt::AlignHCenter);
    QLabel* title = Parts::label(QStringLiteral("Set up local AI with Ollama"), system(15, QFont::DemiBold),
                                 white(CorvelWhite::primary), page);
    // Wrapped in a column narrower than the title (the right column's), not cut on both sides.
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    QLabel* text = Parts::label(QStringLiteral("Ollama is optional. Install and start it to download local models and "
                                               "use them in the AI Assistant. Corvel Helper is not required."),
                                system(11), white(CorvelWhite::secondary), page);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setMaximumWidth(520);
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // The factor of 100 against 1 on each side gives the text nearly all the width until it
    // reaches its 520 maximum; the side stretches then share the rest. On a page 800 wide, the
    // margins leave 752, so about 116 remains on each side.
    textRow->addWidget(text, 100);
    textRow->addStretch(1);
    layout->addLayout(textRow);
    m_onboardingButtons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_onboardingButtons->setSpacing(8);
    m_downloadOllama = new QPushButton(QStringLiteral("Download Ollama"), page);
    m_downloadOllama->setDefault(true);
    // Opens the setup page and leaves the model alone. A server started afterwards is found
    // through Check Again, the header button or the next time the surface is shown.
    connect(m_downloadOllama, &QPushButton::clicked, this, [] {
        CorvelWorkspace::openURL(CorvelAssistantProviderID(CorvelAssistantProviderID::ollama).setupURL());
    });
    m_checkAgain = new QPushButton(QStringLiteral("Check Again"), page);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_model->refresh(); });
    m_onboardingButtons->setContentsMargins(0, 0, 0, 0);
    m_onboardingButtons->addStretch(1);
    m_onboardingButtons->addWidget(m_downloadOllama, 0, Qt::AlignHCenter);
    m_onboardingButtons->addWidget(m_checkAgain, 0, Qt::AlignHCenter);
    m_onboardingButtons->addStretch(1);
    // The row does not widen the surface: narrower, it stacks its buttons.
    auto* buttons = new QWidget(page);
    buttons->setLayout(m_onboardingButtons);
    buttons->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(buttons);
    layout->addStretch(1);
    return page;
}

// Builds the two pages refreshDetail() selects by number: 0 is the placeholder, 1 the scrolling
// details. The labels made here hold no model data until a model is selected.
QWidget* CorvelOllamaSurface::makeDetailPane()
{
    m_detail = new QStackedWidget(this);
    m_placeholder = new QWidget(m_detail);
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(6);
    placeholder->addStretch(1);
    placeholder->addWidget(Parts::symbol(QStringLiteral("cpu"), 28, white(CorvelWhite::tertiary), m_placeholder), 0,
                           Qt::AlignHCenter);
    placeholder->addWidget(Parts::label(QStringLiteral("Select an installed model"), system(12, QFont::DemiBold),
                                        white(CorvelWhite::primary), m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addWidget(Parts::label(QStringLiteral("You can make it the active model in the AI Assistant."),
                                        system(9.5), white(CorvelWhite::secondary), m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addStretch(1);
    m_detail->addWidget(m_placeholder);

    m_detailContent = new QWidget;
    auto* content = new QVBoxLayout(m_detailContent);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(10);
    // The title block: the model header beside the button, or above it.
    m_titleBlock = new QBoxLayout(QBoxLayout::LeftToRight);
    m_titleBlock->setSpacing(9);
    auto* modelHeader = new QWidget(m_detailContent);
    auto* headerRow = new QHBoxLayout(modelHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(9);
    headerRow->addWidget(Parts::symbol(QStringLiteral("cpu"), 21, m_ink.palette.gold, modelHeader), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    m_detailName = Parts::label(QString(), system(15, QFont::DemiBold), white(CorvelWhite::primary), modelHeader);
    m_detailName->setWordWrap(true);
    // Caps the name at two lines plus two pixels. With a line spacing of 18 that is 38 pixels, and
    // a name that wraps further is cut off.
    m_detailName->setMaximumHeight(m_detailName->fontMetrics().lineSpacing() * 2 + 2);
    names->addWidget(m_detailName);
    m_detailSize = Parts::label(QString(), monospaced(9.5), white(CorvelWhite::secondary), modelHeader);
    names->addWidget(m_detailSize);
    headerRow->addLayout(names);
    m_titleBlock->addWidget(modelHeader, 0, Qt::AlignTop);
    // In a row this gap takes up the spare width and pushes the button to the far edge. Its size
    // hint is zero both ways, so it asks for no height of its own when the block is stacked.
    m_titleBlock->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_useInAssistant = new QPushButton(QStringLiteral("Use in AI Assistant"), m_detailContent);
    m_useInAssistant->setDefault(true);
    m_useInAssistant->setFont(system(10));
    // The selection is read at the moment of the click, not captured when the button is built, so
    // the model used is the current one and a vanished selection does nothing. The choice is
    // passed on before the assistant is asked to show.
    connect(m_useInAssistant, &QPushButton::clicked, this, [this] {
        if (const std::optional<CorvelOllamaModel> selected = m_model->selectedModel()) {
            m_model->useInAssistant(*selected);
            m_workspace.showRightColumnSurface(CorvelRightColumnSurface::assistant);
        }
    });
    m_titleBlock->addWidget(m_useInAssistant, 0, Qt::AlignTop | Qt::AlignLeft);
    content->addLayout(m_titleBlock);

    // The order of these titles is a contract with refreshDetail(), which fills the value labels
    // by position. Adding, removing or moving a title needs the same change in its list of values.
    for (const char* title : {"Format", "Family", "Parameters", "Quantization", "Digest"}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(9);
        QLabel* label = Parts::label(QString::fromLatin1(title), system(9.5, QFont::Medium), white(CorvelWhite::tertiary),
                                     m_detailContent);
        label->setFixedWidth(76);
        row->addWidget(label, 0, Qt::AlignTop);
        QLabel* value = Parts::label(kMissing, system(10), white(CorvelWhite::primary), m_detailContent);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        // Keeps a long value, such as a digest, from widening the pane through its size hint.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(value, 1);
        m_detailValues.append(value);
        content->addLayout(row);
    }
    QLabel* note = Parts::label(
        QStringLiteral("Prompts and enabled project context stay on this computer when the selected Ollama server runs locally."),
        system(9.5), white(CorvelWhite::secondary), m_detailContent);
    note->setWordWrap(true);
    content->addWidget(note);
    content->addStretch(1);
    m_detail->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_detailContent, m_detail));
    return m_detail;
}

// The first match wins: a known version, then a running check, then the error or a default
// sentence. A version therefore keeps the connected text in place even while another check runs or
// an error is set. With three models, that text ends in "3 models".
QString CorvelOllamaSurface::statusText(const CorvelOllamaSurfaceModel& model)
{
    if (const auto& version = model.version()) {
        return QStringLiteral("Connected locally \u00B7 version ") + *version + QStringLiteral(" \u00B7 ") +
               QString::number(model.models().size()) + QStringLiteral(" models");
    }
    if (model.isRefreshing()) {
        return QStringLiteral("Connecting to ") + CorvelAssistantEndpoints::current().ollamaBaseURL.toString() +
               QStringLiteral("\u2026");
    }
    return model.errorMessage().value_or(QStringLiteral("Ollama is not running on this computer."));
}

// Reads everything anew from the model, so it can run after any change and in any state without
// knowing what changed.
void CorvelOllamaSurface::refresh()
{
    const bool connected = m_model->version().has_value();
    // The colour is drawn into the pixmap, so a change of connection state needs a new one, made
    // for the screen's current pixel ratio.
    m_icon->setPixmap(CorvelSymbols::pixmap(QStringLiteral("cpu"), 13,
                                            connected ? Parts::kConnected : white(CorvelWhite::secondary), QFont::Medium,
                                            devicePixelRatioF()));
    m_status->setText(statusText(*m_model));
    // The colour depends on the error alone, not on which text statusText() chose, so an error set
    // while a version is known tints the connected text.
    Parts::setColour(m_status, m_model->errorMessage() ? Parts::kError : white(CorvelWhite::secondary));
    m_spinner->setVisible(m_model->isRefreshing());
    m_refresh->setEnabled(!m_model->isRefreshing());
    // Follows the order in which the constructor added the pages: 1 is the split, 0 the
    // onboarding.
    m_body->setCurrentIndex(connected ? 1 : 0);
    refreshDetail();
}

// Switches the page before anything else. With no selection it stops there and leaves the old
// texts in place on the hidden page, to be overwritten by the next selection.
void CorvelOllamaSurface::refreshDetail()
{
    const std::optional<CorvelOllamaModel> selected = m_model->selectedModel();
    m_detail->setCurrentIndex(selected ? 1 : 0);
    if (!selected) {
        return;
    }
    m_detailName->setText(selected->name);
    m_detailSize->setText(Parts::byteCount(selected->size));
    const std::optional<CorvelOllamaModel::Details>& details = selected->details;
    // Same order as the titles in makeDetailPane(). The first four come from the optional details
    // record and all turn into dashes when it is absent; the digest belongs to the model itself
    // and can still show.
    const QList<std::optional<QString>> values{details ? details->format : std::nullopt,
                                               details ? details->family : std::nullopt,
                                               details ? details->parameterSize : std::nullopt,
                                               details ? details->quantizationLevel : std::nullopt, selected->digest};
    for (qsizetype i = 0; i < values.size(); ++i) {
        m_detailValues.at(i)->setText(detailValue(values.at(i)));
    }
    // A new name or size changes the width the title block needs, so the fit is checked again even
    // though the surface was not resized.
    arrangeForWidth();
}

// Reports the form last chosen by arrangeForWidth() and measures nothing itself; the onboarding
// counterpart below works the same way.
bool CorvelOllamaSurface::titleBlockIsSideBySide() const
{
    return m_titleBlock->direction() == QBoxLayout::LeftToRight;
}

bool CorvelOllamaSurface::onboardingButtonsSideBySide() const
{
    return m_onboardingButtons->direction() == QBoxLayout::LeftToRight;
}

// Chooses each form from text metrics and size hints, not from the current arrangement, so a block
// that was stacked can return to a row once there is room. It reads the name label and both button
// groups, so it must not run before they are built.
void CorvelOllamaSurface::arrangeForWidth()
{
    // The title block and the onboarding buttons take whichever form fits.
    const int detailWidth = m_detail->width() - 24;
    // Measures the name as a single line, because the label's own hint allows for wrapping. The
    // icon's side and the 9-pixel gap beside it are added to the wider of name and size. The 24
    // taken off above is the content's left and right margins of 12.
    const int headerWidth = std::max(m_detailName->fontMetrics().horizontalAdvance(m_detailName->text()),
                                     m_detailSize->sizeHint().width()) +
                            CorvelSymbols::side(21) + 9;
    // For example, a name 150 wide with an icon side of 25 gives a header of 184; with the gap of
    // 9 and a button of 120 that is 313, so the row needs a detail pane at least 337 wide.
    const bool sideBySide = headerWidth + 9 + m_useInAssistant->sizeHint().width() <= detailWidth;
    m_titleBlock->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side the name keeps its line; stacked it may wrap to two.
    m_detailName->setMinimumWidth(sideBySide ? m_detailName->fontMetrics().horizontalAdvance(m_detailName->text()) : 0);
    m_titleBlock->setSpacing(sideBySide ? 9 : 8);
    // The 8 matches the button row's spacing and the 48 the page's two side margins of 24. On a
    // page 320 wide there is room for 272: buttons of 150 and 110 need 268 and stay in a row,
    // while 150 and 120 need 278 and are stacked.
    const int buttonsWidth = m_downloadOllama->sizeHint().width() + 8 + m_checkAgain->sizeHint().width();
    m_onboardingButtons->setDirection(buttonsWidth <= m_onboarding->width() - 48 ? QBoxLayout::LeftToRight
                                                                                 : QBoxLayout::TopToBottom);
}

void CorvelOllamaSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the surface comes on screen it looks for the server, unless
    // it is connected or already looking.
    if (!m_model->version() && !m_model->isRefreshing()) {
        m_model->refresh();
    }
    // Before the first show, child widgets may not have their final sizes, so a form chosen
    // earlier is checked again here.
    arrangeForWidth();
}

void CorvelOllamaSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeForWidth();
}

// Registers one factory for the right column, with the panes stacked, and one for the results
// area, with them side by side. The static flag makes repeated calls harmless, so the factories
// are added once; as a plain bool it expects calls from a single thread.
void CorvelOllamaSurface::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // Each call builds a separate surface with its own model, so the selection in one place is not
    // the selection in the other. The palette is read when the factory runs, and the surface is
    // returned without a parent, leaving the caller to place it.
    CorvelWorkspaceViewFactories::addRightColumnSurface(CorvelRightColumnSurface::ollama, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelOllamaSurface(model, CorvelInk{CorvelThemeManager::shared().palette()},
                                       CorvelToolSurfaceLayout::vertical);
    });
    CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface::ollama, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelOllamaSurface(model, CorvelInk{CorvelThemeManager::shared().palette()},
                                       CorvelToolSurfaceLayout::horizontal);
    });
}

#include "moc_CorvelOllamaSurface.cpp"
