/*
 * Builds a time chart widget that hands all drawing to a trend plot object made by a function
 * found at run time with dlsym or dlopen; when that function cannot be found, a word-wrapped label
 * saying why takes the plot's place. The constructor styles the plot from the kit's colours and
 * fonts, gives it a placeholder time axis and a first value axis, and adds a hidden loading label.
 * setLines keeps each line's full points (stepped for counts) and resets the axes; replacePoints
 * then thins them to the widget's width and passes them to the plot. resizeEvent runs
 * replacePoints again, and it does nothing unless the width changed. showSeries and showLoading
 * switch between the plot body, the loading label and the caller's note.
 */
#include "console/machine/TrendChart.h"

#include "console/kit/TextStyles.h"

#include "trendplot/TrendPlot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <dlfcn.h>

namespace vigilex::machinepage {

namespace {

// The plot library's maker: already in the process when a program links the library, else loaded from the
// executable's folder the first time it is asked for and kept for the rest of the run. Null, with the reason
// in `failure`, when neither has it.
trendplot::MakeTrendPlot plotMaker(QString *failure)
{
    // Written only inside the one-time initialiser below, so every later call copies the same
    // failure text.
    static QString error;
    // A function-local static is initialised once, so the lookup and dlopen run at most once per
    // process; a failure is remembered too, and later charts do not retry.
    static const trendplot::MakeTrendPlot maker = [] {
        // RTLD_DEFAULT searches the symbols already loaded into the process, which covers a
        // program linked against the library.
        if (void *linked = ::dlsym(RTLD_DEFAULT, trendplot::makeTrendPlotSymbol)) {
            return reinterpret_cast<trendplot::MakeTrendPlot>(linked);
        }
        const QString path =
            QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(trendplot::libraryFileName));
        // RTLD_NOW resolves all of the library's symbols now, so a missing dependency fails here
        // and not on first use. RTLD_LOCAL keeps its symbols out of the global lookup. The handle
        // is never closed, so the maker stays callable for the rest of the run.
        void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        void *symbol = library ? ::dlsym(library, trendplot::makeTrendPlotSymbol) : nullptr;
        if (!symbol) {
            // dlerror describes whichever of dlopen or dlsym failed last.
            error = QString::fromLocal8Bit(::dlerror());
            return trendplot::MakeTrendPlot(nullptr);
        }
        return reinterpret_cast<trendplot::MakeTrendPlot>(symbol);
    }();
    // `failure` may be null for callers that only want the maker.
    if (failure) {
        *failure = error;
    }
    return maker;
}

QString chartLoadingText()
{
    return QStringLiteral("Loading\u2026");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The chart

QLabel *TrendChart::notEnoughDataNote(QWidget *parent)
{
    // The same text serves as the visible note and as its accessible name.
    auto *note = new QLabel(trends::notEnoughDataText(), parent);
    note->setObjectName(QStringLiteral("trendsNote"));
    note->setAccessibleName(trends::notEnoughDataText());
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(0, 8, 0, 8);
    kit::styleLabel(note, kit::TextStyle::caption, kit::Foreground::secondary);
    return note;
}

// The number of colours fixes how many lines the chart has for its whole life; setLines ignores
// extra lines and leaves missing ones empty.
TrendChart::TrendChart(Scale scale, std::vector<kit::SystemColor> colours, int height, QWidget *parent)
    : QWidget(parent), m_scale(scale), m_lineCount(colours.size())
{
    setFixedHeight(height);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QString failure;
    if (const trendplot::MakeTrendPlot make = plotMaker(&failure)) {
        trendplot::Style style;
        for (const kit::SystemColor colour : colours) {
            style.lineColours.push_back(kit::color(colour));
        }
        style.legendFont = kit::textFont(kit::TextStyle::caption);
        style.legendColour = kit::color(kit::Foreground::secondary);
        style.axisFont = kit::textFont(kit::TextStyle::caption2);
        style.axisColour = kit::color(kit::Foreground::secondary);
        style.gridColour = kit::color(kit::Foreground::quaternary);
        style.valueFormat = scale == Scale::percent ? QStringLiteral("%d%%") : QStringLiteral("%d");
        m_plot = make(style, this);
        m_body = m_plot->widget();
        layout->addWidget(m_body);
        // Before any data arrives, a one-minute span from the epoch with the 24-hour label format
        // gives the plot a valid time range.
        m_plot->setTimeAxis(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()),
                            QDateTime::fromMSecsSinceEpoch(60'000, QTimeZone::utc()), trends::timeAxisFormat(24),
                            trends::timeAxisTickCount(24));
        if (scale == Scale::percent) {
            // Percent always runs 0 to 100 with 5 marks, one every 25.
            m_plot->setValueAxis(100, 5);
        } else {
            // countAxis(0) yields step 1, max 1 and 2 marks, so an empty count chart shows 0 to 1.
            const trends::CountAxis axis = trends::countAxis(0);
            m_plot->setValueAxis(axis.max, axis.tickCount);
        }
    } else {
        auto *missing = new QLabel(QStringLiteral("Charts can't be shown: ") + failure, this);
        missing->setObjectName(QStringLiteral("chartUnavailable"));
        missing->setTextFormat(Qt::PlainText);
        missing->setWordWrap(true);
        missing->setAlignment(Qt::AlignCenter);
        kit::styleLabel(missing, kit::TextStyle::caption, kit::Foreground::secondary);
        m_body = missing;
        layout->addWidget(missing);
    }
    // Hidden until showLoading; it shares the layout with the body, so only one of the two is
    // shown at a time.
    m_loading = new QLabel(chartLoadingText(), this);
    m_loading->setObjectName(QStringLiteral("chartLoading"));
    m_loading->setAccessibleName(chartLoadingText());
    m_loading->setTextFormat(Qt::PlainText);
    m_loading->setAlignment(Qt::AlignCenter);
    kit::styleLabel(m_loading, kit::TextStyle::caption, kit::Foreground::secondary);
    m_loading->hide();
    layout->addWidget(m_loading);
    // Both vectors are sized to the line count here, so setLines and replacePoints can index them
    // without bounds checks.
    m_full.resize(m_lineCount);
    m_names.resize(m_lineCount);
}

QLineSeries *TrendChart::series(int index) const
{
    return m_plot ? m_plot->series(index) : nullptr;
}

QDateTimeAxis *TrendChart::timeAxis() const
{
    return m_plot ? m_plot->timeAxis() : nullptr;
}

QValueAxis *TrendChart::valueAxis() const
{
    return m_plot ? m_plot->valueAxis() : nullptr;
}

void TrendChart::setLines(const std::vector<trends::Line> &lines, qint64 firstTime, qint64 lastTime, int hours)
{
    // Across all lines, the highest count sets the value axis. It is taken before stepping, which
    // adds corners but no new values.
    double top = 0;
    for (size_t i = 0; i < m_lineCount; ++i) {
        // Any index without a matching line gets no name and no points, so the plot still receives
        // every line.
        const trends::Line *line = i < lines.size() ? &lines[i] : nullptr;
        m_names[i] = line ? line->name : QString();
        QVector<QPointF> points = line ? line->points : QVector<QPointF>();
        if (m_scale == Scale::count) {
            for (const QPointF &point : std::as_const(points)) {
                top = std::max(top, point.y());
            }
            // Only count lines become steps; percent lines stay as the samples were.
            points = trends::steps(points);
        }
        m_full[i] = std::move(points);
    }
    m_minX = static_cast<double>(firstTime);
    m_maxX = static_cast<double>(lastTime);
    m_hours = hours;
    // columns() is at least 1, so this sentinel forces replacePoints to thin again even when the
    // width has not changed.
    m_thinnedFor = -1;
    if (m_plot) {
        // A single moment still gets an axis a minute wide.
        const qint64 end = lastTime > firstTime ? lastTime : firstTime + 60'000;
        m_plot->setTimeAxis(QDateTime::fromMSecsSinceEpoch(firstTime, QTimeZone::utc()),
                            QDateTime::fromMSecsSinceEpoch(end, QTimeZone::utc()), trends::timeAxisFormat(hours),
                            trends::timeAxisTickCount(hours));
        // A percent chart keeps the fixed 0 to 100 axis set in the constructor.
        if (m_scale == Scale::count) {
            const trends::CountAxis axis = trends::countAxis(top);
            m_plot->setValueAxis(axis.max, axis.tickCount);
        }
    }
    replacePoints();
}

void TrendChart::showSeries(const trends::TrendSeries &series, const std::vector<trends::Line> &lines, int hours,
                            QLabel *note)
{
    m_loading->hide();
    m_body->show();
    // With one snapshot or none, the chart hides and the note shows. The lines are still set, so
    // the data is ready when the chart is shown again.
    setVisible(series.hasEnoughSnapshots());
    note->setVisible(!series.hasEnoughSnapshots());
    // A series whose hours is 0 has no known range, so the caller's range picks the axis format
    // and marks.
    setLines(lines, series.firstTime, series.lastTime, series.hours > 0 ? series.hours : hours);
}

void TrendChart::showLoading(QLabel *note)
{
    // The note is hidden and the chart itself is shown, so it keeps its fixed height while the
    // loading text stands in for the body.
    note->hide();
    m_body->hide();
    m_loading->show();
    show();
}

// Clamped to 1 so that a widget not yet laid out (width 0) still gives thinned a positive column
// count.
int TrendChart::columns() const
{
    // The chart's width: a little more than the plot area's, which is laid out only later.
    return std::max(1, width());
}

void TrendChart::replacePoints()
{
    const int wide = columns();
    // Resizes that leave the width unchanged, such as height-only changes, skip the thinning.
    if (wide == m_thinnedFor) {
        return;
    }
    m_thinnedFor = wide;
    if (m_plot) {
        for (size_t i = 0; i < m_lineCount; ++i) {
            // Every line is thinned against the same time span, so the pixel columns line up
            // across lines.
            m_plot->setLine(static_cast<int>(i), m_names[i], trends::thinned(m_full[i], m_minX, m_maxX, wide));
        }
    }
    m_drawn = m_plot ? m_plot->pointCount() : 0; // nothing is drawn without the plot
    // What assistive technology (and the end-to-end check) reads of the chart.
    setAccessibleDescription(QStringLiteral("%1 points, %2 hours").arg(m_drawn).arg(m_hours));
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    replacePoints(); // only when the width in columns changed
}

} // namespace vigilex::machinepage
