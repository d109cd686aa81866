// The four built help files read back by readers that are not their compiler: enum_chmLib lists
// what each file holds, extract_chmLib takes it apart. Each must hold every page of its contents
// tree, the contents and the index (pointing only at pages it holds), the pictures as they are in the
// sources, the compiled index and full-text search, and pages whose links and pictures all resolve;
// its messages page must quote the messages of its language's package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Guide {
  const char* file;    // TavrinNl
  const char* folder;  // nl
};
void PrintTo(const Guide& g, std::ostream* os) { *os << g.file; }
const Guide kGuides[] = {{"TavrinNl", "nl"}, {"TavrinEn", "en"}, {"TavrinFr", "fr"}, {"TavrinGe", "ge"}};

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Page names of a guide's contents.txt, in order.
std::vector<std::string> ContentsPages(const std::string& folder) {
  std::vector<std::string> pages;
  std::istringstream in(Read(std::string(HELP_SOURCE_DIR) + "/" + folder + "/contents.txt"));
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos || line[a] == '[') continue;
    pages.push_back(line.substr(a));
  }
  return pages;
}

// The messages of a package's texts.h ("#define T_3007 ..."), decoded from the resource compiler's
// escapes into code page 1252 bytes, as the pages hold them; "%s" and "%d" dropped, since the guide
// shows its own words there, and line breaks as the pages write them.
std::vector<std::pair<std::string, std::string>> Messages(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> all;
  std::istringstream in(Read(std::string(LANG_SOURCE_DIR) + "/" + folder + "/texts.h"));
  std::string line;
  std::regex define("^#define T_(3[0-9]{3}) \"(.*)\"$");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, define)) continue;
    std::string raw = m[2], text;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char n = raw[i + 1];
        if (n >= '0' && n <= '7') {
          int v = 0, k = 0;
          while (k < 3 && i + 1 + k < raw.size() && raw[i + 1 + k] >= '0' && raw[i + 1 + k] <= '7') {
            v = v * 8 + (raw[i + 1 + k] - '0');
            ++k;
          }
          text += static_cast<char>(v);
          i += k;
        } else {
          text += n == 'n' ? '\n' : n == 't' ? '\t' : n;
          ++i;
        }
      } else if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') {
        text += '"';
        ++i;
      } else {
        text += raw[i];
      }
    }
    all.emplace_back(m[1], text);
  }
  return all;
}

// The text as an HTML page of the guide writes it: & < > " escaped, a line break as "<br>\n".
std::string AsHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      case '\n': out += "<br>\n"; break;
      default: out += c;
    }
  }
  return out;
}

class HelpFile : public ::testing::TestWithParam<Guide> {
 protected:
  void SetUp() override {
    const Guide& g = GetParam();
    chm = std::string(HELP_BUILD_DIR) + "/" + g.file + ".chm";
    ASSERT_TRUE(Exists(chm)) << chm;
    char templ[] = "/tmp/tavrin-help-XXXXXX";
    ASSERT_TRUE(mkdtemp(templ));
    out = templ;
    int status = -1;
    RunCommand("extract_chmLib '" + chm + "' '" + out + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "extract_chmLib failed on " << chm;
    listing = RunCommand("enum_chmLib '" + chm + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "enum_chmLib failed on " << chm;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
      size_t slash = line.find('\t');
      size_t name = line.find_first_of("/:", slash == std::string::npos ? 0 : slash);
      if (slash != std::string::npos && name != std::string::npos) names.insert(line.substr(name));
    }
  }
  void TearDown() override {
    if (!out.empty()) {
      int status;
      RunCommand("rm -rf '" + out + "'", &status);
    }
  }
  std::string chm, out, listing;
  std::set<std::string> names;  // every name enum_chmLib lists
};

TEST_P(HelpFile, HoldsEveryPageTheContentsAndTheIndex) {
  std::vector<std::string> pages = ContentsPages(GetParam().folder);
  ASSERT_GE(pages.size(), 10u);
  for (const std::string& p : pages) EXPECT_TRUE(names.count("/" + p + ".html")) << p;
  for (const char* n : {"/contents.hhc", "/index.hhk", "/style.css", "/#SYSTEM", "/#TOPICS", "/$FIftiMain",
                        "/$WWKeywordLinks/BTree"}) {
    EXPECT_TRUE(names.count(n)) << n << " is not in " << chm << "\n" << listing;
  }
  // The contents tree names each page once, in the order of contents.txt, and holds books.
  std::string contents = Read(out + "/contents.hhc");
  size_t at = 0;
  for (const std::string& p : pages) {
    size_t found = contents.find("value=\"" + p + ".html\"", at);
    ASSERT_NE(found, std::string::npos) << p << " is not in the contents (in order)";
    at = found;
  }
  EXPECT_NE(contents.find("<UL>\n<LI>"), contents.rfind("<UL>\n<LI>")) << "the contents have no books";
  // The index: many entries, each pointing at a page the file holds.
  std::string index = Read(out + "/index.hhk");
  std::regex local("<param name=\"Local\" value=\"([^\"]+)\">");
  int entries = 0;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), local); it != std::sregex_iterator(); ++it) {
    ++entries;
    EXPECT_TRUE(Exists(out + "/" + (*it)[1].str())) << "the index points at " << (*it)[1];
  }
  EXPECT_GE(entries, 40) << "the index is too thin";
  // The default topic is the first page of the contents.
  std::string system = Read(out + "/#SYSTEM");
  EXPECT_NE(system.find(pages[0] + ".html"), std::string::npos);
}

