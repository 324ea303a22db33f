/*
 * Builds the update dialog's widgets once and then redraws them from two objects, the coordinator
 * and the installer download. refresh() does the redrawing; it runs at the end of construction and
 * again on each changed() signal. The click handlers alter no widget: they pass the request on,
 * and a new look comes with the next signal. When the application becomes active after an
 * installer was opened, an asynchronous status check decides whether the panel may close.
 */
#include "CorvelHelperUpdatePanel.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelSymbols.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// The pixmap is drawn once, at the parent's pixel ratio of that moment; a later move to a screen
// of another density does not redraw it.
QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, QFont::Normal, parent->devicePixelRatioF()));
    return label;
}

}  // namespace

// Both references are kept, not copied, and refresh() and the click handlers use them unchecked,
// so the two objects must outlive any use of the panel. `dismiss` may be empty: it is tested
// before each call.
CorvelHelperUpdatePanel::CorvelHelperUpdatePanel(CorvelHelperUpdateCoordinator& updates,
                                                 CorvelHelperInstallerDownload& download,
                                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_download(download)
    , m_dismiss(std::move(dismiss))
{
    setObjectName(u"CorvelHelperUpdatePanel"_s);
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->setAlignment(Qt::AlignTop);
    QLabel* icon = symbolLabel(u"shippingbox.and.arrow.backward.fill"_s, 30, QColor(0x0a, 0x84, 0xff), this);
    icon->setFixedWidth(40);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(m_title);
    titles->addWidget(m_summary);
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_table = new QWidget(this);
    m_tableLayout = new QGridLayout(m_table);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setHorizontalSpacing(18);
    m_tableLayout->setVerticalSpacing(7);
    // Column 2 holds no widget. It takes the spare width, so that labels and values stay together
    // at the left.
    m_tableLayout->setColumnStretch(2, 1);
    column->addWidget(m_table);

    // The download's bar above its caption; a small busy indicator, or the
    // status symbol, beside the other lines.
    m_statusRow = new QWidget(this);
    auto* statusColumn = new QVBoxLayout(m_statusRow);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(6);
    m_progress = new QProgressBar(m_statusRow);
    m_progress->setTextVisible(false);
    // Steps of a tenth of a percent, matching the factor 1000 that refresh() applies to the
    // progress.
    m_progress->setRange(0, 1000);
    m_progress->setMaximumHeight(8);
    statusColumn->addWidget(m_progress);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    m_busy = new QProgressBar(m_statusRow);
    m_busy->setTextVisible(false);
    // An empty range makes Qt show a moving bar without a value, for work whose length is not
    // known.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(48, 8);
    m_statusIcon = new QLabel(m_statusRow);
    m_statusLabel = new QLabel(m_statusRow);
    m_statusLabel->setWordWrap(true);
    statusLine->addWidget(m_busy);
    statusLine->addWidget(m_statusIcon);
    statusLine->addWidget(m_statusLabel, 1);
    statusColumn->addLayout(statusLine);
    column->addWidget(m_statusRow);

    auto* sentence = new QLabel(
        u"Choose where to save the package. Corvel verifies it with SHA-256, unpacks it, and starts the Helper installer."_s,
        this);
    sentence->setWordWrap(true);
    sentence->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = sentence->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    sentence->setFont(caption);
    m_statusLabel->setFont(caption);
    column->addWidget(sentence);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_primary = new QPushButton(this);
    m_primary->setDefault(true);
    m_primary->setAutoDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    connect(m_primary, &QPushButton::clicked, this, &CorvelHelperUpdatePanel::clickPrimary);
    connect(m_cancel, &QPushButton::clicked, this, &CorvelHelperUpdatePanel::clickCancel);
    connect(&m_updates, &CorvelHelperUpdateCoordinator::changed, this, &CorvelHelperUpdatePanel::refresh);
    connect(&m_download, &CorvelHelperInstallerDownload::changed, this, &CorvelHelperUpdatePanel::refresh);
    // With the panel as context object the connection ends when the panel is destroyed, so the
    // lambda cannot run on a dead `this`.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationDidBecomeActive();
        }
    });
    // Has to stay last: refresh() touches the table, the status row and both buttons, and gives
    // the title, the summary and the buttons their first text.
    refresh();
}

