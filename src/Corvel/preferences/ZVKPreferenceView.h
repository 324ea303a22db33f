#pragma once

#include "ZVKPrefItem.h"

#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

class QListWidget;
class QVBoxLayout;
class ZVKPreferenceWrapper;

// The preference window's root: the section list (190–220 px) beside the
// selected section. A section is made afresh each time it becomes the one
// shown, with new models; the one it replaces is destroyed with its own.
// Selects the section a "CorvelPreferenceSectionRequested" notification
// names (its "object" must be the raw value as a string). Main thread only.
class ZVKPreferenceView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSectionRequestedNotification = QStringLiteral("CorvelPreferenceSectionRequested");
    // The list's rows, in order; Shortcuts and Files & Saving are not among them.
    static const QList<zvk_pref_item>& items();
    // A section's view, made for `parent`.
    static QWidget* makeSectionView(zvk_pref_item item, QWidget* parent);

    explicit ZVKPreferenceView(ZVKPreferenceWrapper& pref,
                               const QSet<ZVKPrefListItem>& selection = {ZVKPrefListItem{zvk_pref_item::generalx}},
                               QWidget* parent = nullptr);

    ZVKPreferenceWrapper& pref() const { return m_pref; }
    QSet<ZVKPrefListItem> pref_selected() const { return m_selected; }
    void setSelection(const QSet<ZVKPrefListItem>& selection);
    // The section the detail column shows: the first selected in list order.
    std::optional<zvk_pref_item> displayedSection() const;
    QListWidget* sectionList() const { return m_list; }
    // The view of the displayed section.
    QWidget* sectionView() const { return m_sectionView; }

    // The request's reaction: a known raw value selects its section
    // (Shortcuts and Files & Saving select Editing); anything else is ignored.
    void handleSectionRequest(const QVariant& object);

Q_SIGNALS:
    void sectionViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelection();
    void restyle();

    ZVKPreferenceWrapper& m_pref;
    QSet<ZVKPrefListItem> m_selected;
    QListWidget* m_list = nullptr;
    QVBoxLayout* m_detail = nullptr;
    QPointer<QWidget> m_sectionView;
    std::optional<zvk_pref_item> m_shown;
    bool m_updatingList = false;
};
