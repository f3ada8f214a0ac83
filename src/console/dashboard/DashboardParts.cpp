/*
 * Holds the dashboard's shared helpers and widgets: tone-to-colour mapping, a card frame with
 * header and badge, rows of summary figures, the running-apps table, the alert list, and the This
 * Computer card. Each list view keeps a vector of row widget pointers and reuses them. On each
 * update it trims or grows rows at the end, then writes the new data in order. ThisComputerCard
 * builds its three parts once, and arrange() re-places them in one grid, either side by side or
 * stacked. setValues() then fills its labels, gauges, status dots and optional battery row.
 */
#include "console/dashboard/DashboardParts.h"

#include "console/kit/AssistiveName.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/CircularGauge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps values such as app names or alert titles from being parsed as rich-text
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    // A plain shadow in the palette's Mid role draws a flat line rather than a sunken 3D one.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A name on the left in the secondary style and a value on the right.
kit::ElidedLabel *addDetailRow(QVBoxLayout *layout, const QString &name, QWidget *parent, bool monospaced = false,
                               QLabel **nameLabel = nullptr)
{
    // Each call appends one line widget to `layout` and returns only the value label. Pass
    // `nameLabel` to also get the title, as the System row does so its title can change later.
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plainLabel(name, line);
    kit::styleLabel(title, kit::TextStyle::callout, kit::Foreground::secondary);
    // Long values (a serial, a model name) are shortened in the middle rather than widening the card.
    auto *value = new kit::ElidedLabel(QString(), Qt::ElideMiddle, line);
    kit::styleLabel(value, kit::TextStyle::callout);
    if (monospaced) {
        value->setFont(kit::monospacedFont(kit::TextStyle::callout));
    }
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value is announced under its row name, so assistive tech hears, for example, "Serial"
    // rather than an unnamed figure.
    value->setAccessibleName(name);
    row->addWidget(title);
    row->addStretch(1);
    // The value gets stretch factor 1 next to the stretch, so it takes the spare width and elides
    // before the name is squeezed.
    row->addWidget(value, 1);
    layout->addWidget(line);
    if (nameLabel) {
        *nameLabel = title;
    }
    return value;
}

} // namespace

// The switch covers every listed Tone. The final return gives the primary colour for any other
// value, such as one cast from an out-of-range int.
QColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::primary:
        return kit::color(kit::Foreground::primary);
    case Tone::secondary:
        return kit::color(kit::Foreground::secondary);
    case Tone::tertiary:
        return kit::color(kit::Foreground::tertiary);
    case Tone::green:
        return kit::color(kit::SystemColor::green);
    case Tone::yellow:
        return kit::color(kit::SystemColor::yellow);
    case Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case Tone::red:
        return kit::color(kit::SystemColor::red);
    case Tone::gray:
        return kit::color(kit::SystemColor::gray);
    }
    return kit::color(kit::Foreground::primary);
}

void setTone(QLabel *label, Tone tone)
{
    kit::setForegroundColor(label, toneColor(tone));
    // The tone is stored as an int property next to the colour, so the label itself records which
    // tone it shows.
    label->setProperty("tone", static_cast<int>(tone));
}

// ---- CardView ----

CardView::CardView(const QString &title, const QString &symbol, QWidget *parent) : kit::CardFrame(QString(), parent)
{
    setAccessibleName(title);
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::primary), 13, this));
    QLabel *titleLabel = plainLabel(title, this);
    kit::styleLabel(titleLabel, kit::TextStyle::headline);
    header->addWidget(titleLabel);
    header->addStretch(1);
    m_badge = new kit::CapsuleBadge(QString(), this);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setColors(Qt::white, kit::color(kit::SystemColor::red));
    m_badge->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Bold));
    // The badge stays hidden until setBadge() receives non-empty text.
    m_badge->hide();
    header->addWidget(m_badge);
    contentLayout()->addLayout(header);
    contentLayout()->addWidget(divider(this));
    m_body = new QVBoxLayout();
    m_body->setSpacing(4);
    contentLayout()->addLayout(m_body);
    contentLayout()->addStretch(1);
}

void CardView::setBadge(const QString &text)
{
    m_badge->setText(text);
    kit::nameForAssistiveTech(m_badge, text);
    m_badge->setVisible(!text.isEmpty());
}

