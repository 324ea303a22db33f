#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class CorvelElidedLabel;
class QPushButton;

// A path or an address on one line where there is little room: shown
// relative to a folder, to the home folder, or as the essentials of a URL,
// cut in the middle; the whole value is the tooltip and can be copied, and
// a file path can be revealed in the file manager.
class CorvelCompactLocationView : public QWidget {
    Q_OBJECT
public:
    CorvelCompactLocationView(const QString& value, const std::optional<QString>& relativeToPath,
                              const QColor& valueColour, bool revealsInFinder, QWidget* parent = nullptr);

    // A value beginning with "/" is a file path; anything else may be a URL.
    static bool isFilePath(const QString& value);
    // The text shown for `value`: plain string comparisons of the
    // standardized paths, no link resolved.
    static QString displayText(const QString& value, const std::optional<QString>& relativeToPath,
                               const QString& homePath);

    QString value() const { return m_value; }
    CorvelElidedLabel* label() const { return m_label; }
    // None unless a file path may be revealed.
    QPushButton* revealButton() const { return m_reveal; }
    // "Copy Full Path" or "Copy Full URL".
    QString copyTitle() const;
    // Puts the whole value on the clipboard.
    void copyValue() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_value;
    CorvelElidedLabel* m_label = nullptr;
    QPushButton* m_reveal = nullptr;
};
