/*
 * Turns a credential set and the tab's options into plain display data for the credential sets
 * tab: fixed texts, the three pipelines in display order, one row description per pipeline, and
 * the scan row's choice of prompt and action. Pipeline ids link the display list in pipelines() to
 * a set's account and location members through the kFields table, so account() and location() look
 * a field up by id rather than naming members. pipelineRows() builds on both, and nothing here
 * holds state beyond the two static tables.
 */
#include "console/credentials/CredentialSetsTabModel.h"

namespace vigilex::CredentialSetsTabModel {

const QList<Pipeline> &pipelines()
{
    // Built once on first call and shared by reference; its order is the order in which rows
    // appear, and pipelineRows() walks it for that order.
    static const QList<Pipeline> all{
        {QString::fromLatin1(morvane::kPipelineKX5), QStringLiteral("Watermark (KX5)"), kit::SystemColor::blue},
        {QString::fromLatin1(morvane::kPipelineKX52), QStringLiteral("Digital Download (KX5-2)"),
         kit::SystemColor::green},
        {QString::fromLatin1(morvane::kPipelineKX53), QStringLiteral("Alternate (KX5-3)"), kit::SystemColor::orange},
    };
    return all;
}

namespace {

// The account and location fields of each pipeline.
struct PipelineFields
{
    const char *id;
    std::optional<QString> morvane::CredentialSet::*account;
    std::optional<QString> morvane::CredentialSet::*location;
};
// Pairs each pipeline id with pointers to the set's account and location members, so a lookup by
// id reaches the right optional field without a switch.
constexpr PipelineFields kFields[] = {
    {morvane::kPipelineKX5, &morvane::CredentialSet::kx5Account, &morvane::CredentialSet::kx5Location},
    {morvane::kPipelineKX52, &morvane::CredentialSet::kx52Account, &morvane::CredentialSet::kx52Location},
    {morvane::kPipelineKX53, &morvane::CredentialSet::kx53Account, &morvane::CredentialSet::kx53Location},
};

// `which` points to a PipelineFields member (account or location), which itself holds a pointer to
// a CredentialSet member. The loop finds the entry for the id, follows both pointers and turns an
// absent value into empty text. An id not in kFields also yields empty text.
QString field(const morvane::CredentialSet &set, const QString &pipelineId,
              std::optional<QString> morvane::CredentialSet::*PipelineFields::*which)
{
    for (const PipelineFields &fields : kFields) {
        if (pipelineId == QLatin1String(fields.id)) {
            return (set.*(fields.*which)).value_or(QString());
        }
    }
    return {};
}

} // namespace

QString account(const morvane::CredentialSet &set, const QString &pipelineId)
{
    return field(set, pipelineId, &PipelineFields::account);
}

QString location(const morvane::CredentialSet &set, const QString &pipelineId)
{
    return field(set, pipelineId, &PipelineFields::location);
}

// In single mode a row counts as configured only when both fields are filled. For example, a
// selected KX5 with account "ann" and location "AB12CD34" gives "Watermark (KX5): ann / AB12CD34",
// a filled radio, primary text, full opacity and tap-to-select. A pipeline with only an account
// gets tertiary text, 0.6 opacity and ignores taps.
QList<PipelineRow> pipelineRows(const morvane::CredentialSet &set, SelectionMode mode)
{
    QList<PipelineRow> rows;
    for (const Pipeline &pipeline : pipelines()) {
        const QString acct = account(set, pipeline.id);
        const QString loc = location(set, pipeline.id);
        PipelineRow row;
        row.pipelineId = pipeline.id;
        row.color = pipeline.color;
        row.configured = !acct.isEmpty() && !loc.isEmpty();
        row.selected = set.selectedPipeline == pipeline.id;
        const QString filledText = pipeline.label + QStringLiteral(": ") + acct + QStringLiteral(" / ") + loc;
        const QString emptyText = pipeline.label + QStringLiteral(": not configured");
        if (mode == SelectionMode::single) {
            row.showsRadio = true;
            row.radioSymbol = row.selected ? QStringLiteral("circle.inset.filled") : QStringLiteral("circle");
            row.tinted = row.configured;
            row.text = row.configured ? filledText : emptyText;
            if (!row.configured) {
                row.labelStyle = kit::Foreground::tertiary;
            } else {
                row.labelStyle = row.selected ? kit::Foreground::primary : kit::Foreground::secondary;
            }
            row.opacity = row.configured ? 1.0 : 0.6;
            row.selectsOnTap = row.configured;
        } else {
            // Multi mode tints a row when either field is filled, so a pipeline with only an
            // account shows "label: ann / " in secondary text, while `configured` still needs both
            // fields.
            const bool filled = !acct.isEmpty() || !loc.isEmpty();
            row.tinted = filled;
            row.text = filled ? filledText : emptyText;
            row.labelStyle = filled ? kit::Foreground::secondary : kit::Foreground::tertiary;
        }
        rows << row;
    }
    return rows;
}

// There are three outcomes. A grant action without access gives the orange Desktop prompt. A grant
// action with access gives a forced rescan. No grant action gives a restart of the manager's own
// scan cycle, whatever hasDesktopAccess says.
ScanRow scanRow(bool hasGrantAction, bool hasDesktopAccess)
{
    ScanRow row;
    if (hasGrantAction && !hasDesktopAccess) {
        row.symbol = QStringLiteral("folder.badge.questionmark");
        row.orangeSymbol = true;
        row.caption = QStringLiteral("Desktop access required to scan for credential files");
        row.buttonTitle = QStringLiteral("Grant Access");
        row.action = ScanRow::Action::grantAccess;
        return row;
    }
    row.symbol = QStringLiteral("arrow.clockwise");
    row.caption = QStringLiteral("Scan Desktop, Documents, and /Users/Shared/Morvane for credential files");
    row.buttonTitle = QStringLiteral("Rescan");
    row.action = hasGrantAction ? ScanRow::Action::forcedScan : ScanRow::Action::restartScanner;
    return row;
}

QString explanationText()
{
    return QStringLiteral(
        "Credential sets are imported automatically from credentials files (credentials*.xml or "
        "credentials*.txt) on the Desktop, in Documents, in Documents/Credentials, or anywhere inside "
        "/Users/Shared/Morvane. Each set defines upload accounts: Watermark (KX5), Digital Download (KX5-2), "
        "Alternate (KX5-3).");
}

QString singleModeText()
{
    return QStringLiteral("Your app uses a single credential pair per set. Select which pipeline to use for each "
                          "set below \u2014 defaults to Watermark (KX5).");
}

QString addButtonTitle()
{
    return QStringLiteral("+ Add Credential Set");
}

QString emptyStateSymbol()
{
    return QStringLiteral("doc.badge.plus");
}

QString emptyStateText()
{
    return QStringLiteral("No credential sets. Add one manually or drop a credentials file on the Desktop, in "
                          "Documents, or in /Users/Shared/Morvane.");
}

QString editButtonTitle()
{
    return QStringLiteral("Edit");
}

QString removeButtonTitle()
{
    return QStringLiteral("Remove");
}

} // namespace vigilex::CredentialSetsTabModel