QString CardView::badge() const
{
    // Visibility is tested relative to the card, so the text is returned even while the card is
    // off screen; a hidden badge gives "".
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

// ---- SummaryRowsView ----

SummaryRowsView::SummaryRowsView(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // Rows are added directly to this layout, one line widget per row, and are reused across
    // setRows() calls.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

void SummaryRowsView::setRows(const std::vector<SummaryRow> &rows)
{
    // Surplus rows are removed from the end. Deleting the line widget also destroys its label,
    // dot, value and note.
    while (m_rows.size() > rows.size()) {
        delete m_rows.back().line;
        m_rows.pop_back();
    }
    while (m_rows.size() < rows.size()) {
        Row row{};
        row.line = new QWidget(this);
        auto *layout = new QHBoxLayout(row.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        row.label = plainLabel(QString(), row.line);
        kit::styleLabel(row.label, kit::TextStyle::callout, kit::Foreground::secondary);
        // The dot is created without a colour. setRows() shows it and colours it only when the row
        // data asks for one.
        row.dot = new kit::ColorDot(QColor(), 8, row.line);
        row.value = plainLabel(QString(), row.line);
        row.value->setFont(kit::textFont(kit::TextStyle::callout));
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.note = plainLabel(QString(), row.line);
        kit::styleLabel(row.note, kit::TextStyle::callout, kit::Foreground::tertiary);
        layout->addWidget(row.label);
        layout->addStretch(1);
        layout->addWidget(row.dot);
        layout->addWidget(row.value);
        layout->addWidget(row.note);
        m_layout->addWidget(row.line);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const SummaryRow &data = rows[i];
        Row &row = m_rows[i];
        row.label->setText(data.label);
        row.value->setText(data.value);
        // The value's object name is the row label, so each figure can be found by name.
        // valueLabel() instead matches the visible label text.
        row.value->setObjectName(data.label);
        kit::nameForAssistiveTech(row.value, figureAccessibleName(data.label, data.value));
        setTone(row.value, data.tone);
        // When a row has no dot, the dot is hidden but keeps its last colour. The colour is
        // rewritten only when a dot is present.
        row.dot->setVisible(data.dot.has_value());
        if (data.dot) {
            row.dot->setColor(toneColor(*data.dot));
        }
        row.note->setText(data.note);
        // An empty note is hidden, so it does not add spacing after the value.
        row.note->setVisible(!data.note.isEmpty());
    }
}

// A linear search by the label's current text. With duplicate labels it returns the first row's
// value, and it returns nullptr when no label matches.
QLabel *SummaryRowsView::valueLabel(const QString &label) const
{
    for (const Row &row : m_rows) {
        if (row.label->text() == label) {
            return row.value;
        }
    }
    return nullptr;
}

// ---- AppTableView ----

AppTableView::AppTableView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = plainLabel(QStringLiteral("No QUAV apps running"), this);
    m_empty->setObjectName(QStringLiteral("noApps"));
    kit::styleLabel(m_empty, kit::TextStyle::callout, kit::Foreground::secondary);
    layout->addWidget(m_empty);
    m_table = new QWidget(this);
    m_grid = new QGridLayout(m_table);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(4);
    const QStringList headers{QStringLiteral("App"), QStringLiteral("CPU"), QStringLiteral("RAM"),
                              QStringLiteral("Up")};
    for (int column = 0; column < headers.size(); ++column) {
        QLabel *header = plainLabel(headers[column], m_table);
        kit::styleLabel(header, kit::TextStyle::caption2, kit::Foreground::tertiary);
        if (column == 0) {
            header->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Medium));
        } else {
            header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_grid->addWidget(header, 0, column);
    }
    m_grid->addWidget(divider(m_table), 1, 0, 1, 4);
    // Column 0 takes all the spare width, so the three figure columns stay as narrow as their
    // content.
    m_grid->setColumnStretch(0, 1);
    layout->addWidget(m_table);
    // The table starts hidden, so before the first setRows() only the "No QUAV apps running" label
    // is visible.
    m_table->hide();
}

void AppTableView::setRows(const std::vector<AppRow> &rows)
{
    m_empty->setVisible(rows.empty());
    m_table->setVisible(!rows.empty());
    while (m_rows.size() > rows.size()) {
        const Row &row = m_rows.back();
        // A row's four grid cells are the app cell (the name's parent, holding dot, name and
        // badge) and three figure labels. `row` refers into m_rows and is used before pop_back().
        for (QWidget *cell : std::initializer_list<QWidget *>{row.name->parentWidget(), row.cpu, row.ram, row.up}) {
            m_grid->removeWidget(cell);
            delete cell;
        }
        m_rows.pop_back();
    }
    // One monospaced font is shared by the names and figures so digits align down each column.
    const QFont font = kit::monospacedFont(kit::TextStyle::caption);
    while (m_rows.size() < rows.size()) {
        // Rows only change at the end, so the count gives the next grid row. Headers are in row 0
        // and the divider in row 1, so with 2 rows the new one goes to row 4.
        const int gridRow = static_cast<int>(m_rows.size()) + 2;
        Row row{};
        auto *app = new QWidget(m_table);
        auto *appLayout = new QHBoxLayout(app);
        appLayout->setContentsMargins(0, 0, 0, 0);
        appLayout->setSpacing(6);
        row.dot = new kit::ColorDot(QColor(), 6, app);
        row.name = plainLabel(QString(), app);
        row.name->setFont(font);
        row.hung = new kit::CapsuleBadge(QStringLiteral("HUNG"), app);
        row.hung->setColors(Qt::white, kit::color(kit::SystemColor::red));
        row.hung->setFont(kit::systemFont(9, QFont::Bold));
        appLayout->addWidget(row.dot);
        appLayout->addWidget(row.name);
        appLayout->addWidget(row.hung);
        appLayout->addStretch(1);
        row.cpu = plainLabel(QString(), m_table);
        row.ram = plainLabel(QString(), m_table);
        row.up = plainLabel(QString(), m_table);
        for (QLabel *cell : {row.cpu, row.ram, row.up}) {
            cell->setFont(font);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        kit::setForegroundColor(row.ram, kit::color(kit::Foreground::secondary));
        kit::setForegroundColor(row.up, kit::color(kit::Foreground::tertiary));
        m_grid->addWidget(app, gridRow, 0);
        m_grid->addWidget(row.cpu, gridRow, 1);
        m_grid->addWidget(row.ram, gridRow, 2);
        m_grid->addWidget(row.up, gridRow, 3);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const AppRow &data = rows[i];
        Row &row = m_rows[i];
        row.dot->setColor(kit::color(data.responding ? kit::SystemColor::green : kit::SystemColor::red));
        row.name->setText(data.name);
        // A hung app is announced with ", hung" after its name, because the HUNG badge is a
        // separate widget.
        kit::nameForAssistiveTech(row.name, data.name + (data.responding ? QString() : QStringLiteral(", hung")));
        row.hung->setVisible(!data.responding);
        row.cpu->setText(data.cpu.text);
        setTone(row.cpu, data.cpu.tone);
        row.ram->setText(data.ram);
        row.up->setText(data.up);
    }
}

// ---- AlertRowsView ----

AlertRowsView::AlertRowsView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_allClear = new QWidget(this);
    m_allClear->setObjectName(QStringLiteral("allClear"));
    auto *clear = new QHBoxLayout(m_allClear);
    clear->setContentsMargins(0, 0, 0, 0);
    clear->setSpacing(6);
    // The stretches on both sides centre the check mark and "All clear" as one group.
    clear->addStretch(1);
    clear->addWidget(new kit::SymbolLabel(QStringLiteral("checkmark.circle.fill"), kit::color(kit::SystemColor::green),
                                          kit::designPointSize(kit::TextStyle::callout), m_allClear));
    QLabel *text = plainLabel(QStringLiteral("All clear"), m_allClear);
    kit::styleLabel(text, kit::TextStyle::callout, kit::Foreground::secondary);
    clear->addWidget(text);
    clear->addStretch(1);
    layout->addWidget(m_allClear);
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    m_more = plainLabel(QString(), this);
    m_more->setObjectName(QStringLiteral("moreAlerts"));
    kit::styleLabel(m_more, kit::TextStyle::caption2, kit::Foreground::tertiary);
    layout->addWidget(m_more);
}

void AlertRowsView::setList(const AlertsList &list)
{
    // The placeholder shows only for an empty list. The caption below is governed separately by
    // `more`.
    m_allClear->setVisible(list.rows.empty());
    while (m_rows.size() > list.rows.size()) {
        delete m_rows.back().line;
        m_rows.pop_back();
    }
    // New rows start with no symbol or colour. The loop below fills each one before it can be
    // seen.
    while (m_rows.size() < list.rows.size()) {
        Row row{};
        row.line = new QWidget(this);
        auto *layout = new QHBoxLayout(row.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        row.symbol = new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::caption), row.line);
        row.title = plainLabel(QString(), row.line);
        row.title->setFont(kit::textFont(kit::TextStyle::caption));
        layout->addWidget(row.symbol);
        layout->addWidget(row.title, 1);
        m_rowsLayout->addWidget(row.line);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < list.rows.size(); ++i) {
        m_rows[i].symbol->setSymbolAndColor(list.rows[i].symbol, toneColor(list.rows[i].tone));
        m_rows[i].title->setText(list.rows[i].title);
        kit::nameForAssistiveTech(m_rows[i].title, list.rows[i].title);
    }
    m_more->setText(list.more);
    // The caption shows only when `more` is non-empty.
    m_more->setVisible(!list.more.isEmpty());
}

