#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A wheel made by hand in `folder`: one module named after `name` and its
// metadata, version 1.0, for installs that must not reach a package index.
inline bool makeTestWheel(const QString& folder, const QString& name)
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "folder, name = sys.argv[1], sys.argv[2]\n"
        "module = name.replace('-', '_')\n"
        "info = module + '-1.0.dist-info/'\n"
        "files = {module + '.py': 'VALUE = 1\\n',\n"
        "         info + 'METADATA': 'Metadata-Version: 2.1\\nName: ' + name + '\\nVersion: 1.0\\n',\n"
        "         info + 'WHEEL': 'Wheel-Version: 1.0\\nGenerator: hand\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n'}\n"
        "files[info + 'RECORD'] = ''.join(f + ',,\\n' for f in files) + info + 'RECORD,,\\n'\n"
        "with zipfile.ZipFile(folder + '/' + module + '-1.0-py3-none-any.whl', 'w') as wheel:\n"
        "    for path, text in files.items():\n"
        "        wheel.writestr(path, text)\n");
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder, name}) == 0;
}
