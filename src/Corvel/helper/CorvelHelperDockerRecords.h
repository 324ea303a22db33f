#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelExternalHelperError.h"
#include "CorvelHelperJson.h"

// The Docker status and container replies, the rows Docker prints with its
// JSON line format, and the records the Docker browser shows.
namespace CorvelHelperRecords {

// The command response shared by the Docker, Google Cloud and Azure
// command paths.
struct DockerCommandResponse {
    bool ok = false;
    qint32 exitCode = 0;
    QString stdoutText;  // key "stdout"
    QString stderrText;  // key "stderr"

    static const CorvelHelperJson::Fields<DockerCommandResponse>& fields();
    static std::optional<DockerCommandResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const DockerCommandResponse&) const = default;
};

// Rows as Docker prints them; every field is a required string.
struct DockerPSRow {
    QString id, image, command, createdAt, runningFor, ports, state, status, names;
    static const CorvelHelperJson::Fields<DockerPSRow>& fields();
    static std::optional<DockerPSRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const DockerPSRow&) const = default;
};

struct DockerImageRow {
    QString containers, createdAt, createdSince, digest, imageID, repository, size, tag;
    static const CorvelHelperJson::Fields<DockerImageRow>& fields();
    static std::optional<DockerImageRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const DockerImageRow&) const = default;
};

struct DockerNetworkRow {
    QString createdAt, driver, networkID, ipv4, ipv6, internalNetwork, name, scope;
    static const CorvelHelperJson::Fields<DockerNetworkRow>& fields();
    static std::optional<DockerNetworkRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const DockerNetworkRow&) const = default;
};

struct DockerVolumeRow {
    QString driver, labels, mountpoint, name, scope, size;
    static const CorvelHelperJson::Fields<DockerVolumeRow>& fields();
    static std::optional<DockerVolumeRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const DockerVolumeRow&) const = default;
};

struct DockerContainer {
    QString id, name, image, command, createdAt, runningFor, ports, state, status;
    static DockerContainer fromRow(const DockerPSRow& row);
    bool operator==(const DockerContainer&) const = default;
};

struct DockerImage {
    QString imageID, repository, tag, digest, createdAt, createdSince, size, containers;
    QString id() const { return imageID + u':' + repository + u':' + tag; }
    // The repository (or, for "<none>", the first 12 digits of the id
    // without "sha256:"), then ":" and the tag unless it is "<none>".
    QString displayReference() const;
    static DockerImage fromRow(const DockerImageRow& row);
    bool operator==(const DockerImage&) const = default;
};

struct DockerNetwork {
    QString networkID, name, driver, scope, ipv4, ipv6, internalNetwork, createdAt;
    QString id() const { return networkID; }
    static DockerNetwork fromRow(const DockerNetworkRow& row);
    bool operator==(const DockerNetwork&) const = default;
};

struct DockerVolume {
    QString name, driver, scope, mountpoint, size, labels;
    QString id() const { return name; }
    static DockerVolume fromRow(const DockerVolumeRow& row);
    bool operator==(const DockerVolume&) const = default;
};

struct DockerSnapshot {
    QString context;
    QString serverVersion;
    QList<DockerContainer> containers;
    QList<DockerImage> images;
    QList<DockerNetwork> networks;
    QList<DockerVolume> volumes;

    // Reads the status reply: a failed command gives dockerFailed with its
    // output, a text without the context or version line "Docker returned an
    // invalid service response.", a row that does not decode the decoding
    // error (no partial snapshot). Lists are sorted by name, images by their
    // display reference, numbers inside names compared by value.
    static tl::expected<DockerSnapshot, CorvelExternalHelperError> fromStatusResponse(const DockerCommandResponse& response);
    // The same from the reply's body, as decoded into a DockerCommandResponse
    // (a body that does not decode is the decoder's error): its JSON, or
    // its JSON and output as bytes after it (OutputBytes).
    static tl::expected<DockerSnapshot, CorvelExternalHelperError> fromStatusBody(const QByteArray& body);
    bool operator==(const DockerSnapshot&) const = default;
};

// The desktop's "localized standard" order of names: case-insensitive, runs
// of digits compared by value (web9 before web10).
int localizedStandardCompare(const QString& lhs, const QString& rhs);

// The trimmed stderr and stdout that are not blank, joined by a line feed.
QString dockerFailureText(const DockerCommandResponse& response);

}  // namespace CorvelHelperRecords
