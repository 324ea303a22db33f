#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>
#include <tuple>
#include <vector>

#include "CorvelNativeOutlineSymbol.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeWorkspaceModel;

// One row of the navigation palette: a file, or a symbol of the file shown
// in the editor.
struct CorvelNavigationPaletteItem {
    QUrl url;
    QString title;   // the file name, or the symbol's name
    QString detail;  // the path relative to the project folder, or the symbol's detail
    std::optional<int> line;
    std::optional<int> column;
    QString symbolName;  // the row's icon
    QString searchTitle;   // lower-cased `title`
    QString searchDetail;  // lower-cased `detail`
    // Characters (graphemes) of `searchTitle`; whether each search text is
    // ASCII without a carriage return, where a character is one code unit.
    int titleLength = 0;
    bool asciiTitle = true;
    bool asciiDetail = true;

    static CorvelNavigationPaletteItem make(const QUrl& url, const QString& title, const QString& detail,
                                            std::optional<int> line, std::optional<int> column,
                                            const QString& symbolName);
    // path ":" line ":" column ":" title, 0 for an absent line or column.
    QString id() const;
};

// The state and the logic of one shown navigation palette: what it lists
// for its mode, how what the user types narrows and ranks the list, and
// what choosing a row does. The view (`CorvelNavigationPalette`) draws it
// and feeds it the query and the keys. Main thread only; the file walk of
// file mode and the disk read of symbol mode run on workers.
class CorvelNavigationPaletteModel : public QObject {
    Q_OBJECT
public:
    static constexpr int fileLimit = 5000;

    // The query as matched: trimmed, lower-cased, with its characters.
    struct PreparedQuery {
        QString text;
        QStringList characters;  // graphemes
        bool ascii = true;
        static PreparedQuery prepare(const QString& query);
    };

    CorvelNavigationPaletteModel(CorvelNativeWorkspaceModel& model, CorvelNavigationPaletteMode mode,
                                 QObject* parent = nullptr);

    CorvelNativeWorkspaceModel* workspace() const { return m_model; }
    CorvelNavigationPaletteMode mode() const { return m_mode; }
    const QString& query() const { return m_query; }
    const QList<CorvelNavigationPaletteItem>& items() const { return m_items; }
    // The rows shown, in display order (a copy: the view reads rows by index).
    QList<CorvelNavigationPaletteItem> filteredItems() const;
    int filteredCount() const { return int(m_filtered.size()); }
    const CorvelNavigationPaletteItem& filteredItem(int row) const { return m_items[m_filtered[row]]; }
    bool loading() const { return m_loading; }
    int selectedIndex() const { return m_selectedIndex; }

    // Sets the query, returns the selection to the first row and filters.
    void setQuery(const QString& query);
    void setSelectedIndex(int index);
    // The up and down arrows: one row, never past either end.
    void moveSelection(int step);

    // Sets `loading` and fills `items` for the mode; when they are in, the
    // selection returns to the first row, the query is applied and
    // `loading` ends.
    void loadItems();
    // Replaces `items` with files, made as file mode makes them, and
    // applies the query (what loading does once the walk answered).
    void setFileItems(const QList<QUrl>& urls);
    void setSymbolItems(const QUrl& fileURL, const QList<CorvelNativeOutlineSymbol>& symbols);
    void applyFilter();

    void openSelected();
    void open(const CorvelNavigationPaletteItem& item);
    void close();

    // Lower is better; none when the item does not match. `query` is
    // prepared (not empty).
    static std::optional<int> matchScore(const CorvelNavigationPaletteItem& item, const PreparedQuery& query);
    static std::optional<int> matchScore(const CorvelNavigationPaletteItem& item, const QString& query);
    // The file's path below the project folder, else its whole path.
    static QString detailPath(const QUrl& projectURL, const QUrl& fileURL);
    static QString fileIconName(const QUrl& fileURL);
    static QString headerIconName(CorvelNavigationPaletteMode mode);
    static QString placeholder(CorvelNavigationPaletteMode mode);
    // What the list shows without rows.
    QString emptyText() const;

Q_SIGNALS:
    void filteredItemsChanged();
    void loadingChanged(bool loading);
    void selectedIndexChanged(int index);

private:
    void finishLoading(QList<CorvelNavigationPaletteItem> items);
    QCoro::Task<> loadSymbols();
    CorvelNavigationPaletteItem fileItem(const QUrl& url) const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelNavigationPaletteMode m_mode;
    QString m_query;
    QList<CorvelNavigationPaletteItem> m_items;
    // Each item's place in file-browser order of the details (equal
    // details share one), made when the items come: ties sort by it.
    std::vector<int> m_detailRanks;
    // A matched item: by score, then detail; the index keeps equal ones in
    // load order.
    struct Kept {
        int score;
        int rank;
        qsizetype index;
        bool operator<(const Kept& other) const
        {
            return std::tie(score, rank, index) < std::tie(other.score, other.rank, other.index);
        }
    };
    std::vector<Kept> m_kept;
    QList<qsizetype> m_filtered;  // indices into m_items
    bool m_loading = false;
    int m_selectedIndex = 0;
};
