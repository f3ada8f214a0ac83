#pragma once

#include "platform/CancelToken.h"

#include <QObject>
#include <QString>

#include <chrono>

namespace vigilex {

class Clock;

namespace view {

// A text that clears itself a while after it was shown (a feedback banner, "Saved", a copied address):
// show() sets it and, `lifetime` later on the injected clock, it is cleared unless another show() or
// clear() came first. changed() fires on every real change.
class TransientText : public QObject
{
    Q_OBJECT
public:
    TransientText(Clock &clock, std::chrono::seconds lifetime, QObject *parent = nullptr);
    ~TransientText() override;

    void show(const QString &text, bool isError = false);
    void clear();

    const QString &text() const { return m_text; }
    bool isError() const { return m_isError; }
    bool isEmpty() const { return m_text.isEmpty(); }
    std::chrono::seconds lifetime() const { return m_lifetime; }

Q_SIGNALS:
    void changed();

private:
    void clearLater(CancelToken token);

    Clock &m_clock;
    std::chrono::seconds m_lifetime;
    QString m_text;
    bool m_isError = false;
    CancelToken m_pending;
};

} // namespace view
} // namespace vigilex
