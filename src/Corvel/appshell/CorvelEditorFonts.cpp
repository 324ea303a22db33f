#include "CorvelEditorFonts.h"

#include <QFontDatabase>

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

QString makeEditorFontFamilyCSS(const QString& name)
{
    QString trimmed = name;
    trimmed.remove(QLatin1Char('"'));
    qsizetype start = 0, end = trimmed.size();
    while (start < end && isHorizontalSpace(trimmed.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(trimmed.at(end - 1)))
        --end;
    trimmed = trimmed.mid(start, end - start);

    QString head;
    if (trimmed == QLatin1String("System"))
        head = QStringLiteral("\"SFMono-Regular\", \"SF Mono\", ");
    else if (!trimmed.isEmpty())
        head = QLatin1Char('"') + trimmed + QStringLiteral("\", ");
    return head + QStringLiteral("\"AndaleMono\", Monaco, ui-monospace, monospace");
}

QFont makeEditorFont(const QString& name, qreal pointSize)
{
    if (name == QLatin1String("System"))
        return systemMonospaced(pointSize);
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : {name, QStringLiteral("AndaleMono")}) {
        if (families.contains(candidate)) {
            QFont font(candidate);
            font.setPointSizeF(pointSize);
            return font;
        }
    }
    return systemMonospaced(pointSize);
}