// ---- ThisComputerCard ----

ThisComputerCard::ThisComputerCard(QWidget *parent) : kit::CardFrame(QString(), parent)
{
    setObjectName(QStringLiteral("thisComputerCard"));
    setAccessibleName(QStringLiteral("This Computer"));
    // One grid holds the three parts and four dividers. arrange() decides their cells, so the
    // constructor only builds them.
    m_columns = new QGridLayout();
    m_columns->setHorizontalSpacing(12);
    m_columns->setVerticalSpacing(10);
    contentLayout()->addLayout(m_columns);

    // Column 1: which computer this is, and whether it checks in.
    auto *details = new QVBoxLayout();
    details->setSpacing(3);
    auto *heading = new QHBoxLayout();
    heading->addWidget(
        new kit::SymbolLabel(QStringLiteral("desktopcomputer"), kit::color(kit::Foreground::primary), 13, this));
    QLabel *title = plainLabel(QStringLiteral("This Computer"), this);
    kit::styleLabel(title, kit::TextStyle::headline);
    heading->addWidget(title);
    heading->addStretch(1);
    details->addLayout(heading);
    m_checkIn = new QWidget(this);
    m_checkIn->setObjectName(QStringLiteral("checkIn"));
    auto *checkIn = new QHBoxLayout(m_checkIn);
    checkIn->setContentsMargins(0, 0, 0, 0);
    checkIn->setSpacing(4);
    m_healthSymbol =
        new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::caption), m_checkIn);
    m_healthText = plainLabel(QString(), m_checkIn);
    kit::styleLabel(m_healthText, kit::TextStyle::caption, kit::Foreground::secondary);
    checkIn->addWidget(m_healthSymbol);
    checkIn->addWidget(m_healthText);
    checkIn->addStretch(1);
    details->addWidget(m_checkIn);
    details->addSpacing(6);
    // Only the System row keeps its name label, in m_osName, because setValues() replaces that
    // title with the OS name.
    m_model = addDetailRow(details, QStringLiteral("Model"), this);
    m_osVersion = addDetailRow(details, QStringLiteral("System"), this, false, &m_osName);
    m_serial = addDetailRow(details, QStringLiteral("Serial"), this, true);
    m_uptime = addDetailRow(details, QStringLiteral("Uptime"), this);
    // Short figures are never shortened: only the serial and the model give way to a narrow window.
    m_osVersion->setShortenable(false);
    m_uptime->setShortenable(false);
    details->addStretch(1);
    // m_parts holds details, gauges and report at indices 0, 1 and 2. arrange() relies on this
    // order for both layouts.
    m_parts[0] = details;
    // Two vertical dividers serve the side-by-side layout and two horizontal ones the stacked
    // layout. arrange() shows only the pair in use.
    m_dividers[0] = divider(this, Qt::Vertical);
    m_dividers[1] = divider(this, Qt::Vertical);
    m_dividers[2] = divider(this);
    m_dividers[3] = divider(this);

    // Column 2: the gauges.
    auto *gauges = new QHBoxLayout();
    gauges->setSpacing(12);
    gauges->addStretch(1);
    // Each gauge gets a stack of the gauge itself, a bold title and a tertiary subtitle. All texts
    // are filled later by setValues().
    for (size_t i = 0; i < m_gauges.size(); ++i) {
        auto *stack = new QVBoxLayout();
        stack->setSpacing(2);
        m_gauges[i] = new kit::CircularGauge(this);
        stack->addWidget(m_gauges[i], 0, Qt::AlignHCenter);
        m_gaugeTitles[i] = plainLabel(QString(), this);
        m_gaugeTitles[i]->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        m_gaugeTitles[i]->setAlignment(Qt::AlignHCenter);
        stack->addWidget(m_gaugeTitles[i]);
        m_gaugeSubtitles[i] = plainLabel(QString(), this);
        kit::styleLabel(m_gaugeSubtitles[i], kit::TextStyle::caption2, kit::Foreground::tertiary);
        m_gaugeSubtitles[i]->setAlignment(Qt::AlignHCenter);
        stack->addWidget(m_gaugeSubtitles[i]);
        stack->addStretch(1);
        gauges->addLayout(stack);
    }
    gauges->addStretch(1);
    m_parts[1] = gauges;

    // Column 3: the scout report.
    auto *report = new QVBoxLayout();
    report->setSpacing(3);
    auto *reportHeading = new QHBoxLayout();
    reportHeading->addWidget(
        new kit::SymbolLabel(QStringLiteral("heart.fill"), kit::color(kit::Foreground::primary), 13, this));
    QLabel *reportTitle = plainLabel(QStringLiteral("Scout Report"), this);
    kit::styleLabel(reportTitle, kit::TextStyle::headline);
    reportHeading->addWidget(reportTitle);
    reportHeading->addStretch(1);
    report->addLayout(reportHeading);
    report->addSpacing(6);
    const QStringList statusNames{QStringLiteral("Thermal"), QStringLiteral("Enforcement"), QStringLiteral("Alerts")};
    // The three status rows follow statusNames by index. setValues() indexes m_statusValues,
    // m_statusDots and values.status the same way.
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout();
        line->setSpacing(4);
        QLabel *name = plainLabel(statusNames[i], this);
        kit::styleLabel(name, kit::TextStyle::callout, kit::Foreground::secondary);
        line->addWidget(name);
        line->addStretch(1);
        m_statusDots[static_cast<size_t>(i)] = new kit::ColorDot(QColor(), 8, this);
        line->addWidget(m_statusDots[static_cast<size_t>(i)]);
        QLabel *value = plainLabel(QString(), this);
        // Object names become "scout." plus the status name, for example "scout.Thermal".
        value->setObjectName(QStringLiteral("scout.") + statusNames[i]);
        value->setAccessibleName(statusNames[i]);
        value->setFont(kit::textFont(kit::TextStyle::callout));
        line->addWidget(value);
        m_statusValues[static_cast<size_t>(i)] = value;
        report->addLayout(line);
    }
    // The battery line is its own widget so it can be hidden as a whole when there is no battery.
    m_batteryRow = new QWidget(this);
    auto *battery = new QHBoxLayout(m_batteryRow);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(4);
    QLabel *batteryName = plainLabel(QStringLiteral("Battery"), m_batteryRow);
    kit::styleLabel(batteryName, kit::TextStyle::callout, kit::Foreground::secondary);
    battery->addWidget(batteryName);
    battery->addStretch(1);
    m_bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                  kit::designPointSize(kit::TextStyle::caption), m_batteryRow);
    battery->addWidget(m_bolt);
    m_batteryLevel = plainLabel(QString(), m_batteryRow);
    m_batteryLevel->setObjectName(QStringLiteral("batteryLevel"));
    m_batteryLevel->setAccessibleName(QStringLiteral("Battery"));
    m_batteryLevel->setFont(kit::textFont(kit::TextStyle::callout));
    battery->addWidget(m_batteryLevel);
    report->addWidget(m_batteryRow);
    report->addStretch(1);
    m_parts[2] = report;
    // arrange() runs last because it needs every part and divider to exist.
    arrange();
}

