// The three traces, the scale and unit buttons and paging with the Time control.
#include <cstdint>

#include "chart/chart_page.h"
#include "chart/chart_rules.h"
#include "ui/logger_dlg.h"

namespace chart {

int Co2Row(std::uint32_t co2Scale, std::int32_t ppm) {
  // Below zero the value lies under the band: its bottom row, as for 0 ppm.
  if (ppm < 0) return kCo2Bottom;
  const double e = (static_cast<double>(co2Scale) * static_cast<double>(ppm)) * 0.008;
  if (e > 405) return 0;
  return static_cast<int>(405 - e);
}

namespace {

// A band of 100 rows around its middle value; h is the height above the middle.
int BandRow(double h, int top, int bottom) {
  if (h > 50) return top;
  if (h + 50 < 0) return bottom;
  return static_cast<int>((bottom - h) - 50);
}

}  // namespace

int TemperatureRow(std::uint32_t rhtScale, std::int32_t tempF10) {
  const double h = (static_cast<double>(tempF10) * 0.1 - 32 - 50) * static_cast<double>(rhtScale);
  return BandRow(h, kTempTop, kTempBottom);
}

int HumidityRow(std::uint32_t rhtScale, std::int32_t rh10) {
  const double h = (static_cast<double>(rh10) * 0.1 - 50) * static_cast<double>(rhtScale);
  return BandRow(h, kRhTop, kRhBottom);
}

TraceStep TraceStepAt(std::uint32_t page, std::uint32_t samplesPerMinute, std::uint32_t startMinute,
                      std::uint32_t stored, int i) {
  const std::int64_t s = samplesPerMinute;
  const std::int64_t shift = static_cast<std::int64_t>(startMinute) * s;
  TraceStep step;
  if (page == 0) {
    // The trace begins startMinute minutes after the full hour of the left axis.
    if (shift + i >= kColumns) return step;
    step.k = i;
    step.x = static_cast<int>(kLeftAxis + shift + i);
  } else {
    step.k = static_cast<std::int64_t>(page) * s * kPageMinutes - shift + i;
    step.x = kLeftAxis + i;
  }
  // Both ends of the segment must be stored samples; a file's start minute above 59
  // can move k below 1 on a later page.
  step.drawn = step.k >= 1 && step.k < static_cast<std::int64_t>(stored);
  return step;
}

std::uint32_t LastPage(std::uint32_t stored, std::uint32_t samplesPerMinute) {
  if (samplesPerMinute == 0) return 0;
  return (stored / samplesPerMinute) / kPageMinutes;
}

void DrawTraces(CPlotCanvas& canvas, const PageSettings& settings, const TimeBase& timeBase, const std::int32_t* co2,
                const std::int32_t* tempF10, const std::int32_t* rh10, std::uint32_t stored) {
  const std::uint32_t co2Scale = settings.co2Scale;
  const std::uint32_t rhtScale = settings.rhtScale;
  for (int i = 1; i <= 719; ++i) {
    const TraceStep step = TraceStepAt(settings.page, settings.samplesPerMinute, timeBase.startMinute, stored, i);
    if (!step.drawn) continue;
    const auto k = static_cast<std::size_t>(step.k);
    const int x = step.x;
    canvas.PixelLine(x - 1, x, Co2Row(co2Scale, co2[k - 1]), Co2Row(co2Scale, co2[k]), kCo2TraceColor);
    canvas.PixelLine(x - 1, x, TemperatureRow(rhtScale, tempF10[k - 1]), TemperatureRow(rhtScale, tempF10[k]),
                     kTempTraceColor);
    canvas.PixelLine(x - 1, x, HumidityRow(rhtScale, rh10[k - 1]), HumidityRow(rhtScale, rh10[k]), kRhTraceColor);
  }
}

}  // namespace chart

void CLoggerDlg::RedrawChart() {
  DrawChartFrame();  // also recomputes the time base
  chart::DrawTraces(m_canvas, chart::PageSettings{m_samplesPerMinute, m_co2Scale, m_rhtScale, m_fahrenheit, m_page},
                    m_timeBase, m_co2, m_tempF10, m_rh10, storedCount());
}

namespace {

// Every change of scale, unit or page is shown at once.
void ShowChartChange(CLoggerDlg& dlg) {
  dlg.RedrawChart();
  dlg.UpdateData(FALSE);
  dlg.UpdateWindow();
}

}  // namespace

void CLoggerDlg::OnCo2ScaleUp() {
  if (m_downloading) return;
  KillTimer(kDownloadPollTimer);
  switch (m_co2Scale) {
    case 1:
      m_co2Scale = 5;
      break;
    case 5:
      m_co2Scale = 10;
      break;
    case 10:
      m_co2Scale = 25;
      break;
    default:
      break;
  }
  ShowChartChange(*this);
}

void CLoggerDlg::OnCo2ScaleDown() {
  if (m_downloading) return;
  KillTimer(kDownloadPollTimer);
  switch (m_co2Scale) {
    case 25:
      m_co2Scale = 10;
      break;
    case 10:
      m_co2Scale = 5;
      break;
    case 5:
      m_co2Scale = 1;
      break;
    default:
      break;
  }
  ShowChartChange(*this);
}

void CLoggerDlg::OnRhtScaleUp() {
  if (m_downloading) return;
  KillTimer(kDownloadPollTimer);
  switch (m_rhtScale) {
    case 1:
      m_rhtScale = 2;
      break;
    case 2:
      m_rhtScale = 4;
      break;
    default:
      break;
  }
  ShowChartChange(*this);
}

void CLoggerDlg::OnRhtScaleDown() {
  if (m_downloading) return;
  KillTimer(kDownloadPollTimer);
  switch (m_rhtScale) {
    case 4:
      m_rhtScale = 2;
      break;
    case 2:
      m_rhtScale = 1;
      break;
    default:
      break;
  }
  ShowChartChange(*this);
}

void CLoggerDlg::OnCelsius() {
  if (m_downloading) return;
  m_fahrenheit = false;
  ShowChartChange(*this);
}

void CLoggerDlg::OnFahrenheit() {
  if (m_downloading) return;
  m_fahrenheit = true;
  ShowChartChange(*this);
}

void CLoggerDlg::OnTimeSpinDelta(NMHDR* notification, LRESULT* result) {
  if (!m_downloading) {
    const int delta = notification ? reinterpret_cast<NMUPDOWN*>(notification)->iDelta : 0;
    if (delta == 1) {
      // One page earlier.
      if (m_page > 0) --m_page;
      RedrawChart();
    } else if (delta == -1) {
      // One page later, as far as the stored samples reach.
      if (m_page < chart::LastPage(storedCount(), m_samplesPerMinute)) ++m_page;
      RedrawChart();
    }
    UpdateData(FALSE);
    UpdateWindow();
  }
  // Lets the control carry out the change of its own position.
  if (result) *result = 0;
}
