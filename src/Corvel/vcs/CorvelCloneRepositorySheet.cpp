// The clone sheet of the project windows and the launcher.
#include "CorvelCloneRepositorySheet.h"

#include "CorvelElidedLabel.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSpinner.h"
#include "CorvelVCSViewParts.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

using namespace CorvelVCSViewParts;

std::optional<QString> CorvelCloneRepositorySheet::repositoryName(const QString& remoteURL)
{
    const QString trimmed = remoteURL.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression separators(QStringLiteral("[/:]"));
    const QStringList pieces = trimmed.split(separators, Qt::SkipEmptyParts);
    QString name = pieces.isEmpty() ? QString() : pieces.last();
    if (name.endsWith(QStringLiteral(".git"))) {
        name.chop(4);
    }
    // A remote ending in "/.git" leaves an empty name here. "." and ".." would point at the chosen
    // folder or its parent instead of a new folder inside it.
    if (name.isEmpty() || name == u"." || name == u"..") {
        return std::nullopt;
    }
    return name;
}

CorvelCloneRepositorySheet::Services CorvelCloneRepositorySheet::defaultServices()
{
    Services services;
    // The parameters are taken by value because this is a coroutine: its frame keeps the copies,
    // while references could dangle once it has suspended.
    services.clone = [](QUrl projectURL, QString remoteURL, QUrl destination) -> QCoro::Task<CloneResult> {
        auto cloned = co_await CorvelExternalHelperClient::shared().gitClone(projectURL, remoteURL, destination);
        if (!cloned) {
            co_return tl::unexpected(cloned.error().toCorvelError());
        }
        co_return CloneResult{};
    };
    services.recordProject = [](const QUrl& folder) { CorvelRecentProjectStore::shared().recordProject(folder); };
    // exec() runs its own event loop, so the caller waits here until the panel is answered.
    services.chooseFolder = [](QWidget* parent, const QUrl& start) -> std::optional<QUrl> {
        QFileDialog dialog(parent, QObject::tr("Choose Clone Location"), start.toLocalFile());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedUrls().first();
    };
    return services;
}

// Builds the controls, connects them, and leaves their state to refresh(). `services.clone` must
// be callable, as runClone() calls it untested; recordProject, chooseFolder and `openProject` may
// be empty.
CorvelCloneRepositorySheet::CorvelCloneRepositorySheet(std::optional<QUrl> contextProjectURL, QUrl destinationParentURL,
                                                       std::function<void(const QUrl&)> openProject, const CorvelInk& ink,
                                                       QWidget* parent, Services services)
    : QDialog(parent)
    , m_contextProjectURL(std::move(contextProjectURL))
    , m_destinationParentURL(std::move(destinationParentURL))
    , m_openProject(std::move(openProject))
    , m_ink(ink)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("cloneRepositorySheet"));
    setWindowTitle(tr("Clone Repository"));
    // With a parent the sheet blocks that window and its ancestors; without one it blocks the
    // whole application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedSize(kSheetWidth, kSheetHeight);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(symbolLabel(QStringLiteral("square.and.arrow.down"), 24, ink.palette.gold, this));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(textLabel(tr("Clone Repository"), CorvelChromeFonts::system(17, QFont::DemiBold), CorvelWhite::at(0.88), this));
    titles->addWidget(textLabel(tr("Clone with Corvel Helper, then open the new project."), CorvelChromeFonts::system(13),
                                CorvelWhite::at(CorvelWhite::secondary), this));
    header->addLayout(titles, 1);
    stack->addLayout(header);

    auto* urlBox = new QVBoxLayout();
    urlBox->setSpacing(6);
    urlBox->addWidget(textLabel(tr("Repository URL"), CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::at(0.88), this));
    m_url = new QLineEdit(this);
    m_url->setPlaceholderText(tr("https://github.com/owner/repository.git"));
    urlBox->addWidget(m_url);
    stack->addLayout(urlBox);

    auto* destinationBox = new QVBoxLayout();
    destinationBox->setSpacing(6);
    destinationBox->addWidget(textLabel(tr("Save in"), CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::at(0.88), this));
    auto* destinationRow = new QWidget(this);
    fillBackground(destinationRow, ink.palette.panel);
    auto* row = new QHBoxLayout(destinationRow);
    row->setContentsMargins(9, 9, 9, 9);
    m_destination = new CorvelElidedLabel(destinationRow);
    m_destination->setElideMode(Qt::ElideMiddle);
    m_destination->setColour(CorvelWhite::at(CorvelWhite::secondary));
    row->addWidget(m_destination, 1);
    m_choose = new QPushButton(tr("Choose…"), destinationRow);
    // Buttons in a QDialog are auto-default unless told otherwise, and would then answer Return.
    m_choose->setAutoDefault(false);
    row->addWidget(m_choose);
    destinationBox->addWidget(destinationRow);
    stack->addLayout(destinationBox);

    m_error = textLabel(QString(), CorvelChromeFonts::system(12), QColor::fromRgbF(1.0, 0.37254901960784315, 0.3411764705882353),
                        this);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_error);
    stack->addStretch(1);

    auto* footer = new QHBoxLayout();
    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new CorvelSpinner(m_progress));
    progress->addWidget(textLabel(tr("Cloning repository…"), CorvelChromeFonts::system(13),
                                  CorvelWhite::at(CorvelWhite::secondary), m_progress));
    footer->addWidget(m_progress);
    footer->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_clone = new QPushButton(tr("Clone"), this);
    m_clone->setAutoDefault(false);
    m_clone->setDefault(false);
    footer->addWidget(m_cancel);
    footer->addWidget(m_clone);
    stack->addLayout(footer);

    // Each edit of the URL runs refresh(), so Clone follows whether a folder name can be had from
    // the text.
    connect(m_url, &QLineEdit::textChanged, this, &CorvelCloneRepositorySheet::refresh);
    connect(m_choose, &QPushButton::clicked, this, &CorvelCloneRepositorySheet::chooseLocation);
    connect(m_cancel, &QPushButton::clicked, this, &CorvelCloneRepositorySheet::reject);
    connect(m_clone, &QPushButton::clicked, this, &CorvelCloneRepositorySheet::cloneRepository);
    // The first pass hides the progress row and the error, and disables Clone while the URL is
    // empty.
    refresh();
}