void ThisComputerCard::setStacked(bool stacked)
{
    // A layout pass happens only on an actual change, so repeated calls with the same value cost
    // nothing.
    if (stacked != m_stacked) {
        m_stacked = stacked;
        arrange();
    }
}

void ThisComputerCard::arrange()
{
    // Side by side: details | gauges | report. Stacked (a narrow window): one above the other, so that
    // nothing is pushed past the card's right edge.
    for (QLayout *part : m_parts) {
        // Parts and dividers are taken out first so each pass starts from an empty grid.
        // removeItem and removeWidget detach without deleting, so the same objects are placed
        // again.
        m_columns->removeItem(part);
    }
    for (QFrame *line : m_dividers) {
        m_columns->removeWidget(line);
    }
    // All five side-by-side columns are reset. Otherwise stale stretches on columns 2 and 4 would
    // linger after switching to stacked.
    for (int column = 0; column < 5; ++column) {
        m_columns->setColumnStretch(column, 0);
    }
    if (m_stacked) {
        for (int i = 0; i < 3; ++i) {
            // Stacked: the parts go to rows 0, 2 and 4 of column 0, with horizontal dividers at
            // rows 1 and 3 between them.
            m_columns->addLayout(m_parts[static_cast<size_t>(i)], 2 * i, 0);
        }
        m_columns->addWidget(m_dividers[2], 1, 0);
        m_columns->addWidget(m_dividers[3], 3, 0);
        m_columns->setColumnStretch(0, 1);
    } else {
        for (int i = 0; i < 3; ++i) {
            // Side by side: the parts go to columns 0, 2 and 4 with equal stretch, with vertical
            // dividers at columns 1 and 3.
            m_columns->addLayout(m_parts[static_cast<size_t>(i)], 0, 2 * i);
            m_columns->setColumnStretch(2 * i, 1);
        }
        m_columns->addWidget(m_dividers[0], 0, 1);
        m_columns->addWidget(m_dividers[1], 0, 3);
    }
    // Only the divider pair matching the current arrangement is shown; the other pair stays
    // hidden, out of the grid.
    m_dividers[0]->setVisible(!m_stacked);
    m_dividers[1]->setVisible(!m_stacked);
    m_dividers[2]->setVisible(m_stacked);
    m_dividers[3]->setVisible(m_stacked);
}

