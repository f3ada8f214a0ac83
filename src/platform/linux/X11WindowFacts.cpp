#include "platform/linux/X11WindowFacts.h"

namespace vigilex {

// Interface-first stub: the answers of "no window system" until the xcb backend lands.
struct X11WindowFacts::Impl
{
    QByteArray display;
};

X11WindowFacts::X11WindowFacts(QByteArray display, QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->display = std::move(display);
}
X11WindowFacts::~X11WindowFacts() = default;
std::optional<qint64> X11WindowFacts::frontmostPid()
{
    return std::nullopt;
}
std::vector<WindowFacts::WindowId> X11WindowFacts::topLevelWindows(qint64)
{
    return {};
}
QCoro::Task<bool> X11WindowFacts::probeResponding(qint64, std::chrono::milliseconds)
{
    co_return true;
}
bool X11WindowFacts::activate(qint64)
{
    return false;
}
bool X11WindowFacts::isConnected() const
{
    return false;
}

} // namespace vigilex
