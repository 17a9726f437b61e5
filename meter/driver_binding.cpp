// Placeholder: driver binding and guarded calls (owner: meter).
#include "ui/logger_dlg.h"

void CLoggerDlg::LoadDriver() {}
FT_STATUS CLoggerDlg::ftListDevices(void*, void*, std::uint32_t) { return 1; }
FT_STATUS CLoggerDlg::ftOpen(int) { return 1; }
FT_STATUS CLoggerDlg::ftClose() { return 1; }
FT_STATUS CLoggerDlg::ftResetDevice() { return 1; }
FT_STATUS CLoggerDlg::ftPurge(std::uint32_t) { return 1; }
FT_STATUS CLoggerDlg::ftSetTimeouts(std::uint32_t, std::uint32_t) { return 1; }
FT_STATUS CLoggerDlg::ftSetFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) { return 1; }
FT_STATUS CLoggerDlg::ftSetBaudRate(std::uint32_t) { return 1; }
FT_STATUS CLoggerDlg::ftSetDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) { return 1; }
FT_STATUS CLoggerDlg::ftGetQueueStatus(std::uint32_t*) { return 1; }
FT_STATUS CLoggerDlg::ftRead(void*, std::uint32_t, std::uint32_t*) { return 1; }
FT_STATUS CLoggerDlg::ftWrite(void*, std::uint32_t, std::uint32_t*) { return 1; }
