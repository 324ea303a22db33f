#include "CorvelLearnPanel.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSearchEngine.h"
#include "CorvelProjectSetupController.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"
#include "CorvelUserDefaults.h"
#include "QelUrlUtility.h"

#include <QAbstractButton>
#include <QCollator>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/uchar.h>

#include <algorithm>

namespace {

const QColor kGreen = QColor::fromRgb(74, 222, 128);

// A wrapping text in white at `opacity`.
QLabel* note(const QString& text, qreal points, qreal opacity, QMargins insets, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(CorvelChromeFonts::system(points));
    label->setContentsMargins(insets);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CorvelWhite::at(opacity));
    label->setPalette(palette);
    return label;
}

void paintDisclosure(QPainter& painter, const QRectF& frame, bool expanded)
{
    CorvelSymbols::paint(painter, frame, expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                         CorvelWhite::at(CorvelWhite::secondary), QFont::DemiBold);
}

// The header row of a section: disclosure, symbol, title, then the detail
// at the trailing edge; the whole 21-point row takes the click.
class SectionHeader : public QAbstractButton {
public:
    SectionHeader(QString symbol, QString title, QString detail, bool expanded, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_detail(std::move(detail)), m_expanded(expanded)
    {
        setText(title);
        setFixedHeight(21);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setObjectName(QStringLiteral("sectionHeader"));
        setProperty("detail", m_detail);
    }
    QString detail() const { return m_detail; }
    bool expanded() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal mid = height() / 2.0;
        paintDisclosure(painter, QRectF(0, mid - 6, 12, 12), m_expanded);
        qreal x = 16;
        CorvelSymbols::paint(painter, QRectF(x, mid - 7, 14, 14), m_symbol, 12, CorvelWhite::at(CorvelWhite::secondary));
        x += 14 + 6;
        const QFont detailFont = CorvelChromeFonts::monospaced(10);
        const qreal detailWidth = QFontMetricsF(detailFont).horizontalAdvance(m_detail);
        const QRectF detailRect(width() - detailWidth, 0, detailWidth, height());
        painter.setFont(detailFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter.drawText(detailRect, Qt::AlignVCenter | Qt::AlignRight, m_detail);
        const QFont titleFont = CorvelChromeFonts::system(11.5, QFont::DemiBold);
        painter.setFont(titleFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::secondary));
        const qreal titleWidth = std::max<qreal>(0, detailRect.left() - 6 - x);
        painter.drawText(QRectF(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, titleWidth));
    }

private:
    QString m_symbol;
    QString m_detail;
    bool m_expanded;
};

// A disclosure group inset 9 horizontally: its header and, while expanded,
// its content.
QWidget* disclosure(SectionHeader* header, QWidget* content, const QString& name)
{
    auto* group = new QWidget;
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(0);
    header->setParent(group);
    layout->addWidget(header);
    if (content) {
        layout->addWidget(content);
    }
    return group;
}

