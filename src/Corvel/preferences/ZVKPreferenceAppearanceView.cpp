/*
 * Draws one clickable card per application theme and puts the cards in a two-column grid, each
 * with a small Python sample in that theme's editor colours. The view builds the samples and hands
 * them to the cards, which only store and paint them. Selection lives in CorvelThemeManager: a
 * click asks the manager to switch, and its change signal makes the cards repaint. The web-editor
 * theme pair comes from ZVKPreferenceWrapper, and the samples are rebuilt when that pair's
 * identity changes. Until the first build, which waits for the event loop, the cards show
 * placeholder bars.
 */
#include "ZVKPreferenceAppearanceView.h"

#include "CorvelInk.h"
#include "CorvelNativeLanguage.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelPreferenceForm.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceWrapper.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewHeight = 96;
constexpr int kCardPadding = 10;
constexpr int kCaptionHeight = 40;

}  // namespace

// The button paints itself entirely in paintEvent, so the constructor sets only what Qt cannot
// learn from the drawing: the size rules, the cursor and the words for assistive tools.
ZVKAppearanceThemeCard::ZVKAppearanceThemeCard(CorvelAppTheme theme, QWidget* parent)
    : QAbstractButton(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("themeCard-") + CorvelAppThemes::rawValue(theme));
    setCursor(Qt::PointingHandCursor);
    // Adds up the vertical layout used in paintEvent: 10 padding + 96 preview + 10 gap + 40
    // caption + 10 padding = 166. The lone 10 is the gap that captionTop adds, so change the two
    // together or the caption runs past the card.
    setMinimumHeight(kPreviewHeight + kCaptionHeight + 2 * kCardPadding + 10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(displayName(theme) + QStringLiteral(". ") + description(theme));
    setText(displayName(theme));
}

QString ZVKAppearanceThemeCard::displayName(CorvelAppTheme theme)
{
    // Covers the enumerators without a default, so a compiler that checks switches can point out a
    // newly added theme. A value outside the four falls through to the empty string below.
    switch (theme) {
    case CorvelAppTheme::obsidian: return QStringLiteral("Obsidian");
    case CorvelAppTheme::midnight: return QStringLiteral("Midnight");
    case CorvelAppTheme::pythonBlue: return QStringLiteral("Python Blue");
    case CorvelAppTheme::warmGraphite: return QStringLiteral("Warm Graphite");
    }
    return {};
}

QString ZVKAppearanceThemeCard::description(CorvelAppTheme theme)
{
    switch (theme) {
    case CorvelAppTheme::obsidian: return QStringLiteral("Near-black canvas with violet and gold signals.");
    case CorvelAppTheme::midnight: return QStringLiteral("Deep neutral canvas with blue and gold signals.");
    case CorvelAppTheme::pythonBlue: return QStringLiteral("A saturated, Python-first blue workspace.");
    case CorvelAppTheme::warmGraphite: return QStringLiteral("Softer graphite with amber and teal accents.");
    }
    return {};
}

QString ZVKAppearanceThemeCard::symbol(CorvelAppTheme theme)
{
    // These names go to CorvelSymbols::paint as they are. A new theme needs an entry here as well
    // as in displayName and description, or its caption is drawn with an empty symbol name.
    switch (theme) {
    case CorvelAppTheme::obsidian: return QStringLiteral("diamond.fill");
    case CorvelAppTheme::midnight: return QStringLiteral("moon.stars.fill");
    case CorvelAppTheme::pythonBlue: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case CorvelAppTheme::warmGraphite: return QStringLiteral("sun.haze.fill");
    }
    return {};
}

// Asks the manager each time instead of keeping a flag, so a card cannot disagree with the real
// selection. The price is that a card has to be repainted from outside when the selection moves.
bool ZVKAppearanceThemeCard::isSelectedCard() const
{
    return CorvelThemeManager::shared().selectedTheme() == m_theme;
}

// Replaces both halves together, since showsPreview needs a sample and colours. Passing no colours
// brings back the placeholder bars even when a sample is present.
void ZVKAppearanceThemeCard::setPreview(std::optional<CorvelThemeSample> sample, std::optional<CorvelNativeTheme> colours)
{
    m_sample = std::move(sample);
    m_colours = std::move(colours);
    update();
}