// Works out the whole look anew from the current answers of both objects, never from what was
// shown before, so it may run any number of times and in any state. A missing release is a normal
// case: the table is hidden and the primary button disabled.
void CorvelHelperUpdatePanel::refresh()
{
    const auto& release = m_updates.latestRelease();
    const bool required = m_updates.isUpdateRequired();
    m_title->setText(required ? u"Required Corvel Helper Update"_s : u"Corvel Helper Update"_s);
    if (!release) {
        const QString failure = CorvelExternalHelperClient::lastReleaseFailure();
        m_summary->setText(failure.isEmpty() ? u"Stable release information is temporarily unavailable."_s
                                             : u"Stable release information is unavailable: "_s + failure);
    } else if (required) {
        m_summary->setText(u"Version "_s + release->version
                           + u" is required. Update Helper before continuing to use Helper-backed features."_s);
    } else {
        // With 1.5 released and 1.4 installed this reads "Version 1.5 is ready to replace Helper
        // 1.4."
        m_summary->setText(u"Version "_s + release->version + u" is ready to replace Helper "_s
                           + m_updates.installedVersion().value_or(u"currently installed"_s) + u"."_s);
    }

    // Taking an item out of a layout leaves its widget alive as a child of the table, so the
    // widget is deleted too, and before the item that leads to it. Otherwise old labels would pile
    // up with each refresh.
    while (QLayoutItem* item = m_tableLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_table->setVisible(release.has_value());
    if (release) {
        struct Row {
            QString label;
            QString value;
            bool strong;
        };
        // The release's minimum system is a macOS version: nothing it says holds here.
        QList<Row> rows{{u"Installed"_s, m_updates.installedVersion().value_or(u"Not installed"_s), false},
                        {u"Available"_s, release->version, true}};
        // The row follows the release's own flag, while the title and the "Later" button follow
        // isUpdateRequired().
        if (release->mandatory == true) {
            rows.append({u"Policy"_s, u"Required"_s, true});
        }
        for (int i = 0; i < rows.size(); ++i) {
            auto* label = new QLabel(rows[i].label, m_table);
            label->setForegroundRole(QPalette::PlaceholderText);
            auto* value = new QLabel(rows[i].value, m_table);
            value->setObjectName(u"value"_s);
            if (rows[i].strong) {
                QFont font = value->font();
                font.setWeight(QFont::DemiBold);
                value->setFont(font);
            }
            m_tableLayout->addWidget(label, i, 0);
            m_tableLayout->addWidget(value, i, 1);
            // Made while the panel may be on screen: shown with it.
            label->show();
            value->show();
        }
    }

    // The status line: the first that applies.
    m_progress->hide();
    m_busy->hide();
    m_statusIcon->hide();
    m_statusLabel->setStyleSheet(QString());
    m_statusRow->show();
    if (m_download.isOpening()) {
        m_busy->show();
        m_statusLabel->setText(u"Opening Helper installer\u2026"_s);
    } else if (m_download.isDownloading()) {
        // Both casts cut off the fraction: a progress of 0.4567 sets the bar to 456 of 1000 and
        // the caption to 45%, and 100% appears only when the progress reaches 1.
        m_progress->setValue(static_cast<int>(m_download.progress() * 1000));
        m_progress->show();
        m_statusLabel->setText(u"Downloading\u2026 %1%"_s.arg(static_cast<int>(m_download.progress() * 100)));
    } else if (m_download.isVerifying()) {
        m_busy->show();
        m_statusLabel->setText(u"Verifying download\u2026"_s);
    } else if (m_download.errorMessage()) {
        m_statusIcon->setPixmap(CorvelSymbols::pixmap(u"exclamationmark.triangle.fill"_s, 11, QColor(0xd7, 0x30, 0x2a),
                                                      QFont::Normal, devicePixelRatioF()));
        m_statusIcon->show();
        m_statusLabel->setStyleSheet(u"color: #d7302a;"_s);
        m_statusLabel->setText(*m_download.errorMessage());
    } else if (m_download.statusMessage()) {
        m_statusIcon->setPixmap(CorvelSymbols::pixmap(u"checkmark.shield.fill"_s, 11, QColor(0x2a, 0x9d, 0x46),
                                                      QFont::Normal, devicePixelRatioF()));
        m_statusIcon->show();
        m_statusLabel->setStyleSheet(u"color: #2a9d46;"_s);
        m_statusLabel->setText(*m_download.statusMessage());
    } else {
        m_statusLabel->clear();
        m_statusRow->hide();
    }

    // Three cases: running work can be cancelled, an optional update can be put off, and a
    // required update at rest offers neither. clickCancel() relies on the hidden button to refuse
    // that last case.
    if (m_download.isBusy()) {
        m_cancel->setText(m_download.isOpening() ? u"Cancel"_s : u"Cancel Download"_s);
        m_cancel->show();
    } else if (!required) {
        m_cancel->setText(u"Later"_s);
        m_cancel->show();
    } else {
        m_cancel->setText(QString());
        m_cancel->hide();
    }
    // The same question as in clickPrimary(); the two must stay in step, or the button would do
    // something other than what it says.
    m_primary->setText(m_download.hasVerifiedInstaller(release) ? u"Open Installer Again"_s : u"Download and Open"_s);
    m_primary->setEnabled(!m_download.isBusy() && release.has_value());
}

QString CorvelHelperUpdatePanel::titleText() const
{
    return m_title->text();
}

QString CorvelHelperUpdatePanel::summaryText() const
{
    return m_summary->text();
}

// isHidden() reports an explicit hide() and not whether the panel is on screen, so this and
// cancelButtonText() also work for a panel that was never shown.
QString CorvelHelperUpdatePanel::statusText() const
{
    return m_statusRow->isHidden() ? QString() : m_statusLabel->text();
}

QString CorvelHelperUpdatePanel::primaryButtonText() const
{
    return m_primary->text();
}

bool CorvelHelperUpdatePanel::isPrimaryButtonEnabled() const
{
    return m_primary->isEnabled();
}

QString CorvelHelperUpdatePanel::cancelButtonText() const
{
    return m_cancel->isHidden() ? QString() : m_cancel->text();
}

// isVisibleTo(this) asks whether a widget would show if the panel did, so the rows can be read off
// screen. A typical result is "Installed: 1.4", "Available: 1.5".
QStringList CorvelHelperUpdatePanel::versionRows() const
{
    QStringList rows;
    if (!m_table->isVisibleTo(this)) {
        return rows;
    }
    for (int row = 0; row < m_tableLayout->rowCount(); ++row) {
        QLayoutItem* label = m_tableLayout->itemAtPosition(row, 0);
        QLayoutItem* value = m_tableLayout->itemAtPosition(row, 1);
        // A grid layout does not lower its row count when items are taken out. After a refresh
        // from three rows to two, row 2 still exists but has no items, hence the null tests.
        if (label && value && label->widget()->isVisibleTo(this) && value->widget()->isVisibleTo(this)) {
            rows.append(static_cast<QLabel*>(label->widget())->text() + u": "_s
                        + static_cast<QLabel*>(value->widget())->text());
        }
    }
    return rows;
}

// Plain labels leave mouse presses unhandled, so dragging by the text arrives here as well, while
// the buttons keep their own presses. The window handle is null until the native window exists.
void CorvelHelperUpdatePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

// A disabled button emits no click, but this method can also be called directly; the test gives
// such calls the same limits. Whether to open or to download is decided at the click, from the
// release known then.
void CorvelHelperUpdatePanel::clickPrimary()
{
    if (!m_primary->isEnabled()) {
        return;
    }
    if (m_download.hasVerifiedInstaller(m_updates.latestRelease())) {
        m_download.openVerifiedInstaller();
    } else {
        m_updates.downloadFromUpdatePanel();
    }
}

// While work is running this only stops it and leaves the panel open; closing takes another click
// once the button reads "Later". For a required update at rest the button is hidden and nothing
// happens.
void CorvelHelperUpdatePanel::clickCancel()
{
    if (m_cancel->isHidden()) {
        return;
    }
    if (m_download.isBusy()) {
        m_download.cancel();
        return;
    }
    // The coordinator is told first and m_dismiss comes last, so nothing here touches the panel
    // after its owner was asked to close it.
    m_updates.closeUpdatePanel(false);
    if (m_dismiss) {
        m_dismiss();
    }
}

// The installer runs outside this application, so coming back is the cue to look again. If an
// update is still available, for example because the installer was abandoned, the panel stays
// open.
void CorvelHelperUpdatePanel::applicationDidBecomeActive()
{
    // Without this test every switch back to the application would start a status check.
    if (!m_download.hasOpenedInstaller()) {
        return;
    }
    // The check finishes later, when the panel or the coordinator may be gone; the guarded
    // pointers turn null then and the continuation does nothing.
    QPointer<CorvelHelperUpdatePanel> self(this);
    QPointer<CorvelHelperUpdateCoordinator> updates(&m_updates);
    QCoro::connect(m_updates.refreshStatus(), this, [self, updates] {
        if (!self || !updates || updates->isUpdateAvailable()) {
            return;
        }
        updates->closeUpdatePanel(true);
        // Tested a second time because closing through the coordinator may already have destroyed
        // the panel.
        if (self && self->m_dismiss) {
            self->m_dismiss();
        }
    });
}

#include "moc_CorvelHelperUpdatePanel.cpp"