// A lesson or example row.
class LessonRow : public QAbstractButton {
public:
    LessonRow(CorvelLearnPanel::Lesson lesson, const CorvelInk& ink, bool isCurrent, bool isComplete, bool showsProgress,
              QWidget* parent)
        : QAbstractButton(parent)
        , m_lesson(std::move(lesson))
        , m_ink(ink)
        , m_current(isCurrent)
        , m_complete(isComplete)
        , m_progress(showsProgress)
    {
        setObjectName(QStringLiteral("lessonRow"));
        setText(m_lesson.title);
        setFixedHeight(21);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Open ") + m_lesson.fileName);
        setAccessibleName(m_progress ? QStringLiteral("%1, %2 percent complete").arg(m_lesson.title).arg(m_complete ? 100 : 0)
                                     : m_lesson.title);
        setProperty("fileName", m_lesson.fileName);
        setProperty("isCurrent", m_current);
        setProperty("isComplete", m_complete);
        setProperty("showsProgress", m_progress);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(rect()).adjusted(5, 0, -5, 0);
        QPainterPath clip;
        clip.addRoundedRect(row, 5, 5);
        if (m_current) {
            painter.fillPath(clip, corvelFaded(m_ink.palette.gold, 0.22));
        } else if (underMouse()) {
            painter.fillPath(clip, CorvelWhite::at(CorvelWhite::hover));
        }
        const QRectF label = row.adjusted(9, 0, -9, 0);
        const qreal mid = label.center().y();
        qreal x = label.left();
        CorvelSymbols::paint(painter, QRectF(x, mid - 6.5, 13, 13),
                             m_complete ? QStringLiteral("checkmark") : QStringLiteral("doc.text"), 12,
                             m_current ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary));
        x += 13 + 5;
        qreal right = label.right();
        if (m_progress) {
            const QRectF track(right - 40, mid - 2, 40, 4);
            QPainterPath trackPath;
            trackPath.addRoundedRect(track, 2, 2);
            painter.fillPath(trackPath, CorvelWhite::at(0.1));
            if (m_complete) {
                painter.fillPath(trackPath, kGreen);
            }
            right = track.left() - 6;
        }
        const QFont font = CorvelChromeFonts::system(11.5);
        painter.setFont(font);
        painter.setPen(m_current ? QColor(Qt::white) : CorvelWhite::at(CorvelWhite::primary));
        const qreal width = std::max<qreal>(0, right - x);
        painter.drawText(QRectF(x, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width));
        if (m_current) {
            painter.setClipPath(clip);
            CorvelSelectionEdge::paint(painter, row, m_ink, 2, 5);
        }
    }

private:
    CorvelLearnPanel::Lesson m_lesson;
    CorvelInk m_ink;
    bool m_current;
    bool m_complete;
    bool m_progress;
};

