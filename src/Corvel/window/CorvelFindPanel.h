#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include "CorvelInk.h"
#include "CorvelProjectSearchEngine.h"

class CorvelActionEmptyState;
class CorvelAlertDialog;
class CorvelIconButton;
class CorvelNativeWorkspaceModel;
struct CorvelProjectReplaceTarget;
class CorvelThemedScrollView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

// The sidebar panel `search`: find and replace across the project. The
// query is the model's `searchText` (it also filters the project tree);
// 220 ms after the last change, and with at least 2 characters trimmed,
// the project is searched on a worker and the matches listed by file.
// Clicking a match selects it and opens its file at its line; the replace
// row replaces the selected match or, after a confirmation, every match
// (the model writes, the panel then searches again). While the query is
// too short the panel introduces itself with three cards.
//
// All state lives on the main thread. Only the last search started
// publishes its report: an older one is cancelled (the engine stops at its
// next folder) and what it returns is dropped.
class CorvelFindPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchDelay = 220;  // milliseconds after the last change
    static constexpr int rowHeight = 21;
    static constexpr int rowSpacing = 1;
    static constexpr int listInset = 4;  // above the first row and below the last

    CorvelFindPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    ~CorvelFindPanel() override;

    // Has the project window's left column show this panel for `search`,
    // after the panel views registered before. Once per process.
    static void install();

    // ---- Texts ---------------------------------------------------------
    // A run of the snippet drawn in gold and bold: [start, start + length).
    struct Highlight {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Highlight&) const = default;
    };
    // Every occurrence of `query` in `snippet`, case ignored whatever the
    // options, left to right without overlap; none for an empty query.
    static QList<Highlight> highlightedRanges(const QString& snippet, const QString& query);
    static QString replaceAllTitle(int matchCount);
    static QString replaceAllMessage(int fileCount);
    static QString replacedStatus(qint64 count);
    static QString emptyMessage(const QString& trimmedQuery);
    static inline const QString limitNotice = QStringLiteral("Search was limited. Narrow the query before Replace All.");
    static inline const QString selectedReplacedStatus = QStringLiteral("Replaced the selected match.");
    static inline const QString selectedChangedStatus = QStringLiteral("The selected match changed. Search again.");
    static inline const QString findUsagesError =
        QStringLiteral("Select a Python file and place the cursor on a symbol first.");
    static inline const QString findUsagesHint = QStringLiteral("Select a Python file to enable Find Usages.");

    // ---- State ---------------------------------------------------------
    QString trimmedQuery() const;
    const CorvelFindReport& report() const { return m_report; }
    bool isSearching() const { return m_searching; }
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const std::optional<QString>& selectedMatch() const { return m_selectedMatch; }
    bool replaceVisible() const { return m_replaceVisible; }
    bool caseSensitive() const { return m_caseSensitive; }
    bool wholeWord() const { return m_wholeWord; }
    const QString& replacement() const { return m_replacement; }
    bool isReplacing() const { return m_replacing; }
    const std::optional<QString>& replaceStatus() const { return m_replaceStatus; }
    // How many searches reached the engine (after their wait).
    int searchesRun() const { return m_searchesRun; }

    // ---- Operations ----------------------------------------------------
    void scheduleSearch();
    void searchIfQueryChanged();
    void queryChanged();
    void cancelSearch();
    void clearQuery();
    void setCaseSensitive(bool on);
    void setWholeWord(bool on);
    void setReplacement(const QString& text);
    void toggleReplace();
    void replaceSelected();
    // Shows the Replace All confirmation (the All button).
    void confirmReplaceAll();
    void replaceAll();
    void openMatch(const CorvelFindMatch& match, const CorvelFindFile& file);
    void toggleCollapsed(const CorvelFindFile& file);
    void findUsages();
    // The Find in Project and Replace in Project cards.
    void focusQuery();
    void showReplaceForQuery();
    void setInk(const CorvelInk& ink);

    // ---- Child widgets, for tests and accessibility --------------------
    QLineEdit* queryField() const { return m_queryField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    CorvelIconButton* clearButton() const { return m_clearButton; }
    QAbstractButton* caseButton() const;
    QAbstractButton* wordButton() const;
    CorvelIconButton* replaceToggle() const { return m_replaceToggle; }
    QWidget* replaceRow() const { return m_replaceBar; }
    QPushButton* replaceButton() const { return m_replaceButton; }
    QPushButton* allButton() const { return m_allButton; }
    QWidget* statusBanner() const { return m_banner; }
    // "Search was limited…" above the results of a report that hit a limit.
    QLabel* limitLabel() const { return m_limitLabel; }
    QLabel* statusLabel() const { return m_bannerText; }
    // What the content area shows now: the introduction, the searching
    // row, the empty state or the result list.
    QWidget* shownContent() const;
    QWidget* introduction() const;
    QLabel* introductionText() const { return m_introText; }
    QAbstractButton* card(int index) const;
    QLabel* findUsagesHintLabel() const { return m_usagesHint; }
    QLabel* searchingLabel() const { return m_searchingText; }
    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    CorvelThemedScrollView* resultList() const { return m_listScroll; }
    // The list's drawing surface, inside the scroll view.
    QWidget* rowsView() const;
    // The rows of the list: the summary, each file and its shown matches,
    // the limit notice.
    struct Row {
        enum class Kind { summary, file, match };
        Kind kind = Kind::summary;
        qsizetype file = -1;   // index into the report's files
        qsizetype match = -1;  // index into that file's matches
    };
    const QList<Row>& rows() const { return m_rows; }
    QRect rowRect(qsizetype index) const;
    QString rowText(qsizetype index) const;
    QString rowHelp(qsizetype index) const;
    // The row of a match id; -1 when it is not shown.
    qsizetype rowOfMatch(const QString& id) const;
    // The Replace All confirmation while it is on screen.
    CorvelAlertDialog* confirmation() const;

Q_SIGNALS:
    // A search published its report.
    void reportChanged();
    // A replace ended (its status is set).
    void replaceFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Rows;
    class Card;
    class OptionButton;
    class FieldBox;

    struct SelectedTarget {
        CorvelFindFile file;
        CorvelFindMatch match;
    };
    std::optional<SelectedTarget> selectedTarget() const;

    void buildSearchBar(QVBoxLayout* column);
    void buildReplaceRow(QVBoxLayout* column);
    void buildBanner(QVBoxLayout* column);
    void buildContent(QVBoxLayout* column);
    void startSearch();
    void publish(CorvelFindReport report);
    void modelChanged();
    void refresh();
    void refreshRows();
    bool replaceAllowed() const;
    void runReplace(const QList<CorvelProjectReplaceTarget>& targets, QString (*status)(qint64 count));
    void finishReplace(const QString& status, bool searchAgain);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;

    CorvelFindReport m_report = CorvelFindReport::empty();
    bool m_searching = false;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selectedMatch;
    bool m_replaceVisible = false;
    bool m_caseSensitive = false;
    bool m_wholeWord = false;
    QString m_replacement;
    bool m_replacing = false;
    std::optional<QString> m_replaceStatus;
    QString m_lastSearchText;

    // The search task: its wait, and the flag its engine run reads.
    QTimer* m_searchTimer = nullptr;
    std::shared_ptr<std::atomic_bool> m_searchCancelled;
    int m_searchesRun = 0;

    QList<Row> m_rows;

    QLineEdit* m_queryField = nullptr;
    CorvelIconButton* m_clearButton = nullptr;
    OptionButton* m_caseButton = nullptr;
    OptionButton* m_wordButton = nullptr;
    CorvelIconButton* m_replaceToggle = nullptr;
    QWidget* m_replaceBar = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_allButton = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QWidget* m_limitBar = nullptr;
    QLabel* m_limitLabel = nullptr;
    QStackedLayout* m_content = nullptr;
    CorvelThemedScrollView* m_introduction = nullptr;
    QLabel* m_introText = nullptr;
    QList<Card*> m_cards;
    QLabel* m_usagesHint = nullptr;
    QWidget* m_searchingRow = nullptr;
    QLabel* m_searchingText = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    CorvelThemedScrollView* m_listScroll = nullptr;
    Rows* m_rowsView = nullptr;
    QPointer<CorvelAlertDialog> m_confirmation;
};
