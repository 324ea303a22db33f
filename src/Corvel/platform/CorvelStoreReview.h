#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

// The review request of an application store. Linux has no such store: a
// request becomes the signal `reviewRequested`, which a view may answer with
// its own prompt, and the date of the last request is remembered.
class CorvelStoreReview : public QObject {
    Q_OBJECT
public:
    static CorvelStoreReview& shared();

    void requestReview();
    std::optional<QDateTime> lastRequestDate() const;

    // The store's record of when this application was first obtained; none here.
    std::optional<QDateTime> originalPurchaseDate() const { return std::nullopt; }

    static inline const QString kLastRequestDateKey = QStringLiteral("CorvelStoreReview.LastRequestDate");

Q_SIGNALS:
    void reviewRequested();
};
