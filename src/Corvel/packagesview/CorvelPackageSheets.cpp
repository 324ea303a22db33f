/*
 * Builds two modal dialogs, one that installs a package from a repository URL and one that edits
 * the project's extra package sources. Both pass the typed text to CorvelPackageActions, which
 * gives back an error text or nothing, and show either that error or a standing note in a message
 * label. The install sheet closes once there is no error, while the sources sheet stays open until
 * dismissed. Source rows are not edited in place: adding and removing go to the model, and the
 * controller's changed signal leads back to a rebuild of the list.
 */
#include "CorvelPackageSheets.h"

#include "CorvelElidedLabel.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackageActions.h"
#include "CorvelPackageViewParts.h"
#include "CorvelPackagesController.h"
#include "CorvelPlainText.h"
#include "CorvelSymbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace View = CorvelPackageViewParts;

constexpr qreal kTitlePoints = 13;
constexpr qreal kTextPoints = 11;

// The sheet's header: its symbol in gold beside the title over the subtitle.
QWidget* sheetHeader(const QString& symbol, const QString& title, const QString& subtitle, const CorvelInk& ink,
                     QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(View::symbol(symbol, 22, ink.palette.gold, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(View::label(title, CorvelChromeFonts::system(kTitlePoints, QFont::DemiBold),
                                 CorvelWhite::at(CorvelWhite::primary), header));
    texts->addWidget(View::label(subtitle, CorvelChromeFonts::system(kTextPoints),
                                 CorvelWhite::at(CorvelWhite::secondary), header));
    row->addLayout(texts, 1);
    return header;
}

// Deletion on close also applies to accept() and reject(), so a sheet must be created with `new`
// and its pointer not used after it closes.
void prepareSheet(QDialog& sheet, QWidget* window, const QString& title, QSize size)
{
    sheet.setWindowTitle(title);
    // Window modality blocks the parent window, so without one the sheet blocks the whole
    // application instead. Set before showing, because Qt ignores a change of modality on a
    // visible window.
    sheet.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet.setFixedSize(size);
    sheet.setAttribute(Qt::WA_DeleteOnClose);
}

// Returns the pointer it was given, so it can wrap a `new` expression; the button still belongs to
// its Qt parent.
QPushButton* prominent(QPushButton* button)
{
    button->setObjectName(QStringLiteral("prominentButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take over Return from the button chosen with setDefault().
    button->setAutoDefault(false);
    return button;
}

// Only the test trims: " x " counts as filled in and callers still pass it on with its spaces.
bool blankText(const QString& text)
{
    return text.trimmed().isEmpty();
}

}  // namespace

// ---- CorvelVCSInstallSheet ---------------------------------------------------

CorvelVCSInstallSheet::CorvelVCSInstallSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* window)
    : QDialog(window), m_model(&model), m_ink(ink)
{
    prepareSheet(*this, window, QStringLiteral("Install from Git / VCS"), sheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(sheetHeader(QStringLiteral("arrow.triangle.branch"), QStringLiteral("Install from Git / VCS"),
                                  QStringLiteral("Install a Python package into the current project environment."),
                                  m_ink, this));

    auto* urlGroup = new QVBoxLayout;
    urlGroup->setSpacing(5);
    urlGroup->addWidget(View::label(QStringLiteral("Repository URL"), CorvelChromeFonts::system(kTextPoints),
                                    CorvelWhite::at(CorvelWhite::primary), this));
    m_repository = new QLineEdit(this);
    m_repository->setPlaceholderText(QStringLiteral("https://git.example.com/team/project.git"));
    urlGroup->addWidget(m_repository);
    urlGroup->addWidget(View::label(QStringLiteral("HTTPS, SSH, git+https or git+ssh URLs are accepted."),
                                    CorvelChromeFonts::system(10), CorvelWhite::at(CorvelWhite::tertiary), this));
    column->addLayout(urlGroup);

    auto* revisionGroup = new QVBoxLayout;
    revisionGroup->setSpacing(5);
    revisionGroup->addWidget(View::label(QStringLiteral("Revision (optional)"), CorvelChromeFonts::system(kTextPoints),
                                         CorvelWhite::at(CorvelWhite::primary), this));
    m_revision = new QLineEdit(this);
    m_revision->setPlaceholderText(QStringLiteral("branch, tag or commit"));
    revisionGroup->addWidget(m_revision);
    column->addLayout(revisionGroup);

    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(6);
    m_messageSymbol = new QLabel(this);
    // Top alignment keeps the symbol beside the first line when the message wraps.
    messageRow->addWidget(m_messageSymbol, 0, Qt::AlignTop);
    m_message = View::label(QString(), CorvelChromeFonts::system(10.5), CorvelWhite::at(CorvelWhite::tertiary), this);
    m_message->setWordWrap(true);
    messageRow->addWidget(m_message, 1);
    column->addLayout(messageRow);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_install = prominent(new QPushButton(QStringLiteral("Install"), this));
    m_install->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_install);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_install, &QPushButton::clicked, this, &CorvelVCSInstallSheet::install);
    // Only the URL is watched, since the revision is optional and has no say in whether Install is
    // enabled.
    connect(m_repository, &QLineEdit::textChanged, this, &CorvelVCSInstallSheet::followFields);
    // An empty new field sends no textChanged, so the first state is set by hand. This and
    // showMessage() use the button and the labels, so they must follow their creation.
    followFields();
    showMessage();
    m_repository->setFocus();
}

void CorvelVCSInstallSheet::followFields()
{
    // A disabled default button also ignores Return, so this one switch covers both the mouse and
    // the keyboard.
    m_install->setEnabled(!blankText(m_repository->text()));
}

void CorvelVCSInstallSheet::install()
{
    // Return reaches here only through the enabled default button.
    if (!m_model || blankText(m_repository->text())) {
        return;
    }
    // Both texts go on as typed, so judging the URL beyond blankness is left to the action. Each
    // attempt replaces the previous error.
    m_validationError = CorvelPackageActions::installPackageFromGit(*m_model, m_repository->text(), m_revision->text());
    if (m_validationError) {
        // On an error the sheet stays open with both fields untouched, ready for another try.
        showMessage();
        return;
    }
    accept();
}

// Draws whatever m_validationError holds, so it must run after a change of that member that leaves
// the sheet open. Typing does not call it: an error stays visible until the next attempt.
void CorvelVCSInstallSheet::showMessage()
{
    const bool refused = m_validationError.has_value();
    const QColor colour = refused ? View::warning() : CorvelWhite::at(CorvelWhite::tertiary);
    const QString symbol =
        refused ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("shield.lefthalf.filled");
    // The colour is part of the pixmap, so a change between note and error needs a new one. The
    // device pixel ratio keeps it sharp on scaled screens.
    m_messageSymbol->setPixmap(CorvelSymbols::pixmap(symbol, 11, colour, QFont::Normal, devicePixelRatioF()));
    // Records which symbol is showing, something the pixmap itself cannot tell.
    m_messageSymbol->setObjectName(symbol);
    m_message->setText(refused ? *m_validationError : trustNote);
    View::setColour(m_message, colour);
}

// ---- CorvelPackageRepositoriesSheet ------------------------------------------

namespace {

// The rounded panel behind the source list.
class SourceList : public QWidget {
public:
    SourceList(const CorvelInk& ink, QWidget* parent) : QWidget(parent), m_ink(ink) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on its path, so the frame moves in by half a pixel. For a width
        // of 200 the path runs from 0.5 to 199.5 and the stroke fills 0 to 200 instead of being
        // cut off at the edges.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
        painter.setBrush(corvelFaded(m_ink.palette.panel, 0.55));
        painter.drawRoundedRect(frame, 7, 7);
    }

private:
    // A copy taken at construction, so later changes to the sheet's ink do not reach the panel.
    CorvelInk m_ink;
};

}  // namespace

