// The document viewer: pages as paragraphs and links, and where taps go.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/Application.h"
#include "platform/ui/DocumentView.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace corvane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The about page: links are handed to the application to open, not followed.
class AboutScreen : public ViewController, public DocumentViewDelegate {
 public:
  // The screen makes itself the document's delegate at construction, before any load, so every
  // request, the first one included, is asked about.
  explicit AboutScreen(std::string path) : path_(std::move(path)) { document.setDelegate(this); }
  void loadView() override { addSubview(document); }
  void viewDidLoad() override { document.loadFile(path_); }
  // Each request is recorded as its numeric navigation type followed by the address. Non-link
  // loads, and links while openOutside is false, return true so the view loads them. A clicked
  // link with openOutside set goes to the application and returns false, so the page stays.
  bool shouldStartLoad(DocumentView&, const std::string& url, NavigationType type) override {
    asked.push_back(std::to_string(static_cast<int>(type)) + " " + url);
    if (type != NavigationType::LinkClicked || !openOutside) return true;
    // Application::shared needs a live Application; here that is the fixture's app_.
    Application::shared().openURL(url);
    return false;
  }
  DocumentView document;
  std::vector<std::string> asked;
  bool openOutside = true;

 private:
  std::string path_;
};

class DocumentViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id, so separate test processes never share files.
    dir_ = std::filesystem::temp_directory_path() / ("corvane-ui-doc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The page has a head with title and style, a script, and a paragraph with runs of spaces and
    // a newline. The first test expects all of that head and script text dropped and the
    // whitespace collapsed.
    write("about.html",
          "<html><head><title>About</title><style>p{}</style></head><body>"
          "<h1>Corvane</h1><p>A password   safe.\n Visit <a href=\"http://example.org/x\">the site</a> today.</p>"
          "<p><a href=\"more.html\">More</a></p><script>var a;</script></body></html>");
    write("more.html", "<p>Second page</p>");
    app_.setURLHandler([this](const std::string& url) { opened_.push_back(url); });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary, so the file is flushed and closed before the statement ends and any
  // screen loads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  std::filesystem::path dir_;
  Application app_;
  HeadlessDriver driver_{app_};
  std::vector<std::string> opened_;
};

TEST_F(DocumentViewTest, PageShowsParagraphsAndLinksWithoutHeadOrScripts) {
  app_.window().setRootViewController(std::make_shared<AboutScreen>((dir_ / "about.html").string()));
  // Lines are indented two spaces. Each link sits on its own line in angle brackets, and the text
  // after it resumes on the next line.
  EXPECT_EQ(driver_.screen(),
            "  Corvane\n"
            "  A password safe. Visit\n"
            "  <the site>\n"
            "  today.\n"
            "  <More>\n");
}

TEST_F(DocumentViewTest, TappedLinkAsksTheDelegateAndGoesToOpenURL) {
  auto about = std::make_shared<AboutScreen>((dir_ / "about.html").string());
  app_.window().setRootViewController(about);
  driver_.tap("the site");
  EXPECT_THAT(opened_, ElementsAre("http://example.org/x"));
  // A tapped link is reported with type 0, per this expectation.
  EXPECT_THAT(about->asked.back(), "0 http://example.org/x");
  EXPECT_TRUE(driver_.sees("Corvane")) << "the page stays as it was";
}

TEST_F(DocumentViewTest, AllowedLocalLinkShowsTheOtherDocument) {
  auto about = std::make_shared<AboutScreen>((dir_ / "about.html").string());
  // With openOutside false, the relative "more.html" is loaded against about.html's directory and
  // replaces the shown page.
  about->openOutside = false;
  app_.window().setRootViewController(about);
  driver_.tap("More");
  EXPECT_EQ(driver_.screen(), "  Second page\n");
  EXPECT_EQ(about->document.url(), "file://" + (dir_ / "more.html").string());
}

// Pages are UTF-8 without saying so; a page nested deeper than any real one
// is refused rather than walked into the stack's end.
TEST_F(DocumentViewTest, Utf8TextShowsAndAbsurdNestingIsRefused) {
  write("utf8.html", "<p>caf\xC3\xA9 \xE2\x82\xAC</p>");
  app_.window().setRootViewController(std::make_shared<AboutScreen>((dir_ / "utf8.html").string()));
  EXPECT_EQ(driver_.screen(), "  caf\xC3\xA9 \xE2\x82\xAC\n");

  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  // 200000 opening divs are never closed. The check only requires that the text does not show; it
  // does not fix what appears instead.
  write("deep.html", deep + "deep text");
  app_.window().setRootViewController(std::make_shared<AboutScreen>((dir_ / "deep.html").string()));
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("deep text")));
}

TEST_F(DocumentViewTest, DocumentsItCannotShowSaySo) {
  write("handbook.pdf", "%PDF-1.4");
  app_.window().setRootViewController(std::make_shared<AboutScreen>((dir_ / "handbook.pdf").string()));
  // The expected message is kCannotShow directly followed by the file name.
  EXPECT_THAT(driver_.screen(), HasSubstr(std::string(DocumentView::kCannotShow) + "handbook.pdf"));
}

}  // namespace
}  // namespace corvane::platform
