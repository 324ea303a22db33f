#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelCloudServiceLink.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class CorvelElidedLabel;
class QBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QToolButton;

// The small pieces the services surface and the cloud browsers are built
// from. Every text that comes from outside (names, fields, errors) is plain
// text: a name such as "<b>x</b>" shows as written.
namespace CorvelCloudParts {

// The two fixed status colours besides the palette.
QColor helperGreen();    // connected, running, available, linked
QColor cloudErrorRed();  // failures

QLabel* text(const QString& text, qreal points, const QColor& colour, QFont::Weight weight = QFont::Normal,
             bool monospaced = false);
// Several lines; `centred` centres every line.
QLabel* message(const QString& text, qreal points, const QColor& colour, bool centred);
// One line, cut where it does not fit.
CorvelElidedLabel* line(const QString& text, qreal points, const QColor& colour, QFont::Weight weight = QFont::Normal,
                        bool monospaced = false, Qt::TextElideMode elide = Qt::ElideRight);
QLabel* symbol(const QString& name, qreal points, const QColor& colour);
QPushButton* button(const QString& title, bool prominent, std::function<void()> action);
// A button that opens `url` in the browser; none when the address does not parse.
QPushButton* link(const QString& title, const QString& address);
// A 1-point rule of white at 0.085.
QFrame* rule();
// A rounded card of the palette's panel colour at `opacity`, outlined by a
// hairline.
QFrame* card(const CorvelInk& ink, qreal opacity, qreal radius = 7);
QString cardStyle(const CorvelInk& ink, qreal opacity, qreal radius);
// Removes and deletes everything a layout holds.
void clear(QLayout* layout);
// "RUNNING" → "Running"; every word the same.
QString capitalizedWords(const QString& text);
// The "Helper socket" mark, green when the helper is available.
QWidget* helperMark(bool available, qreal points = 11);
// Asks before signing out: "Sign Out" is destructive and not the default,
// Escape cancels. `confirmed` runs only for "Sign Out".
void confirmSignOut(QWidget* parent, const QString& title, const QString& message, std::function<void()> confirmed);

// ---- The provider cards shared by the AWS and Azure browsers ---------------------
// Title over subtitle (red when `isError`).
QWidget* cloudProviderTitle(const QString& title, const QString& subtitle, bool isError);
// A card's title, centred, on further lines where the column is narrower.
QLabel* cloudCardTitle(const QString& title);
// A spinner over the message, filling the pane.
QWidget* cloudConnectingState(const QString& message);
// "Check Again" and, when the address parses, the documentation link.
QWidget* cloudRetryActions(std::function<void()> retry, const QString& documentationURL, const QString& linkTitle);
// The connection-failed card; without a message "Check Corvel Helper and try again.".
QWidget* cloudConnectionFailedCard(const std::optional<QString>& message, std::function<void()> retry,
                                   const QString& title = QStringLiteral("Cloud connection failed"));
QWidget* cloudInlineError(const QString& message);
// The footer row: the caption and the "Helper socket" mark.
QWidget* cloudReadOnlyBanner(const QString& caption, bool helperAvailable);
// The symbol, title, message and action row of the CLI-required and
// credentials cards.
QWidget* cloudToolCard(const QString& symbolName, const QColor& symbolColour, const QString& title,
                       const QString& message, bool centred, QWidget* actions, int padding);
// The header of a browser: symbol, title block, spinner while busy, refresh.
QWidget* cloudHeader(const QString& symbolName, const QColor& symbolColour, const QString& title,
                     const QString& subtitle, bool isError, bool busy, const QString& refreshHelp,
                     std::function<void()> refresh);
// An account-row card: the caption with its symbol over the value.
QFrame* accountCard(const CorvelInk& ink, const QString& caption, const QString& symbolName, QWidget* value,
                    int spacing = 6);

// The linked-service menu of a linkable row: "Link to This Project" or, when
// linked, "Unlink from This Project".
QToolButton* linkedServiceMenu(CorvelNativeWorkspaceModel& model, const CorvelCloudServiceLink& link);
// The same single item for the row's context menu.
void attachLinkContextMenu(QWidget* row, CorvelNativeWorkspaceModel& model, const CorvelCloudServiceLink& link);

// The five states of a cloud browser's content, by the first that holds.
enum class ContentState { connecting, failed, cliRequired, signedOut, connected };

}  // namespace CorvelCloudParts

// The card listing one kind of AWS or Azure resource, with its count; a
// linkable kind's rows link the resource to the project.
class CorvelCloudResourceColumn : public QFrame {
    Q_OBJECT
public:
    using LinkMaker = std::function<CorvelCloudServiceLink(const CorvelExternalHelperClient::CloudResource&)>;

    CorvelCloudResourceColumn(const QString& title, const QString& icon,
                              const QList<CorvelExternalHelperClient::CloudResource>& resources,
                              const std::optional<QString>& error, LinkMaker projectLink,
                              CorvelNativeWorkspaceModel* model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The title bar, the body (error, rows or "No resources") in a card.
    // Shared with the Google Cloud sections, which pass their rows.
    static QFrame* makeCard(const CorvelInk& ink, const QString& symbol, const QString& title, qsizetype count,
                            const std::optional<QString>& error, const QList<QWidget*>& rows, QWidget* parent);
    // One row: dot, name over detail, state, and the menu when given.
    static QWidget* makeRow(const QString& name, const QString& detail, const QString& state, bool healthy,
                            QWidget* menu);
};