// A text button of the course footer: "Continue" outlined, the completion
// toggle bare.
class FooterButton : public QAbstractButton {
public:
    FooterButton(const QString& title, QColor colour, bool outlined, QWidget* parent)
        : QAbstractButton(parent), m_colour(std::move(colour)), m_outlined(outlined)
    {
        setText(title);
        setFont(CorvelChromeFonts::system(10.5));
        setCursor(Qt::PointingHandCursor);
        const QSizeF text = QFontMetricsF(font()).size(Qt::TextSingleLine, title);
        setFixedSize(QSizeF(text.width() + 22, text.height() + 8).toSize());
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_outlined) {
            painter.setPen(QPen(m_colour, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        painter.setPen(m_colour);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_colour;
    bool m_outlined;
};

// A guide's step number on its small circle.
class StepNumber : public QWidget {
public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), m_number(number) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelWhite::at(0.07));
        painter.drawEllipse(rect());
        QFont font = CorvelChromeFonts::system(9, QFont::Bold);
        font.setStyleHint(QFont::SansSerif);
        painter.setFont(font);
        painter.setPen(CorvelWhite::at(CorvelWhite::secondary));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// A guide's card: a disclosure whose content holds the summary, the steps
// and the action button.
class ProductGuideRow : public QWidget {
public:
    ProductGuideRow(const CorvelLearnPanel::ProductGuide& guide, const CorvelInk& ink, bool expanded,
                    std::function<void(bool)> setExpanded, std::function<void()> action, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("productGuide:") + guide.id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(0);

        auto* header = new GuideHeader(guide, expanded, this);
        connect(header, &QAbstractButton::clicked, this, [setExpanded, expanded] { setExpanded(!expanded); });
        layout->addWidget(header);
        if (!expanded) {
            return;
        }
        auto* content = new QWidget(this);
        content->setObjectName(QStringLiteral("guideContent"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(21, 8, 3, 4);
        column->setSpacing(8);
        column->addWidget(note(guide.summary, 10.5, CorvelWhite::secondary, {}, content));
        for (qsizetype i = 0; i < guide.steps.size(); ++i) {
            auto* step = new QWidget(content);
            auto* row = new QHBoxLayout(step);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(7);
            row->addWidget(new StepNumber(int(i + 1), step), 0, Qt::AlignTop);
            auto* text = note(guide.steps[i], 10.5, CorvelWhite::primary, {}, step);
            text->setObjectName(QStringLiteral("step"));
            row->addWidget(text, 1, Qt::AlignTop);
            column->addWidget(step);
        }
        if (guide.actionTitle) {
            auto* button = new QPushButton(*guide.actionTitle, content);
            button->setObjectName(QStringLiteral("guideAction"));
            button->setFont(CorvelChromeFonts::system(11));
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 5px;"
                                                 " padding: 3px 10px; background: %3; }"
                                                 "QPushButton:hover { background: %4; }")
                                      .arg(corvelStyleColour(ink.palette.blue),
                                           corvelStyleColour(corvelFaded(ink.palette.blue, 0.45)),
                                           corvelStyleColour(corvelFaded(ink.palette.blue, 0.12)),
                                           corvelStyleColour(corvelFaded(ink.palette.blue, 0.22))));
            connect(button, &QPushButton::clicked, this, [action] { action(); });
            column->addWidget(button, 0, Qt::AlignLeft);
        }
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(card, CorvelWhite::at(0.035));
        painter.setPen(QPen(CorvelWhite::at(0.06), 1));
        painter.drawPath(card);
    }

private:
    // The card's label row: disclosure, icon, wrapping title.
    class GuideHeader : public QAbstractButton {
    public:
        GuideHeader(const CorvelLearnPanel::ProductGuide& guide, bool expanded, QWidget* parent)
            : QAbstractButton(parent), m_symbol(guide.symbolName), m_expanded(expanded)
        {
            setObjectName(QStringLiteral("guideHeader"));
            setText(guide.title);
            setAccessibleName(guide.title);
            setCursor(Qt::PointingHandCursor);
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(16 + 14 + 6, 1, 0, 1);
            m_title = new QLabel(guide.title, this);
            m_title->setWordWrap(true);
            m_title->setFont(CorvelChromeFonts::system(11, QFont::DemiBold));
            QPalette palette = m_title->palette();
            palette.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
            m_title->setPalette(palette);
            // Inside a button a child's text would take the button's role.
            m_title->setForegroundRole(QPalette::WindowText);
            m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_title);
        }
        QSize sizeHint() const override { return layout()->sizeHint(); }
        QSize minimumSizeHint() const override { return layout()->minimumSize(); }
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const qreal mid = std::min<qreal>(height() / 2.0, 9);
            paintDisclosure(painter, QRectF(0, mid - 6, 12, 12), m_expanded);
            CorvelSymbols::paint(painter, QRectF(16, mid - 7, 14, 14), m_symbol, 11,
                                 CorvelWhite::at(CorvelWhite::secondary));
        }

    private:
        QString m_symbol;
        bool m_expanded;
        QLabel* m_title = nullptr;
    };
};

}  // namespace

const QList<std::pair<QString, QString>>& CorvelLearnPanel::lessonFiles()
{
    static const QList<std::pair<QString, QString>> files{
        {QStringLiteral("L01_Output_and_Variables.py"), QStringLiteral("Output and variables")},
        {QStringLiteral("L02_Conditions.py"), QStringLiteral("Conditions")},
        {QStringLiteral("L03_Loops.py"), QStringLiteral("Loops")},
        {QStringLiteral("L04_Functions.py"), QStringLiteral("Functions")},
        {QStringLiteral("L05_Collections.py"), QStringLiteral("Collections")},
        {QStringLiteral("L06_Files_and_Errors.py"), QStringLiteral("Files and errors")},
    };
    return files;
}

