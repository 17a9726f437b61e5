// The data file: the save text built from a download's raw log, Save and Open.
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "logdata/line_rule.h"
#include "platform/afx.h"
#include "platform/safe_file.h"
#include "ui/logger_dlg.h"

namespace {

constexpr const char kFileFilter[] = "All Files (*.*)|*.*||";
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;  // 0x1004

CString Reason(int error) { return AfxFileErrorText(error); }

// Length of the header line up to and including its fourth comma (or its last one
// when it has fewer): the clock fields and the meter's header field.
std::size_t HeaderKeep(const char* p, std::size_t length) {
  std::size_t keep = 0;
  for (int field = 0; field < 4; ++field) {
    const void* comma = std::memchr(p + keep, ',', length - keep);
    if (!comma) break;
    keep = static_cast<std::size_t>(static_cast<const char*>(comma) - p) + 1;
  }
  return keep;
}

}  // namespace

void CLoggerDlg::buildSaveText() {
  m_saveText.Empty();
  m_headerSeen = false;
  const std::string& raw = m_rawLog.str();
  std::string& out = m_saveText.str();
  std::size_t pos = m_rawLogPos < raw.size() ? m_rawLogPos : raw.size();
  const std::uint32_t n = m_recordCount;
  out.reserve(raw.size() - pos + static_cast<std::size_t>(n) * 18 + 16);

  // The raw log is cut by the same line rule that took the lines while they came, so
  // the text gets exactly the header and the record lines that were counted. One
  // pass for the header and one per record; a pass without a complete line ends it.
  std::size_t begin = 0;
  std::size_t length = 0;
  for (std::uint64_t pass = 0; pass <= n; ++pass) {
    if (!logdata::NextLine(raw.data(), raw.size(), pos, begin, length)) break;
    if (!m_headerSeen) {
      out.assign(raw, begin, HeaderKeep(raw.data() + begin, length));
      logdata::AppendDecimal(out, n);
      out += "\r\n";
      m_headerSeen = true;
      continue;
    }
    TimeBase& tb = m_timeBase;
    tb.stampSecond += 30;
    if (tb.stampSecond > 59) {
      tb.stampSecond -= 60;
      if (++tb.stampMinute > 59) {
        tb.stampMinute = 0;
        if (++tb.stampHour > 23) {
          tb.stampHour = 0;
          ++tb.stampDay;
        }
      }
    }
    // "  D%u %u:%u:%u\r\n", written by hand: this runs once per record.
    char stamp[64];
    char* e = stamp;
    *e++ = ' ';
    *e++ = ' ';
    *e++ = 'D';
    e = logdata::PutDecimal(e, tb.stampDay);
    *e++ = ' ';
    e = logdata::PutDecimal(e, tb.stampHour);
    *e++ = ':';
    e = logdata::PutDecimal(e, tb.stampMinute);
    *e++ = ':';
    e = logdata::PutDecimal(e, tb.stampSecond);
    *e++ = '\r';
    *e++ = '\n';
    out.push_back('\n');
    out.append(raw, begin, length);
    out.append(stamp, static_cast<std::size_t>(e - stamp));
  }
  m_rawLogPos = static_cast<std::uint32_t>(pos);
}

void CLoggerDlg::OnSave() {
  if (m_downloading) return;
  const CString name = CTime::GetCurrentTime().Format("%Y-%m-%d-%H-%M-%S");
  // Choosing an existing file asks before it is replaced.
  CFileDialog dialog(FALSE, "txt", name, kFileDialogFlags | OFN_OVERWRITEPROMPT, kFileFilter, this);
  dialog.m_ofn.lpstrTitle = "Save Data";
  if (dialog.DoModal() == IDOK) {
    const CString path = dialog.GetPathName();
    SetWindowText(path);
    int error = 0;
    bool damaged = false;
    if (!AfxReplaceFile(path.str(), m_saveText.str(), error, damaged)) {
      const char* kept = damaged ? ".\nThe file may now be incomplete."
                                 : ".\nAn existing file of that name was left as it was.";
      MessageBox("The data could not be saved to\n" + path + "\n" + Reason(error) + kept, nullptr,
                 MB_ICONEXCLAMATION);
    }
  }
  UpdateData(FALSE);
  UpdateWindow();
}

