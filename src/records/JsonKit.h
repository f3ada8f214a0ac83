#pragma once

// How records are coded
// ---------------------
// Every record in src/records is a plain value type (`operator==` defaulted) that declares its fields once,
// in a static member template:
//
//     template<typename Io, typename Self>
//     static void fields(Io &io, Self &self)
//     {
//         io("serial", self.serial);                        // required
//         io("name", self.name, Presence::Defaulted);       // absent or null keeps the default
//         io("title", self.title);                          // std::optional: absent or null is empty
//         io({"uptime90d", "uptime_90d"}, self.uptime90d);  // explicit wire key
//         io.custom("cpuUsage", self.cpuUsage, LenientNumber{});  // the field's own reading rule
//     }
//
// and codes itself through it with
//
//     static T fromJson(const QJsonObject &object, KeyStyle style, const QString &path = {});  // throws DecodingError
//     QJsonObject toJson(KeyStyle style) const;
//
// usually written as `return decodeFields<T>(object, style, path);` and `return encodeFields(*this, style);`,
// or declared together with a defaulted == by VIGILEX_RECORD_CODING(T).
// The key style always comes from the caller: KeyStyle::Wire for the fleet server (snake_case keys, or the
// explicit wire key of a field), KeyStyle::File for local files, user defaults and exports (property names).
// `path` only names where a nested record sits, for error messages. Fields are read in declaration order
// and the first failure throws; a DecodingError names the key path ("rules[2].windows[0].startHour").
// Writing writes every field, leaving out empty optionals. Values: text as JSON strings, integers (qint64)
// as whole JSON numbers checked for range before conversion, doubles as finite JSON numbers, dates as
// 2001-epoch seconds, UUIDs as upper-case text, enumerations as their raw values (rawValues() table),
// lists as arrays, maps as objects whose keys are kept as they are.

//
// The toolkit, one header per part (this header includes them all):
//   records/JsonValues.h   key styles, 2001-epoch dates, UUID text, checked numbers, DecodingError, JsonPlace
//   records/FieldKey.h     a field's key in both styles
//   records/RawValue.h     enumerations and their raw-value tables
//   records/JsonCodec.h    how one JSON value codes each field type
//   records/FieldTable.h   FieldDecoder, FieldEncoder, FieldHasher and the record coding helpers
//   records/LenientJson.h  lenient readers of the fleet server's loosely typed fields

#include "records/FieldKey.h"
#include "records/FieldTable.h"
#include "records/JsonCodec.h"
#include "records/JsonValues.h"
#include "records/LenientJson.h"
#include "records/RawValue.h"