// Creates the fixed parts once and leaves the rows to refreshList(), which needs m_list and
// m_listLayout to exist already.
CorvelPackageRepositoriesSheet::CorvelPackageRepositoriesSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                               QWidget* window)
    : QDialog(window), m_model(&model), m_ink(ink)
{
    prepareSheet(*this, window, QStringLiteral("Package Sources"), sheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(sheetHeader(
        QStringLiteral("server.rack"), QStringLiteral("Package Sources"),
        QStringLiteral("Sources are stored with this project and passed to pip as additional indexes."), m_ink, this));

    m_list = new SourceList(m_ink, this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(7);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("https://packages.example.com/simple"));
    // The filter sees keys before the field does. Otherwise Return would travel on to the dialog
    // and press its default button, "Done".
    m_field->installEventFilter(this);
    addRow->addWidget(m_field, 1);
    m_add = prominent(new QPushButton(QStringLiteral("Add"), this));
    addRow->addWidget(m_add);
    column->addLayout(addRow);

    m_message = View::label(QString(), CorvelChromeFonts::system(10.5), CorvelWhite::at(CorvelWhite::tertiary), this);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = prominent(new QPushButton(QStringLiteral("Done"), this));
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_add, &QPushButton::clicked, this, &CorvelPackageRepositoriesSheet::addRepository);
    // Clearing the field after a successful add also passes through here and disables the button
    // again.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_add->setEnabled(!blankText(m_field->text())); });
    // With the sheet as receiver, Qt drops the connection when the sheet is deleted.
    connect(&model.packageManager(), &CorvelPackagesController::changed, this, &CorvelPackageRepositoriesSheet::refreshList);
    m_add->setEnabled(false);
    refreshList();
    showMessage();
    m_field->setFocus();
}

QString CorvelPackageRepositoriesSheet::defaultIndexURL()
{
    return CorvelPackagesController::defaultPackageIndexURL();
}

// Makes no row itself; rows come only from refreshList(). A refused text stays in the field for
// correction, and an accepted one is cleared.
void CorvelPackageRepositoriesSheet::addRepository()
{
    if (!m_model) {
        return;
    }
    m_validationError = CorvelPackageActions::addPackageIndexURL(*m_model, m_field->text());
    if (!m_validationError) {
        m_field->clear();
    }
    // Runs on success too, so that an earlier error gives way to the note.
    showMessage();
}

bool CorvelPackageRepositoriesSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the field adds (also when it is blank, so the model says
    // why); it never reaches "Done".
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the numeric keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addRepository();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The error changes only in addRepository(), so removing a source leaves the current message
// standing.
void CorvelPackageRepositoriesSheet::showMessage()
{
    m_message->setText(m_validationError ? *m_validationError : credentialsNote);
    View::setColour(m_message, m_validationError ? View::warning() : CorvelWhite::at(CorvelWhite::tertiary));
}

// The list as of the last rebuild: the default index first, then the project's sources in their
// stored order.
QStringList CorvelPackageRepositoriesSheet::listedSources() const
{
    return m_listed;
}

// Looks for the object name and the "sourceURL" property that makeRow() sets, comparing the URL as
// exact text. Gives null when no removable row has that URL; the default source's row has no
// button.
QAbstractButton* CorvelPackageRepositoriesSheet::removeButton(const QString& url) const
{
    for (auto* button : m_list->findChildren<QAbstractButton*>(QStringLiteral("removeSource"))) {
        if (button->property("sourceURL").toString() == url) {
            return button;
        }
    }
    return nullptr;
}

// The row becomes a child of m_list but is not yet in its layout; the caller adds it. A caption
// makes the row taller, 42 pixels instead of 34.
QWidget* CorvelPackageRepositoriesSheet::makeRow(const QString& symbol, const QColor& symbolColour, const QString& url,
                                                 const std::optional<QString>& caption, bool removable)
{
    auto* row = new QWidget(m_list);
    row->setFixedHeight(caption ? 42 : 34);
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(8);
    auto* mark = View::symbol(symbol, 12, symbolColour, row);
    // One width for the different symbols keeps the addresses aligned from row to row.
    mark->setFixedWidth(16);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* address = new CorvelElidedLabel(row);
    address->setFont(CorvelChromeFonts::monospaced(10.5));
    address->setColour(CorvelWhite::at(CorvelWhite::primary));
    // Eliding in the middle keeps the host and the end of the path readable; the tooltip carries
    // the whole URL.
    address->setElideMode(Qt::ElideMiddle);
    address->setText(url);
    address->setToolTip(CorvelPlainText::toolTip(url));
    texts->addWidget(address);
    if (caption) {
        texts->addWidget(
            View::label(*caption, CorvelChromeFonts::system(10), CorvelWhite::at(CorvelWhite::tertiary), row));
    }
    line->addLayout(texts, 1);
    line->addSpacing(8);
    if (removable) {
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeSource"));
        remove->setProperty("sourceURL", url);
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        remove->setIcon(CorvelSymbols::icon(QStringLiteral("minus.circle"), 12, View::warning(), View::warning()));
        remove->setToolTip(QStringLiteral("Remove package source"));
        remove->setAccessibleName(QStringLiteral("Remove package source"));
        // The URL is captured by value because the button outlives the loop that made it. The
        // click only asks for the removal; the row goes when refreshList() finds the URL gone.
        connect(remove, &QToolButton::clicked, this, [this, url] {
            if (m_model) {
                CorvelPackageActions::removePackageIndexURL(*m_model, url);
            }
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    rowColumn->addLayout(line, 1);
    rowColumn->addWidget(View::separator(Qt::Horizontal, row));
    return row;
}

// Rebuilds all rows from the controller's state instead of patching single ones, and does nothing
// while the URLs and their order are unchanged.
void CorvelPackageRepositoriesSheet::refreshList()
{
    if (!m_model) {
        return;
    }
    const QStringList urls = m_model->packageManager().state().packageRepositoryURLs;
    // m_listed is empty only before the first build, as each build puts the default index in it.
    // Without that test a project with no extra sources would match the still empty m_shownURLs
    // and never get its default row.
    if (!m_listed.isEmpty() && urls == m_shownURLs) {
        return;
    }
    m_shownURLs = urls;
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree now; deleted once the click that led here is over.
            widget->hide();
            // Detaching at once matters because removeButton() and the loop that shows the rows
            // search m_list's children and would still find the old ones.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so each is disposed
        // of separately.
        delete item;
    }
    // With two extra sources A and B this ends as default, A, B, and the rows take 42 + 34 + 34 =
    // 110 pixels.
    m_listed = {defaultIndexURL()};
    m_listLayout->addWidget(makeRow(QStringLiteral("checkmark.seal.fill"), View::healthy(), defaultIndexURL(),
                                    QStringLiteral("Default PyPI source"), false));
    // Rows made while the sheet is up show at once, not on a later turn.
    for (const QString& url : urls) {
        m_listed.append(url);
        m_listLayout->addWidget(
            makeRow(QStringLiteral("server.rack"), CorvelWhite::at(CorvelWhite::secondary), url, std::nullopt, true));
    }
    // Qt leaves a child added to an already visible parent hidden until it is shown. Direct
    // children are enough, since a row's contents appear with it.
    for (QWidget* row : m_list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        row->show();
    }
    // Positions the new rows now instead of waiting for the posted layout request.
    m_listLayout->activate();
}

#include "moc_CorvelPackageSheets.cpp"
