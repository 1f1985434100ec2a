#pragma once
// The statistics popup's charts are drawn by QtCharts, which the program does
// not link: the popup's QML import loads it when the popup first opens. The
// two calls that feed the charts' series from C++ are in a library of this
// program of their own (built from Views/Popups/Charts/ beside the program),
// opened by StatsViewModel when the first series is handed to it.

#include <QList>
#include <QObject>
#include <QPointF>

namespace HDS::Client::Views::Popups::ChartsModule {

// Replaces the points of a line or area's series (a QXYSeries); anything
// else is left alone.
using ReplacePointsFunction = void (*)(QObject* series, const QList<QPointF>& points);
// Replaces the values of a bar set (a QBarSet); anything else is left alone.
using ReplaceValuesFunction = void (*)(QObject* set, const QList<qreal>& values);

inline constexpr const char* FileName = "libhds_charts.so";
inline constexpr const char* ReplacePointsName = "hds_charts_replace_points";
inline constexpr const char* ReplaceValuesName = "hds_charts_replace_values";

} // namespace HDS::Client::Views::Popups::ChartsModule
