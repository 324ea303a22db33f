/*
 * Converts text to UTF-8 and has the wire's writer append it as JSON.
 */
#include "CorvelAssistantJson.h"

#include "CorvelXPCWireJson.h"

QByteArray CorvelAssistantJson::quoted(const QString& text)
{
    QByteArray out;
    CorvelXPCWire::appendJsonUtf8(out, text.toUtf8());
    return out;
}
