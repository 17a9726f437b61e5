// The registrar: runs REGISTRY scripts against the registry store.
//
//   script := (root '{' body '}')*
//   body   := (key | 'val' name '=' type value)*
//   key    := ['NoRemove' | 'ForceRemove' | 'Delete'] name ['=' type value] ['{' body '}']
//   type   := 's' | 'd'      names and values: bare words or 'quoted' ('' is a quote)
//
// %name% is replaced from the table before the script is read (%% is a percent sign).
// The whole script is parsed before anything is written, so a malformed script
// changes nothing.
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/registry.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

bool Substitute(const char* script, const AfxRegMapEntry* replacements, std::string& out) {
  out.clear();
  for (const char* p = script; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* end = p + 1;
    while (*end && *end != '%') ++end;
    if (!*end) return false;  // unterminated
    std::string name(p + 1, end);
    p = end;
    if (name.empty()) {
      out += '%';
      continue;
    }
    const AfxRegMapEntry* found = nullptr;
    for (const AfxRegMapEntry* r = replacements; r && r->key; ++r)
      if (EqualNoCase(name, r->key)) found = r;
    if (!found) return false;  // the registrar refuses unknown replacements
    out += found->data ? found->data : "";
  }
  return true;
}

struct Token {
  enum Kind { kWord, kQuoted, kOpen, kClose, kEquals, kEnd, kError } kind = kEnd;
  std::string text;
  bool isName() const { return kind == kWord || kind == kQuoted; }
  bool isKeyword(const char* k) const { return kind == kWord && EqualNoCase(text, k); }
};

class Lexer {
 public:
  explicit Lexer(const std::string& text) : m_text(text) {}

  Token next() {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    Token t;
    if (m_pos >= m_text.size()) return t;
    char c = m_text[m_pos];
    if (c == '{' || c == '}' || c == '=') {
      ++m_pos;
      t.kind = c == '{' ? Token::kOpen : c == '}' ? Token::kClose : Token::kEquals;
      return t;
    }
    if (c == '\'') {
      ++m_pos;
      for (;;) {
        if (m_pos >= m_text.size()) {
          t.kind = Token::kError;
          return t;
        }
        char d = m_text[m_pos++];
        if (d == '\'') {
          if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
            t.text += '\'';
            ++m_pos;
            continue;
          }
          t.kind = Token::kQuoted;
          return t;
        }
        t.text += d;
      }
    }
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]) && m_text[m_pos] != '{' && m_text[m_pos] != '}' &&
           m_text[m_pos] != '=' && m_text[m_pos] != '\'')
      t.text += m_text[m_pos++];
    t.kind = Token::kWord;
    return t;
  }

  Token peek() {
    size_t saved = m_pos;
    Token t = next();
    m_pos = saved;
    return t;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  const std::string& m_text;
  size_t m_pos = 0;
};

struct Node {
  enum Flag { kNone, kNoRemove, kForceRemove, kDelete } flag = kNone;
  std::string name;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<Node> children;
};

bool ParseTypedValue(Lexer& lexer, std::string& value) {
  Token type = lexer.next();
  if (!(type.isKeyword("s") || type.isKeyword("d"))) return false;
  Token v = lexer.next();
  if (!v.isName()) return false;
  value = v.text;
  return true;
}

// Reads the body up to and including its closing brace.
bool ParseBody(Lexer& lexer, Node& parent, bool rootLevel, int depth) {
  if (depth > 64) return false;  // a pathological script must not exhaust the stack
  for (;;) {
    Token t = lexer.next();
    if (t.kind == Token::kClose) return true;
    if (!t.isName()) return false;
    if (!rootLevel && t.isKeyword("val")) {
      Token name = lexer.next();
      if (!name.isName() || lexer.next().kind != Token::kEquals) return false;
      std::string value;
      if (!ParseTypedValue(lexer, value)) return false;
      parent.values.emplace_back(name.text, value);
      continue;
    }
    Node node;
    if (t.isKeyword("NoRemove") || t.isKeyword("ForceRemove") || t.isKeyword("Delete")) {
      node.flag = t.isKeyword("NoRemove")      ? Node::kNoRemove
                  : t.isKeyword("ForceRemove") ? Node::kForceRemove
                                               : Node::kDelete;
      t = lexer.next();
      if (!t.isName()) return false;
    }
    if (t.text.empty() || t.text.find('\\') != std::string::npos) return false;
    node.name = t.text;
    if (lexer.peek().kind == Token::kEquals) {
      lexer.next();
      if (!ParseTypedValue(lexer, node.defaultValue)) return false;
      node.hasDefault = true;
    }
    if (lexer.peek().kind == Token::kOpen) {
      lexer.next();
      if (!ParseBody(lexer, node, false, depth + 1)) return false;
    }
    parent.children.push_back(std::move(node));
  }
}

bool ParseScript(const std::string& text, std::vector<Node>& roots) {
  static const char* const kRoots[] = {
      "HKCR", "HKCU", "HKLM", "HKU", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  Lexer lexer(text);
  for (;;) {
    Token t = lexer.next();
    if (t.kind == Token::kEnd) return true;
    bool known = false;
    for (const char* r : kRoots) known = known || t.isKeyword(r);
    if (!known || lexer.next().kind != Token::kOpen) return false;
    Node root;
    root.flag = Node::kNoRemove;  // a root is never removed
    root.name = t.text;
    if (!ParseBody(lexer, root, true, 0)) return false;
    roots.push_back(std::move(root));
  }
}

bool Register(const Node& node, const std::string& path) {
  if (node.flag == Node::kDelete) {
    AfxRegDeleteKey(path.c_str());  // absent already: nothing to do
    return true;
  }
  if (node.flag == Node::kForceRemove) AfxRegDeleteKey(path.c_str());
  if (!AfxRegCreateKey(path.c_str())) return false;
  if (node.hasDefault && !AfxRegSetValue(path.c_str(), "", node.defaultValue.c_str())) return false;
  for (const auto& [name, data] : node.values)
    if (!AfxRegSetValue(path.c_str(), name.c_str(), data.c_str())) return false;
  for (const Node& child : node.children)
    if (!Register(child, path + "\\" + child.name)) return false;
  return true;
}

void Unregister(const Node& node, const std::string& path) {
  if (node.flag == Node::kDelete) return;  // acts on registration only
  if (node.flag != Node::kNoRemove) {
    AfxRegDeleteKey(path.c_str());  // with everything below it; absent is fine
    return;
  }
  for (const auto& value : node.values) AfxRegDeleteValue(path.c_str(), value.first.c_str());
  for (const Node& child : node.children) Unregister(child, path + "\\" + child.name);
}

}  // namespace

HRESULT AfxRegistrarRun(const char* script, BOOL doRegister, const AfxRegMapEntry* replacements) {
  if (!script) return E_FAIL;
  std::string text;
  if (!Substitute(script, replacements, text)) return E_FAIL;
  std::vector<Node> roots;
  if (!ParseScript(text, roots)) return E_FAIL;
  for (const Node& root : roots) {
    for (const Node& child : root.children) {
      const std::string path = root.name + "\\" + child.name;
      if (!doRegister)
        Unregister(child, path);
      else if (!Register(child, path))
        return E_FAIL;
    }
  }
  return S_OK;
}
