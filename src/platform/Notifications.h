#pragma once

#include <QObject>

#include <functional>

namespace vigilex {

// Permission to show the user notifications (alert, sound and badge options as a bit mask).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int optionAlert = 4;
    static constexpr int optionSound = 2;
    static constexpr int optionBadge = 1;

    // Answers `completion(granted)` later, on the main thread.
    virtual void requestAuthorization(int options, std::function<void(bool granted)> completion) = 0;
};

} // namespace vigilex
