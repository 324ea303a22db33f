#pragma once

#include <QAbstractButton>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "CorvelExternalHelperClient.h"

// The places where the symbol at the caret is used, one clickable row per
// place in the order the language service gave them (no grouping, sorting
// or merging: two equal places are two rows). A click on a row calls
// `reveal` with the place's file and its line (at least 1).
class CorvelNativeReferencesPopover : public QWidget {
    Q_OBJECT
public:
    using LanguageDefinition = CorvelExternalHelperClient::LanguageDefinition;
    using Reveal = std::function<void(const QUrl& url, qint64 line)>;

    static constexpr int width = 470;
    // 48 points a place over 66 of header and margins, at least 150 and at
    // most 420 (the list scrolls from eight places on).
    static int height(qsizetype count);

    // The row's first line: the place's relative path, else its file name.
    static QString title(const LanguageDefinition& place);
    // "Line 3, column 1" (each at least 1).
    static QString location(const LanguageDefinition& place);
    // "Open <relative path, else the full path>, line 3".
    static QString accessibleName(const LanguageDefinition& place);

    CorvelNativeReferencesPopover(QList<LanguageDefinition> references, Reveal reveal, QWidget* parent = nullptr);

    const QList<QAbstractButton*>& rows() const { return m_rows; }

private:
    QList<QAbstractButton*> m_rows;
};
