// Argument text as the user types it for a task or a run configuration,
// split into arguments, and argument lists quoted for the views. Whatever
// the text, the arguments it gives quote to a line that reads back as the
// same arguments; any list quotes and reads back the same.
#include "CorvelFuzzInput.h"
#include "CorvelRunArgumentsValidation.h"
#include "CorvelShellArguments.h"

namespace {

void checkQuotedReadsBack(const QStringList& arguments)
{
    const CorvelRunArgumentsValidation back = CorvelRunArgumentsValidation::parse(quoteShellArguments(arguments));
    CORVEL_FUZZ_CHECK(!back.unterminatedQuote.has_value());
    CORVEL_FUZZ_CHECK(back.arguments == arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QString text = input.restAsText();
    if (mode & 1) {
        // A list of arguments separated by NUL, as a stored record holds them.
        checkQuotedReadsBack(text.split(QChar(0)));
        return 0;
    }
    const CorvelRunArgumentsValidation parsed = CorvelRunArgumentsValidation::parse(text);
    if (parsed.unterminatedQuote) {
        CORVEL_FUZZ_CHECK(*parsed.unterminatedQuote == u'"' || *parsed.unterminatedQuote == u'\'');
    }
    checkQuotedReadsBack(parsed.arguments);
    return 0;
}
