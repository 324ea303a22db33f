/*
 * Routes every request through answer(), which notes a declared draft, then looks for a scripted
 * answer, and only then falls back to built-in routes chosen by method and path. A ticket is built
 * in steps: a POST stores the draft and returns upload slots, PUTs fill uploads, and a submit
 * turns the draft into an entry in tickets. Messages follow the same path through m_messages.
 * Tests set the public fields and scripts before the client calls, then read back uploads and the
 * recorded requests.
 */
#pragma once

// A loopback stand-in for the tester service over the shared HTTPS test
// server: it keeps tickets, drafts and uploads, hands out PUT URLs on itself,
// records every request and lets a test script answers (statuses, bodies,
// redirects, cookies, a challenge, stalls, dropped connections).

#include "CorvelTestHttpsServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <deque>

class TevraTesterFakeService {
public:
    using Request = CorvelTestHttpsServer::Request;
    using Answer = CorvelTestHttpsServer::Answer;

    // What is left of a PUT: its size, MD5 and content type. The content itself is not kept, so
    // tests compare these three.
    struct StoredUpload {
        qint64 bytes = 0;
        QByteArray md5Base64;
        QByteArray contentType;
    };

    TevraTesterFakeService()
    {
        // The handler holds a pointer to this object, which must therefore stay where it was built
        // while the server runs. It is set before listen(), so no request can arrive without it.
        m_server.setHandler([this](const Request& request) { return answer(request); });
        m_server.keptBodyBytes = 64 * 1024;
        listening = m_server.listen();
    }

    // The result of listen(). A test should check it before using root() or uploadURL().
    bool listening = false;
    QString root() const { return QStringLiteral("https://") + m_server.host() + QLatin1Char('/'); }
    // answer() takes these paths apart again: "upload" selects the route and the last part is the
    // key in uploads. The ticket part is not checked.
    QString uploadURL(const QString& ticket, const QString& attachment) const
    {
        return QStringLiteral("https://") + m_server.host() + QStringLiteral("/upload/") + ticket + QLatin1Char('/') + attachment;
    }
    // A reference to the live list, which grows as requests arrive; the overload below returns a
    // copy that stays as it was.
    const QList<Request>& requests() const { return m_server.received; }
    QList<Request> requests(const QByteArray& method, const QString& prefix) const
    {
        QList<Request> matching;
        for (const Request& r : m_server.received)
            if (r.method == method && r.target.startsWith(prefix))
                matching.append(r);
        return matching;
    }
    // Clears only the record of requests. Tickets, uploads and unused scripts stay.
    void clearRequests() { m_server.received.clear(); }

    // The next requests with this method and exact target get these answers, in order.
    void script(const QByteArray& method, const QString& target, QList<Answer> answers)
    {
        // The target is compared whole, query included, so a script for a later page must spell
        // out its cursor.
        for (Answer& a : answers)
            m_scripts.push_back({method, target, std::move(a)});
    }
    // Answers for any request whose target starts with the prefix, used once each.
    void scriptPrefix(const QByteArray& method, const QString& prefix, QList<Answer> answers)
    {
        for (Answer& a : answers)
            m_prefixScripts.push_back({method, prefix, std::move(a)});
    }

    // Tickets the service lists, in order; pages of `pageSize`.
    QList<QJsonObject> tickets;
    // Must be above zero. With 0, a list that holds tickets would keep returning empty pages and
    // the same cursor.
    int pageSize = 100;
    // Attachment ids the service already holds (slots say "already_uploaded").
    QSet<QString> alreadyHeld;
    // What arrived at the upload URLs, by attachment id.
    QMap<QString, StoredUpload> uploads;
    // Attachment bytes served for downloads, by attachment id.
    QMap<QString, QByteArray> files;
    QString expiresAt = QStringLiteral("2030-01-01T00:00:00.000Z");

    // The attachments list starts empty and stays so even for a submitted draft that declared
    // some; a test that needs them puts them into tickets itself.
    static QJsonObject ticketJson(const QString& id, const QString& title, const QString& updatedAt = QStringLiteral("2026-01-02T03:04:05Z"))
    {
        return QJsonObject{{QStringLiteral("ticket_id"), id},
                           {QStringLiteral("display_status"), QStringLiteral("open")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("attachments"), QJsonArray()},
                           {QStringLiteral("created_at"), QStringLiteral("2026-01-02T03:04:05Z")},
                           {QStringLiteral("updated_at"), updatedAt}};
    }
    static Answer json(int status, const QJsonObject& object)
    {
        return Answer{status, QJsonDocument(object).toJson(QJsonDocument::Compact), {}, false, false};
    }
    static Answer status(int code, QByteArray body = QByteArray())
    {
        return Answer{code, std::move(body), {}, false, false};
    }

private:
    // Used by both lists; target is a full target in m_scripts and only its beginning in
    // m_prefixScripts.
    struct Scripted {
        QByteArray method;
        QString target;
        Answer answer;
    };

