// The headers most sources include, precompiled once per target when VIGILEX_PCH is on (the asan preset,
// whose clean build CI pays for). Each group is taken only where the target can see it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#if __has_include(<QtCore/QObject>)
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#endif

#if __has_include(<qcoro/qcorotask.h>)
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#endif
