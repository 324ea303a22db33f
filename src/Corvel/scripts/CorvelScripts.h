#pragma once

#include <QString>

// The sources the application embeds as text (Python run inside the embedded
// interpreter, JavaScript evaluated in web views).
namespace CorvelScripts {

// The text of the embedded source `fileName` ("corvel_output_writer.py");
// empty when there is none by that name.
QString text(const QString& fileName);

}  // namespace CorvelScripts
