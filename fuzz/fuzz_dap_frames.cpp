// A debug adapter's stdout as the helper takes it apart into messages
// (CorvelHelperContentLengthParser: "Content-Length" headers, then bodies).
// The adapter is the user's program's debugger, so any bytes are possible.
// However the stream is split into reads, the same bodies come out, and a
// fault at the same place; a body written out again with frame() reads back alone.
#include "CorvelFuzzInput.h"
#include "CorvelHelperDebugSession.h"

namespace {

using Parser = CorvelHelperContentLengthParser;

struct Outcome {
    QList<QByteArray> bodies;
    bool faulted = false;
};

// Feeds `stream` in pieces whose sizes the input picks (0 ends the plan: the rest at once).
Outcome feedInPieces(const QByteArray& stream, CorvelFuzzInput& plan)
{
    Parser parser;
    Outcome outcome;
    for (qsizetype at = 0; at < stream.size() && !outcome.faulted;) {
        const qsizetype step = plan.byte();
        const qsizetype size = step == 0 ? stream.size() - at : qMin(step * 7, stream.size() - at);
        const Parser::Fed fed = parser.feed(stream.mid(at, size));
        outcome.bodies += fed.bodies;
        outcome.faulted = fed.fault.has_value();
        at += size;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QByteArray plan = input.bytes(input.byte());
    const QByteArray stream = input.rest();

    Parser whole;
    const Parser::Fed once = whole.feed(stream);
    for (const QByteArray& body : once.bodies) {
        CORVEL_FUZZ_CHECK(body.size() <= Parser::kMaxBodyBytes);
        Parser again;
        const Parser::Fed framed = again.feed(Parser::frame(body));
        CORVEL_FUZZ_CHECK(!framed.fault && framed.bodies == QList<QByteArray>{body});
    }

    CorvelFuzzInput pieces(reinterpret_cast<const std::uint8_t*>(plan.constData()), std::size_t(plan.size()));
    const Outcome split = feedInPieces(stream, pieces);
    CORVEL_FUZZ_CHECK(split.faulted == once.fault.has_value());
    CORVEL_FUZZ_CHECK(split.bodies == once.bodies);
    return 0;
}
