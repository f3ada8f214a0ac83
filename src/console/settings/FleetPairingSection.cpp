/*
 * Builds the Fleet Pairing widgets once and redraws them from a FleetPairingModel whenever it
 * emits changed(). Input flows one way into the model: typing sets its secret field, and Return,
 * Pair, Check Again and Unpair call its actions. The view never changes the model's state on its
 * own. render() asks pairingPresentation for the headline, symbol, tone, explanation and the
 * control group to show. It then copies the busy flag, secret text and outcome from the model.
 */
#include "console/settings/FleetPairingSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Palette.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/settings/FleetAccountModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {
namespace {

} // namespace

FleetPairingSection::FleetPairingSection(FleetPairingModel &model, std::function<void()> openAdminPortal,
                                         QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("fleetPairingContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_headline = new QWidget(this);
    m_headline->setObjectName(QStringLiteral("pairingHeadline"));
    auto *headline = new QHBoxLayout(m_headline);
    headline->setContentsMargins(0, 0, 0, 0);
    headline->setSpacing(4);
    // The symbol and colour start empty; render() fills them from the presentation.
    m_headlineSymbol = new kit::SymbolLabel(QString(), QColor(), 11, m_headline);
    m_headlineText = new QLabel(m_headline);
    m_headlineText->setObjectName(QStringLiteral("pairingHeadlineText"));
    // Plain text keeps headline wording from being read as rich-text markup.
    m_headlineText->setTextFormat(Qt::PlainText);
    headline->addWidget(m_headlineSymbol);
    headline->addWidget(m_headlineText);
    headline->addStretch(1);
    column->addWidget(m_headline);
    m_explanation = settings::noteLabel(QString(), QStringLiteral("pairingExplanation"), this);
    column->addWidget(m_explanation);

    m_entry = new QWidget(this);
    auto *entry = new QVBoxLayout(m_entry);
    entry->setContentsMargins(0, 0, 0, 0);
    m_secretField = settings::secureField(settings::secretPlaceholder, QStringLiteral("fleetSecretField"), m_entry);
    entry->addWidget(m_secretField);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_pair = kit::actionButton(QStringLiteral("Pair"), QStringLiteral("pairButton"), m_entry);
    m_busy = new kit::BusyIndicator(14, m_entry);
    m_busy->setObjectName(QStringLiteral("pairingBusyIndicator"));
    row->addWidget(m_pair);
    row->addWidget(m_busy);
    row->addStretch(1);
    entry->addLayout(row);
    auto *link = kit::actionButton(settings::portalLinkText, QStringLiteral("adminPortalLink"), m_entry);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    kit::setForegroundColor(link, kit::color(kit::SystemColor::blue));
    link->setFont(kit::textFont(kit::TextStyle::caption));
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(
        new kit::SymbolLabel(QStringLiteral("arrow.up.right.square"), kit::color(kit::SystemColor::blue), 10, m_entry));
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    entry->addLayout(linkRow);
    column->addWidget(m_entry);

    auto *buttons = new QHBoxLayout;
    m_checkAgain = kit::actionButton(QStringLiteral("Check Again"), QStringLiteral("checkAgainButton"), this);
    m_unpair = kit::actionButton(QStringLiteral("Unpair"), QStringLiteral("unpairButton"), this);
    buttons->addWidget(m_checkAgain);
    buttons->addWidget(m_unpair);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_outcome = settings::outcomeLabel(QStringLiteral("pairingOutcomeLabel"), this);
    column->addWidget(m_outcome);

    connect(m_secretField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_model.setSecretField(text); });
    // Return and the Pair button call the same action. The model ignores a second call while busy
    // or without an account. The returned task is not awaited here.
    connect(m_secretField, &QLineEdit::returnPressed, this, [this] { m_model.pair(); });
    connect(m_pair, &QPushButton::clicked, this, [this] { m_model.pair(); });
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_model.checkAgain(); });
    connect(m_unpair, &QPushButton::clicked, this, [this] { m_model.unpair(); });
    // The opener is moved into the lambda, which keeps it alive as long as the connection lasts.
    connect(link, &QPushButton::clicked, this, [open = std::move(openAdminPortal)] { open(); });
    // Every model change redraws the whole section. The render call below sets the first state
    // before any signal arrives.
    connect(&m_model, &FleetPairingModel::changed, this, &FleetPairingSection::render);
    render();
}

void FleetPairingSection::render()
{
    const settings::PairingPresentation shown = settings::pairingPresentation(m_model.status());
    // The not-paired presentation has an empty headline, and hiding the headline row is how it
    // shows none.
    m_headline->setVisible(!shown.headline.isEmpty());
    m_headlineSymbol->setSymbolAndColor(shown.symbol, settings::toneColor(shown.tone));
    m_headlineText->setText(shown.headline);
    m_headline->setAccessibleName(shown.headline);
    m_headlineText->setAccessibleName(shown.headline);
    kit::styleLabel(m_headlineText, kit::TextStyle::caption, settings::toneColor(shown.tone));
    m_explanation->setText(shown.explanation);
    m_explanation->setAccessibleName(shown.explanation);

    // The three control kinds are exclusive, so exactly one of the entry block, Check Again and
    // Unpair is visible.
    m_entry->setVisible(shown.controls == settings::PairingControls::secretEntry);
    m_checkAgain->setVisible(shown.controls == settings::PairingControls::checkAgain);
    m_unpair->setVisible(shown.controls == settings::PairingControls::unpair);
    // The field is set only when it differs, because setText emits textChanged and moves the
    // cursor. After a successful pair, the model's cleared text empties the field here.
    if (m_secretField->text() != m_model.secretField()) {
        m_secretField->setText(m_model.secretField());
    }
    // While busy, Pair and Check Again are disabled and the indicator shows, so a running pairing
    // cannot be started again from the view.
    m_pair->setEnabled(settings::pairButtonEnabled(m_model.busy(), m_model.secretField()));
    m_busy->setVisible(m_model.busy());
    m_checkAgain->setEnabled(!m_model.busy());
    // A missing outcome is passed as empty text, and the colour follows the model's error flag.
    settings::showOutcome(m_outcome, m_model.outcome().value_or(QString()),
                          m_model.outcomeIsError() ? kit::SystemColor::red : kit::SystemColor::green);
}

} // namespace vigilex
