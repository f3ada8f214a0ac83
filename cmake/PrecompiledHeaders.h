// The headers most sources include, precompiled once per target when VIGILEX_PCH is on (the ci and asan
// presets, whose clean builds CI pays for). Each group is taken only where the target can see it; the widget
// targets and the test programs add their own (CMakeLists.txt).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#if __has_include(<QtCore/QObject>)
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#endif

#if __has_include(<qcoro/qcorotask.h>)
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#endif
