#pragma once

#include "KoJsonable.h"

// The application's own JSON protocol: values that encode to JSON and
// describe themselves as their pretty JSON text. The utility library's
// operations under the application's name, so both protocols are one.
namespace Jsonable {

using KoJsonable::description;
using KoJsonable::to_json_pretty;

}  // namespace Jsonable
