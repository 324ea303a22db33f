#pragma once

#include "TevraTesterClient.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The tester conversations view lives in the tester views library; this
// library only knows how to make one. The views library installs its
// factory at start-up (`TevraTesterViewSlot::install`); until then the slot
// makes an empty widget. The factory builds `TevraTesterView(client, context,
// onDismiss)`: it keeps the three as given, and calls `onDismiss` (when set)
// to ask to be closed.
namespace TevraTesterViewSlot {
using Factory = std::function<QWidget*(TevraTesterClient* client, std::optional<TevraTesterContext> context,
                                       std::function<void()> onDismiss, QWidget* parent)>;
void install(Factory factory);
bool isInstalled();
// The installed view, or an empty widget named "TevraTesterViewSlot".
QWidget* makeView(TevraTesterClient* client, const std::optional<TevraTesterContext>& context,
                  std::function<void()> onDismiss, QWidget* parent);
}  // namespace TevraTesterViewSlot

// Opens the library's tester conversations window with one call: at most one
// window, brought forward when asked again, forgotten when it closes. Main
// thread only.
class TevraTesterPresenter : public QObject {
    Q_OBJECT

public:
    static constexpr QSize windowSize{860, 600};
    static constexpr QSize minimumSize{760, 520};

    TevraTesterPresenter();
    ~TevraTesterPresenter() override;
    static TevraTesterPresenter& shared();

    void show(TevraTesterClient* client, const std::optional<TevraTesterContext>& context);
    void close();
    // The window shown now, or null.
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget();
    QPointer<QWidget> m_window;
};
