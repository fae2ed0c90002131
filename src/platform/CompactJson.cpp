/*
 * Spells JSON text straight into a byte buffer, matching the compact document writer's output.
 * appendObject and appendValue recurse through objects and arrays and send every key and string
 * through appendString. Doubles and non-finite numbers go back to QJsonDocument, wrapped in a
 * one-element array. appendUtcTime and ObjectWriter serve callers that write records field by
 * field: ObjectWriter opens the brace when it is constructed, closes it when it is destroyed, and
 * key() places the commas.
 */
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

// A value spelled by the document writer itself, for the corners not worth writing again.
void appendAsDocumentWrites(QByteArray &out, const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // This trims exactly one byte on each side, because the compact array is '[' + value + ']';
    // for example, [1.5] becomes 1.5.
    out.append(wrapped.constData() + 1, wrapped.size() - 2); // without the array's brackets
}

void appendTwoDigits(char *at, int value)
{
    at[0] = char('0' + value / 10);
    at[1] = char('0' + value % 10);
}
}

void appendString(QByteArray &out, QStringView text)
{
    // Written into room for the longest spelling (six bytes per UTF-16 unit, as a \uXXXX escape)
    // and cut to what was used: one allocation at most, no call per character.
    const qsizetype start = out.size();
    // This reserves room for the worst case. A 3-unit text reserves 20 bytes, and a surrogate pair
    // uses only 4 of its 12.
    out.resize(start + text.size() * 6 + 2);
    char *at = out.data() + start;
    const auto escape = [&at](char16_t unit) {
        *at++ = '\\';
        *at++ = 'u';
        *at++ = hexDigit((unit >> 12) & 0xf);
        *at++ = hexDigit((unit >> 8) & 0xf);
        *at++ = hexDigit((unit >> 4) & 0xf);
        *at++ = hexDigit(unit & 0xf);
    };
    *at++ = '"';
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
        const char16_t unit = *src++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                *at++ = char(unit);
                continue;
            }
            char shortForm = 0;
            switch (unit) {
            case u'"': shortForm = '"'; break;
            case u'\\': shortForm = '\\'; break;
            case u'\b': shortForm = 'b'; break;
            case u'\f': shortForm = 'f'; break;
            case u'\n': shortForm = 'n'; break;
            case u'\r': shortForm = 'r'; break;
            case u'\t': shortForm = 't'; break;
            default: break;
            }
            if (shortForm) {
                *at++ = '\\';
                *at++ = shortForm;
            } else {
                escape(unit);
            }
        } else if (unit < 0x800) {
            *at++ = char(0xc0 | (unit >> 6));
            *at++ = char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            *at++ = char(0xe0 | (unit >> 12));
            *at++ = char(0x80 | ((unit >> 6) & 0x3f));
            *at++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && src != end && QChar::isLowSurrogate(*src)) {
            // A high surrogate followed by a low one is joined into one code point and written as
            // four UTF-8 bytes. The two- and three-byte branches above work the same way for
            // smaller units; for example, U+00E9 gives 0xC3 0xA9.
            const char32_t point = QChar::surrogateToUcs4(unit, *src++);
            *at++ = char(0xf0 | (point >> 18));
            *at++ = char(0x80 | ((point >> 12) & 0x3f));
            *at++ = char(0x80 | ((point >> 6) & 0x3f));
            *at++ = char(0x80 | (point & 0x3f));
        } else {
            escape(unit); // a surrogate without its other half is no character
        }
    }
    *at++ = '"';
    out.truncate(at - out.constData());
}

void appendNumber(QByteArray &out, double number)
{
    // A whole number a double holds exactly is written as an integer, as the document keeps it.
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    // Negative zero is excluded so that it is not written as 0. For example, 3.0 is written 3,
    // while 2^53 and anything larger take the shortest decimal form.
    if (number == std::trunc(number) && std::abs(number) < exactIntegers && !(number == 0 && std::signbit(number))) {
        out += QByteArray::number(qint64(number));
        return;
    }
    if (qIsFinite(number)) {
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return;
    }
    appendAsDocumentWrites(out, number); // infinities and NaN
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
        // An integer is kept as one, which a double would round; rare in these records.
        appendAsDocumentWrites(out, value);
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
    // An invalid time, or a year outside four digits, falls back to Qt's own spelling, quoted
    // through appendString.
    if (!utc.isValid() || date.year() < 1000 || date.year() > 9999) {
        appendString(out, utc.toString(Qt::ISODateWithMs));
        return;
    }
    const QTime clock = utc.time();
    // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    char text[26] = "\"0000-00-00T00:00:00.000Z";
    const int year = date.year();
    // Year 2024 is filled in as 20 and then 24. A millisecond value of 7 puts 0 at index 21 and 07
    // after it, giving .007.
    appendTwoDigits(text + 1, year / 100);
    appendTwoDigits(text + 3, year % 100);
    appendTwoDigits(text + 6, date.month());
    appendTwoDigits(text + 9, date.day());
    appendTwoDigits(text + 12, clock.hour());
    appendTwoDigits(text + 15, clock.minute());
    appendTwoDigits(text + 18, clock.second());
    text[21] = char('0' + clock.msec() / 100);
    appendTwoDigits(text + 22, clock.msec() % 100);
    // The 25 bytes are the opening quote and the 24 characters, without the array's terminating
    // NUL; the closing quote is added next.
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
    // The first key after construction gets no comma, and each later key is preceded by one.
    if (!std::exchange(m_first, false))
        m_out += ',';
    m_out += '"';
    m_out += name; // the callers' own keys: plain ASCII that needs no escape
    m_out += "\":";
    return m_out;
}
}