const QList<CorvelLearnPanel::ProductGuide>& CorvelLearnPanel::productGuides()
{
    using A = ProductGuideAction;
    static const QList<ProductGuide> guides{
        {QStringLiteral("product-project"), QStringLiteral("Create or Open a Project"),
         QStringLiteral("A Corvel project is a folder that opens as its own workspace."),
         {QStringLiteral("Choose File > Projects to open the project launcher."),
          QStringLiteral("Open an existing folder or create a new project."),
          QStringLiteral("Use the Project browser to create and open files.")},
         QStringLiteral("folder.badge.plus"), QStringLiteral("Open Project Browser"), A::project},
        {QStringLiteral("product-files"), QStringLiteral("Find and Edit Files"),
         QStringLiteral("Create, open, organize, and save files in the current project."),
         {QStringLiteral("Open Project from the left tool rail."), QStringLiteral("Use New to create a Python file or folder."),
          QStringLiteral("Select a file to edit it and press Ctrl+S to save.")},
         QStringLiteral("doc.text"), QStringLiteral("Open Project Browser"), A::project},
        {QStringLiteral("product-run"), QStringLiteral("Run a Python File"),
         QStringLiteral("Execute the active Python file and read its output inside the workspace."),
         {QStringLiteral("Open the Python file you want to execute."),
          QStringLiteral("Click the Run triangle or choose Run > Run Current File."),
          QStringLiteral("Read the output in the Run panel.")},
         QStringLiteral("play.fill"), QStringLiteral("Open Run Output"), A::run},
        {QStringLiteral("product-console"), QStringLiteral("Use the Python Console"),
         QStringLiteral("Try short expressions interactively before adding them to a file."),
         {QStringLiteral("Open Python Console."), QStringLiteral("Type an expression at the prompt."),
          QStringLiteral("Press Return to evaluate it.")},
         QStringLiteral("greaterthan.square"), QStringLiteral("Open Python Console"), A::console},
        {QStringLiteral("product-helper"), QStringLiteral("Install Corvel Helper"),
         QStringLiteral("The optional Helper enables project environments, Terminal, and additional local tools."),
         {QStringLiteral("Open Helper Setup and download the verified installer."),
          QStringLiteral("Let Corvel open it: the installer installs Corvel Helper for your user."),
          QStringLiteral("Return to Corvel and choose Check Again.")},
         QStringLiteral("checkmark.shield"), QStringLiteral("Open Helper Setup"), A::helper},
        {QStringLiteral("product-packages"), QStringLiteral("Install Python Packages"),
         QStringLiteral("Inspect packages and install the dependencies declared by the project."),
         {QStringLiteral("Open Packages."), QStringLiteral("Create a project .venv when isolated dependencies are needed."),
          QStringLiteral("Install the declared dependencies or search for a package.")},
         QStringLiteral("shippingbox"), QStringLiteral("Open Packages"), A::packages},
        {QStringLiteral("product-settings"), QStringLiteral("Configure the Project"),
         QStringLiteral("Choose the interpreter, run target, environment, and project-specific settings."),
         {QStringLiteral("Open Project Settings."), QStringLiteral("Review the selected Python interpreter and environment."),
          QStringLiteral("Choose the run target and save the settings.")},
         QStringLiteral("slider.horizontal.3"), QStringLiteral("Open Project Settings"), A::settings},
    };
    return guides;
}

CorvelLearnPanel::CorvelLearnPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setObjectName(QStringLiteral("learnPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("learnColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 5, 0, 5);
    m_columnLayout->setSpacing(8);
    outer->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_column, this));
    // The current row follows the file shown in the editor.
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, [this] {
        if (selectedStandardized() != m_shownSelection) {
            rebuild();
        }
    });
}

void CorvelLearnPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadContent();
}

void CorvelLearnPanel::loadContent()
{
    m_courses = loadCourses();
    m_examples = loadExamples();
    m_completedLessonIDs = storedCompletedLessons();
    rebuild();
}

QList<CorvelLearnPanel::Course> CorvelLearnPanel::loadCourses()
{
    Course course{pythonBasicsID, QStringLiteral("Python Basics"), QStringLiteral("graduationcap"), {}};
    if (const auto& folder = QelUrlUtility::examplesURL) {
        for (const auto& [fileName, title] : lessonFiles()) {
            const QUrl url = CorvelFileURL::appending(*folder, fileName);
            if (CorvelFileManager::fileExists(CorvelFileURL::path(url))) {
                course.lessons.append({fileName, title, url});
            }
        }
    }
    return {course};
}

