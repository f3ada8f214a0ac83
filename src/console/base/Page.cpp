#include "console/base/Page.h"

#include "console/base/PageModel.h"
#include "console/base/ViewEnvironment.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace vigilex::view {

Page::Page(const ViewEnvironment &environment, QWidget *parent) : QWidget(parent), m_environment(environment) {}

Page::~Page()
{
    // The derived page is already gone: its models stop without telling anyone (a model's stop may say it
    // changed, and the page's slots would run on a destroyed page).
    m_subscriptions.clear();
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (model) {
            const QSignalBlocker quiet(model.data());
            model->stop();
        }
    }
}

bool Page::isBetweenPasses() const
{
    return std::none_of(m_models.cbegin(), m_models.cend(),
                        [](const QPointer<PageModel> &model) { return model && model->isPassing(); });
}

void Page::watch(PageModel *model)
{
    m_models.append(QPointer<PageModel>(model));
    if (m_active) {
        model->start();
    }
}

void Page::tickEvery(std::chrono::seconds period, std::function<void()> onTick)
{
    m_ticks.push_back(Tick{period, std::move(onTick)});
    if (m_active) {
        m_subscriptions.push_back(m_environment.tick.subscribe(period, m_ticks.back().onTick));
    }
}

void Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activate();
}

void Page::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its pages visible to Qt (a spontaneous hide): they go on as when shown.
    if (!event->spontaneous() || !isVisible()) {
        deactivate();
    }
}

void Page::activate()
{
    if (m_active) {
        return;
    }
    m_active = true;
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (model) {
            model->start();
        }
    }
    for (const Tick &tick : m_ticks) {
        m_subscriptions.push_back(m_environment.tick.subscribe(tick.period, tick.onTick));
    }
    activated();
}

void Page::deactivate()
{
    if (!m_active) {
        return;
    }
    m_active = false;
    deactivated();
    m_subscriptions.clear();
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (model) {
            model->stop();
        }
    }
}

} // namespace vigilex::view
