#include "console/policy/PolicyEditorView.h"

#include "console/kit/Widgets.h"
#include "console/policy/PolicyEditorSection.h"
#include "platform/Clock.h"

#include <QFrame>
#include <QVBoxLayout>

namespace vigilex {

using Section = PolicyEditorModel::Section;

PolicyEditorView::PolicyEditorView(PolicyEditorTools tools, PolicyEditorInputs inputs, QWidget *parent)
    : QScrollArea(parent), m_tools(std::move(tools))
{
    setObjectName(QStringLiteral("policyEditor"));
    setAccessibleName(QStringLiteral("Policy Editor"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_model = new PolicyEditorModel(std::move(inputs.policy), std::move(inputs.knownMachines),
                                    m_tools.thisComputerSerial, m_tools.folderCheck, std::move(inputs.onSave), this);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("policyEditorContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    const std::pair<Section, std::pair<const char *, void (PolicyEditorView::*)(QVBoxLayout *, QWidget *)>> parts[] = {
        {Section::name, {"policyNameSection", &PolicyEditorView::buildName}},
        {Section::machines, {"machinesSection", &PolicyEditorView::buildMachines}},
        {Section::restart, {"restartSection", &PolicyEditorView::buildRestart}},
        {Section::keepAlive, {"keepAliveSection", &PolicyEditorView::buildKeepAlive}},
        {Section::appRestart, {"appRestartSection", &PolicyEditorView::buildAppRestart}},
        {Section::updates, {"updatesSection", &PolicyEditorView::buildUpdates}},
        {Section::cleanup, {"cleanupSection", &PolicyEditorView::buildCleanup}},
        {Section::shares, {"sharesSection", &PolicyEditorView::buildShares}},
    };
    bool first = true;
    for (const auto &[section, part] : parts) {
        if (!first) {
            layout->addWidget(kit::divider(content));
        }
        first = false;
        const auto build = part.second;
        auto *made = new PolicyEditorSection(
            QString::fromLatin1(part.first),
            [this, build](QVBoxLayout *sectionLayout, QWidget *parentWidget) {
                (this->*build)(sectionLayout, parentWidget);
            },
            content);
        m_sections[section] = made;
        layout->addWidget(made);
    }
    layout->addStretch(1);
    setWidget(content);
    connect(m_model, &PolicyEditorModel::sectionChanged, this, [this](Section section) {
        if (!m_quiet) {
            rebuild(section);
        }
    });
}

void PolicyEditorView::rebuild(Section section)
{
    if (const auto it = m_sections.find(section); it != m_sections.end()) {
        it->second->rebuild();
    }
}

QTime PolicyEditorView::nowTime() const
{
    return m_tools.clock.now().toLocalTime().time();
}

void PolicyEditorView::setKnownMachines(std::vector<RosterMachine> machines)
{
    m_model->setKnownMachines(std::move(machines));
}

} // namespace vigilex
