#pragma once

#include "console/base/PageTick.h"
#include "console/base/ViewEnvironment.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vigilex::view {

class PageModel;

// A console page: a widget whose models run while it is on screen.
//
// When the page is shown it starts its models (watch()) and subscribes its ticks (tickEvery()); when it is
// hidden — its window hidden, another page chosen, the page deleted — it stops them and drops its ticks,
// so a page off screen sends no request and wakes nothing. Pages take the ViewEnvironment; what they show
// comes from their models, bound in their constructor.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~Page() override;

    const ViewEnvironment &environment() const { return m_environment; }
    // Whether the page's models and ticks run (it is shown).
    bool isActive() const { return m_active; }
    // Whether no pass of its models' loops is under way: each loop sleeps until its next pass, or has ended.
    bool isBetweenPasses() const;

protected:
    // A model the page starts when shown and stops when hidden (started at once if the page is shown).
    void watch(PageModel *model);
    // Calls `onTick` every `period` (PageTick::second or PageTick::minute) while the page is shown.
    void tickEvery(std::chrono::seconds period, std::function<void()> onTick);

    // Called after the page's models started / before they stop.
    virtual void activated() {}
    virtual void deactivated() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Tick
    {
        std::chrono::seconds period;
        std::function<void()> onTick;
    };

    void activate();
    void deactivate();

    const ViewEnvironment m_environment;
    QList<QPointer<PageModel>> m_models;
    std::vector<Tick> m_ticks;
    std::vector<std::unique_ptr<TickSubscription>> m_subscriptions;
    bool m_active = false;
};

} // namespace vigilex::view