QList<CorvelLearnPanel::Lesson> CorvelLearnPanel::loadExamples()
{
    const auto& folder = QelUrlUtility::examplesURL;
    if (!folder) {
        return {};
    }
    const QDir dir(CorvelFileURL::path(*folder));
    if (!dir.exists()) {
        return {};
    }
    QStringList names;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (name.startsWith(u'.')) {
            continue;
        }
        const bool lesson = std::any_of(lessonFiles().begin(), lessonFiles().end(),
                                        [&](const auto& row) { return row.first == name; });
        if (QFileInfo(name).suffix().toLower() != QLatin1String("py") || lesson
            || name.contains(QLatin1String("_Test_"), Qt::CaseInsensitive)) {
            continue;
        }
        names.append(name);
    }
    // The file browser's order: runs of digits by their value (9_a before 10_b).
    const QCollator collator = CorvelProjectSearchEngine::fileBrowserCollator();
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    QList<Lesson> examples;
    for (const QString& name : names) {
        const QUrl url = CorvelFileURL::appending(*folder, name);
        examples.append({name, exampleTitle(url), url});
    }
    return examples;
}

QString CorvelLearnPanel::exampleTitle(const QUrl& url)
{
    QString stem = CorvelFileURL::lastPathComponent(url);
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0) {
        stem.truncate(dot);
    }
    QStringList pieces = stem.split(u'_', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        const QList<uint> first = pieces.first().toUcs4();
        const bool numeric = std::all_of(first.begin(), first.end(), [](uint c) {
            return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        });
        if (numeric) {
            pieces.removeFirst();
        }
    }
    return pieces.join(u' ');
}

std::optional<QUrl> CorvelLearnPanel::currentLessonURL(const Course& course) const
{
    if (const auto selected = selectedStandardized()) {
        for (const Lesson& lesson : course.lessons) {
            if (CorvelFileURL::standardized(lesson.url) == *selected) {
                return *selected;
            }
        }
    }
    if (course.lessons.isEmpty()) {
        return std::nullopt;
    }
    return course.lessons.first().url;
}

int CorvelLearnPanel::completedLessonCount(const Course& course) const
{
    return int(std::count_if(course.lessons.begin(), course.lessons.end(),
                             [this](const Lesson& lesson) { return m_completedLessonIDs.contains(lesson.fileName); }));
}

QSet<QString> CorvelLearnPanel::storedCompletedLessons()
{
    const QStringList stored = CorvelUserDefaults::standard().stringArray(completedLessonsKey).value_or(QStringList());
    return QSet<QString>(stored.begin(), stored.end());
}

void CorvelLearnPanel::saveCompletedLessons(const QSet<QString>& lessons)
{
    QStringList sorted(lessons.begin(), lessons.end());
    // Plain code-point order, as the stored array is compared elsewhere.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    CorvelUserDefaults::standard().setValue(completedLessonsKey, sorted);
}

void CorvelLearnPanel::toggleCompletion(const QUrl& url)
{
    const QString key = CorvelFileURL::lastPathComponent(url);
    // The set as stored now, so a completion made in another window since
    // this panel appeared is kept.
    m_completedLessonIDs = storedCompletedLessons();
    if (m_completedLessonIDs.contains(key)) {
        m_completedLessonIDs.remove(key);
    } else {
        m_completedLessonIDs.insert(key);
    }
    saveCompletedLessons(m_completedLessonIDs);
    rebuild();
}

