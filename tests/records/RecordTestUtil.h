#pragma once

#include "records/JsonKit.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vigilex::test {

// Parses a JSON object literal; fails the test when the literal is not an object.
inline QJsonObject jsonObject(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Decoding must fail with an error naming `key` (the key path).
template<typename T> void expectDecodeFails(const QJsonObject &object, KeyStyle style, const QString &key)
{
    try {
        (void)T::fromJson(object, style);
        ADD_FAILURE() << "decoded although it should fail at " << key.toStdString();
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.key(), key) << error.what();
    }
}

// wire -> record -> wire and record -> json -> record in one style.
template<typename T> void expectRoundTrip(const T &record, KeyStyle style)
{
    const QJsonObject json = record.toJson(style);
    const T back = T::fromJson(json, style);
    EXPECT_TRUE(back == record) << QJsonDocument(json).toJson().toStdString();
    EXPECT_EQ(back.toJson(style), json);
}

} // namespace vigilex::test
