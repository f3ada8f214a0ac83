#pragma once

#include "platform/KeepAliveAgent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vigilex {

// The keep-alive agent as a systemd user unit that starts the application with the graphical session and
// starts it again whenever it ends other than by a clean exit (Restart=on-failure, at most every 10
// seconds). It is enabled by its link in "graphical-session.target.wants". Installing only writes files;
// nothing is loaded at once, the user manager picks the unit up at the next session.
class SystemdKeepAliveAgent final : public KeepAliveAgent
{
public:
    struct Environment
    {
        // Where user units live: $XDG_CONFIG_HOME/systemd/user.
        QString unitFolder;
        // The systemctl program.
        QString systemctl = QStringLiteral("systemctl");
        // The control-group membership of this process.
        QString cgroupFile = QStringLiteral("/proc/self/cgroup");
    };

    static QString label() { return QStringLiteral("com.morvane.QuavVigilex.keepalive"); }
    static QString unitName() { return label() + QStringLiteral(".service"); }
    static QString wantedBy() { return QStringLiteral("graphical-session.target"); }

    explicit SystemdKeepAliveAgent(Environment environment);

    QString unitPath() const;
    QString wantsLinkPath() const;

    // The unit file for `executablePath`; nothing when the path cannot be written into a unit (empty,
    // relative, or holding control characters).
    static std::optional<QByteArray> unitContents(const QString &executablePath);

    // Puts the unit in place with the current contents and enables it, writing only what differs.
    KeepAliveInstall install(const QString &executablePath) override;

    // Disables and deletes the unit, then, unless this very process runs under it, stops it. Never fails
    // and never stops the process that calls it. Blocks until systemctl ends (at most a few seconds).
    void remove() override;

    // Whether this process runs as the unit (its control group is the unit's).
    bool runsUnderUnit() const;

private:
    void runSystemctl(const QStringList &arguments) const;

    Environment m_env;
};

} // namespace vigilex
