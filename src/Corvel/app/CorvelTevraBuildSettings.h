#pragma once

#include <QString>

namespace CorvelTevraServices {

// The build's settings (CMake cache values CORVEL_TEVRA_SERVICE_ROOT,
// CORVEL_TEVRA_API_KEY, CORVEL_TEVRA_TESTER_API_KEY); empty when not given.
QString serviceRootSetting();
QString apiKeySetting();
QString testerApiKeySetting();

}  // namespace CorvelTevraServices