void CorvelLearnPanel::perform(std::optional<ProductGuideAction> action)
{
    if (!action || !m_model) {
        return;
    }
    switch (*action) {
    case ProductGuideAction::project:
        m_model->showToolWindow(CorvelToolWindowID::project);
        break;
    case ProductGuideAction::run:
        m_model->showResultsSurface(CorvelResultsSurface::run);
        break;
    case ProductGuideAction::console:
        m_model->showResultsSurface(CorvelResultsSurface::console);
        break;
    case ProductGuideAction::helper:
        m_model->projectSetup().presentHelperSetup();
        break;
    case ProductGuideAction::packages:
        m_model->showResultsSurface(CorvelResultsSurface::packages);
        break;
    case ProductGuideAction::settings:
        m_model->projectSetup().presentProjectSettings();
        break;
    }
}

void CorvelLearnPanel::setCourseExpanded(const QString& id, bool expanded)
{
    expanded ? void(m_expandedCourseIDs.insert(id)) : void(m_expandedCourseIDs.remove(id));
    rebuild();
}

void CorvelLearnPanel::setUsingCorvelExpanded(bool expanded)
{
    m_usingCorvelExpanded = expanded;
    rebuild();
}

void CorvelLearnPanel::setExamplesExpanded(bool expanded)
{
    m_examplesExpanded = expanded;
    rebuild();
}

void CorvelLearnPanel::setGuideExpanded(const QString& id, bool expanded)
{
    expanded ? void(m_expandedGuideIDs.insert(id)) : void(m_expandedGuideIDs.remove(id));
    rebuild();
}

std::optional<QUrl> CorvelLearnPanel::selectedStandardized() const
{
    if (!m_model || !m_model->selectedFileURL()) {
        return std::nullopt;
    }
    return CorvelFileURL::standardized(*m_model->selectedFileURL());
}

void CorvelLearnPanel::openFile(const QUrl& url)
{
    if (m_model) {
        m_model->openFile(url);
    }
}

void CorvelLearnPanel::rebuild()
{
    m_shownSelection = selectedStandardized();
    while (QLayoutItem* item = m_columnLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Later: a button may be the sender of the click that got here.
            widget->deleteLater();
        }
        delete item;
    }
    for (const Course& course : m_courses) {
        m_columnLayout->addWidget(courseSection(course));
    }
    m_columnLayout->addWidget(guidesSection());
    m_columnLayout->addWidget(examplesSection());
    m_columnLayout->addStretch(1);
    // Shown now, not on the next turn of the event loop as a late child is.
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        if (QWidget* section = m_columnLayout->itemAt(i)->widget()) {
            section->show();
        }
    }
}

QWidget* CorvelLearnPanel::lessonRow(const Lesson& lesson, bool isCurrent, bool isComplete, bool showsProgress)
{
    auto* row = new LessonRow(lesson, m_ink, isCurrent, isComplete, showsProgress, nullptr);
    connect(row, &QAbstractButton::clicked, this, [this, url = lesson.url] { openFile(url); });
    return row;
}

