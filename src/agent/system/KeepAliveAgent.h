#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vigilex {

// The keep-alive agent: a systemd user unit that starts the application with the graphical session and
// starts it again whenever it ends other than by a clean exit (Restart=on-failure, at most every 10
// seconds). It is enabled by its link in "graphical-session.target.wants". Installing only writes files;
// nothing is loaded at once, the user manager picks the unit up at the next session.
class KeepAliveAgent
{
public:
    struct Environment
    {
        // Where user units live: $XDG_CONFIG_HOME/systemd/user.
        QString unitFolder;
        // The systemctl program ($VIGILEX_SYSTEMCTL, else "systemctl" from PATH).
        QString systemctl;
        // The control-group membership of this process ("/proc/self/cgroup").
        QString cgroupFile;
    };

    static QString label() { return QStringLiteral("com.morvane.QuavVigilex.keepalive"); }
    static QString unitName() { return label() + QStringLiteral(".service"); }
    static QString wantedBy() { return QStringLiteral("graphical-session.target"); }
    static Environment defaultEnvironment();

    explicit KeepAliveAgent(Environment environment = defaultEnvironment());

    QString unitPath() const;
    QString wantsLinkPath() const;

    // The unit file for `executablePath`; nothing when the path cannot be written into a unit (empty,
    // relative, or holding control characters).
    static std::optional<QByteArray> unitContents(const QString &executablePath);

    // Puts the unit in place with the current contents and enables it. Writes only what differs; logs
    // "KeepAlive agent installed at <path>" after a write and "KeepAlive agent install failed: <why>" on a
    // failure. True when the unit is in place and enabled.
    bool install(const QString &executablePath) const;

    // Disables and deletes the unit, then, unless this very process runs under it, stops it. Never fails
    // and never stops the process that calls it. Blocks until systemctl ends (at most a few seconds).
    void remove() const;

    // Whether this process runs as the unit (its control group is the unit's).
    bool runsUnderUnit() const;

private:
    void runSystemctl(const QStringList &arguments) const;

    Environment m_env;
};

// The program's entry points: the agent for the current user.
bool installKeepAliveAgent(const QString &executablePath);
void removeKeepAliveAgent();

} // namespace vigilex
