// Conda environment files: the first dependencies block with its pip list,
// and the Python version a dependency line asks for.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QString text = input.restAsText();
    checkEntries(S::condaDependencies(text), true);
    if (const auto version = S::condaPythonVersion(text)) {
        CORVEL_FUZZ_CHECK(S::versionComponents(*version).has_value());
    }
    return 0;
}
