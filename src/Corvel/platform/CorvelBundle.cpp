#include "CorvelBundle.h"

namespace {

CorvelBundle& mainBundle()
{
    static CorvelBundle* bundle = new CorvelBundle(CorvelBundle::generatedInfoDictionary());
    return *bundle;
}

}  // namespace

const CorvelBundle& CorvelBundle::main()
{
    return mainBundle();
}

void CorvelBundle::setMainInfoDictionary(const QVariantMap& infoDictionary)
{
    mainBundle() = CorvelBundle(infoDictionary);
}