TEST_P(HelpFile, PagesHaveTitlesAndEveryLinkAndPictureResolves) {
  std::regex title("<title>([^<]+)</title>");
  std::regex link("<(a href|img src)=\"([^\"#]*)(#[^\"]*)?\"");
  for (const std::string& p : ContentsPages(GetParam().folder)) {
    std::string page = Read(out + "/" + p + ".html");
    ASSERT_FALSE(page.empty()) << p;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, title)) << p;
    EXPECT_GT(m[1].length(), 3) << p;
    EXPECT_EQ(page.find("{{"), std::string::npos) << p << " holds a placeholder";
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
      std::string target = (*it)[2];
      if (target.find("://") != std::string::npos) continue;
      EXPECT_TRUE(Exists(out + "/" + target)) << p << " -> " << target;
      if ((*it)[3].length() > 0 && !target.empty()) {
        std::string anchor = (*it)[3].str().substr(1);
        EXPECT_NE(Read(out + "/" + target).find("<a name=\"" + anchor + "\">"), std::string::npos)
            << p << " -> " << target << "#" << anchor;
      }
    }
  }
}

TEST_P(HelpFile, PicturesAreThoseOfTheSources) {
  std::string images = std::string(HELP_SOURCE_DIR) + "/" + GetParam().folder + "/images";
  int status;
  std::istringstream in(RunCommand("ls '" + images + "'", &status));
  std::string name;
  int count = 0;
  while (std::getline(in, name)) {
    ++count;
    EXPECT_TRUE(names.count("/images/" + name)) << name;
    EXPECT_EQ(Read(out + "/images/" + name), Read(images + "/" + name)) << name;
  }
  EXPECT_GE(count, 4);
}

TEST_P(HelpFile, TheMessagesPageQuotesThePackagesMessages) {
  std::string page = Read(out + "/messages.html");
  ASSERT_FALSE(page.empty());
  for (const auto& [id, text] : Messages(GetParam().folder)) {
    // The messages the knitter sees as boxes (the status line texts, its words 3042 to 3059, titles,
    // About, the words for a disk without a file, the file type's name and the menu's texts are not,
    // and 3015 is no longer shown).
    int n = std::stoi(id);
    if (n == 3001 || n == 3002 || n == 3015 || (n >= 3020 && n <= 3023) || n == 3026 || n == 3028 || n == 3061 ||
        n == 3063)
      continue;
    if (n >= 3042 && n <= 3059) continue;
    if (n >= 3070 && n <= 3075) continue;
    // Each part between conversions, as the page writes it.
    std::string html = AsHtml(text);
    size_t from = 0;
    while (from < html.size()) {
      size_t conv = html.find('%', from);
      std::string piece = html.substr(from, conv == std::string::npos ? std::string::npos : conv - from);
      if (piece.size() > 3) {
        EXPECT_NE(page.find(piece), std::string::npos) << id << ": " << piece;
      }
      if (conv == std::string::npos) break;
      from = conv + 2;
    }
  }
}

// The page of the panel names every entry of the menu as the menu of its language shows it (the
// label, without its access key's mark and without the shortcut after the tab).
TEST_P(HelpFile, ThePanelPageNamesTheMenuInItsLanguage) {
  std::string page = Read(out + "/panel.html");
  ASSERT_FALSE(page.empty());
  int named = 0;
  for (const auto& [id, text] : Messages(GetParam().folder)) {
    int n = std::stoi(id);
    if (n < 3070 || n > 3075) continue;
    std::string label = text.substr(0, text.find('\t'));
    for (size_t a; (a = label.find('&')) != std::string::npos;) label.erase(a, 1);
    EXPECT_NE(page.find("<b class=\"ui\">" + AsHtml(label) + "</b>"), std::string::npos) << id << ": " << label;
    ++named;
  }
  EXPECT_EQ(named, 6);
}

INSTANTIATE_TEST_SUITE_P(Guides, HelpFile, ::testing::ValuesIn(kGuides),
                         [](const ::testing::TestParamInfo<Guide>& i) { return std::string(i.param.folder); });

}  // namespace
