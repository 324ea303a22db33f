/*
 * Picks prompts out of a byte stream that may be cut anywhere, keeping in the pending buffer only
 * what could still become a marker. A separate text filter removes whole markers and shares no
 * state with it.
 */
#include "CorvelInputPromptStream.h"

#include <QRegularExpression>

QStringList CorvelInputPromptStream::consume(QByteArrayView bytes)
{
    m_pending.append(bytes);
    QStringList prompts;
    for (;;) {
        const qsizetype start = m_pending.indexOf(startMarker);
        if (start < 0) {
            // Keep the longest tail that may still grow into a start marker.
            qsizetype keep = 0;
            // Longest tail first, so no possible beginning is lost: of "abc__HOST" the last 6
            // bytes, "__HOST", are kept and "abc" is dropped.
            for (qsizetype length = qMin(m_pending.size(), startMarker.size() - 1); length > 0; --length) {
                if (startMarker.startsWith(QByteArrayView(m_pending).last(length))) {
                    keep = length;
                    break;
                }
            }
            m_pending = m_pending.right(keep);
            return prompts;
        }
        // With the marker now at offset 0, an unfinished prompt stays whole in the buffer until a
        // later call brings its end.
        m_pending.remove(0, start);
        const qsizetype end = m_pending.indexOf(endMarker, startMarker.size());
        if (end < 0) {
            return prompts;
        }
        const QByteArrayView prompt = QByteArrayView(m_pending).sliced(startMarker.size(), end - startMarker.size());
        // Decoded only once complete, so a UTF-8 character split between two pieces comes out
        // whole.
        prompts.append(QString::fromUtf8(prompt));
        m_pending.remove(0, end + endMarker.size());
    }
}

void CorvelInputPromptStream::reset()
{
    m_pending.clear();
}

QString CorvelInputPromptStream::removingMarkers(const QString& text)
{
    // "." stops at line breaks: a prompt holding one keeps its marker visible.
    static const QRegularExpression marker(QStringLiteral("__HOSTAPP_INPUT_PROMPT__.*?__END__\n"));
    if (!text.contains(QLatin1String("__HOSTAPP_INPUT_PROMPT__"))) {
        return text;
    }
    QString out = text;
    out.remove(marker);
    return out;
}
