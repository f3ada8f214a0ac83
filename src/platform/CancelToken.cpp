/*
 * Cancelling sets a shared flag and emits cancelled at most once; onCancel connects callbacks to
 * that signal.
 */
#include "platform/CancelToken.h"

namespace vigilex {

void CancelState::cancel()
{
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    Q_EMIT cancelled();
}

CancelToken::CancelToken() : d(std::make_shared<CancelState>()) {}

QMetaObject::Connection CancelToken::onCancel(QObject *context, std::function<void()> callback) const
{
    return QObject::connect(d.get(), &CancelState::cancelled, context, std::move(callback));
}

} // namespace vigilex
