#pragma once

#include "console/policy/PolicyEditorInputs.h"
#include "console/policy/PolicyEditorModel.h"
#include "console/policy/PolicyEditorTools.h"

#include <QScrollArea>

#include <map>

class QVBoxLayout;

namespace vigilex {

class PolicyEditorSection;

// The form that edits one policy in place ("policyEditor"): name, assigned machines, restart schedule,
// keep-alive rules, app restart rules, software updates, folder clean-up and network shares, top to bottom
// (one source file per section). Every change is saved at once through the model; text fields commit when
// editing finishes or after a second without typing, so a folder path is not saved at every prefix. The
// owner disables the form while policies are locked.
class PolicyEditorView : public QScrollArea
{
    Q_OBJECT
public:
    PolicyEditorView(PolicyEditorTools tools, PolicyEditorInputs inputs, QWidget *parent = nullptr);

    PolicyEditorModel &model() const { return *m_model; }
    // The fleet's machines changed: "Available Machines" and the chips show them.
    void setKnownMachines(std::vector<RosterMachine> machines);

private:
    void buildName(QVBoxLayout *layout, QWidget *parent);
    void buildMachines(QVBoxLayout *layout, QWidget *parent);
    void buildRestart(QVBoxLayout *layout, QWidget *parent);
    void buildKeepAlive(QVBoxLayout *layout, QWidget *parent);
    void buildAppRestart(QVBoxLayout *layout, QWidget *parent);
    void buildUpdates(QVBoxLayout *layout, QWidget *parent);
    void buildCleanup(QVBoxLayout *layout, QWidget *parent);
    void buildShares(QVBoxLayout *layout, QWidget *parent);

    QWidget *keepAliveCard(const KeepAliveRule &rule, QWidget *parent);
    QWidget *windowRow(const QUuid &ruleId, const TimeWindow &window, QWidget *parent);
    QWidget *appRestartCard(const AppRestartRule &rule, QWidget *parent);
    QWidget *retentionCard(const RetentionRule &rule, QWidget *parent);
    QWidget *shareCard(const MonitoredShare &share, QWidget *parent);
    void openPinSheet();

    // Runs an edit whose control already shows its outcome: the section is not rebuilt under it.
    template<typename Edit> void quietly(Edit edit)
    {
        const bool was = m_quiet;
        m_quiet = true;
        edit();
        m_quiet = was;
    }
    void rebuild(PolicyEditorModel::Section section);
    QTime nowTime() const;

    PolicyEditorTools m_tools;
    PolicyEditorModel *m_model;
    std::map<PolicyEditorModel::Section, PolicyEditorSection *> m_sections;
    bool m_quiet = false;
};

} // namespace vigilex
