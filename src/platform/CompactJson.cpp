#include "platform/CompactJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace CompactJson {
namespace {
char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendEscape(QByteArray &out, char16_t unit)
{
    const char escaped[] = {'\\', 'u', hexDigit((unit >> 12) & 0xf), hexDigit((unit >> 8) & 0xf),
                            hexDigit((unit >> 4) & 0xf), hexDigit(unit & 0xf)};
    out.append(escaped, sizeof escaped);
}

void appendTwoDigits(char *at, int value)
{
    at[0] = char('0' + value / 10);
    at[1] = char('0' + value % 10);
}
}

void appendString(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
        const char16_t unit = *src++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                out += char(unit);
                continue;
            }
            switch (unit) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default: appendEscape(out, unit); break;
            }
        } else if (unit < 0x800) {
            out += char(0xc0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            out += char(0xe0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3f));
            out += char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t point = QChar::surrogateToUcs4(unit, *src++);
            out += char(0xf0 | (point >> 18));
            out += char(0x80 | ((point >> 12) & 0x3f));
            out += char(0x80 | ((point >> 6) & 0x3f));
            out += char(0x80 | (point & 0x3f));
        } else {
            appendEscape(out, unit); // a surrogate without its other half is no character
        }
    }
    out += '"';
}

void appendNumber(QByteArray &out, double number)
{
    // A whole number a double holds exactly is written as an integer, as the document keeps it.
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    if (number == std::trunc(number) && std::abs(number) < exactIntegers && !(number == 0 && std::signbit(number))) {
        out += QByteArray::number(qint64(number));
        return;
    }
    if (qIsFinite(number)) {
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return;
    }
    // What the document writer makes of infinities and NaN.
    const QByteArray wrapped = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

void appendValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; break;
    case QJsonValue::String: appendString(out, value.toString()); break;
    case QJsonValue::Object: appendObject(out, value.toObject()); break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue &item : value.toArray()) {
            if (!std::exchange(first, false))
                out += ',';
            appendValue(out, item);
        }
        out += ']';
        break;
    }
    case QJsonValue::Double: {
        // An integer is kept as one, which a double would round; rare in these records, so
        // spelled by the document writer itself.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out.append(wrapped.constData() + 1, wrapped.size() - 2);
        break;
    }
    }
}

void appendObject(QByteArray &out, const QJsonObject &object)
{
    out += '{';
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it != object.constBegin())
            out += ',';
        appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

void appendUtcTime(QByteArray &out, const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    if (!utc.isValid() || date.year() < 1000 || date.year() > 9999) {
        appendString(out, utc.toString(Qt::ISODateWithMs));
        return;
    }
    const QTime clock = utc.time();
    // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    char text[26] = "\"0000-00-00T00:00:00.000Z";
    const int year = date.year();
    appendTwoDigits(text + 1, year / 100);
    appendTwoDigits(text + 3, year % 100);
    appendTwoDigits(text + 6, date.month());
    appendTwoDigits(text + 9, date.day());
    appendTwoDigits(text + 12, clock.hour());
    appendTwoDigits(text + 15, clock.minute());
    appendTwoDigits(text + 18, clock.second());
    text[21] = char('0' + clock.msec() / 100);
    appendTwoDigits(text + 22, clock.msec() % 100);
    out.append(text, 25);
    out += '"';
}

QByteArray encode(const QJsonObject &object)
{
    QByteArray out;
    out.reserve(256);
    appendObject(out, object);
    return out;
}

QByteArray &ObjectWriter::key(const char *name)
{
    if (!std::exchange(m_first, false))
        m_out += ',';
    m_out += '"';
    m_out += name; // the callers' own keys: plain ASCII that needs no escape
    m_out += "\":";
    return m_out;
}
}
