#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace vigilex {

// Shared state behind a CancelToken. Emits cancelled() once, synchronously, when the token is cancelled.
class CancelState : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A copyable handle to one cancellation flag. Loops check it after every await; sleeps on the Clock end
// early when it is cancelled. Copies share the flag.
class CancelToken
{
public:
    CancelToken();

    void cancel() const { d->cancel(); }
    bool isCancelled() const { return d->isCancelled(); }

    // Runs `callback` (in `context`'s thread, while `context` lives) when the token is cancelled.
    // Runs nothing when the token is already cancelled: check isCancelled() first.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> callback) const;

    bool operator==(const CancelToken &other) const { return d == other.d; }

private:
    std::shared_ptr<CancelState> d;
};

} // namespace vigilex
