// Inside the layer only: the dialogs' modal runs.
#pragma once

class CDialog;

// The dialog whose modal loop runs innermost, or null.
CDialog* AfxActiveModalDialog();