void ThisComputerCard::setValues(const Values &values)
{
    m_healthSymbol->setSymbolAndColor(values.health.symbolName(), healthColor(values.health));
    m_healthText->setText(values.health.label());
    // The check-in line and its text carry the same accessible label, so it reads the same
    // whichever one gets focus.
    kit::nameForAssistiveTech(m_checkIn, checkInAccessibleLabel(values.health));
    kit::nameForAssistiveTech(m_healthText, checkInAccessibleLabel(values.health));
    // The System row's title shows the OS name, and the version value is announced under that same
    // name.
    m_osName->setText(values.osName);
    m_model->setFullText(values.model);
    m_osVersion->setFullText(values.osVersion);
    kit::nameForAssistiveTech(m_osVersion, values.osName);
    m_serial->setFullText(values.serial);
    m_uptime->setFullText(values.uptime);
    // The loop runs over m_gauges.size(), so values.gauges must hold at least that many entries,
    // in the same order.
    for (size_t i = 0; i < m_gauges.size(); ++i) {
        const Gauge &gauge = values.gauges[i];
        // Object names follow the form "gauge." plus the gauge title.
        m_gauges[i]->setObjectName(QStringLiteral("gauge.") + gauge.title);
        kit::nameForAssistiveTech(m_gauges[i], gauge.title);
        m_gauges[i]->setValue(gauge.value);
        m_gauges[i]->setCentreText(gauge.centre);
        m_gauges[i]->setTint(toneColor(gauge.tone));
        m_gaugeTitles[i]->setText(gauge.title);
        m_gaugeSubtitles[i]->setText(gauge.subtitle);
    }
    for (size_t i = 0; i < m_statusValues.size(); ++i) {
        m_statusValues[i]->setText(values.status[i].value);
        kit::nameForAssistiveTech(m_statusValues[i],
                                  figureAccessibleName(values.status[i].name, values.status[i].value));
        // The text is tinted secondary only for a secondary tone and primary otherwise; the real
        // tone colours only the dot. For a red status the text is primary and the dot red, and the
        // next line sets the "tone" property to red.
        setTone(m_statusValues[i], values.status[i].tone == Tone::secondary ? Tone::secondary : Tone::primary);
        m_statusDots[i]->setColor(toneColor(values.status[i].tone));
        m_statusValues[i]->setProperty("tone", static_cast<int>(values.status[i].tone));
    }
    // With no battery the whole row is hidden, and its previous texts are left as they were.
    m_batteryRow->setVisible(values.battery.has_value());
    if (values.battery) {
        m_batteryLevel->setText(values.battery->level);
        kit::nameForAssistiveTech(m_batteryLevel,
                                  figureAccessibleName(QStringLiteral("Battery"), values.battery->level));
        setTone(m_batteryLevel, values.battery->tone);
        // The bolt shows only while plugged in, next to the level text.
        m_bolt->setVisible(values.battery->pluggedIn);
    }
}

} // namespace vigilex::dashboard
