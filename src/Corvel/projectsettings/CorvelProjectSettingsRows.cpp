/*
 * Builds the widgets of the project settings form: the labels, fields and rows, plus the header
 * and footer around them. The input widgets keep no edit state of their own: typing and clicks
 * leave as signals, and new values come back through setters, so the owner decides what an edit
 * means. Colours and icons come from the palette of the widget they are made for, through the two
 * style helpers below. The value row and the header both draw long text with the two-line label,
 * which works out its line breaks afresh from its width.
 */
#include "CorvelProjectSettingsRows.h"

#include "CorvelCompactLocationView.h"
#include "CorvelSymbols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Color = CorvelProjectOverviewDetailRow::ValueColor;

// The palette is read at the time of the call, so the colour returned is a fixed value that does
// not follow a later palette change.
QColor CorvelProjectSettingsStyle::color(Color color, const QWidget* widget)
{
    return CorvelProjectOverviewDetailRow::color(color, widget->palette());
}

// The icon gets a normal and a disabled tint, both from the button text role, so it greys out
// together with the text of its button.
QIcon CorvelProjectSettingsStyle::symbol(const QString& name, const QWidget* widget)
{
    const QPalette& palette = widget->palette();
    return CorvelSymbols::icon(name, 12, palette.color(QPalette::ButtonText),
                               palette.color(QPalette::Disabled, QPalette::ButtonText));
}

// --- Two-line label -----------------------------------------------------------

CorvelTwoLineElidedLabel::CorvelTwoLineElidedLabel(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool CorvelTwoLineElidedLabel::hasHeightForWidth() const
{
    return true;
}

// The height is one line height per line that fits, so with a 16 pixel line a short text asks for
// 16 and a wrapped one for 32. The count comes from the same function that painting uses, so the
// space reserved matches what is drawn.
int CorvelTwoLineElidedLabel::heightForWidth(int width) const
{
    return QFontMetrics(font()).height() * static_cast<int>(shownLines(width).size());
}

void CorvelTwoLineElidedLabel::setFullText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    // A new text can change the number of lines, so the layout has to ask for the height again; a
    // repaint alone would keep the old height.
    updateGeometry();
    update();
}

void CorvelTwoLineElidedLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QStringList CorvelTwoLineElidedLabel::shownLines(int width) const
{
    const QFontMetrics metrics(font());
    // Widths below four average characters are raised to that, so a label not yet laid out still
    // gets a workable width: at 7 pixels per character, a width of 10 counts as 28.
    return CorvelMiddleElidedLabel::fittedLines(m_text, font(), std::max(width, metrics.averageCharWidth() * 4), 2);
}

QSize CorvelTwoLineElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The preferred width is capped at 480, so a text 900 pixels wide does not stretch the sheet.
    // The height is taken for the current width when that is larger, since a wider label may need
    // fewer lines.
    const int wide = std::min(metrics.horizontalAdvance(m_text) + 2, 480);
    return {wide, heightForWidth(std::max(width(), wide))};
}

QSize CorvelTwoLineElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 8, metrics.height()};
}

void CorvelTwoLineElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a colour of its own, the label looks up the palette at each paint and so follows
    // palette changes.
    painter.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    const QFontMetrics metrics(font());
    // Text is drawn from its baseline, so the first line starts one ascent down, not at zero.
    int y = metrics.ascent();
    for (const QString& line : shownLines(width())) {
        painter.drawText(0, y, line);
        y += metrics.height();
    }
}

// --- Group, fields ---------------------------------------------------------------

