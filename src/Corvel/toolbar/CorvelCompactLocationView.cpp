#include "CorvelCompactLocationView.h"

#include "CorvelElidedLabel.h"
#include "CorvelInk.h"
#include "CorvelPasteboard.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int kSpacing = 8;
// The caption text style.
constexpr qreal kCaptionPoints = 10;

QString standardized(const QString& path)
{
    return QDir::cleanPath(path);
}

// `path` shown against `folder`: "." for the folder itself, the rest for a
// path under it; none otherwise.
std::optional<QString> under(const QString& path, const QString& folder)
{
    if (path == folder) {
        return QString();
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (path.startsWith(prefix)) {
        return path.mid(prefix.size());
    }
    return std::nullopt;
}

}  // namespace

bool CorvelCompactLocationView::isFilePath(const QString& value)
{
    return value.startsWith(u'/');
}

QString CorvelCompactLocationView::displayText(const QString& value, const std::optional<QString>& relativeToPath,
                                               const QString& homePath)
{
    if (isFilePath(value)) {
        const QString path = standardized(value);
        if (relativeToPath) {
            if (const std::optional<QString> rest = under(path, standardized(*relativeToPath))) {
                return rest->isEmpty() ? QStringLiteral(".") : *rest;
            }
        }
        if (const std::optional<QString> rest = under(path, standardized(homePath))) {
            return rest->isEmpty() ? QStringLiteral("~") : QStringLiteral("~/") + *rest;
        }
        return path;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return value;
    }
    const QString path = url.path();
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    const QString shownPath = segments.size() <= 2 ? path : QStringLiteral("/…/") + segments.last();
    return url.scheme() + QStringLiteral("://") + url.host() + shownPath + (url.hasQuery() ? QStringLiteral("?…") : QString());
}

CorvelCompactLocationView::CorvelCompactLocationView(const QString& value, const std::optional<QString>& relativeToPath,
                                                     const QColor& valueColour, bool revealsInFinder, QWidget* parent)
    : QWidget(parent), m_value(value)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    m_label = new CorvelElidedLabel;
    m_label->setFont(CorvelChromeFonts::monospaced(kCaptionPoints));
    m_label->setColour(valueColour);
    m_label->setElideMode(Qt::ElideMiddle);
    m_label->setText(displayText(value, relativeToPath, QDir::homePath()));
    m_label->setToolTip(value);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    if (revealsInFinder && isFilePath(value)) {
        m_reveal = new QPushButton(QStringLiteral("Reveal"));
        m_reveal->setIcon(CorvelSymbols::icon(QStringLiteral("folder"), kCaptionPoints, valueColour,
                                              CorvelWhite::at(CorvelWhite::tertiary)));
        m_reveal->setToolTip(QStringLiteral("Show in File Manager"));
        m_reveal->setFont(CorvelChromeFonts::system(kCaptionPoints));
        connect(m_reveal, &QPushButton::clicked, this,
                [path = standardized(value)] { CorvelFileManagerReveal::reveal(path); });
        row->addWidget(m_reveal, 0, Qt::AlignVCenter);
    }
}

QString CorvelCompactLocationView::copyTitle() const
{
    return isFilePath(m_value) ? QStringLiteral("Copy Full Path") : QStringLiteral("Copy Full URL");
}

void CorvelCompactLocationView::copyValue() const
{
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(m_value);
}

void CorvelCompactLocationView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(copyTitle(), this, &CorvelCompactLocationView::copyValue);
    menu.exec(event->globalPos());
}

#include "moc_CorvelCompactLocationView.cpp"
