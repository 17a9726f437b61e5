// The About box: the icon, the product name with its version, and one line on what
// the tool is for. Everything it shows is in its template.
#include "ui/about_dlg.h"

#include "ui/resource.h"
#include "ui/resources.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) { EnsureLoggerResources(); }

void CAboutDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

// The table is empty: OK and cancel take the dialog defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop
