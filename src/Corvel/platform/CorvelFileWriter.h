#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// One thread that writes the application's small state files (the user
// defaults, each project's window state), in the order they were asked for,
// so the thread that changes a value never waits for the disk: a flush to
// disk can take tens of milliseconds while other programs write.
namespace CorvelFileWriter {

// Runs `write` on the writer thread, after every write asked for before it.
void enqueue(std::function<void()> write);

// Replaces the file at `path` with `bytes` through a temporary file, so a
// reader sees the old file or the new one. Bytes given again for the same
// path before the first were written replace them: only the latest lands.
// `permissions` (QFileDevice::Permissions) applies when non-zero.
void replaceFile(const QString& path, QByteArray bytes, int permissions = 0);

// Blocks until every write asked for so far, by any thread, is on disk.
void waitForPendingWrites();

// The bytes last given for `path` that are not on disk yet (waiting or
// being written); none when every write asked for it has ended. A reader
// takes these instead of waiting for the disk: the file will hold them.
std::optional<QByteArray> pendingBytes(const QString& path);

}  // namespace CorvelFileWriter
