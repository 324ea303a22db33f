/*
 * Builds the bar over the console and the column that stacks it on the console layout. Signals
 * from the model's documents, terminals and runs lead to refresh, which reads the model afresh,
 * sets the target and status texts and records the dot's colour in m_dot. Child labels draw the
 * text, while paintEvent draws the panel, symbol, separator and dot itself. Empty child widgets of
 * fixed size hold places in the row for that painting, so the layout decides where it lands.
 */
#include "CorvelConsoleTargetBar.h"

#include "CorvelConsoleLayout.h"

#include "CorvelElidedLabel.h"
#include "CorvelExecutionActivity.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelSymbols.h"
#include "CorvelWidgetRetirement.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kFontPoints = 9.5;
constexpr int kPadding = 10;
constexpr int kSpacing = 7;
constexpr int kDot = 6;
constexpr QSize kSeparator(1, 13);

// Holds a place in the row and draws nothing itself; the bar paints at the slot's geometry.
QWidget* fixedSlot(QSize size)
{
    auto* slot = new QWidget;
    slot->setFixedSize(size);
    return slot;
}

CorvelElidedLabel* label(const QColor& colour, const QString& text = {})
{
    auto* label = new CorvelElidedLabel;
    label->setColour(colour);
    label->setText(text);
    return label;
}

}  // namespace

CorvelConsoleTargetBar::CorvelConsoleTargetBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(CorvelChromeFonts::system(kFontPoints, QFont::Medium));

    const int symbolSide = int(std::ceil(CorvelSymbols::side(kFontPoints)));
    m_symbolSlot = fixedSlot(QSize(symbolSide, symbolSide));
    m_caption = label(CorvelWhite::at(CorvelWhite::secondary), QStringLiteral("Target"));
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_target = label(CorvelWhite::at(CorvelWhite::primary));
    m_separatorSlot = fixedSlot(kSeparator);
    m_dotSlot = fixedSlot(QSize(kDot, kDot));
    m_status = label(CorvelWhite::at(CorvelWhite::secondary));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, 0, kPadding, 0);
    row->setSpacing(kSpacing);
    // Adding a widget to the row makes it a child of the bar, which is how the parentless slots
    // and labels get an owner. With the dot shown, separator and status are 7 + 6 + 7 = 20 pixels
    // apart; with it hidden, 7.
    for (QWidget* item : {m_symbolSlot, static_cast<QWidget*>(m_caption), static_cast<QWidget*>(m_target),
                          m_separatorSlot, m_dotSlot, static_cast<QWidget*>(m_status)}) {
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);

    // The run target follows the selected file and the run configuration;
    // the status follows the console's terminal state.
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelConsoleTargetBar::refresh);
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelConsoleTargetBar::refresh);
    model.activity().watchRuns(this, [this] { refresh(); });
    // The signals report later changes, so the first texts have to be filled in here.
    refresh();
}

void CorvelConsoleTargetBar::setInk(const CorvelInk& ink)
{
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    // refresh recolours the status but asks for a repaint just when the dot changes. The panel is
    // filled from the ink as well, hence the update that follows.
    refresh();
    update();
}

CorvelConsoleTargetBar::Status CorvelConsoleTargetBar::status(const CorvelNativeWorkspaceModel& model,
                                                              const CorvelInk& ink)
{
    const CorvelTerminalModeState console = model.terminals().state().state(CorvelResultsSurface::console);
    // A running execution is tested first, so its text wins even when a file is already loaded.
    if (console.executionRunning) {
        return {QStringLiteral("Running: ") + model.activity().runTargetName() + QStringLiteral(" · complete input in console"),
                ink.palette.gold, ink.palette.gold};
    }
    if (!console.loadedFileURL) {
        return {QStringLiteral("Not loaded — press Run"), ink.palette.gold, std::nullopt};
    }
    return {QStringLiteral("Loaded: ") + CorvelFileURL::lastPathComponent(*console.loadedFileURL),
            CorvelWhite::at(CorvelWhite::secondary), loadedGreen};
}

void CorvelConsoleTargetBar::refresh()
{
    if (!m_model) {
        return;
    }
    m_target->setText(m_model->activity().runTargetName());
    const Status now = status(*m_model, m_ink);
    m_status->setText(now.text);
    m_status->setColour(now.colour);
    // A hidden dot takes no room, nor the spacing after it.
    m_dotSlot->setVisible(now.dot.has_value());
    // The labels look after their own text, but the dot is painted by the bar, so a new colour, or
    // the dot's coming or going, needs a repaint.
    if (now.dot != m_dot) {
        m_dot = now.dot;
        update();
    }
}

QRect CorvelConsoleTargetBar::symbolFrame() const
{
    return m_symbolSlot->geometry();
}

QRect CorvelConsoleTargetBar::separatorFrame() const
{
    return m_separatorSlot->geometry();
}

// Goes by m_dot and not by the slot's visibility, so paintEvent may dereference m_dot whenever a
// frame comes back.
std::optional<QRect> CorvelConsoleTargetBar::dotFrame() const
{
    return m_dot ? std::optional<QRect>(m_dotSlot->geometry()) : std::nullopt;
}

void CorvelConsoleTargetBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.panel);
    painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    CorvelSymbols::paint(painter, symbolFrame(), symbol, kFontPoints, CorvelWhite::at(CorvelWhite::secondary),
                         QFont::Medium);
    painter.fillRect(separatorFrame(), CorvelWhite::at(CorvelWhite::hairline));
    // Smoothing is switched on after the straight fills, for the circle.
    if (const auto dot = dotFrame()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(*dot));
    }
}

// ---- The console stack ------------------------------------------------------

CorvelConsoleStack::CorvelConsoleStack(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                       QWidget* consoleLayout, QWidget* parent)
    : QWidget(parent), m_bar(new CorvelConsoleTargetBar(model, ink))
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // m_bar was created without a parent and gets its owner here. Its height is fixed, so the
    // console layout, added with stretch 1, receives the remaining height.
    m_stack->addWidget(m_bar);
    setConsoleLayout(consoleLayout);
}

void CorvelConsoleStack::setConsoleLayout(QWidget* consoleLayout)
{
    // Setting the current layout again must not retire the very widget that is to stay. A null
    // goes on past this test, so a layout can also be taken out and an empty widget put in its
    // place.
    if (consoleLayout == m_consoleLayout && consoleLayout) {
        return;
    }
    corvelRetireWidget(m_consoleLayout);
    // Without the console's own view the slot stays empty (and takes the
    // room, so the bar keeps to the top).
    m_consoleLayout = consoleLayout ? consoleLayout : new QWidget;
    m_stack->addWidget(m_consoleLayout, 1);
}

void CorvelConsoleStack::setInk(const CorvelInk& ink)
{
    m_bar->setInk(ink);
}

QWidget* makeConsoleStack(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* consoleLayout)
{
    return new CorvelConsoleStack(model, ink, consoleLayout ? consoleLayout : new CorvelConsoleLayout(model, ink));
}

#include "moc_CorvelConsoleTargetBar.cpp"
