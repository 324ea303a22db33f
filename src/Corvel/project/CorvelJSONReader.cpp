/*
 * Words the reader's two errors and reads integers out of JSON numbers by way of double. The int
 * overload goes through the qint64 one, so both refuse the same values before the narrower range
 * is checked. On failure out is left unchanged, and Rules::read turns the false into a type
 * mismatch for the key.
 */
#include "CorvelJSONReader.h"

#include <cmath>
#include <limits>

CorvelError CorvelJSONReader::missingKeyError(const QString& key)
{
    return CorvelError(CorvelError::kFileDomain, 4865, QStringLiteral("The data couldn’t be read because it is missing."),
                       QStringLiteral("keyNotFound(\"%1\")").arg(key));
}

CorvelError CorvelJSONReader::typeMismatchError(const QString& key)
{
    return CorvelError(CorvelError::kFileDomain, 4864,
                       QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
                       QStringLiteral("typeMismatch(\"%1\")").arg(key));
}

bool CorvelJSONReader::Rules::readValue(const QJsonValue& value, qint64& out)
{
    // An integer must be a whole number that fits; 1.5 or 1e300 is not one.
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > 9007199254740992.0) {
        return false;
    }
    out = static_cast<qint64>(number);
    return true;
}

bool CorvelJSONReader::Rules::readValue(const QJsonValue& value, int& out)
{
    qint64 number = 0;
    // The range is symmetric: -2147483647 is read, -2147483648 is refused.
    if (!readValue(value, number) || std::llabs(number) > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}