CorvelProjectSettingsGroup::CorvelProjectSettingsGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_form(new QFormLayout(this))
{
    // Some styles keep fields at their size hint by default; this policy lets them fill the row
    // under any style.
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CorvelProjectSettingsGroup::addLabeledField(const QString& title, QWidget* content)
{
    auto* label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    // The form sets a buddy by itself only for labels given as a string. This label is made by
    // hand to force plain text, so the link to its field is set here.
    label->setBuddy(content);
    m_form->addRow(label, content);
}

void CorvelProjectSettingsGroup::addFullWidth(QWidget* content)
{
    m_form->addRow(content);
}

CorvelProjectSettingsPathField::CorvelProjectSettingsPathField(const QString& title, const QString& placeholder,
                                                               QWidget* parent)
    : QWidget(parent), m_title(title), m_edit(new QLineEdit(this)), m_choose(new QPushButton(u"Choose"_s, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(title);
    m_choose->setIcon(CorvelProjectSettingsStyle::symbol(u"folder"_s, this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_choose);
    // textEdited fires for the user's typing but not for setText, so loading a value does not come
    // back as an edit.
    connect(m_edit, &QLineEdit::textEdited, this, &CorvelProjectSettingsPathField::edited);
    connect(m_choose, &QPushButton::clicked, this, &CorvelProjectSettingsPathField::chooseRequested);
}

void CorvelProjectSettingsPathField::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and clears the selection and undo history,
    // even when the text is the same.
    if (m_edit->text() != text) {
        m_edit->setText(text);
    }
}

CorvelProjectTaskArgumentField::CorvelProjectTaskArgumentField(const QString& title, const QString& placeholder,
                                                               QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(title);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textEdited, this, &CorvelProjectTaskArgumentField::edited);
}

void CorvelProjectTaskArgumentField::setText(const QString& text)
{
    if (m_edit->text() != text) {
        m_edit->setText(text);
    }
}

// --- Value row ---------------------------------------------------------------------

CorvelProjectSettingsValueRow::CorvelProjectSettingsValueRow(QWidget* parent)
    : QWidget(parent), m_text(new CorvelTwoLineElidedLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont small = font();
    small.setPointSizeF(12);
    // Children without a font of their own inherit this one, so the text label needs no size set
    // on it.
    setFont(small);
    layout->addWidget(m_text, 1);
}

void CorvelProjectSettingsValueRow::setData(const Data& data)
{
    // Equal data is skipped only once something is shown. A first call with default data equals
    // the initial m_data, and would otherwise leave the row unfilled.
    if (data == m_data && (m_location || !m_text->fullText().isNull())) {
        return;
    }
    m_data = data;
    // Both conditions must hold: "/a/b" with root "/a" becomes a location, while "/a/b" without a
    // root, or "None" with one, is shown as text.
    const bool asLocation = data.value.startsWith(u'/') && data.pathRoot.has_value();
    const QColor color = CorvelProjectSettingsStyle::color(data.valueColor, this);
    if (asLocation) {
        // The location view takes its data in its constructor, so a change replaces the whole
        // view. The old one leaves the layout at once but is deleted later, which lets an event it
        // is still handling finish.
        if (m_location) {
            layout()->removeWidget(m_location);
            m_location->deleteLater();
        }
        m_location = new CorvelCompactLocationView(data.value, data.pathRoot, color, data.revealsInFinder, this);
        layout()->addWidget(m_location);
        m_text->hide();
        return;
    }
    if (m_location) {
        layout()->removeWidget(m_location);
        m_location->deleteLater();
        // The pointer must be cleared, because the skip test above and locationView() both read it
        // after the view is gone.
        m_location = nullptr;
    }
    m_text->show();
    m_text->setFullText(data.value);
    m_text->setColor(color);
    m_text->setToolTip(data.help.value_or(data.value));
}

// --- Header and footer ----------------------------------------------------------------

CorvelProjectSettingsHeaderView::CorvelProjectSettingsHeaderView(const QString& projectName, const QString& projectPath,
                                                                 CorvelProjectAccessStatus status, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_access(new QLabel(this)),
      m_openProject(new QPushButton(u"Open Project"_s, this))
{
    // Name, path and status are read once, here. The title label stays empty until setTitle is
    // called.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(4);
    QFont headline = font();
    headline.setPointSizeF(13);
    headline.setBold(true);
    m_title->setFont(headline);
    m_title->setTextFormat(Qt::PlainText);
    auto* name = new QLabel(projectName, this);
    name->setTextFormat(Qt::PlainText);
    QFont subheadline = font();
    subheadline.setPointSizeF(11);
    name->setFont(subheadline);
    auto* path = new CorvelTwoLineElidedLabel(this);
    QFont caption = font();
    caption.setPointSizeF(10);
    path->setFont(caption);
    path->setFullText(projectPath);
    path->setColor(CorvelProjectSettingsStyle::color(Color::secondary, this));
    path->setObjectName(u"projectPathLabel"_s);
    layout->addWidget(m_title);
    layout->addWidget(name);
    layout->addWidget(path);

    const CorvelProjectAccessPresentation presentation(projectName, status);
    QString symbol = u"folder"_s;
    Color color = Color::secondary;
    // The first case keeps the neutral folder symbol set above. Working access shows a green
    // shield, and a bare saved path or a missing bookmark an orange warning.
    switch (status) {
    case CorvelProjectAccessStatus::none:
        break;
    case CorvelProjectAccessStatus::active:
    case CorvelProjectAccessStatus::bookmark:
        symbol = u"checkmark.shield"_s;
        color = Color::green;
        break;
    case CorvelProjectAccessStatus::savedPath:
    case CorvelProjectAccessStatus::bookmarkMissing:
        symbol = u"exclamationmark.triangle"_s;
        color = Color::orange;
        break;
    }
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    const QColor ink = CorvelProjectSettingsStyle::color(color, this);
    auto* icon = new QLabel(this);
    // The pixmap is rendered for the screen's pixel ratio, so it stays sharp on high-density
    // displays.
    icon->setPixmap(CorvelSymbols::pixmap(symbol, 10, ink, QFont::Normal, devicePixelRatioF()));
    icon->setToolTip(presentation.help);
    m_access->setText(presentation.settingsText);
    m_access->setTextFormat(Qt::PlainText);
    m_access->setFont(caption);
    m_access->setToolTip(presentation.help);
    QPalette accessPalette = m_access->palette();
    accessPalette.setColor(QPalette::WindowText, ink);
    m_access->setPalette(accessPalette);
    m_openProject->setIcon(CorvelProjectSettingsStyle::symbol(u"folder"_s, this));
    m_openProject->setToolTip(u"Open a project folder"_s);
    m_openProject->setVisible(presentation.showsOpenProjectAction);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take Return from
    // Save while focused.
    m_openProject->setAutoDefault(false);
    line->addWidget(icon);
    line->addWidget(m_access);
    line->addWidget(m_openProject);
    line->addStretch(1);
    layout->addLayout(line);
    connect(m_openProject, &QPushButton::clicked, this, &CorvelProjectSettingsHeaderView::openProjectRequested);
}

void CorvelProjectSettingsHeaderView::setTitle(const QString& title)
{
    m_title->setText(title);
}

CorvelProjectSettingsFooterView::CorvelProjectSettingsFooterView(QWidget* parent)
    : QWidget(parent), m_cancel(new QPushButton(u"Cancel"_s, this)), m_save(new QPushButton(u"Save"_s, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addStretch(1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_save);
    m_cancel->setAutoDefault(false);
    m_save->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &CorvelProjectSettingsFooterView::cancelRequested);
    connect(m_save, &QPushButton::clicked, this, &CorvelProjectSettingsFooterView::saveRequested);
}

// While Save is disabled, Return in the dialog does not trigger it either. The help text replaces
// the usual tooltip whenever it is given, whether or not the button is disabled.
void CorvelProjectSettingsFooterView::setSaveDisabled(bool disabled, const std::optional<QString>& saveHelp)
{
    m_save->setEnabled(!disabled);
    m_save->setToolTip(saveHelp.value_or(u"Save project settings"_s));
}

#include "moc_CorvelProjectSettingsRows.cpp"
