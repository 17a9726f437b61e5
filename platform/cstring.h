// CString: a growable 8-bit string that keeps every byte, NUL bytes included.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

class CString {
 public:
  CString() = default;
  CString(const char* s) : m_s(s ? s : "") {}  // NOLINT(google-explicit-constructor)
  CString(const char* s, int length) : m_s(s ? s : "", s ? static_cast<size_t>(length < 0 ? 0 : length) : 0) {}
  CString(char ch, int repeat = 1) : m_s(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch) {}
  CString(std::string s) : m_s(std::move(s)) {}  // NOLINT(google-explicit-constructor)
  CString(std::string_view s) : m_s(s) {}        // NOLINT(google-explicit-constructor)

  int GetLength() const { return static_cast<int>(m_s.size()); }
  BOOL IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  char GetAt(int i) const { return m_s[static_cast<size_t>(i)]; }
  void SetAt(int i, char c) { m_s[static_cast<size_t>(i)] = c; }
  char operator[](int i) const { return m_s[static_cast<size_t>(i)]; }

  // The bytes, NUL-terminated (a NUL inside ends the C view early, never the string).
  operator const char*() const { return m_s.c_str(); }  // NOLINT(google-explicit-constructor)
  const char* GetString() const { return m_s.c_str(); }
  const std::string& str() const { return m_s; }
  std::string& str() { return m_s; }

  CString& operator=(const char* s) {
    m_s = s ? s : "";
    return *this;
  }
  CString& operator+=(const CString& s) {
    m_s += s.m_s;
    return *this;
  }
  CString& operator+=(const char* s) {
    if (s) m_s += s;
    return *this;
  }
  CString& operator+=(char c) {
    m_s.push_back(c);
    return *this;
  }
  void AppendChar(char c) { m_s.push_back(c); }
  void Append(const char* s, int length) {
    if (s && length > 0) m_s.append(s, static_cast<size_t>(length));
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

  // printf-style formatting into this string.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Index of the first occurrence at or after start, or -1.
  int Find(char c, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char c) const;

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  // Removes count bytes at index; returns the new length.
  int Delete(int index, int count = 1);
  int Insert(int index, const char* s);
  int Replace(const char* old, const char* with);
  int CompareNoCase(const char* s) const;
  void MakeLower();
  void MakeUpper();
  void TrimLeft();
  void TrimRight();

  // MFC's writable buffer access.
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

 private:
  std::string m_s;
};