void CLoggerDlg::OnOpen() {
  if (m_downloading) return;
  CFileDialog dialog(TRUE, "txt", nullptr, kFileDialogFlags, kFileFilter, this);
  dialog.m_ofn.lpstrTitle = "Open File";
  if (dialog.DoModal() == IDOK) {
    const CString path = dialog.GetPathName();
    SetWindowText(path);

    // The file is read whole before anything is changed: a file that cannot be
    // opened or read leaves the store, the page and the chart as they were.
    CFile file;
    CFileException error;
    std::string bytes;
    CString problem;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
      problem = "The file could not be opened:\n" + path + "\n" + Reason(error.m_lOsError) + ".";
    } else {
      const long long size = file.GetLength();
      if (size < 0) {
        problem = "The file could not be read:\n" + path + "\n" + Reason(file.LastError()) + ".";
      } else if (size > INT_MAX) {
        problem = "The file is too large to open:\n" + path;
      } else {
        try {
          bytes.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
          problem = "There is not enough memory to open the file:\n" + path;
        } catch (const std::length_error&) {
          problem = "There is not enough memory to open the file:\n" + path;
        }
        std::size_t got = 0;
        while (problem.IsEmpty() && got < bytes.size()) {
          const long n = file.Read(bytes.data() + got, bytes.size() - got);
          if (n < 0)
            problem = "The file could not be read:\n" + path + "\n" + Reason(file.LastError()) + ".";
          else if (n == 0)
            break;  // the file became shorter since it was opened
          else
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
      }
      file.Close();
    }

    // Without a complete header line it is no data file: the log shown stays.
    std::size_t headerEnd = 0, headerBegin = 0, headerLength = 0;
    if (problem.IsEmpty() && !logdata::NextLine(bytes.data(), bytes.size(), headerEnd, headerBegin, headerLength))
      problem = "The file is not a data file:\n" + path + "\nIt has no header line ending in CR LF.";

    if (!problem.IsEmpty()) {
      MessageBox(problem, nullptr, MB_ICONEXCLAMATION);
    } else {
      clearSamples();
      m_page = 0;
      m_lineBuf.Empty();
      m_headerSeen = false;
      m_saveText = CString(std::move(bytes));

      const std::string& data = m_saveText.str();
      std::uint32_t recordLines = 0;
      std::size_t pos = 0;
      std::size_t begin = 0;
      std::size_t length = 0;
      while (logdata::NextLine(data.data(), data.size(), pos, begin, length)) {
        const char* line = data.data() + begin;
        if (!m_headerSeen) {
          CString rest(line, static_cast<int>(length));
          m_dlHour = readNumber(takeField(rest));
          m_dlMinute = readNumber(takeField(rest));
          m_dlSecond = readNumber(takeField(rest));
          takeField(rest);  // the meter's header field
          m_recordCount = static_cast<std::uint32_t>(readNumber(rest));
          m_headerSeen = true;
          m_writeIndex = 0;
          computeTimeBase();
          continue;
        }
        if (recordLines < UINT32_MAX) ++recordLines;
        // Records past the header's count all land in the slot at the count; slots
        // past the store are never written.
        if (m_writeIndex < kSampleCapacity) {
          const logdata::RecordFields f = logdata::DecodeRecord(line, line + length);
          m_co2[m_writeIndex] = f.co2;
          m_tempF10[m_writeIndex] = logdata::ToFahrenheit10(f.temperatureC10);
          m_rh10[m_writeIndex] = f.rh10;
        }
        if (m_writeIndex < m_recordCount) ++m_writeIndex;
      }
      m_lineBuf = CString(data.substr(pos));
      RedrawChart();

      // The numbers told are those of the file's lines, not the header's count, which
      // may be anything (a "-1" reads as 4294967295).
      if (m_recordCount > kSampleCapacity) {
        CString text;
        if (recordLines > kSampleCapacity)
          text.Format(
              "The file holds %u samples, more than this tool can show.\n"
              "Only the first %u samples are shown; Save keeps the whole file.",
              recordLines, kSampleCapacity);
        else
          text.Format(
              "The file's header announces more samples than this tool can show, but the file holds %u.\n"
              "The first %u samples are shown, those missing as 0; Save keeps the whole file.",
              recordLines, kSampleCapacity);
        MessageBox(text, nullptr, MB_ICONEXCLAMATION);
      }
    }
  }
  UpdateData(FALSE);
  UpdateWindow();
}
