#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectAccessPresentation.h"

class CorvelCompactLocationView;
class QFormLayout;
class QLineEdit;
class QPushButton;

// A label that shows its text on at most two lines, cut in the middle when
// longer, so a long path keeps its beginning and its end.
class CorvelTwoLineElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit CorvelTwoLineElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_text; }
    // The lines drawn at `width`.
    QStringList shownLines(int width) const;
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::optional<QColor> m_color;
};

// A titled section of the settings form: its rows are labelled lines.
class CorvelProjectSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CorvelProjectSettingsGroup(const QString& title, QWidget* parent = nullptr);
    // A labelled row whose content takes the row's whole width.
    void addLabeledField(const QString& title, QWidget* content);
    void addFullWidth(QWidget* content);
    QFormLayout* form() const { return m_form; }

private:
    QFormLayout* m_form;
};

// A path text field with a "Choose" folder button; disabling it keeps the
// text visible but takes neither typing nor clicks.
class CorvelProjectSettingsPathField : public QWidget {
    Q_OBJECT
public:
    CorvelProjectSettingsPathField(const QString& title, const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QPushButton* chooseButton() const { return m_choose; }
    QString title() const { return m_title; }
    // Sets the text only when it differs, so typing is never disturbed.
    void setText(const QString& text);

Q_SIGNALS:
    void edited(const QString& text);
    void chooseRequested();

private:
    QString m_title;
    QLineEdit* m_edit;
    QPushButton* m_choose;
};

// A labelled argument text field.
class CorvelProjectTaskArgumentField : public QWidget {
    Q_OBJECT
public:
    CorvelProjectTaskArgumentField(const QString& title, const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    void setText(const QString& text);

Q_SIGNALS:
    void edited(const QString& text);

private:
    QLineEdit* m_edit;
};

// A read-only value of the settings in 12-point type: an absolute path with
// a root as a compact location, anything else as text of at most two lines
// with its help as the tooltip (the value itself without help).
class CorvelProjectSettingsValueRow : public QWidget {
    Q_OBJECT
public:
    using Color = CorvelProjectOverviewDetailRow::ValueColor;
    struct Data {
        QString value;
        Color valueColor = Color::primary;
        std::optional<QString> help;
        std::optional<QString> pathRoot;
        bool revealsInFinder = false;
        bool operator==(const Data&) const = default;
    };

    explicit CorvelProjectSettingsValueRow(QWidget* parent = nullptr);
    void setData(const Data& data);
    const Data& data() const { return m_data; }
    // What is shown: the location view or the text.
    CorvelCompactLocationView* locationView() const { return m_location; }
    CorvelTwoLineElidedLabel* textLabel() const { return m_text; }

private:
    Data m_data;
    CorvelTwoLineElidedLabel* m_text;
    CorvelCompactLocationView* m_location = nullptr;
};

// The sheet's head: title, project name and path, and how the folder is
// reached, with "Open Project" where access is missing or fragile.
class CorvelProjectSettingsHeaderView : public QWidget {
    Q_OBJECT
public:
    CorvelProjectSettingsHeaderView(const QString& projectName, const QString& projectPath,
                                    CorvelProjectAccessStatus status, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    QLabel* accessLabel() const { return m_access; }
    QPushButton* openProjectButton() const { return m_openProject; }

Q_SIGNALS:
    void openProjectRequested();

private:
    QLabel* m_title;
    QLabel* m_access;
    QPushButton* m_openProject;
};

// Cancel and Save at the trailing edge; Save is the default button.
class CorvelProjectSettingsFooterView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectSettingsFooterView(QWidget* parent = nullptr);
    void setSaveDisabled(bool disabled, const std::optional<QString>& saveHelp);
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();
    void saveRequested();

private:
    QPushButton* m_cancel;
    QPushButton* m_save;
};

namespace CorvelProjectSettingsStyle {
QColor color(CorvelProjectOverviewDetailRow::ValueColor color, const QWidget* widget);
QIcon symbol(const QString& name, const QWidget* widget);
}  // namespace CorvelProjectSettingsStyle
