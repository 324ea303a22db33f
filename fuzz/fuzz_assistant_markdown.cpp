// An assistant's reply as the assistant view shows it: the Markdown cut into
// blocks by our own line reader, each line turned into rich text by Qt's
// reader (HTML in the reply switched off), links opened only when they are
// http(s). The reply comes from a model that may repeat anything a web page
// or a file told it. A heading's level is 1 to 6, a list item's indentation
// 0 to 4; the rich text never holds an image, script or style of the reply,
// and a link that opens is http(s) with a host.
#include "CorvelAssistantMarkdownView.h"
#include "CorvelFuzzGui.h"
#include "CorvelFuzzInput.h"

#include <QRegularExpression>

using View = CorvelAssistantMarkdownView;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corvelFuzzEnsureGuiApplication();
    CorvelFuzzInput input(data, size);
    const QString markdown = input.restAsText();
    const QList<View::Block> blocks = View::parseBlocks(markdown);
    static const QRegularExpression forbidden(QStringLiteral("<(img|script|style|iframe|object)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const View::Block& block : blocks) {
        if (block.kind == View::Block::Kind::heading) {
            CORVEL_FUZZ_CHECK(block.level >= 1 && block.level <= 6);
        }
        if (block.kind == View::Block::Kind::listItem) {
            CORVEL_FUZZ_CHECK(block.indentation >= 0 && block.indentation <= 4 && !block.marker.isEmpty());
        }
        if (block.kind == View::Block::Kind::code || block.text.size() > 4000) {
            continue;  // code is shown as it is; long lines cost time, not cover
        }
        const QString html = View::inlineHtml(block.text);
        CORVEL_FUZZ_CHECK(!forbidden.match(html).hasMatch());
    }
    // A link opens only over http(s) to a host.
    const QUrl link(markdown.left(512).trimmed());
    if (View::isOpenableLink(link)) {
        CORVEL_FUZZ_CHECK(!link.host().isEmpty() && link.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive));
    }
    return 0;
}
