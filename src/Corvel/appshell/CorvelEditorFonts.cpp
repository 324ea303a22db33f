/*
 * Turns a font name into a CSS family list for the web editor or a QFont for the native one, and
 * tells which families are installed. In both conversions the word "System", in that exact case,
 * stands for the desktop's fixed font. The answers come from Qt's font database, so the
 * application object must exist first.
 */
#include "CorvelEditorFonts.h"

#include <QCollator>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QFont systemMonospaced(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

namespace CorvelEditorFonts {

QString systemMonospacedFamily()
{
    // The family fontconfig resolved the desktop's choice to ("monospace" is an alias).
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

QStringList installedMonospacedFamilies()
{
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isFixedPitch(family) && !families.contains(family))
            families.append(family);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(families.begin(), families.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return families;
}

bool isMissingMacFont(const QString& name)
{
    static const QStringList macFonts{QStringLiteral("AndaleMono"), QStringLiteral("Andale Mono"),
                                      QStringLiteral("Menlo"),      QStringLiteral("Monaco"),
                                      QStringLiteral("SF Mono"),    QStringLiteral("SFMono-Regular")};
    return macFonts.contains(name) && !QFontDatabase::families().contains(name);
}

}  // namespace CorvelEditorFonts

QString makeEditorFontFamilyCSS(const QString& name)
{
    QString trimmed = name;
    // Quotes go first, so that blanks just inside them are trimmed as well.
    trimmed.remove(QLatin1Char('"'));
    qsizetype start = 0, end = trimmed.size();
    while (start < end && isHorizontalSpace(trimmed.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(trimmed.at(end - 1)))
        --end;
    trimmed = trimmed.mid(start, end - start);
    if (trimmed == QLatin1String("System"))
        trimmed = CorvelEditorFonts::systemMonospacedFamily();
    // The system family's name did not pass the first removal, and a quote in it would end the CSS
    // string early.
    trimmed.remove(QLatin1Char('"'));
    // Hack gives "Hack", monospace; a name of blanks alone gives the bare generic family, which
    // CSS knows only unquoted.
    return trimmed.isEmpty() ? QStringLiteral("monospace") : QLatin1Char('"') + trimmed + QStringLiteral("\", monospace");
}

QFont makeEditorFont(const QString& name, qreal pointSize)
{
    // QFont would quietly substitute another family for an unknown name, so the exact name is
    // looked up first.
    if (name != QLatin1String("System") && QFontDatabase::families().contains(name)) {
        QFont font(name);
        font.setPointSizeF(pointSize);
        return font;
    }
    return systemMonospaced(pointSize);
}
