// Inside the layer only: the one crossing of text between CString and Qt. CString
// holds bytes; the layer reads them as UTF-8 (the encoding of Linux file names and of
// the user's locale) both ways, so a name shows as it is and comes back byte for byte.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/cstring.h"

// A C string (null reads as empty) as Qt text.
inline QString AfxToQt(const char* text) { return QString::fromUtf8(text ? text : ""); }
// Every byte of the CString, NUL bytes included.
inline QString AfxToQt(const CString& text) {
  return QString::fromUtf8(text.GetString(), static_cast<qsizetype>(text.GetLength()));
}
// Qt text as CString bytes.
inline CString AfxFromQt(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return CString(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}
// Qt text as the bytes a C string buffer receives.
inline QByteArray AfxBytesOf(const QString& text) { return text.toUtf8(); }
