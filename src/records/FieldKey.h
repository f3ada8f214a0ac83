#pragma once

#include "records/JsonValues.h"

#include <QString>

namespace vigilex {

// A field's key: its property name, and its wire key where that is not the snake_case of the name.
struct FieldKey
{
    FieldKey(const char *propertyName) : property(QString::fromLatin1(propertyName)) {}
    FieldKey(const char *propertyName, const char *wire)
        : property(QString::fromLatin1(propertyName)), wireKey(QString::fromLatin1(wire))
    {
    }
    QString keyIn(KeyStyle style) const
    {
        if (style == KeyStyle::File) {
            return property;
        }
        return wireKey.isEmpty() ? snakeCaseKey(property) : wireKey;
    }

    QString property;
    QString wireKey;
};

} // namespace vigilex