    // Takes the first match in the order added, with exact targets ahead of prefixes. Each entry
    // serves one request; once they are used up, the built-in routes answer again.
    std::optional<Answer> scripted(const Request& request)
    {
        for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
            if (it->method == request.method && it->target == request.target) {
                // Copied out before the erase, which destroys the entry and invalidates the
                // iterator.
                Answer a = it->answer;
                m_scripts.erase(it);
                return a;
            }
        }
        for (auto it = m_prefixScripts.begin(); it != m_prefixScripts.end(); ++it) {
            if (it->method == request.method && request.target.startsWith(it->target)) {
                Answer a = it->answer;
                m_prefixScripts.erase(it);
                return a;
            }
        }
        return std::nullopt;
    }

    // Gives one slot per declared attachment, in the same order. For ids a and b with only a in
    // alreadyHeld, a is marked as uploaded and b gets a URL.
    QJsonArray slotsFor(const QString& ticket, const QJsonArray& declarations)
    {
        QJsonArray slots;
        for (const QJsonValue& d : declarations) {
            const QString id = d.toObject().value(QLatin1String("attachment_id")).toString();
            if (alreadyHeld.contains(id))
                slots.append(QJsonObject{{QStringLiteral("attachment_id"), id}, {QStringLiteral("already_uploaded"), true}});
            else
                slots.append(QJsonObject{{QStringLiteral("attachment_id"), id}, {QStringLiteral("upload_url"), uploadURL(ticket, id)}});
        }
        return slots;
    }

    // The pointer leads into tickets, so callers can edit the ticket in place. It holds only until
    // that list is changed.
    QJsonObject* findTicket(const QString& id)
    {
        for (QJsonObject& t : tickets)
            if (t.value(QLatin1String("ticket_id")).toString() == id)
                return &t;
        return nullptr;
    }

    Answer answer(const Request& request)
    {
        const QString path = request.target.section(QLatin1Char('?'), 0, 0);
        // "/v1/tester/tickets/T/messages/M/submit" gives parts 0 to 6, with T at 3 and M at 5.
        // They are read with value(), which returns an empty string past the end, so short paths
        // need no length check.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A body that is not a JSON object becomes an empty one, so its fields read as empty
        // strings instead of causing an error.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // A declared draft is known even when a script answers its creation.
        if (request.method == "POST" && path == QLatin1String("/v1/tester/tickets"))
            m_declared.insert(body.value(QLatin1String("ticket_id")).toString(), body);
        // Comes before all routes, uploads included, so a scripted PUT leaves nothing in uploads.
        if (auto a = scripted(request))
            return *a;
        if (request.method == "PUT" && parts.value(0) == QLatin1String("upload")) {
            // Stored under the attachment id alone; a repeated PUT replaces the earlier entry.
            uploads.insert(parts.value(2), {request.bodyBytes, request.bodyMd5Base64, request.header("Content-Type")});
            return status(200);
        }
        if (parts.value(0) != QLatin1String("v1") || parts.value(1) != QLatin1String("tester"))
            return status(404);
        if (request.method == "DELETE" && parts.value(2) == QLatin1String("history")) {
            // Only the submitted tickets go. Drafts stay in m_declared, so submitting one again
            // would list it again.
            tickets.clear();
            return status(204);
        }
        if (parts.value(2) != QLatin1String("tickets"))
            return status(404);
        const QString id = parts.value(3);
        if (request.method == "GET" && parts.size() == 3) {
            const QUrlQuery query(request.target.section(QLatin1Char('?'), 1));
            // Undoes the cursor made below: "page100" without its first four characters is 100,
            // the index to start from.
            const int start = query.hasQueryItem(QStringLiteral("cursor"))
                                  ? query.queryItemValue(QStringLiteral("cursor")).mid(4).toInt()
                                  : 0;
            QJsonArray page;
            for (int i = start; i < std::min<int>(start + pageSize, tickets.size()); ++i)
                page.append(tickets[i]);
            QJsonObject answer{{QStringLiteral("tickets"), page}};
            // With 250 tickets and pages of 100, the first two answers carry page100 and page200,
            // and the third has no cursor, which ends the paging. Exactly 100 tickets fit on one
            // page without a cursor.
            if (start + pageSize < tickets.size())
                answer.insert(QStringLiteral("next_cursor"), QStringLiteral("page%1").arg(start + pageSize));
            return json(200, answer);
        }
        if (request.method == "POST" && parts.size() == 3) {
            const QString ticket = body.value(QLatin1String("ticket_id")).toString();
            m_declared.insert(ticket, body);
            return json(201, {{QStringLiteral("ticket"), QJsonObject{{QStringLiteral("ticket_id"), ticket}}},
                              {QStringLiteral("uploads"), slotsFor(ticket, body.value(QLatin1String("attachments")).toArray())}});
        }
        // Hands out the upload URL again for one attachment. Neither the draft nor alreadyHeld is
        // consulted, so it works for any id.
        if (request.method == "POST" && parts.value(4) == QLatin1String("uploads"))
            return json(200, {{QStringLiteral("upload"), QJsonObject{{QStringLiteral("attachment_id"), parts.value(5)},
                                                                    {QStringLiteral("upload_url"), uploadURL(id, parts.value(5))}}}});
        if (request.method == "POST" && parts.value(4) == QLatin1String("submit") && parts.size() == 5) {
            // A submit counts only for a draft declared earlier, including one whose creation was
            // answered by a script.
            if (!m_declared.contains(id))
                return status(404);
            const QJsonObject declared = m_declared.value(id);
            QJsonObject ticket = ticketJson(id, declared.value(QLatin1String("title")).toString());
            // The draft stays declared, so a client may repeat its submit: it gets the same answer
            // and the ticket is listed once.
            if (!findTicket(id))
                tickets.append(ticket);
            return json(200, {{QStringLiteral("ticket"), QJsonObject{{QStringLiteral("ticket_id"), id},
                                                                    {QStringLiteral("expires_at"), expiresAt}}}});
        }
        if (request.method == "POST" && parts.value(4) == QLatin1String("messages") && parts.size() == 5) {
            const QString message = body.value(QLatin1String("message_id")).toString();
            // Only stored for now; the message joins its ticket when it is submitted. The ticket
            // is not looked up until then.
            m_messages.insert(message, body);
            return json(201, {{QStringLiteral("message_id"), message},
                              {QStringLiteral("uploads"), slotsFor(id, body.value(QLatin1String("attachments")).toArray())}});
        }
        if (request.method == "POST" && parts.value(4) == QLatin1String("messages") && parts.value(6) == QLatin1String("submit")) {
            QJsonObject* ticket = findTicket(id);
            // Needs both a listed ticket and a message posted before, else 404.
            if (!ticket || !m_messages.contains(parts.value(5)))
                return status(404);
            const QJsonObject message = m_messages.value(parts.value(5));
            // This is a copy of the array, so the new message shows only once the array is put
            // back into the ticket below.
            QJsonArray messages = ticket->value(QLatin1String("messages")).toArray();
            QJsonArray ids;
            for (const QJsonValue& a : message.value(QLatin1String("attachments")).toArray())
                ids.append(a.toObject().value(QLatin1String("attachment_id")));
            messages.append(QJsonObject{{QStringLiteral("message_id"), parts.value(5)},
                                        {QStringLiteral("author"), QStringLiteral("tester")},
                                        {QStringLiteral("text"), message.value(QLatin1String("text"))},
                                        {QStringLiteral("attachment_ids"), ids},
                                        {QStringLiteral("created_at"), QStringLiteral("2026-01-03T00:00:00Z")}});
            ticket->insert(QStringLiteral("messages"), messages);
            return json(200, {{QStringLiteral("ticket"), *ticket}});
        }
        if (request.method == "GET" && parts.value(4) == QLatin1String("attachments")) {
            // Found by attachment id alone and ahead of the ticket lookup, so a download works
            // even if its ticket is not listed.
            if (!files.contains(parts.value(5)))
                return status(404);
            return Answer{200, files.value(parts.value(5)), {{"Content-Type", "application/octet-stream"}}, false, false};
        }
        // The routes from here on all need a listed ticket; an unknown id ends in 404 whatever the
        // method.
        QJsonObject* ticket = findTicket(id);
        if (!ticket)
            return status(404);
        if (request.method == "GET" && parts.size() == 4)
            return json(200, {{QStringLiteral("ticket"), *ticket}});
        if (request.method == "PATCH" && parts.size() == 4) {
            // Only the title is taken from the body. If it is absent, QJsonObject removes the key,
            // because inserting an undefined value does that.
            ticket->insert(QStringLiteral("title"), body.value(QLatin1String("title")));
            return json(200, {{QStringLiteral("ticket"), *ticket}});
        }
        if (request.method == "PATCH" && parts.value(4) == QLatin1String("preferences")) {
            ticket->insert(QStringLiteral("tester_status"), body.value(QLatin1String("tester_status")));
            return json(200, {{QStringLiteral("ticket"), *ticket}});
        }
        if (request.method == "DELETE" && parts.size() == 4) {
            // Ends the use of the ticket pointer, since removal shifts the list. The comparison
            // uses id, a separate string.
            tickets.removeIf([&](const QJsonObject& t) { return t.value(QLatin1String("ticket_id")).toString() == id; });
            return status(204);
        }
        return status(404);
    }

    CorvelTestHttpsServer m_server;
    std::deque<Scripted> m_scripts;
    std::deque<Scripted> m_prefixScripts;
    // Creation bodies by ticket id, kept after the submit, which reads the title from here.
    QMap<QString, QJsonObject> m_declared;
    // Keyed by message id alone, so ids must differ across tickets; a second post with the same id
    // replaces the first.
    QMap<QString, QJsonObject> m_messages;
};
