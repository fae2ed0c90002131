#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

// Writes JSON text byte for byte as QJsonDocument::toJson(QJsonDocument::Compact) does (keys in
// their sorted order, the same escapes), but straight into a buffer: records written many times
// in a row are spelled out field by field instead of being built as QJsonObjects first.
namespace CompactJson {
void appendString(QByteArray &out, QStringView text);
void appendValue(QByteArray &out, const QJsonValue &value);
void appendObject(QByteArray &out, const QJsonObject &object);
void appendNumber(QByteArray &out, double number);
// A time as QDateTime::toString(Qt::ISODateWithMs) spells it after toUTC(), quoted.
void appendUtcTime(QByteArray &out, const QDateTime &time);
QByteArray encode(const QJsonObject &object);

// Writes `"key":` after a comma when the object already has a member.
class ObjectWriter
{
public:
    explicit ObjectWriter(QByteArray &out) : m_out(out) { m_out += '{'; }
    ~ObjectWriter() { m_out += '}'; }
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    QByteArray &key(const char *name);

private:
    QByteArray &m_out;
    bool m_first = true;
};

// One object as text: `members` writes its members through the writer it is given.
template <typename Members>
QByteArray objectText(qsizetype reserve, Members &&members)
{
    QByteArray out;
    out.reserve(reserve);
    {
        ObjectWriter object(out);
        members(object);
    } // closed before `out` is handed back
    return out;
}
}
