#pragma once

// The in-tree build backend of the Git package the package flows install:
// it needs nothing from an index and writes a wheel of the version in the
// file VERSION next to it.
#include <QByteArray>

namespace PackageFlowsBackend {

inline QByteArray source()
{
    return QByteArray(R"PY(import base64, hashlib, os, zipfile
VERSION = open(os.path.join(os.path.dirname(__file__), "VERSION")).read().strip()

def get_requires_for_build_wheel(config_settings=None):
    return []

def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    dist = f"gitdemo-{VERSION}.dist-info"
    files = {
        "gitdemo.py": f'VERSION = "{VERSION}"\n',
        f"{dist}/METADATA": f"Metadata-Version: 2.1\nName: gitdemo\nVersion: {VERSION}\n",
        f"{dist}/WHEEL": "Wheel-Version: 1.0\nGenerator: corvel-tests\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
    }
    name = f"gitdemo-{VERSION}-py3-none-any.whl"
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w") as wheel:
        for member, text in files.items():
            data = text.encode()
            wheel.writestr(member, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{member},sha256={digest},{len(data)}")
        record.append(f"{dist}/RECORD,,")
        wheel.writestr(f"{dist}/RECORD", "\n".join(record) + "\n")
    return name
)PY");
}

}  // namespace PackageFlowsBackend
