// The machine page's charts are drawn by a library the console loads when the first chart is made. This
// program neither links it nor has it beside itself, as an installation that lost the file would be.

#include "console/machine/TrendChart.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace vigilex;

TEST(TrendPlotLibrary, WithoutItTheChartSaysSoAndDrawsNothing)
{
    machinepage::TrendChart chart(machinepage::TrendChart::Scale::percent, {kit::SystemColor::blue}, 120);
    chart.resize(400, 120);
    chart.setLines({{QStringLiteral("CPU"), {QPointF(0, 10), QPointF(60'000, 20)}}}, 0, 60'000, 24);
    EXPECT_EQ(chart.series(0), nullptr);
    EXPECT_EQ(chart.timeAxis(), nullptr);
    EXPECT_EQ(chart.drawnPointCount(), 0);
    EXPECT_EQ(chart.accessibleDescription(), QStringLiteral("0 points, 24 hours"));
    const auto *missing = chart.findChild<QLabel *>(QStringLiteral("chartUnavailable"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().startsWith(QStringLiteral("Charts can't be shown: "))) << missing->text().toStdString();
    EXPECT_TRUE(missing->text().contains(QStringLiteral("libvigilex-trendplot.so"))) << missing->text().toStdString();
}
