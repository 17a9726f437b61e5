// The time stamp detail: the values and the time of the sample under the mouse.
#include <algorithm>
#include <cstdint>

#include "chart/chart_rules.h"
#include "ui/logger_dlg.h"

namespace chart {

std::int64_t DetailSampleIndex(std::int64_t col, std::uint32_t page, std::uint32_t samplesPerMinute,
                               std::uint32_t startMinute, std::uint32_t stored) {
  if (stored == 0) return -1;
  const std::int64_t n = stored;
  const std::int64_t shift = static_cast<std::int64_t>(startMinute) * samplesPerMinute;
  std::int64_t k;
  if (page == 0) {
    // Left of the first sample: sample 0; right of the last: the last.
    if (col < shift)
      k = 0;
    else if (col < n + shift)
      k = col - shift;
    else
      k = n - 1;
  } else {
    const std::int64_t base = static_cast<std::int64_t>(page) * samplesPerMinute * kPageMinutes;
    k = col < n - base + shift ? base - shift + col : n - 1;
  }
  // A file's start minute above 59 can put a later page's column before sample 0.
  return std::clamp<std::int64_t>(k, 0, n - 1);
}

ClockTime DetailTimeAt(std::uint32_t col, std::uint32_t page, std::uint32_t samplesPerMinute, std::uint32_t startHour) {
  ClockTime t;
  if (samplesPerMinute == 0) return t;
  const std::uint32_t a = col + page * samplesPerMinute * kPageMinutes;
  const std::uint32_t hourColumns = 60 * samplesPerMinute;
  t.hour = (startHour + a / hourColumns) % 24;
  t.minute = (a % hourColumns) / samplesPerMinute;
  t.second = ((a % hourColumns) % samplesPerMinute) * 30;
  return t;
}

DetailLines DetailLinesFor(std::int32_t co2, std::int32_t tempF10, std::int32_t rh10, bool fahrenheit,
                           const ClockTime& time) {
  DetailLines lines;
  lines.co2.Format("CO2= %d PPM", co2);
  if (fahrenheit)
    lines.temperature.Format("Temperature=%.1f F", static_cast<double>(tempF10) * 0.1);
  else
    lines.temperature.Format("Temperature=%.1f C", (static_cast<double>(tempF10) - 320) * 0.05555555555555555);
  lines.humidity.Format("RH=%.1f ", static_cast<double>(rh10) * 0.1);
  lines.humidity += "%";
  lines.time.Format("Time: %d:%d:%d", static_cast<int>(time.hour), static_cast<int>(time.minute),
                    static_cast<int>(time.second));
  return lines;
}

}  // namespace chart

BOOL CLoggerDlg::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_MOUSEMOVE) {
    CRect frame;
    GetDlgItem(IDC_PLOT_FRAME)->GetWindowRect(&frame);
    if (frame.PtInRect(msg->pt)) ShowTimeStampDetail(msg->pt);
  }
  // The mouse move is never consumed.
  return CDialog::PreTranslateMessage(msg);
}

void CLoggerDlg::ShowTimeStampDetail(POINT screenPoint) {
  CRect frame;
  GetDlgItem(IDC_PLOT_FRAME)->GetWindowRect(&frame);
  // The canvas's client area starts 2 pixels inside the group box (its sunken edge),
  // so col 0 is the left axis at canvas column 90. Signed: the chart may lie left of
  // screen x = 0.
  const std::int64_t col = static_cast<std::int64_t>(screenPoint.x) - (static_cast<std::int64_t>(frame.left) + 92);
  if (col < 0 || col > chart::kColumns) return;

  // With no sample held there is nothing to list; the list keeps what it shows.
  const std::int64_t k =
      chart::DetailSampleIndex(col, m_page, m_samplesPerMinute, m_timeBase.startMinute, storedCount());
  if (k < 0) return;
  const auto slot = static_cast<std::size_t>(k);

  const chart::ClockTime time =
      chart::DetailTimeAt(static_cast<std::uint32_t>(col), m_page, m_samplesPerMinute, m_timeBase.startHour);
  const chart::DetailLines lines =
      chart::DetailLinesFor(m_co2[slot], m_tempF10[slot], m_rh10[slot], m_fahrenheit, time);

  m_detailList.ResetContent();
  m_detailList.AddString(lines.co2);
  m_detailList.AddString(lines.temperature);
  m_detailList.AddString(lines.humidity);
  m_detailList.AddString(lines.time);
}
