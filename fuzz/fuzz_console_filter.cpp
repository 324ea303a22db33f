// The Python Console's output filter over any output, cut into any chunks:
// it never invents text, holds back at most a partial marker unless a
// variables block waits (and then no more than the cap and one chunk), and
// output without marker characters passes through unchanged. Bytes F0–F7
// stand for the markers so that the fuzzer meets them often.
#include "CorvelConsoleProtocol.h"
#include "CorvelFuzzInput.h"

namespace {

const QString* const markerTokens[] = {&CorvelConsoleProtocol::shellReadyMarker,
                                       &CorvelConsoleProtocol::bracketedPasteEnable,
                                       &CorvelConsoleProtocol::consoleReadyMarker,
                                       &CorvelConsoleProtocol::variablesBeginMarker,
                                       &CorvelConsoleProtocol::variablesEndMarker,
                                       &CorvelConsoleProtocol::executionBeginMarker,
                                       &CorvelConsoleProtocol::executionEndMarker,
                                       &CorvelConsoleProtocol::variablesBeginMarker};

QString expand(const QByteArray& bytes)
{
    QString text;
    QByteArray plain;
    const auto flush = [&] {
        text += QString::fromUtf8(plain);
        plain.clear();
    };
    for (const char c : bytes) {
        const auto u = static_cast<std::uint8_t>(c);
        if (u >= 0xF0 && u <= 0xF7) {
            flush();
            text += *markerTokens[u - 0xF0];
        } else {
            plain += c;
        }
    }
    flush();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    CorvelTerminalModeState state;
    state.suppressesCommandEcho = flags & 1;
    qsizetype given = 0;
    qsizetype shown = 0;
    bool anyMarkerCharacter = false;
    QString allShown;
    QString allGiven;
    while (!input.isEmpty()) {
        const std::uint8_t length = input.byte();
        const QString chunk = expand(input.bytes(length));
        given += chunk.size();
        allGiven += chunk;
        anyMarkerCharacter = anyMarkerCharacter || chunk.contains(QLatin1Char('_')) || chunk.contains(QChar(0x1b));
        CorvelConsoleProtocol::FilterEffects effects;
        const QString out = CorvelConsoleProtocol::consumeConsoleOutput(
            state, chunk, [&](const QString& json) { CorvelConsoleProtocol::applyVariablesBlock(state, json); }, effects);
        shown += out.size();
        allShown += out;
        // Nothing is invented: what is shown and held never exceeds what came.
        CORVEL_FUZZ_CHECK(shown + state.parserTail.size() <= given);
        if (state.parserTail.startsWith(CorvelConsoleProtocol::variablesBeginMarker)) {
            CORVEL_FUZZ_CHECK(state.parserTail.size() <= CorvelConsoleProtocol::parserTailLimit + chunk.size());
        } else {
            CORVEL_FUZZ_CHECK(state.parserTail.size() < CorvelConsoleProtocol::variablesBeginMarker.size());
        }
        for (const CorvelConsoleVariable& variable : state.variables) {
            CORVEL_FUZZ_CHECK(!variable.id().isEmpty());
        }
    }
    if (!(flags & 1) && !anyMarkerCharacter) {
        CORVEL_FUZZ_CHECK(allShown == allGiven);
        CORVEL_FUZZ_CHECK(state.parserTail.isEmpty());
    }
    return 0;
}
