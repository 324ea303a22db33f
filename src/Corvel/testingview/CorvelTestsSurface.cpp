#include "CorvelTestsSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelSymbols.h"
#include "CorvelTestingController.h"
#include "CorvelTestStates.h"
#include "CorvelWorkspacePackageEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kRowPadding = 9;
constexpr int kRowSpacing = 7;
constexpr int kSymbolBox = 14;
constexpr qreal kNamePoints = 11.5;
constexpr qreal kDetailPoints = 9.5;

const CorvelExecutionSubject kTests{CorvelExecutionSubject::Tool::tests};


}  // namespace

// ---- Rows ----------------------------------------------------------------------------

void CorvelTestResultRows::setResults(const QList<CorvelTestCaseResult>& results)
{
    if (results == m_results) {
        return;
    }
    const qsizetype old = m_results.size();
    if (results.size() > old && std::equal(m_results.cbegin(), m_results.cend(), results.cbegin())) {
        beginInsertRows({}, int(old), int(results.size() - 1));
        m_results = results;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_results = results;
    endResetModel();
}

QVariant CorvelTestResultRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.size()) {
        return {};
    }
    return role == Qt::DisplayRole ? QVariant(m_results.at(index.row()).name) : QVariant();
}

// ---- The row delegate ----------------------------------------------------------------

QSize CorvelTestResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {std::max(option.rect.width(), 200), rowHeight};
}

void CorvelTestResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = static_cast<const CorvelTestResultRows*>(index.model());
    const CorvelTestCaseResult& result = rows->results().at(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, CorvelWhite::at(CorvelWhite::hover));
    }
    const QColor colour = CorvelTestsSurface::statusColour(result.status, m_ink);
    int left = row.left() + kRowPadding;
    int right = row.right() + 1 - kRowPadding;
    CorvelSymbols::paint(*painter, QRectF(left, row.top(), kSymbolBox, row.height()),
                         CorvelTestsSurface::statusSymbol(result.status), 11, colour);
    left += kSymbolBox + kRowSpacing;

    // From the trailing edge: the status word, then the duration.
    const QFont statusFont = CorvelChromeFonts::system(kDetailPoints, QFont::DemiBold);
    const int statusWidth = QFontMetrics(statusFont).horizontalAdvance(result.status);
    painter->setFont(statusFont);
    painter->setPen(colour);
    painter->drawText(QRect(right - statusWidth, row.top(), statusWidth + 1, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                      result.status);
    right -= statusWidth + kRowSpacing;
    if (result.duration) {
        const QFont durationFont = CorvelChromeFonts::monospaced(kDetailPoints);
        const QString duration = CorvelTestsSurface::durationText(*result.duration);
        const int width = QFontMetrics(durationFont).horizontalAdvance(duration);
        painter->setFont(durationFont);
        painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter->drawText(QRect(right - width, row.top(), width + 1, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                          duration);
        right -= width + kRowSpacing;
    }
    right -= 8 - kRowSpacing;  // the flexible space is at least 8 points

    const QFont nameFont = CorvelChromeFonts::system(kNamePoints);
    const QFont pathFont = CorvelChromeFonts::system(kDetailPoints);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics pathMetrics(pathFont);
    const int width = std::max(right - left, 0);
    const int height = nameMetrics.height() + 1 + pathMetrics.height();
    const int top = row.top() + (row.height() - height) / 2;
    painter->setFont(nameFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::primary));
    // The two lines may reach a point past the row (the gap between rows):
    // they are not clipped.
    painter->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                      nameMetrics.elidedText(result.name, Qt::ElideRight, width));
    painter->setFont(pathFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
    painter->drawText(QRect(left, top + nameMetrics.height() + 1, width, pathMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                      pathMetrics.elidedText(result.relativePath, Qt::ElideMiddle, width));
    painter->restore();
}

// ---- The surface ---------------------------------------------------------------------

CorvelTestsSurface::CorvelTestsSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : CorvelResultsSurfaceFrame(model, ink, QStringLiteral("Results"), parent)
{
    setObjectName(QStringLiteral("testsSurface"));
    auto* summary = new QWidget;
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_total = makeLabel(QString(), 10.5, CorvelWhite::at(CorvelWhite::secondary), summary);
    m_passed = makeLabel(QString(), 10.5, CorvelResultsColours::passed(), summary);
    m_failed = makeLabel(QString(), 10.5, CorvelResultsColours::failed(), summary);
    m_exit = makeLabel(QString(), 10.5, CorvelWhite::at(CorvelWhite::tertiary), summary);
    for (QLabel* label : {m_total, m_passed, m_failed, m_exit}) {
        row->addWidget(label);
    }
    addTrailing(summary);
    m_rerunFailed = makeButton(QStringLiteral("Rerun Failed"), false);
    m_rerunFailed->setToolTip(QStringLiteral("Run pytest --last-failed"));
    addTrailing(m_rerunFailed);
    m_run = makeButton(QStringLiteral("Run"), true);
    addTrailing(m_run);
    connect(m_rerunFailed, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_model->testing().rerunFailedTests();
        }
    });
    connect(m_run, &QPushButton::clicked, this, &CorvelTestsSurface::runAll);

    m_liveOutput = new CorvelResultsOutputView;
    makeRunningPage(QStringLiteral("Running tests…"), m_liveOutput);
    makeSetupPage(QStringLiteral("Tests need project setup"));
    m_rows = new CorvelTestResultRows(this);
    m_list = makeList(m_rows, new CorvelTestResultDelegate(ink, this), 1, 4);
    addPage(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openResult(index.row()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_list->indexAt(point);
        if (index.isValid()) {
            QMenu* menu = makeContextMenu(index.row());
            menu->popup(m_list->viewport()->mapToGlobal(point));
        }
    });

    for (auto signal : {&CorvelNativeWorkspaceModel::helperChanged, &CorvelNativeWorkspaceModel::projectChanged}) {
        connect(&model, signal, this, &CorvelTestsSurface::refresh);
    }
    connect(&model.testing(), &CorvelTestingController::changed, this, &CorvelTestsSurface::refresh);
    CorvelWorkspacePackageEnvironment::watch(model, this, [this] { refresh(); });
    refresh();
}