QWidget* CorvelLearnPanel::courseSection(const Course& course)
{
    const bool expanded = m_expandedCourseIDs.contains(course.id);
    auto* header = new SectionHeader(course.symbolName, course.title,
                                     QStringLiteral("%1/%2").arg(completedLessonCount(course)).arg(course.lessons.size()),
                                     expanded, nullptr);
    connect(header, &QAbstractButton::clicked, this,
            [this, id = course.id, expanded] { setCourseExpanded(id, !expanded); });
    QWidget* content = nullptr;
    if (expanded) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(1);
        if (course.lessons.isEmpty()) {
            column->addWidget(note(QStringLiteral("The lessons for this course are not installed in this copy of Corvel."),
                                   10.5, CorvelWhite::secondary, QMargins(12, 8, 12, 8)));
        } else {
            const std::optional<QUrl> current = currentLessonURL(course);
            for (const Lesson& lesson : course.lessons) {
                column->addWidget(lessonRow(lesson, current && lesson.url == *current,
                                            m_completedLessonIDs.contains(lesson.fileName), true));
            }
            auto* footer = new QWidget;
            footer->setObjectName(QStringLiteral("courseFooter"));
            auto* footerColumn = new QVBoxLayout(footer);
            footerColumn->setContentsMargins(3, 10, 3, 14);
            footerColumn->setSpacing(9);
            footerColumn->addWidget(note(QStringLiteral("Opening a lesson loads its script in the editor. Mark it complete "
                                                        "when you finish the exercises."),
                                         11, CorvelWhite::secondary, {}));
            if (current) {
                auto* buttons = new QHBoxLayout;
                buttons->setSpacing(8);
                auto* resume = new FooterButton(QStringLiteral("Continue"), m_ink.palette.blue, true, footer);
                resume->setObjectName(QStringLiteral("continueButton"));
                connect(resume, &QAbstractButton::clicked, this, [this, url = *current] { openFile(url); });
                const bool complete = m_completedLessonIDs.contains(CorvelFileURL::lastPathComponent(*current));
                auto* mark = new FooterButton(complete ? QStringLiteral("Mark incomplete") : QStringLiteral("Mark complete"),
                                              complete ? CorvelWhite::at(CorvelWhite::secondary) : kGreen, false, footer);
                mark->setObjectName(QStringLiteral("markButton"));
                connect(mark, &QAbstractButton::clicked, this, [this, url = *current] { toggleCompletion(url); });
                buttons->addWidget(resume, 0, Qt::AlignVCenter);
                buttons->addWidget(mark, 0, Qt::AlignVCenter);
                buttons->addStretch(1);
                footerColumn->addLayout(buttons);
            }
            column->addWidget(footer);
        }
    }
    return disclosure(header, content, QStringLiteral("course:") + course.id);
}

QWidget* CorvelLearnPanel::guidesSection()
{
    auto* header = new SectionHeader(QStringLiteral("macwindow"), QStringLiteral("Using Corvel"),
                                     QStringLiteral("%1 guides").arg(productGuides().size()), m_usingCorvelExpanded, nullptr);
    connect(header, &QAbstractButton::clicked, this, [this] { setUsingCorvelExpanded(!m_usingCorvelExpanded); });
    QWidget* content = nullptr;
    if (m_usingCorvelExpanded) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 5, 0, 0);
        column->setSpacing(5);
        column->addWidget(note(QStringLiteral("Short guides to the essential Corvel workflows."), 10.5,
                               CorvelWhite::secondary, QMargins(3, 0, 3, 2)));
        for (const ProductGuide& guide : productGuides()) {
            column->addWidget(new ProductGuideRow(
                guide, m_ink, m_expandedGuideIDs.contains(guide.id),
                [this, id = guide.id](bool expanded) { setGuideExpanded(id, expanded); },
                [this, action = guide.action] { perform(action); }, content));
        }
    }
    return disclosure(header, content, QStringLiteral("usingCorvel"));
}

QWidget* CorvelLearnPanel::examplesSection()
{
    auto* header = new SectionHeader(QStringLiteral("curlybraces.square"), QStringLiteral("Example Scripts"),
                                     QStringLiteral("%1 examples").arg(m_examples.size()), m_examplesExpanded, nullptr);
    connect(header, &QAbstractButton::clicked, this, [this] { setExamplesExpanded(!m_examplesExpanded); });
    QWidget* content = nullptr;
    if (m_examplesExpanded) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(1);
        if (m_examples.isEmpty()) {
            column->addWidget(note(QStringLiteral("The example scripts are not installed in this copy of Corvel."), 10.5,
                                   CorvelWhite::secondary, QMargins(12, 8, 12, 8)));
        } else {
            column->addWidget(note(QStringLiteral("Ready-to-run scripts included with Corvel. Opening one loads its "
                                                  "editable local copy."),
                                   10.5, CorvelWhite::secondary, QMargins(8, 6, 8, 6)));
            const std::optional<QUrl> selected = selectedStandardized();
            for (const Lesson& example : m_examples) {
                column->addWidget(lessonRow(example, selected && CorvelFileURL::standardized(example.url) == *selected,
                                            false, false));
            }
        }
    }
    return disclosure(header, content, QStringLiteral("exampleScripts"));
}

#include "moc_CorvelLearnPanel.cpp"