QRect ZVKAppearanceThemeCard::previewRect() const
{
    // Follows the card's width at a fixed height: a card 300 wide gives x 10, y 10, 280 by 96.
    // paintEvent derives the caption's position from this rectangle too.
    return QRect(kCardPadding, kCardPadding, width() - 2 * kCardPadding, kPreviewHeight);
}

// Paints from back to front: card fill, preview, caption, then the outline. It works only from
// stored samples and the manager's current selection and does no colouring itself, which keeps
// redraws cheap.
void ZVKAppearanceThemeCard::paintEvent(QPaintEvent*)
{
    // The palette of the card's own theme, not of the selected one, so each card keeps showing its
    // own canvas and accents whichever theme is active.
    const CorvelPalette own = CorvelAppThemes::palette(m_theme);
    const bool selected = isSelectedCard();
    const QColor primary = CorvelPreferenceColours::primary();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The card.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, 13, 13);
    painter.fillPath(cardShape, corvelFaded(Qt::white, selected ? 0.07 : 0.035));

    // The preview: canvas, blue strip, code area or placeholder bars, gold dot.
    const QRectF preview = previewRect();
    QPainterPath previewShape;
    previewShape.addRoundedRect(preview, 10, 10);
    // The rounded clip holds for everything up to the matching restore. Without that restore the
    // caption and the card's outline, which lie outside the preview, would be clipped away.
    painter.save();
    painter.setClipPath(previewShape);
    painter.fillRect(preview, own.canvas);
    painter.fillRect(QRectF(preview.left(), preview.top(), 4, preview.height()), own.blue);
    if (showsPreview()) {
        // Leaves 14 on the left for the 4 wide strip and a gap of 10, and 30 on the right for the
        // gold dot. The dot takes the last 18, so 12 stay free between it and the code.
        const QRectF area = preview.adjusted(4 + 10, 9, -30, -9);
        QPainterPath areaShape;
        areaShape.addRoundedRect(area, 6, 6);
        painter.save();
        // IntersectClip keeps the preview's rounded clip in force as well; the default operation
        // would replace it. The inner save and restore bring back the outer clip for the dot.
        painter.setClipPath(areaShape, Qt::IntersectClip);
        painter.fillRect(area, m_colours->background);
        painter.fillRect(QRectF(area.left(), area.top(), 5, area.height()), m_colours->gutterBackground);
        QFont font = CorvelChromeFonts::monospaced(8.5);
        qreal y = area.top() + 6;
        const QStringList lines = m_sample->text.split(QLatin1Char('\n'));
        // Position of the current line's first character in the whole sample. The stored formats
        // count from the start of the text, while each QTextLayout below counts from the start of
        // its own line.
        int offset = 0;
        for (const QString& line : lines) {
            QTextLayout layout(line, font);
            QList<QTextLayout::FormatRange> formats;
            // The base colour spans the whole line and goes in first. Syntax pieces appended later
            // override it where they overlap, so text without a span still gets the editor's
            // foreground.
            QTextLayout::FormatRange base;
            base.start = 0;
            base.length = int(line.size());
            base.format.setForeground(m_sample->base);
            formats.append(base);
            for (const QTextLayout::FormatRange& range : m_sample->formats) {
                // Cuts the span to this line. The first line has 15 characters, so the second
                // starts at offset 16: a span at 16 of length 3 gives end 15 < start 16 on the
                // first line and is skipped, then becomes start 0, length 3 on the second. A span
                // over several lines yields a piece on each.
                const int start = std::max(range.start, offset);
                const int end = std::min(range.start + range.length, offset + int(line.size()));
                if (end > start) {
                    QTextLayout::FormatRange piece = range;
                    piece.start = start - offset;
                    piece.length = end - start;
                    formats.append(piece);
                }
            }
            layout.setFormats(formats);
            layout.beginLayout();
            // One layout line per source line: text too wide for the area would wrap, and the
            // wrapped rest is never laid out or drawn.
            QTextLine textLine = layout.createLine();
            if (textLine.isValid())
                textLine.setLineWidth(area.width());
            layout.endLayout();
            layout.draw(&painter, QPointF(area.left() + 5 + 7, y));
            y += QFontMetricsF(font).height() + 1;
            // The extra 1 stands for the newline that split removed. Without it the colours would
            // slip by one more character on each line. The sample's blank line also advances by 1.
            offset += int(line.size()) + 1;
        }
        painter.restore();
    } else {
        // Two bars 42 wide at 14 and 61 from the preview's left edge, 5 apart and centred
        // vertically, in the theme's panel colour.
        for (int bar = 0; bar < 2; ++bar) {
            QPainterPath barShape;
            barShape.addRoundedRect(QRectF(preview.left() + 4 + 10 + bar * 47, preview.center().y() - 9, 42, 18), 4, 4);
            painter.fillPath(barShape, own.panel);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(own.gold);
    painter.drawEllipse(QRectF(preview.right() - 10 - 8, preview.top() + 10, 8, 8));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    // The border is stroked after the clip is gone; inside it, the outer half of the line would be
    // cut off.
    painter.setPen(QPen(corvelFaded(primary, 0.1), 1));
    painter.drawPath(previewShape);

    // The caption row: symbol, name and description, the mark when selected.
    const qreal captionTop = preview.bottom() + 10;
    const QColor symbolColour = selected ? own.blue : CorvelPreferenceColours::secondary();
    CorvelSymbols::paint(painter, QRectF(kCardPadding, captionTop + 6, 18, 18), symbol(m_theme), 14, symbolColour);
    const qreal textLeft = kCardPadding + 18 + 7;
    // A selected card gives up 24 more for the 18 wide check mark and a gap of 6. At a width of
    // 300 the text starts at 35 and gets 255, or 231 when selected.
    const qreal textWidth = width() - textLeft - kCardPadding - (selected ? 24 : 0);
    painter.setPen(primary);
    painter.setFont(CorvelChromeFonts::system(12, QFont::DemiBold));
    painter.drawText(QRectF(textLeft, captionTop, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, displayName(m_theme));
    painter.setPen(CorvelPreferenceColours::secondary());
    const QFont small = CorvelChromeFonts::system(9);
    painter.setFont(small);
    // At most two lines; the rest is cut.
    QTextLayout described(description(m_theme), small);
    described.beginLayout();
    // Line positions are relative to the layout's origin, which is drawn at captionTop + 17. The
    // subtraction below therefore puts the first line at 0 and the second at the first one's
    // height.
    qreal lineY = captionTop + 17;
    for (int line = 0; line < 2; ++line) {
        QTextLine next = described.createLine();
        if (!next.isValid())
            break;
        next.setLineWidth(textWidth);
        next.setPosition(QPointF(0, lineY - captionTop - 17));
        lineY += next.height();
    }
    described.endLayout();
    described.draw(&painter, QPointF(textLeft, captionTop + 17));
    if (selected)
        CorvelSymbols::paint(painter, QRectF(width() - kCardPadding - 18, captionTop + 6, 18, 18),
                             QStringLiteral("checkmark.circle.fill"), 14, own.blue);

    // Drawn last so the outline lies over the card's fill. The card is inset by 1 on each side,
    // which leaves room for the full 2 wide stroke of the selected state.
    painter.setPen(selected ? QPen(corvelFaded(own.blue, 0.8), 2) : QPen(corvelFaded(primary, 0.08), 1));
    painter.drawPath(cardShape);
}

const QString& ZVKPreferenceAppearanceView::sampleText()
{
    // A function-local static, so the returned reference stays valid and the text is created once.
    // Its comment, keywords, f-string and number give the highlighter different kinds of token to
    // colour.
    static const QString sample =
        QStringLiteral("# theme preview\ndef greet(name: str) -> str:\n    return f\"Hello, {name}\"\n\nprint(greet(\"world\"), 42)");
    return sample;
}

ZVKPreferenceAppearanceView::ZVKPreferenceAppearanceView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVKPreferenceAppearanceView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QVBoxLayout* column = form->contentLayout();
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Running insert position: the rows go in from index 0 in order, ahead of anything the form's
    // column already holds.
    int at = 0;
    QLabel* heading = CorvelPreferenceForm::text(tr("Application Theme"), 17, false, form->content());
    heading->setFont(CorvelChromeFonts::system(17, QFont::DemiBold));
    column->insertWidget(at++, heading);
    column->insertWidget(at++, CorvelPreferenceForm::text(
                                   tr("Choose the canvas used by the launcher, rails, panels, and workspace accents."), 12,
                                   true, form->content()));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int index = 0;
    for (CorvelAppTheme theme : CorvelAppThemes::allCases()) {
        auto* card = new ZVKAppearanceThemeCard(theme, form->content());
        // The theme is captured by value because the loop variable is gone by the time of a click.
        // The card is not marked here; that follows from the manager's selectedThemeChanged.
        connect(card, &QAbstractButton::clicked, this, [theme] { CorvelThemeManager::shared().selectTheme(theme); });
        m_cards.append(card);
        // Fills row by row: the third theme has index 2 and lands in row 1, column 0.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    column->insertLayout(at++, grid);
    auto* divider = new QFrame(form->content());
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::divider))));
    column->insertWidget(at++, divider);
    column->insertWidget(at++, new CorvelSymbolLabel(QStringLiteral("curlybraces.square"),
                                                     tr("Each theme brings a matching source palette. Midnight uses the "
                                                        "dark palette you pick in Editing settings."),
                                                     11, CorvelPreferenceColours::secondary(), form->content()));

    // Repaints the whole set, because the card that loses the mark has to change as well as the
    // one that gains it.
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this, [this] {
        for (ZVKAppearanceThemeCard* card : std::as_const(m_cards))
            card->update();
    });
    // The previews follow the record's web-editor theme pair, and only it.
    connect(&ZVKPreferenceWrapper::shared(), &ZVKPreferenceWrapper::settingsChanged, this, [this] {
        // settingsChanged also fires for edits unrelated to themes, such as a new font size.
        // Comparing with the identity kept by the last build avoids colouring the samples again
        // for those.
        if (ZVKPreferenceWrapper::shared().settings().theme_pref.id() != m_themeIdentity)
            buildSamples();
    });
    // Runs once control is back in the event loop, so construction does not wait for the
    // highlighting and a caller can still connect to samplesBuilt. With this as context, the call
    // is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, &ZVKPreferenceAppearanceView::buildSamples);
}

