#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Finds the input-prompt markers that a piped run's input() writes to
// standard error: "__HOSTAPP_INPUT_PROMPT__", the prompt, "__END__" and a
// line feed. A marker may arrive split over any number of pieces.
class CorvelInputPromptStream {
public:
    static constexpr QByteArrayView startMarker{"__HOSTAPP_INPUT_PROMPT__", 24};
    static constexpr QByteArrayView endMarker{"__END__\n", 8};

    // Appends standard-error bytes and returns the prompts they complete.
    QStringList consume(QByteArrayView bytes);
    void reset();

    // `text` without the markers that sit wholly inside it on one line.
    static QString removingMarkers(const QString& text);

private:
    QByteArray m_pending;
};
