/*
 * Lays out a centred column from top to bottom: the logo if one is found, the title, a hint, two
 * action rows and a footer. The constructor does all the building, and small helpers give the
 * labels their font, colour and alignment. On a click the view only runs the function its creator
 * passed in, held in a member that the button's handler reaches by pointer.
 */
#include "CorvelWelcomeView.h"

#include "CorvelBundle.h"
#include "CorvelInk.h"
#include "CorvelSymbols.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The editor area is dark in every theme: text in white at the chrome's
// ladder of opacities.
QLabel* text(const QString& value, QFont font, qreal opacity, QWidget* parent)
{
    // The colour goes into a copy of the label's palette, so the other palette roles stay as they
    // were. Centring is a starting point that the action rows override for their hints.
    auto* label = new QLabel(value, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CorvelWhite::at(opacity));
    label->setPalette(palette);
    return label;
}

QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return CorvelChromeFonts::system(points, weight);
}

}  // namespace

QString CorvelWelcomeView::logoPath()
{
    // The order is the preference: logo.png wins when both exist. isFile() passes over a directory
    // with such a name, and an empty result tells the constructor to leave the logo out.
    for (const QString& name : {QStringLiteral("logo.png"), QStringLiteral("logo.svg")}) {
        const QString path = CorvelBundle::resourceDirectory() + u'/' + name;
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

CorvelWelcomeView::CorvelWelcomeView(std::function<void()> createFile, std::function<void()> selectFolder,
                                     QWidget* parent)
    : QWidget(parent), m_createFile(std::move(createFile)), m_selectFolder(std::move(selectFolder))
{
    setObjectName(QStringLiteral("welcomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(24);
    outer->addLayout(stack);
    outer->addStretch(1);

    if (const QString logo = logoPath(); !logo.isEmpty()) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("logo"));
        image->setPixmap(QIcon(logo).pixmap(96, 96));
        image->setFixedSize(96, 96);
        // QIcon::pixmap() may return less than the requested 96 by 96 for a small image; scaling
        // the contents fills the fixed square anyway.
        image->setScaledContents(true);
        stack->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto* title = text(tr("Welcome to Corvel"), systemFont(28, QFont::Bold), CorvelWhite::primary, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setWordWrap(false);
    // One line at most: in a narrow area the title is clipped, not wrapped.
    title->setMinimumWidth(0);
    // Ignored drops the title's width hint from the layout, so the 28-point text can't force the
    // editor area to stay wide.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stack->addWidget(title);
    auto* hint = text(tr("Select or create a file to start coding"), systemFont(16), CorvelWhite::secondary, this);
    hint->setObjectName(QStringLiteral("welcomeHint"));
    hint->setWordWrap(true);
    stack->addWidget(hint);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    actions->setContentsMargins(0, 16, 0, 0);
    struct Row {
        QString title, symbol, hint, name;
        // Points at a member of the view, not at a constructor parameter, which has been moved
        // from and ends with the constructor.
        std::function<void()>* action;
    };
    const Row rows[] = {
        {QStringLiteral("Create New File"), QStringLiteral("doc.badge.plus"), QStringLiteral("Ctrl+N"),
         QStringLiteral("createFileButton"), &m_createFile},
        {QStringLiteral("Select Folder"), QStringLiteral("folder.badge.plus"), QStringLiteral("Import project"),
         QStringLiteral("selectFolderButton"), &m_selectFolder},
    };
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addStretch(1);
        auto* button = new QPushButton(row.title, this);
        button->setObjectName(row.name);
        button->setFont(systemFont(13));
        const QColor ink = CorvelWhite::at(CorvelWhite::primary);
        button->setIcon(CorvelSymbols::icon(row.symbol, 13, ink, ink));
        // Bordered, drawn for the dark editor area.
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                             " border-radius: 6px; padding: 5px 10px; }"
                                             "QPushButton:hover { background: %4; }"
                                             "QPushButton:pressed { background: %5; }")
                                  .arg(corvelStyleColour(ink), corvelStyleColour(CorvelWhite::at(CorvelWhite::hover)),
                                       corvelStyleColour(CorvelWhite::at(CorvelWhite::divider)),
                                       corvelStyleColour(CorvelWhite::at(0.1)), corvelStyleColour(CorvelWhite::at(0.14))));
        // Fixed widths make both rows line up: 202 for the button, 12 of spacing and 90 for the
        // hint, centred by the stretches at either end.
        button->setFixedWidth(190 + 12);
        button->setCursor(Qt::PointingHandCursor);
        // Captures the pointer by value because rows is a local array that is gone by the time of
        // a click. An empty function makes the button do nothing; calling it unchecked would throw
        // std::bad_function_call.
        connect(button, &QPushButton::clicked, this, [action = row.action] {
            if (*action) {
                (*action)();
            }
        });
        line->addWidget(button, 0, Qt::AlignVCenter);
        auto* rowHint = text(row.hint, systemFont(12), CorvelWhite::secondary, this);
        rowHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        rowHint->setFixedWidth(90);
        line->addWidget(rowHint, 0, Qt::AlignVCenter);
        line->addStretch(1);
        actions->addLayout(line);
    }
    stack->addLayout(actions);

    auto* footer = text(tr("Python 3.11 • Pandas • NumPy • Matplotlib"), systemFont(12), CorvelWhite::tertiary, this);
    footer->setObjectName(QStringLiteral("welcomeFooter"));
    footer->setWordWrap(true);
    footer->setContentsMargins(0, 20, 0, 0);
    stack->addWidget(footer);
}

#include "moc_CorvelWelcomeView.cpp"