ZVKAppearanceThemeCard* ZVKPreferenceAppearanceView::card(CorvelAppTheme theme) const
{
    for (ZVKAppearanceThemeCard* card : m_cards)
        if (card->theme() == theme)
            return card;
    return nullptr;
}

// Static and free of view state, so it can be called without a view. When no colours resolve, the
// sample still comes back with a white base, but a card given that pair shows its bars.
std::pair<std::optional<CorvelNativeTheme>, CorvelThemeSample>
ZVKPreferenceAppearanceView::buildSample(CorvelAppTheme theme, const QString& lightTheme, const QString& darkTheme)
{
    const std::optional<CorvelNativeTheme> colours =
        CorvelNativeTheme::resolve(CorvelAppThemes::rawValue(theme), true, lightTheme, darkTheme);
    CorvelThemeSample sample;
    sample.text = sampleText();
    sample.base = colours ? colours->foreground : QColor(Qt::white);
    // Colours the full text in one pass, so the resulting spans count from the start of the
    // sample, not of a line.
    CorvelNativeSyntaxHighlighter::colorize(sample.formats, CorvelNativeLanguage::python, sample.text,
                                            CorvelTextRange{0, int(sample.text.size())}, colours);
    return {colours, sample};
}

void ZVKPreferenceAppearanceView::buildSamples()
{
    const TXTEditorThemePreference& themes = ZVKPreferenceWrapper::shared().settings().theme_pref;
    // Stores the identity of the pair used for this build, which the settingsChanged handler
    // compares against.
    m_themeIdentity = themes.id();
    for (ZVKAppearanceThemeCard* card : std::as_const(m_cards)) {
        auto [colours, sample] = buildSample(card->theme(), themes.theme_css_light, themes.theme_css_dark);
        card->setPreview(sample, colours);
    }
    // Counter and signal come after the loop, so a listener to samplesBuilt finds the cards filled
    // and the count already raised.
    ++m_sampleBuilds;
    Q_EMIT samplesBuilt();
}

#include "moc_ZVKPreferenceAppearanceView.cpp"