QString CorvelTestsSurface::statusSymbol(const QString& status)
{
    switch (CorvelTestStates::outcome(status)) {
    case CorvelTestOutcome::passed:
        return QStringLiteral("checkmark.circle.fill");
    case CorvelTestOutcome::failed:
        return QStringLiteral("xmark.circle.fill");
    case CorvelTestOutcome::neither:
        break;
    }
    return QStringLiteral("minus.circle.fill");
}

QColor CorvelTestsSurface::statusColour(const QString& status, const CorvelInk& ink)
{
    switch (CorvelTestStates::outcome(status)) {
    case CorvelTestOutcome::passed:
        return CorvelResultsColours::passed();
    case CorvelTestOutcome::failed:
        return CorvelResultsColours::failed();
    case CorvelTestOutcome::neither:
        break;
    }
    return ink.palette.gold;
}

CorvelTestsSurface::Summary CorvelTestsSurface::summary(const QList<CorvelTestCaseResult>& results)
{
    Summary counts{results.size(), 0, 0};
    for (const CorvelTestCaseResult& result : results) {
        // The same outcome that chose the row's mark and colour.
        counts.passed += CorvelTestStates::isPassed(result.status);
        counts.failed += CorvelTestStates::isFailed(result.status);
    }
    return counts;
}

QString CorvelTestsSurface::durationText(double seconds)
{
    return QLocale().toString(seconds, 'f', 2) + u's';
}

std::pair<QUrl, qint64> CorvelTestsSurface::location(const QUrl& projectURL, const CorvelTestCaseResult& result)
{
    QString folder = projectURL.toLocalFile();
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return {QUrl::fromLocalFile(folder + result.relativePath), std::max<qint64>(result.line.value_or(1), 1)};
}

void CorvelTestsSurface::refresh()
{
    if (!m_model) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const CorvelWorkspaceTestingState& testing = model.testing().state();
    const std::optional<CorvelProjectNeed> need = model.needs().projectNeed(kTests, testing.testOutput);

    const Summary counts = summary(testing.testResults);
    m_resultsTab->setBadge(QString::number(counts.total));
    m_resultsTab->setSelected(!m_showOutput);
    m_outputTab->setSelected(m_showOutput);
    m_total->setText(QString::number(counts.total) + QStringLiteral(" tests"));
    m_passed->setText(QString::number(counts.passed) + QStringLiteral(" passed"));
    m_passed->setVisible(counts.passed > 0);
    m_failed->setText(QString::number(counts.failed) + QStringLiteral(" failed"));
    m_failed->setVisible(counts.failed > 0);
    m_exit->setVisible(testing.testExitCode.has_value());
    if (testing.testExitCode) {
        m_exit->setText(QStringLiteral("exit ") + QString::number(*testing.testExitCode));
    }
    m_run->setEnabled(!testing.testsRunning && !need);
    m_run->setToolTip(need ? need->message() : QStringLiteral("Run project tests"));
    m_rerunFailed->setEnabled(!testing.testsRunning && model.testing().hasFailedTests() && !need);

    if (testing.testsRunning) {
        m_liveOutput->setOutput(testing.testOutput);
        showPage(m_runningPage);
    } else if (m_showOutput) {
        m_output->setOutput(testing.testOutput);
        showPage(m_outputPage);
    } else if (testing.testResults.isEmpty() && !need) {
        showEmptyState(testing.testOutput.isEmpty() ? QStringLiteral("No test run yet.") : testing.testOutput,
                       QStringLiteral("Run project tests"), [this] { runAll(); });
    } else if (testing.testResults.isEmpty()) {
        showSetup(*need);
    } else {
        m_rows->setResults(testing.testResults);
        showPage(m_list);
    }
}

void CorvelTestsSurface::runAll()
{
    if (m_model) {
        m_model->testing().runProjectTests();
    }
}

QMenu* CorvelTestsSurface::makeContextMenu(int row)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (row < 0 || row >= m_rows->results().size()) {
        return menu;
    }
    const CorvelTestCaseResult result = m_rows->results().at(row);
    menu->addAction(QStringLiteral("Run ") + result.name, this, [this, id = result.id] {
        if (m_model) {
            m_model->testing().runSingleTest(id);
        }
    });
    return menu;
}

void CorvelTestsSurface::openResult(int row)
{
    if (!m_model || row < 0 || row >= m_rows->results().size()) {
        return;
    }
    const auto [url, line] = location(m_model->projectURL(), m_rows->results().at(row));
    m_model->openFile(url, line);
}

#include "moc_CorvelTestsSurface.cpp"
