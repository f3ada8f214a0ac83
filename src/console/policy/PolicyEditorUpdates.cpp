// The "Software Updates" section of the policy editor, with its version pins.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/Buttons.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/Palette.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"
#include "console/policy/PolicyWarningLine.h"
#include "console/policy/VersionPinSheet.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

void PolicyEditorView::buildUpdates(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(kit::titleLabel(updatesTitle, parent));
    const UpdatePolicy &updates = m_model->policy().updatePolicy;
    QStringList labels;
    for (const auto mode : updateModes) {
        labels << updateModeLabel(mode);
    }
    auto *modes = new kit::SegmentedControl(labels, parent);
    modes->setObjectName(QStringLiteral("updateMode"));
    modes->setAccessibleName(QStringLiteral("Update Mode"));
    modes->setMaximumWidth(400);
    // The segment index is the stored mode's position in updateModes, and the handler below maps
    // an index back through the same array, so the labels, the index and the handler all share one
    // order.
    modes->setCurrentIndex(int(std::find(updateModes.begin(), updateModes.end(), updates.mode) - updateModes.begin()));
    layout->addWidget(modes, 0, Qt::AlignLeft);
    // The mode is set directly, not inside quietly, because the window and day controls below
    // depend on it.
    connect(modes, &kit::SegmentedControl::currentIndexChanged, this,
            [this](int index) { m_model->setUpdateMode(updateModes[size_t(index)]); });
    layout->addWidget(kit::textLabel(updateModeExplanation(updates.mode), kit::TextStyle::caption,
                                     kit::Foreground::secondary, QStringLiteral("updateModeExplanation"), parent));

    // The window, its warning and the day chips are built only for automatic mode; other modes go
    // straight to the pins.
    if (updates.mode == UpdatePolicy::UpdateMode::automatic) {
        layout->addWidget(subheading(QStringLiteral("Update Window"), parent));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(hourPicker(
            updates.windowStart, QStringLiteral("windowStartHour"), QStringLiteral("Start"),
            [this](qint64 hour) { m_model->setUpdateWindowStart(hour); }, parent));
        row->addWidget(kit::textLabel(QStringLiteral("to"), kit::TextStyle::body, kit::Foreground::secondary,
                                      QStringLiteral("updateWindowTo"), parent));
        row->addWidget(hourPicker(
            updates.windowEnd, QStringLiteral("windowEndHour"), QStringLiteral("End"),
            [this](qint64 hour) { m_model->setUpdateWindowEnd(hour); }, parent));
        row->addStretch(1);
        layout->addLayout(row);
        auto *warning = new PolicyWarningLine(QStringLiteral("updateWindowWarning"), parent);
        // The one warning line shows at most one text, in this priority: a start hour outside the
        // day, then an end hour outside the day, then equal start and end. For example, start 25
        // with end 3 warns about 25, and start 4 with end 4 shows equalWindowHours.
        std::optional<QString> text = storedHourWarning(updates.windowStart);
        if (!text) {
            text = storedHourWarning(updates.windowEnd);
        }
        if (!text && updates.windowStart == updates.windowEnd) {
            text = equalWindowHours;
        }
        warning->show(text);
        layout->addWidget(warning);
        layout->addWidget(subheading(QStringLiteral("Active Days"), parent));
        auto *days =
            new kit::DayChipRow([this] { return m_model->policy().updatePolicy.days; },
                                [this](Weekdays mask) { quietly([&] { m_model->setUpdateDays(mask); }); }, parent);
        days->setObjectName(QStringLiteral("updateDays"));
        layout->addWidget(days, 0, Qt::AlignLeft);
    }

    auto *pinsHeader = new QHBoxLayout;
    pinsHeader->addWidget(subheading(QStringLiteral("Version Pins"), parent));
    pinsHeader->addStretch(1);
    QToolButton *addPin =
        addItemButton(QStringLiteral("Add Pin"), QStringLiteral("Add Pin"), QStringLiteral("addPin"), parent);
    pinsHeader->addWidget(addPin);
    layout->addLayout(pinsHeader);
    connect(addPin, &QToolButton::clicked, this, &PolicyEditorView::openPinSheet);
    // Only a policy with no pins shows the empty text; the loop below then adds nothing.
    if (updates.pinnedVersions.isEmpty()) {
        layout->addWidget(kit::textLabel(noPins, kit::TextStyle::caption, kit::Foreground::secondary,
                                         QStringLiteral("noPins"), parent));
    }
    // QMap keeps its keys in ascending order.
    for (auto it = updates.pinnedVersions.cbegin(); it != updates.pinnedVersions.cend(); ++it) {
        // Each row uses the last identifier part of the bundle ID as its title and accessible
        // name, with "Pinned to v<version>" under it.
        auto *row = new QFrame(parent);
        row->setObjectName(QStringLiteral("pinRow"));
        row->setAccessibleName(KnownAppCatalogue::lastIdentifierPart(it.key()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(kit::textLabel(KnownAppCatalogue::lastIdentifierPart(it.key()), kit::TextStyle::caption,
                                        kit::Foreground::primary, QStringLiteral("pinApp"), row));
        texts->addWidget(kit::textLabel(pinnedToText(it.value()), kit::TextStyle::caption2, kit::Foreground::secondary,
                                        QStringLiteral("pinVersion"), row));
        line->addLayout(texts);
        line->addStretch(1);
        QToolButton *remove =
            kit::plainSymbolButton(QString(), QStringLiteral("xmark.circle.fill"),
                                   kit::color(kit::Foreground::secondary), QStringLiteral("removePin"), row);
        remove->setAccessibleName(QStringLiteral("Remove pin of ") + KnownAppCatalogue::lastIdentifierPart(it.key()));
        line->addWidget(remove);
        // The key is copied out because the lambda outlives the loop's iterator.
        const QString bundleId = it.key();
        connect(remove, &QToolButton::clicked, this, [this, bundleId] { m_model->removePin(bundleId); });
        layout->addWidget(row);
    }
}

void PolicyEditorView::openPinSheet()
{
    // The add callback holds a QPointer to the view, and once the view has been deleted it returns
    // false instead of reaching the model.
    const QPointer self(this);
    kit::openSheet(new VersionPinSheet(
        offeredPinApps(m_model->policy().updatePolicy.pinnedVersions),
        [self](const QString &bundleId, const QString &version) {
            // The sheet receives the model's addPin result as the callback's return value.
            return self && self->m_model->addPin(bundleId, version);
        },
        this));
}

} // namespace vigilex
