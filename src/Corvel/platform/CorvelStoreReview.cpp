#include "CorvelStoreReview.h"

#include "CorvelUserDefaults.h"

CorvelStoreReview& CorvelStoreReview::shared()
{
    static CorvelStoreReview* review = new CorvelStoreReview;
    return *review;
}

void CorvelStoreReview::requestReview()
{
    CorvelUserDefaults::standard().setValue(kLastRequestDateKey, QDateTime::currentDateTime());
    Q_EMIT reviewRequested();
}

std::optional<QDateTime> CorvelStoreReview::lastRequestDate() const
{
    return CorvelUserDefaults::standard().date(kLastRequestDateKey);
}

#include "moc_CorvelStoreReview.cpp"
