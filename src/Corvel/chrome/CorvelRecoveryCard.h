#pragma once

#include <QList>
#include <QMetaObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelInk.h"
#include "CorvelProjectNeed.h"

class CorvelFlowLayout;
class QLabel;
class QPushButton;
class QTimer;

// The card shown where a project action (run, tests, coverage, profiling,
// debugging) is blocked by what the project lacks: the need's symbol, title
// and explanation, and the buttons that resolve it (an optional retry, then
// the need's own two). While the project environment is being prepared the
// primary button spins, shows its busy title and cannot be pressed. The
// buttons sit right of the texts when everything fits on one line, else
// under them, wrapping onto more rows when the card is narrower than they.
class CorvelRecoveryCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 10;

    explicit CorvelRecoveryCard(QWidget* parent = nullptr);
    ~CorvelRecoveryCard() override;

    // Shows the content, its buttons running `actions`, and follows their
    // preparation state; a card showing the same need is changed in place.
    void setContent(const CorvelInk& ink, const CorvelProjectNeed& requirement, CorvelProjectNeedActions actions,
                    const std::optional<QString>& retryTitle = std::nullopt, std::function<void()> retry = {});

    const std::optional<CorvelProjectNeed>& requirement() const { return m_requirement; }
    QString title() const;
    QString message() const;
    // The buttons (hidden ones are not shown).
    QPushButton* retryButton() const { return m_retryButton; }
    QPushButton* primaryButton() const { return m_primaryButton; }
    QPushButton* secondaryButton() const { return m_secondaryButton; }
    // The primary button's spinner turns.
    bool showsProgress() const;
    // The buttons are right of the texts.
    bool isWide() const { return m_wide; }

    // Whether the wide arrangement fits `width` for texts and buttons of
    // these widths on one line.
    static bool fitsWide(int width, int textsWidth, int buttonsWidth);
    // The primary button's titles for a need: idle, and busy (none for the
    // helper, which is never busy).
    static QString primaryTitle(const CorvelProjectNeed& requirement);
    static std::optional<QString> busyTitle(const CorvelProjectNeed& requirement);
    static QString secondaryTitle(const CorvelProjectNeed& requirement);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshButtons();
    void arrange();
    void runPrimary();
    void runSecondary();
    int textsIdealWidth() const;
    // The shown buttons, in order, and their places within `width`: one
    // row while they fit, else as many rows as they wrap onto.
    QList<QPushButton*> shownButtons() const;
    QList<QRect> buttonPlaces(int width) const;
    QSize buttonsExtent(int width) const;
    // The buttons' width on one row.
    int buttonsWidth() const;

    CorvelProjectNeedActions m_actions;
    QMetaObject::Connection m_watch;
    CorvelInk m_ink;
    std::optional<CorvelProjectNeed> m_requirement;
    std::function<void()> m_retry;
    QWidget* m_symbol = nullptr;
    QWidget* m_texts = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_buttons = nullptr;
    CorvelFlowLayout* m_buttonRows = nullptr;  // the buttons' rows, on m_buttons
    QPushButton* m_retryButton = nullptr;
    QPushButton* m_primaryButton = nullptr;
    QPushButton* m_secondaryButton = nullptr;
    QTimer* m_spinner = nullptr;
    int m_spinnerStep = 0;
    bool m_wide = true;
};
