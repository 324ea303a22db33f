/*
 * Turns a file's name, Git change and editing state into the texts and colours of its row. The
 * functions keep no state, so equal input gives an equal look. badge() yields a short mark
 * together with a spelled-out status, and that status text is what tooltip() and
 * accessibilityLabel() expect as their second argument. The icon and symbol rules look at the file
 * extension alone, apart from selection, and do not open the file.
 */
#include "CorvelProjectRowLook.h"

#include <QFileInfo>

namespace CorvelProjectRowLook {

Badge badge(const std::optional<CorvelExternalHelperClient::GitChange>& change, bool hasUnsavedChanges,
            const CorvelInk& ink)
{
    // With nothing to report, the text and help stay empty, and the empty help makes the tooltip
    // and accessibility label fall back to the bare name.
    if (!hasUnsavedChanges && !change) {
        return Badge{{}, {}, CorvelWhite::at(CorvelWhite::secondary)};
    }
    // Stays empty when there are unsaved edits but no change; the first branch below then decides
    // before any letter is looked for.
    const QString status = change ? change->status : QString();
    Badge result;
    if (hasUnsavedChanges) {
        result = Badge{QStringLiteral("M*"), QObject::tr("Modified, not saved"), {}};
    } else if (status.contains(u'?')) {
        // The status may hold more than one letter, so the order of these tests matters: "AM"
        // gives "A" and "RM" gives "R", since the fallback "M" is reached last.
        result = Badge{QStringLiteral("U"), QObject::tr("Untracked by Git"), {}};
    } else if (status.contains(u'D')) {
        result = Badge{QStringLiteral("D"), QObject::tr("Deleted, not committed"), {}};
    } else if (status.contains(u'A')) {
        result = Badge{QStringLiteral("A"), QObject::tr("Added, not committed"), {}};
    } else if (status.contains(u'R')) {
        result = Badge{QStringLiteral("R"), QObject::tr("Renamed, not committed"), {}};
    } else {
        result = Badge{QStringLiteral("M"), QObject::tr("Modified, not committed"), {}};
    }
    // The colour has its own order: a change both added and deleted is red.
    if (hasUnsavedChanges) {
        result.colour = ink.palette.gold;
    } else if (status.contains(u'D')) {
        result.colour = red;
    } else if (status.contains(u'?') || status.contains(u'A')) {
        result.colour = green;
    } else {
        // Renames have no colour of their own and end up here with plain modifications.
        result.colour = ink.palette.gold;
    }
    return result;
}

QColor nameColor(bool isSelected, bool hasUnsavedChanges, bool hasChange, const CorvelInk& ink)
{
    // Selection is tested first, so a changed file loses its gold name while its row is selected.
    if (isSelected) {
        return Qt::white;
    }
    if (hasUnsavedChanges || hasChange) {
        return ink.palette.gold;
    }
    return CorvelWhite::at(CorvelWhite::primary);
}

QColor fileIconColor(bool isSelected, const QString& name, const CorvelInk& ink)
{
    // suffix() is the part after the last dot: "Setup.PY" gives "py", and "Makefile" gives an
    // empty string that matches none of the tests.
    const QString extension = QFileInfo(name).suffix().toLower();
    if (isSelected || extension == QLatin1String("py") || extension == QLatin1String("pyw")) {
        return ink.palette.gold;
    }
    return CorvelWhite::at(CorvelWhite::secondary);
}

QString fileSymbolName(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("py") || extension == QLatin1String("pyw")) {
        return QStringLiteral("chevron.left.chevron.right");
    }
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown")) {
        return QStringLiteral("doc.richtext");
    }
    if (extension == QLatin1String("html") || extension == QLatin1String("htm") || extension == QLatin1String("svg")) {
        return QStringLiteral("globe");
    }
    // Static, so the list is built on the first call and reused for later rows.
    static const QStringList structured = {QStringLiteral("json"), QStringLiteral("toml"), QStringLiteral("yaml"),
                                           QStringLiteral("yml"),  QStringLiteral("cfg"),  QStringLiteral("ini")};
    if (structured.contains(extension)) {
        return QStringLiteral("curlybraces");
    }
    return QStringLiteral("doc");
}

QString tooltip(const QString& name, const QString& statusHelp)
{
    const QString text = statusHelp.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + statusHelp;
    // A tooltip that looks like markup is shown as markup: a file named
    // "<img src=…>.py" must show as its name, so the text is always escaped
    // inside a paragraph that keeps it on one line.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString accessibilityLabel(const QString& name, const QString& statusHelp)
{
    // Not escaped, unlike the tooltip: this is plain text, and entities such as "&lt;" would be
    // read out literally.
    return statusHelp.isEmpty() ? name : name + QStringLiteral(", ") + statusHelp;
}

}  // namespace CorvelProjectRowLook
