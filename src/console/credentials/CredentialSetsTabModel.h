#pragma once

#include "console/kit/Palette.h"

#include "credentials/CredentialSet.h"

#include <QList>
#include <QString>

namespace vigilex {

// Texts, order and rules of the credential sets tab, without widgets.
namespace CredentialSetsTabModel {

// How the app uses a set's pipelines: `multi` uploads through every configured pipeline (the list only
// shows their state); `single` uses one pipeline per set (the list lets the user choose it).
enum class SelectionMode { multi, single };

// One of the three upload pipelines, in display order.
struct Pipeline
{
    QString id;
    QString label;
    kit::SystemColor color;
};
const QList<Pipeline> &pipelines();

// A pipeline's account and location in a set; an absent field is empty text.
QString account(const morvane::CredentialSet &set, const QString &pipelineId);
QString location(const morvane::CredentialSet &set, const QString &pipelineId);

// What one pipeline row shows.
struct PipelineRow
{
    QString pipelineId;
    QString text;
    // Single mode only: the radio mark and its symbol.
    bool showsRadio = false;
    QString radioSymbol;
    // The mark and dot take the pipeline's colour; otherwise gray at 30 % opacity.
    bool tinted = false;
    kit::SystemColor color = kit::SystemColor::gray;
    kit::Foreground labelStyle = kit::Foreground::secondary;
    // Opacity of the whole row.
    qreal opacity = 1.0;
    // A tap on the row selects the pipeline.
    bool selectsOnTap = false;
    bool configured = false;
    bool selected = false;
};
QList<PipelineRow> pipelineRows(const morvane::CredentialSet &set, SelectionMode mode);

// The scan row: the Desktop prompt, or the rescan offer.
struct ScanRow
{
    enum class Action {
        grantAccess,    // run the grant action; on success scan with force
        forcedScan,     // scan with force (a grant action exists and access is granted)
        restartScanner, // restart the manager's rescan cycle (no grant action)
    };
    QString symbol;
    bool orangeSymbol = false; // otherwise the secondary style
    QString caption;
    QString buttonTitle;
    Action action = Action::restartScanner;
};
ScanRow scanRow(bool hasGrantAction, bool hasDesktopAccess);

QString explanationText();
// Shown below the explanation in single mode only.
QString singleModeText();
QString addButtonTitle();
QString emptyStateSymbol();
QString emptyStateText();
QString editButtonTitle();
QString removeButtonTitle();

} // namespace CredentialSetsTabModel
} // namespace vigilex
