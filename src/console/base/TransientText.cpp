/*
 * Each show() cancels the pending clear and stores the text. Unless the text is empty, it then
 * starts a detached coroutine on a fresh token that calls clear() once the lifetime has passed;
 * clear() is show() with an empty text.
 */
#include "console/base/TransientText.h"

#include "platform/Clock.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vigilex::view {

TransientText::TransientText(Clock &clock, std::chrono::seconds lifetime, QObject *parent)
    : QObject(parent), m_clock(clock), m_lifetime(lifetime)
{
    m_pending.cancel();
}

TransientText::~TransientText()
{
    m_pending.cancel();
}

void TransientText::show(const QString &text, bool isError)
{
    m_pending.cancel();
    // Compared before storing, so changed() fires only on a real change, while showing the same
    // text again still restarts the clear.
    const bool changedNow = text != m_text || isError != m_isError;
    m_text = text;
    m_isError = isError;
    if (!m_text.isEmpty()) {
        m_pending = CancelToken();
        clearLater(m_pending);
    }
    if (changedNow) {
        Q_EMIT changed();
    }
}

void TransientText::clear()
{
    show(QString());
}

void TransientText::clearLater(CancelToken token)
{
    [](QPointer<TransientText> self, Clock &clock, std::chrono::seconds lifetime, CancelToken token) -> QCoro::Task<> {
        const bool elapsed = co_await clock.sleep(lifetime, token);
        if (!self || !elapsed || token.isCancelled()) {
            co_return;
        }
        self->clear();
    }(QPointer<TransientText>(this), m_clock, m_lifetime, token);
}

} // namespace vigilex::view
