// The assistant providers' reply streams, from the network: the body cut
// into lines (CorvelAssistantLines, LF, CR or CR LF also across reads), then
// each line read as the provider reads it: a server-sent event of the cloud
// providers (its "data:" payload decoded for Anthropic or Gemini), or a JSON
// line of Ollama's chat or pull stream. The first byte picks the reader, the
// next ones how the body is split into reads. Whatever the split, the same
// lines, tokens and verdicts come out; no line holds a line break.
#include "CorvelAssistantHttp.h"
#include "CorvelCloudAssistantProvider.h"
#include "CorvelFuzzInput.h"
#include "CorvelOllamaAssistantProvider.h"
#include "CorvelOllamaClient.h"

namespace {

using Verdict = CorvelOllamaClient::LineVerdict;

// Lines as the exchange hands them on, the body arriving in reads whose
// sizes the plan gives; none past the longest line a provider reads.
QList<QByteArray> linesOf(const QByteArray& body, const QByteArray& plan)
{
    CorvelAssistantLines lines;
    QList<QByteArray> out;
    qsizetype step = 0;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype size = plan.isEmpty() ? body.size() : qMax<qsizetype>(1, quint8(plan.at(step++ % plan.size())));
        lines.append(QByteArrayView(body).sliced(at, qMin(size, body.size() - at)));
        at += size;
        while (std::optional<QByteArray> line = lines.take()) {
            out.append(*line);
        }
        if (lines.pendingSize() > CorvelCloudAssistantProvider::kMaximumLineBytes) {
            return out;
        }
    }
    if (std::optional<QByteArray> last = lines.takeLast()) {
        out.append(*last);
    }
    CORVEL_FUZZ_CHECK(!lines.takeLast().has_value());
    return out;
}

// What a reader made of the lines: its tokens and how it ended.
struct Reading {
    QStringList tokens;
    int ending = 0;  // 0 body ended, 1 stopped, 2 invalid
    bool operator==(const Reading&) const = default;
};

Reading readCloud(const CorvelCloudAssistantProvider& provider, const QList<QByteArray>& lines)
{
    using Kind = CorvelCloudAssistantProvider::StreamLine::Kind;
    Reading reading;
    for (const QByteArray& line : lines) {
        const auto read = CorvelCloudAssistantProvider::readStreamLine(line);
        if (read.kind == Kind::skip) {
            continue;
        }
        if (read.kind == Kind::done) {
            reading.ending = 1;
            break;
        }
        CORVEL_FUZZ_CHECK(!read.payload.isEmpty());
        const auto event = provider.decodeStreamEvent(read.payload);
        if (!event) {
            reading.ending = 2;
            break;
        }
        if (event->text && !event->text->isEmpty()) {
            reading.tokens.append(*event->text);
        }
        if (event->finished) {
            reading.ending = 1;
            break;
        }
    }
    return reading;
}

Reading readOllama(bool chat, const QList<QByteArray>& lines)
{
    Reading reading;
    bool succeeded = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        const Verdict verdict =
            chat ? CorvelOllamaAssistantProvider::readChatLine(line, [&](const QString& text) { reading.tokens.append(text); })
                 : CorvelOllamaClient::readPullLine(
                       line, [&](const CorvelOllamaPullProgress& progress) { reading.tokens.append(progress.status); },
                       succeeded);
        if (verdict != Verdict::next) {
            reading.ending = verdict == Verdict::stop ? 1 : 2;
            break;
        }
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t reader = input.byte();
    const QByteArray plan = input.bytes(input.byte() % 16);
    const QByteArray body = input.rest();

    const QList<QByteArray> whole = linesOf(body, {});
    const QList<QByteArray> split = linesOf(body, plan);
    CORVEL_FUZZ_CHECK(split == whole);
    for (const QByteArray& line : whole) {
        CORVEL_FUZZ_CHECK(!line.contains('\n') && !line.contains('\r'));
    }

    switch (reader % 4) {
    case 0:
    case 1: {
        static const CorvelCloudAssistantProvider anthropic(CorvelAssistantProviderID::anthropic, nullptr, {},
                                                            QUrl(QStringLiteral("https://api.example.org")));
        static const CorvelCloudAssistantProvider gemini(CorvelAssistantProviderID::gemini, nullptr, {},
                                                         QUrl(QStringLiteral("https://api.example.org")));
        const Reading reading = readCloud(reader % 4 == 0 ? anthropic : gemini, whole);
        CORVEL_FUZZ_CHECK(readCloud(reader % 4 == 0 ? anthropic : gemini, split) == reading);
        break;
    }
    default: {
        const Reading reading = readOllama(reader % 4 == 2, whole);
        CORVEL_FUZZ_CHECK(readOllama(reader % 4 == 2, split) == reading);
        break;
    }
    }
    return 0;
}
