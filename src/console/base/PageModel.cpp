/*
 * Implements the model's start and stop, both made idempotent by m_running: start runs started()
 * before the loop, and stop ends the loop and invalidates loads before stopped().
 */
#include "console/base/PageModel.h"

namespace vigilex::view {

PageModel::PageModel(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

PageModel::~PageModel()
{
    m_loop.stop();
}

void PageModel::start()
{
    if (m_running) {
        return;
    }
    m_running = true;
    started();
    m_loop.start(m_clock, this, [](PageModel &model, CancelToken token) { return model.pass(token); });
    Q_EMIT runningChanged(true);
}

void PageModel::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_loop.stop();
    // Any reply still in flight now fails isCurrent.
    m_loads.invalidate();
    stopped();
    Q_EMIT runningChanged(false);
}

QCoro::Task<NextPass> PageModel::pass(CancelToken)
{
    co_return std::nullopt;
}

} // namespace vigilex::view
