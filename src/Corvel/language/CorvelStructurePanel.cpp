/*
 * Shows the outline of the selected file, or a message where there is none. Model signals lead to
 * modelChanged, which describes what is selected as a Source and stops if that equals the last
 * one. Otherwise it presents a message at once or runs outlineFile on a worker, whose result
 * returns to present on the panel's thread. The list has no copy of the data: it paints from the
 * panel's content, mark and ink, so a change to any of them must be followed by an update of the
 * list. A generation number keeps a late worker from replacing newer content.
 */
#include "CorvelStructurePanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelFileURL.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRegularFile.h"
#include "CorvelRowList.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QFile>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include <sys/stat.h>

namespace {

// The file on disk as far as its saved text goes: a save, or another
// program's write, changes at least one of these.
struct DiskStamp {
    // False with all other fields zero is the stamp of a path that stat cannot reach, so a file
    // that appears or vanishes compares as changed.
    bool exists = false;
    qint64 device = 0;
    // Catches a save that renames a new file into place, even when size and times happen to match.
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds
    // Moves on even when a program sets the modification time back after writing.
    qint64 changed = 0;   // nanoseconds

    bool operator==(const DiskStamp&) const = default;
};

// Follows symbolic links, so the stamp is that of the target. Every failure gives the same default
// stamp, and a file that stays unreachable is therefore not read again at each signal.
DiskStamp diskStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    // Seconds and fraction become one number: 5 s and 20 ns give 5'000'000'020.
    const auto nanoseconds = [](const timespec& time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return {true,          qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

}  // namespace

// The key of an outline: two equal sources mean that the shown or coming content still holds.
struct CorvelStructurePanel::Source {
    std::optional<QUrl> file;
    CorvelDocumentKind kind = CorvelDocumentKind::text;
    // Left at its default for other kinds, whose message does not depend on the bytes on disk.
    DiskStamp stamp;  // only for a text file

    bool operator==(const Source&) const = default;
};

// The symbol list: one row per symbol, drawn only where it is seen, so a
// long outline costs no widget per row.
class CorvelStructurePanel::Rows : public CorvelRowList {
public:
    explicit Rows(CorvelStructurePanel& panel) : m_panel(panel)
    {
        setObjectName(QStringLiteral("structureRows"));
        // The rows do not fill their background, so Qt has to paint what lies behind them first.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // Three rows need 2 * 3 + 3 * 21 + 2 * 1 = 71 points; there is one gap fewer than rows, hence
    // the separate case for none. The width of 0 leaves the width to the container.
    QSize sizeHint() const override
    {
        const qsizetype count = m_panel.m_content.symbols.size();
        const qreal height = count == 0 ? 0 : 2 * listInset + count * rowHeight + (count - 1) * rowSpacing;
        return {0, int(std::ceil(height))};
    }

    // Must agree with sizeHint and with the index arithmetic in paintEvent. Row 2 starts at 3 + 2
    // * 22 = 47.
    QRectF rowRect(qsizetype index) const
    {
        return {rowOuterInset, listInset + index * (rowHeight + rowSpacing),
                std::max<qreal>(0, width() - 2 * rowOuterInset), rowHeight};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QList<CorvelNativeOutlineSymbol>& symbols = m_panel.m_content.symbols;
        if (symbols.isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect dirty = event->rect();
        const qreal pitch = rowHeight + rowSpacing;
        // Turns the dirty strip into row indices: a top of 50 gives (50 - 3) / 22, cut to row 2.
        // The gap below a row counts towards that row, and the clamps cover the insets and the
        // space past the last row.
        const auto first = std::max<qsizetype>(0, qsizetype((dirty.top() - listInset) / pitch));
        const auto last = std::min<qsizetype>(symbols.size() - 1, qsizetype((dirty.bottom() - listInset) / pitch));
        for (qsizetype index = first; index <= last; ++index) {
            paintRow(painter, index, symbols[index]);
        }
    }

    qsizetype rowCount() const override { return m_panel.m_content.symbols.size(); }
    QRectF rowFrame(qsizetype index) const override { return rowRect(index); }
    QString rowHelpText(qsizetype index) const override { return m_panel.rowHelp(index); }
    void activateRow(qsizetype index) override { m_panel.reveal(index); }

private:
    void paintRow(QPainter& painter, qsizetype index, const CorvelNativeOutlineSymbol& symbol)
    {
        const CorvelInk& ink = m_panel.m_ink;
        const QRectF frame = rowRect(index);
        const bool selected = m_panel.m_selected == symbol.id;
        QPainterPath shape;
        shape.addRoundedRect(frame, 5, 5);
        if (selected) {
            painter.fillPath(shape, corvelFaded(ink.palette.gold, 0.22));
            CorvelSelectionEdge::paint(painter, frame, ink, 2, 5);
        }
        // The clip keeps deep badges inside the row. Without the restore it would also cut the
        // next row's selection fill, which is painted before that row sets its own clip.
        painter.save();
        painter.setClipPath(shape);
        const qreal middle = frame.center().y();
        // A symbol of depth 2 has its badge at 5 + 36 + 6 = 47 and its text at 47 + 13 + 5 = 65.
        qreal x = frame.left() + symbol.depth * depthIndent + labelInset;
        CorvelSymbols::paint(painter, QRectF(x, middle - badgeWidth / 2, badgeWidth, badgeWidth),
                             CorvelNativeOutlineSymbol::symbolImageName(symbol.kind), 11,
                             selected ? ink.palette.gold : corvelFaded(ink.palette.gold, 0.8));
        x += badgeWidth + badgeSpacing;
        // Deep nesting in a narrow panel can use up the whole row; the text then gets no width
        // instead of a negative one.
        const qreal width = std::max<qreal>(0, frame.right() - labelInset - x);
        const QFont font = CorvelChromeFonts::system(11.5);
        painter.setFont(font);
        painter.setPen(selected ? CorvelWhite::at(1) : CorvelWhite::at(CorvelWhite::primary));
        painter.drawText(QRectF(x, frame.top(), width, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(symbol.detail, Qt::ElideRight, width));
        painter.restore();
    }

    CorvelStructurePanel& m_panel;
};

CorvelStructurePanel::CorvelStructurePanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(QStringLiteral("structurePanel"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_emptyState = new CorvelActionEmptyState;
    m_stack->addWidget(m_emptyState);
    m_rows = new Rows(*this);
    m_scrollView = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_rows);
    m_scrollView->setObjectName(QStringLiteral("structureList"));
    m_stack->addWidget(m_scrollView);

    // Every change a save, a selection, a reload or another program's write
    // can make reaches one of these; the outline is made again only when
    // what it was made from differs. Of the editor slice, a save or a reload
    // changes the dirty flag or the revision; a caret move, which changes
    // the slice at every key, changes neither and asks nothing of the disk.
    for (const auto signal : {&CorvelNativeWorkspaceModel::documentsChanged, &CorvelNativeWorkspaceModel::treeChanged}) {
        connect(&model, signal, this, &CorvelStructurePanel::modelChanged);
    }
    connect(&model, &CorvelNativeWorkspaceModel::editorChanged, this, [this, &model] {
        const CorvelWorkspaceEditorState& editor = model.editor();
        const std::pair<bool, int> seen{editor.isDirty, editor.editorRevision};
        if (seen != m_editorSeen) {
            m_editorSeen = seen;
            modelChanged();
        }
    });
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { setInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    // Comes last because it ends in present, which uses the stack, the empty state and the rows
    // made above.
    modelChanged();
}

CorvelStructurePanel::~CorvelStructurePanel() = default;

// The flag makes a second call do nothing, so the factory is added once. The palette is read when
// a panel is made, not here.
void CorvelStructurePanel::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::structure, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelStructurePanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

// An empty result tells modelChanged that the file has to be read.
std::optional<QString> CorvelStructurePanel::messageWithoutReading(const std::optional<QUrl>& file,
                                                                   CorvelDocumentKind kind)
{
    if (!file) {
        return QStringLiteral("Open a source file to inspect its structure.");
    }
    const QString name = CorvelFileURL::lastPathComponent(*file);
    switch (kind) {
    case CorvelDocumentKind::largeText:
        return QStringLiteral("Structure is unavailable in large file mode.");
    case CorvelDocumentKind::image:
        return name + QStringLiteral(" is an image. Structure describes source files.");
    case CorvelDocumentKind::binary:
        return name + QStringLiteral(" is not a text file. Structure describes source files.");
    case CorvelDocumentKind::text:
        break;
    }
    return std::nullopt;
}

// Works from its argument alone and touches no panel state, which lets modelChanged run it on a
// worker. A failed open, a failed read and bytes that are not UTF-8 all end in the same message,
// and this is settled before the language is looked at.
CorvelStructureContent CorvelStructurePanel::outlineFile(const QUrl& file)
{
    const QString name = CorvelFileURL::lastPathComponent(file);
    std::optional<QString> text;
    if (auto opened = CorvelRegularFile::open(file.toLocalFile())) {
        if (const std::optional<QByteArray> bytes = opened->read()) {
            text = CorvelRegularFile::utf8Text(*bytes);
        }
    }
    if (!text) {
        return CorvelStructureContent::saying(QStringLiteral("Unable to read ") + name + u'.');
    }
    const CorvelNativeLanguage language = CorvelNativeLanguage::detect(file);
    if (language == CorvelNativeLanguage::plainText) {
        return CorvelStructureContent::saying(QStringLiteral("Structure is unavailable for ") + name + u'.');
    }
    CorvelStructureContent content;
    content.symbols = CorvelNativeOutlineSymbol::parse(language, *text);
    // Without a message the panel would show a blank list; main.py without symbols gives "No
    // Python symbols in main.py."
    if (content.symbols.isEmpty()) {
        content.message = QStringLiteral("No ") + languageName(language) + QStringLiteral(" symbols in ") + name + u'.';
    }
    return content;
}

QString CorvelStructurePanel::languageName(CorvelNativeLanguage language)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python:
        return QStringLiteral("Python");
    case CorvelNativeLanguage::html:
        return QStringLiteral("HTML");
    case CorvelNativeLanguage::css:
        return QStringLiteral("CSS");
    case CorvelNativeLanguage::javascript:
        return QStringLiteral("JavaScript");
    case CorvelNativeLanguage::json:
        return QStringLiteral("JSON");
    case CorvelNativeLanguage::markdown:
        return QStringLiteral("Markdown");
    case CorvelNativeLanguage::plainText:
        break;
    }
    return {};
}

// The empty state was handed its ink and needs it again, while the rows read m_ink at each paint
// and only need a repaint. The content stays, so contentChanged is not emitted.
void CorvelStructurePanel::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    if (m_content.message) {
        m_emptyState->setContent(m_ink, *m_content.message, {}, std::nullopt);
    }
    m_rows->update();
}

QWidget* CorvelStructurePanel::rowsView() const
{
    return m_rows;
}

QRectF CorvelStructurePanel::rowRect(qsizetype index) const
{
    return m_rows->rowRect(index);
}

// The index must be that of an existing row; unlike reveal, this does not check it.
QString CorvelStructurePanel::rowHelp(qsizetype index) const
{
    const CorvelNativeOutlineSymbol& symbol = m_content.symbols.at(index);
    return symbol.detail + QStringLiteral(" — line ") + QString::number(symbol.line);
}

void CorvelStructurePanel::reveal(qsizetype index)
{
    if (index < 0 || index >= m_content.symbols.size()) {
        return;
    }
    // A copy, because present would replace the list under a reference if openFile made the model
    // publish a change.
    const CorvelNativeOutlineSymbol symbol = m_content.symbols.at(index);
    m_selected = symbol.id;
    m_rows->update();
    if (m_model && m_model->selectedFileURL()) {
        m_model->openFile(*m_model->selectedFileURL(), symbol.line);
    }
}

void CorvelStructurePanel::modelChanged()
{
    if (!m_model) {
        return;
    }
    Source source;
    source.file = m_model->selectedFileURL();
    source.kind = m_model->documentKind(source.file);
    if (source.file && source.kind == CorvelDocumentKind::text) {
        // Taken before the worker reads: a write in between makes the next stamp differ, and the
        // file is outlined again at the next signal.
        source.stamp = diskStamp(source.file->toLocalFile());
    }
    if (m_source && *m_source == source) {
        return;
    }
    // The first call has no source yet and counts as a new file.
    const bool fileChanged = !m_source || m_source->file != source.file;
    // Recorded before the work starts, so further signals during the outline find an equal source
    // and start no second worker.
    m_source = std::make_unique<Source>(source);
    if (fileChanged) {
        m_selected.reset();
    }
    // Raised for messages too, or an outline still running for the previous file could replace the
    // message.
    const int generation = ++m_generation;
    if (const std::optional<QString> message = messageWithoutReading(source.file, source.kind)) {
        present(CorvelStructureContent::saying(*message));
        return;
    }
    // For the same file the old outline stays up until the new one is ready, which avoids a blank
    // list at each save.
    if (fileChanged) {
        // Nothing of the file left before until its outline is there.
        present({});
    }
    ++m_pendingOutlines;
    ++m_outlinesStarted;
    // As a child of the panel the watcher dies with it, and the callback then never runs. The
    // connection is made before setFuture so that a quick finish is not missed.
    auto* watcher = new QFutureWatcher<CorvelStructureContent>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_pendingOutlines;
        // If outline 3 ends after outline 4 was started, its result is dropped, though it has
        // still lowered the pending count.
        if (generation == m_generation) {
            present(watcher->result());
        }
    });
    watcher->setFuture(QtConcurrent::run(&CorvelStructurePanel::outlineFile, *source.file));
}

// Content without a message selects the list, even when it has no symbols. The geometry is renewed
// because the size hint depends on the number of rows, and the signal comes last so that listeners
// see the finished state.
void CorvelStructurePanel::present(CorvelStructureContent content)
{
    m_content = std::move(content);
    if (m_content.message) {
        m_emptyState->setContent(m_ink, *m_content.message, {}, std::nullopt);
        m_stack->setCurrentWidget(m_emptyState);
    } else {
        m_stack->setCurrentWidget(m_scrollView);
    }
    m_rows->updateGeometry();
    m_rows->update();
    Q_EMIT contentChanged();
}

#include "moc_CorvelStructurePanel.cpp"
