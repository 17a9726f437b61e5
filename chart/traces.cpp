// The three traces of a page drawn on a canvas, by the rows and steps of chart_rules.h.
#include <cstdint>

#include "chart/chart_page.h"
#include "chart/chart_rules.h"
#include "chart/plot_canvas.h"

namespace chart {

void DrawTraces(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase,
                const logdata::Samples& samples, std::uint32_t stored, const std::uint8_t* held) {
  const std::int32_t* co2 = samples.co2;
  const std::int32_t* tempF10 = samples.tempF10;
  const std::int32_t* rh10 = samples.rh10;
  const std::uint32_t co2Scale = settings.co2Scale;
  const std::uint32_t rhtScale = settings.rhtScale;
  for (int i = 1; i <= 719; ++i) {
    const TraceStep step = TraceStepAt(settings.page, settings.samplesPerMinute, timeBase.startMinute, stored, i);
    if (!step.drawn) continue;
    const auto k = static_cast<std::size_t>(step.k);
    // A gap in the samples is left empty: no segment leads into or out of it.
    if (held && (!held[k - 1] || !held[k])) continue;
    const int x = step.x;
    canvas.PixelLine(x - 1, x, Co2Row(co2Scale, co2[k - 1]), Co2Row(co2Scale, co2[k]), kCo2TraceColor);
    canvas.PixelLine(x - 1, x, TemperatureRow(rhtScale, tempF10[k - 1]), TemperatureRow(rhtScale, tempF10[k]),
                     kTempTraceColor);
    canvas.PixelLine(x - 1, x, HumidityRow(rhtScale, rh10[k - 1]), HumidityRow(rhtScale, rh10[k]), kRhTraceColor);
  }
}

}  // namespace chart