// Writes the sheet's whole state to its controls. Call it after each change to m_isCloning,
// m_errorMessage or m_destinationParentURL, or the controls go on showing the old state.
void CorvelCloneRepositorySheet::refresh()
{
    m_destination->setText(m_destinationParentURL.toLocalFile());
    m_url->setEnabled(!m_isCloning);
    m_choose->setEnabled(!m_isCloning);
    m_cancel->setEnabled(!m_isCloning);
    m_clone->setEnabled(!m_isCloning && repositoryName(m_url->text()).has_value());
    m_progress->setVisible(m_isCloning);
    m_error->setVisible(m_errorMessage.has_value());
    m_error->setText(m_errorMessage.value_or(QString()));
    // As tall as git's reasons need (they run to several lines), never shorter than at first.
    setFixedSize(kSheetWidth, std::max(kSheetHeight, layout()->totalHeightForWidth(kSheetWidth)));
}

void CorvelCloneRepositorySheet::cloneRepository()
{
    // The same test that enables the button, made again because this method is public and can be
    // called without a click.
    const std::optional<QString> name = repositoryName(m_url->text());
    if (!name || m_isCloning) {
        return;
    }
    // The trailing slash marks the URL as a folder: "/work" and "repository" give
    // "/work/repository/".
    const QUrl destination = QUrl::fromLocalFile(QDir(m_destinationParentURL.toLocalFile()).filePath(*name) + u'/');
    // Set before the clone starts, so that a second call returns at the guard above and refresh()
    // locks the controls.
    m_isCloning = true;
    m_errorMessage.reset();
    refresh();
    runClone(m_url->text(), destination);
}

// A coroutine whose task cloneRepository() drops: a QCoro task starts at once and runs on without
// its handle. Both parameters are copies, so the field's text may change meanwhile.
QCoro::Task<> CorvelCloneRepositorySheet::runClone(QString remote, QUrl destination)
{
    // The sheet can be destroyed while the clone is awaited. This pointer then turns null, and no
    // member may be touched after the co_await until it has been tested.
    const QPointer<CorvelCloneRepositorySheet> self(this);
    // Without a project of its own, as from the launcher, the clone runs on behalf of the folder
    // it is saved in.
    const QUrl project = m_contextProjectURL.value_or(m_destinationParentURL);
    QCoro::Task<CloneResult> cloning = m_services.clone(project, remote, destination);
    const CloneResult cloned = co_await cloning;
    if (!self) {
        co_return;
    }
    if (!cloned) {
        // The sheet stays open with the URL as typed, ready for another try. The flag must fall
        // before refresh(), or the controls stay locked.
        m_errorMessage = cloned.error().localizedDescription();
        m_isCloning = false;
        refresh();
        co_return;
    }
    // cleanPath() drops the trailing slash again: "/work/repository/" is recorded and opened as
    // "/work/repository".
    const QUrl folder = QUrl::fromLocalFile(QDir::cleanPath(destination.toLocalFile()));
    if (m_services.recordProject) {
        m_services.recordProject(folder);
    }
    // Copied into the coroutine's frame, so that the callback outlives the sheet should the sheet
    // be deleted while it runs.
    const auto open = m_openProject;
    // done() and not reject(): m_isCloning is still true here, and reject() would refuse to close.
    done(QDialog::Accepted);
    deleteLater();
    if (open) {
        open(folder);
    }
}

void CorvelCloneRepositorySheet::chooseLocation()
{
    if (!m_services.chooseFolder) {
        return;
    }
    // A cancelled panel gives none and leaves the current folder as it was.
    if (const std::optional<QUrl> chosen = m_services.chooseFolder(this, m_destinationParentURL)) {
        m_destinationParentURL = QUrl::fromLocalFile(QDir::cleanPath(chosen->toLocalFile()));
        refresh();
    }
}

void CorvelCloneRepositorySheet::keyPressEvent(QKeyEvent* event)
{
    // Return in the field clones nothing; Escape is Cancel unless cloning.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted and not passed on, since QDialog would look for a default button to click.
        event->accept();
        return;
    }
    // QDialog turns Escape into reject(), where a running clone refuses it.
    QDialog::keyPressEvent(event);
}

// Cancel, Escape and the window's close button all arrive here. Ignoring the call keeps the sheet
// open until the clone has ended and its result can be shown.
void CorvelCloneRepositorySheet::reject()
{
    if (m_isCloning) {
        return;
    }
    QDialog::reject();
}

void CorvelCloneRepositorySheet::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.canvas);
}

#include "moc_CorvelCloneRepositorySheet.cpp"
