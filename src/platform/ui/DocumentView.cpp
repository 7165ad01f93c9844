/*
 * Turns a local file or an HTML string into a list of text and link blocks for layout. Files are
 * read whole: .html and .htm go through the HTML parser and a recursive walk that gathers
 * paragraphs and links, .txt gives one block per line, and any other extension a single notice.
 * Relative links are resolved against the current file URL; a tapped link is shown only if it is a
 * file URL the delegate allows.
 */
#include "platform/ui/DocumentView.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/ui/ScreenLayout.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlHandles.h"

namespace corvane::platform {
namespace {

constexpr const char* kFileScheme = "file://";

// A scheme is a letter, then letters, digits, +, - or ., then ':': "mailto:x" passes, while
// "page.html" and ":x" do not.
bool hasScheme(const std::string& url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.')) ++i;
  return i > 0 && i < url.size() && url[i] == ':' && std::isalpha(static_cast<unsigned char>(url[0]));
}

// Turns the HTML tree into paragraphs and links.
class BlockCollector {
 public:
  BlockCollector(std::vector<DocumentView::Block>& blocks, std::function<std::string(const std::string&)> resolve)
      : blocks_(blocks), resolve_(std::move(resolve)) {}

  // Visits siblings in order: text and CDATA join the current paragraph, skipped elements drop
  // their whole subtree, links become blocks of their own, and block elements end the paragraph
  // before and after their children.
  void walk(xmlNode* node) {
    for (; node; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        append(reinterpret_cast<const char*>(node->content));
        continue;
      }
      if (node->type != XML_ELEMENT_NODE) continue;
      std::string name = reinterpret_cast<const char*>(node->name);
      if (kSkipped.count(name)) continue;
      if (name == "a") {
        link(node);
        continue;
      }
      bool block = kBlocks.count(name) > 0;
      if (block) flush();
      walk(node->children);
      if (block) flush();
    }
  }
  void flush() {
    std::string text = trimmed(paragraph_);
    if (!text.empty()) blocks_.push_back({text, {}});
    paragraph_.clear();
  }

 private:
  static std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  void append(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) {
      // Whitespace runs collapse to one space and leading whitespace is dropped: "a \n b" becomes
      // "a b".
      if (std::isspace(static_cast<unsigned char>(*p))) {
        if (!paragraph_.empty() && paragraph_.back() != ' ') paragraph_ += ' ';
      } else {
        paragraph_ += *p;
      }
    }
  }
  void link(xmlNode* node) {
    UniqueXmlChar href(xmlGetProp(node, reinterpret_cast<const xmlChar*>("href")));
    if (!href) {
      walk(node->children);
      return;
    }
    std::string target = reinterpret_cast<const char*>(href.get());
    // Text before the link becomes its own paragraph, so the link text is gathered alone.
    flush();
    walk(node->children);
    std::string text = trimmed(paragraph_);
    paragraph_.clear();
    // An empty link text falls back to the raw href, while the block's url is the resolved target.
    blocks_.push_back({text.empty() ? target : text, resolve_(target)});
  }

  static inline const std::set<std::string> kSkipped{"head", "script", "style", "title"};
  static inline const std::set<std::string> kBlocks{"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                                                    "tr", "table", "pre", "blockquote", "dt", "dd", "hr", "section",
                                                    "article", "header", "footer", "body"};
  std::vector<DocumentView::Block>& blocks_;
  std::function<std::string(const std::string&)> resolve_;
  std::string paragraph_;
};

}  // namespace

void DocumentView::loadFile(const std::string& path) {
  // The delegate sees the absolute, normalized file URL with type Other and can stop the load.
  std::string url = kFileScheme + std::filesystem::absolute(path).lexically_normal().string();
  if (delegate_ && !delegate_->shouldStartLoad(*this, url, DocumentViewDelegate::NavigationType::Other)) return;
  show(path);
}

void DocumentView::show(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file leaves the current blocks and URL unchanged.
  if (!in) {
    if (delegate_) delegate_->didFailLoad(*this, "cannot read " + path);
    return;
  }
  std::ostringstream content;
  content << in.rdbuf();
  std::string base = kFileScheme + std::filesystem::absolute(path).lexically_normal().string();
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".html" || extension == ".htm") {
    loadHTML(content.str(), base);
    return;
  }
  url_ = base;
  blocks_.clear();
  // Any extension other than .txt, including none, shows only the notice with the file name.
  if (extension != ".txt") {
    blocks_.push_back({kCannotShow + std::filesystem::path(path).filename().string(), {}});
    return;
  }
  std::istringstream lines(content.str());
  // One block per line, empty lines included; a trailing newline adds no extra block.
  for (std::string line; std::getline(lines, line);) blocks_.push_back({line, {}});
}

void DocumentView::loadHTML(std::string_view html, std::string baseURL) {
  url_ = std::move(baseURL);
  // Blocks are cleared before parsing, so a parse failure leaves the view empty under the new URL.
  blocks_.clear();
  // Nesting is bounded by the XML layer, so the recursive walk cannot exhaust the stack.
  auto doc = XmlDocument::initWithHTMLString(html);
  if (!doc) {
    if (delegate_) delegate_->didFailLoad(*this, "not a readable page");
    return;
  }
  BlockCollector collector(blocks_, [this](const std::string& href) { return resolve(href); });
  collector.walk(xmlDocGetRootElement(doc->xmlDocPointer()));
  collector.flush();
}

std::string DocumentView::resolve(const std::string& href) const {
  // Absolute URLs pass through, and without a file base URL the href is returned unchanged.
  if (hasScheme(href)) return href;
  if (url_.rfind(kFileScheme, 0) != 0) return href;
  std::string path = url_.substr(std::char_traits<char>::length(kFileScheme));
  if (!href.empty() && href[0] == '#') return kFileScheme + path + href;
  if (!href.empty() && href[0] == '/') return kFileScheme + href;
  return kFileScheme + (std::filesystem::path(path).parent_path() / href).lexically_normal().string();
}

void DocumentView::tapLink(const std::string& url) {
  if (delegate_ && !delegate_->shouldStartLoad(*this, url, DocumentViewDelegate::NavigationType::LinkClicked)) return;
  if (url.rfind(kFileScheme, 0) != 0) return;  // only local documents can be shown here
  std::string path = url.substr(std::char_traits<char>::length(kFileScheme));
  if (size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
  show(path);
}

void DocumentView::layout(ScreenLayout& screen) {
  for (const Block& b : blocks_) {
    ScreenLayout::Element e;
    e.kind = b.url.empty() ? ScreenLayout::Element::Kind::Text : ScreenLayout::Element::Kind::Link;
    e.text = b.text;
    if (!b.url.empty()) {
      std::string url = b.url;
      // The URL is copied into the closure, but this is captured too, so the view must outlive the
      // element.
      e.tap = [this, url] { tapLink(url); };
    }
    screen.add(std::move(e));
  }
}

}  // namespace corvane::platform
