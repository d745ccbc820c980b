// The repository's documents against the tree and the build: every file a
// document names in backticks or a link exists, and the counts it states are
// the build's.

#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct DocPathRef {
    std::string path;
    int line = 0;
};

bool DocPathHasSuffix(const std::string& s, const std::vector<std::string>& suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& x) {
        // The name must be longer than the suffix, so ".h" alone is not taken for a file name.
        return s.size() > x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
    });
}

// A bare file name counts as a path only with a source-like extension.
const std::vector<std::string> kDocBareExtensions = {".h", ".cpp", ".cmake", ".md", ".sh", ".py"};

// Folders the build writes into: named in documents, never in the tree.
bool DocPathIsBuildOutput(const std::string& first)
{
    // The prefix also covers names such as "build-debug", while "rebuild" does not match.
    return first.rfind("build", 0) == 0 || first == "screenshots";
}

// Whether a backtick span or link target is shaped like a path of the tree:
// no spaces, globs, placeholders, variables, addresses or code.
bool DocPathShaped(const std::string& s)
{
    // The test for an empty string has to come first, since s[0] is read below.
    if (s.empty() || s.find("://") != std::string::npos || s.find("...") != std::string::npos ||
        s.find("::") != std::string::npos)
        return false;
    if (s[0] == '/' || s[0] == '-' || s[0] == '~' || s[0] == '#')
        return false;
    // unsigned char keeps the value within the range std::isalnum accepts; a negative char would
    // be undefined behaviour.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == '#'))
            return false;
    // With a slash any extension will do, or none. `Notes.txt` is therefore left out, but
    // `CheckLayers.cmake` is kept.
    return s.find('/') != std::string::npos || DocPathHasSuffix(s, kDocBareExtensions);
}

// Candidate paths of a Markdown text with their line numbers: inline code
// spans and link targets outside fenced blocks (those hold commands).
std::vector<DocPathRef> DocPathCandidates(const std::string& text)
{
    std::vector<DocPathRef> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool fenced = false;
    // Matches the part of a link from its closing bracket on. Group 1 is the target, without angle
    // brackets or a quoted title.
    static const std::regex link(R"(\]\(<?([^)\s>]+)>?(\s+"[^"]*")?\))");
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so blank and fenced lines keep the numbers right.
        ++number;
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 3, "```") == 0) {
            // Opening and closing lines look alike, so each one flips the state. A fence left open
            // hides the rest of the document.
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        auto add = [&](std::string s, bool isLink) {
            // Only links lose their fragment: "ServiceDoubles.h#L10" becomes "ServiceDoubles.h",
            // while the span `Resources/STR#` keeps its hash. A link that is only a fragment stays
            // whole, and DocPathShaped rejects it for its leading #.
            if (const auto hash = s.find('#'); isLink && hash != std::string::npos && hash > 0)
                s.erase(hash);
            // Folders are compared without their closing slash. The size test keeps a lone "/"
            // from becoming empty.
            while (s.size() > 1 && s.back() == '/')
                s.pop_back();
            if (DocPathShaped(s))
                out.push_back({s, number});
        };
        for (size_t i = 0; i < line.size();) {
            if (line[i] != '`') {
                ++i;
                continue;
            }
            // If the backticks run to the end of the line, the search gives npos. Adding i back in
            // the next test yields npos again, which is past the end, so the scan stops.
            size_t ticks = line.find_first_not_of('`', i) - i;
            if (i + ticks >= line.size())
                break;
            const std::string fence(ticks, '`');
            // A span opened by two backticks needs two to close it, so a single one inside does
            // not end it.
            const auto end = line.find(fence, i + ticks);
            if (end == std::string::npos)
                break;
            std::string span = line.substr(i + ticks, end - i - ticks);
            // For a span of nothing but spaces the first erase removes everything, and the second
            // then works on an empty string without harm.
            span.erase(0, span.find_first_not_of(' '));
            span.erase(span.find_last_not_of(' ') + 1);
            // "owner/repo@commit: `path`" names a file of another repository.
            static const std::regex upstream(R"([\w.-]+/[\w.-]+@[0-9a-f]{7,40}:?\s*$)");
            // Looks at the text in front of the span, which must end in the commit reference.
            // Another span later on the same line is still checked.
            if (!std::regex_search(line.substr(0, i), upstream))
                add(span, false);
            i = end + ticks;
        }
        // Links are searched over the whole line after its spans, so the results of a line come as
        // spans first, then links.
        for (std::sregex_iterator m(line.begin(), line.end(), link), e; m != e; ++m)
            add((*m)[1].str(), true);
    }
    return out;
}

// A named path exists relative to the document's folder or to the root; a
// class named by its stem (`Source/Data/TSNE/tSNEDialog`) stands for its .h or
// .cpp. A path whose first folder is in neither place is someone else's (an
// upstream source of test data, a fraction) and is not checked.
enum class DocPathVerdict { Exists, Missing, NotChecked };

// Tries the document's folder first, then the root. Missing needs a reason to believe the path is
// meant for this tree: a bare name, a leading "." or "..", or a first folder that exists. With a
// folder Top present, "Top/Gone.h" is Missing, while "Nowhere/Gone.md" is NotChecked.
DocPathVerdict DocPathResolve(const fs::path& root, const fs::path& docDir, const std::string& p)
{
    const std::string first = p.substr(0, p.find('/'));
    // Decided before the disk is looked at, so the verdict does not depend on whether a build has
    // been made there.
    if (DocPathIsBuildOutput(first))
        return DocPathVerdict::NotChecked;
    // A bare name has no folder to judge by. It got here by its source-like extension, so it
    // counts as one of the tree's own.
    bool anchored = p.find('/') == std::string::npos;
    for (const fs::path& base : {docDir, root}) {
        // With an error code, exists reports a failure as false instead of throwing.
        std::error_code ec;
        if (fs::exists(base / p, ec) || fs::exists(base / (p + ".h"), ec) || fs::exists(base / (p + ".cpp"), ec))
            return DocPathVerdict::Exists;
        // Only noted, not returned, because the second base may still hold the path.
        if (first == "." || first == ".." || fs::exists(base / first, ec))
            anchored = true;
    }
    return anchored ? DocPathVerdict::Missing : DocPathVerdict::NotChecked;
}

// A file that cannot be opened gives an empty string, not an error; callers that need content have
// to test for it.
std::string DocPathReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// README.md, ARCHITECTURE.md, docs/*.md and every README.md below the root,
// leaving out hidden folders and build trees.
std::vector<fs::path> DocPathDocuments(const fs::path& root)
{
    std::vector<fs::path> docs;
    for (const char* top : {"README.md", "ARCHITECTURE.md"})
        if (fs::exists(root / top))
            docs.push_back(root / top);
    if (fs::is_directory(root / "docs"))
        for (const auto& e : fs::directory_iterator(root / "docs"))
            if (e.is_regular_file() && e.path().extension() == ".md")
                docs.push_back(e.path());
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // Build folders are recognised by name only directly below the root, but by their
            // CMakeCache.txt at any depth.
            if (name.empty() || name[0] == '.' || (it.depth() == 0 && DocPathIsBuildOutput(name)) ||
                fs::exists(it->path() / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        // Depth 0 is the root's own README.md, which was added above.
        if (name == "README.md" && it.depth() > 0)
            docs.push_back(it->path());
    }
    // docs/README.md is found by both the docs loop and the walk. unique removes only neighbours,
    // so the list must be sorted first; the order also keeps failure messages the same from run to
    // run.
    std::sort(docs.begin(), docs.end());
    docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
    return docs;
}

// "key word word..." lines of the facts file the build writes beside the
// test executables.
std::map<std::string, std::vector<std::string>> DocPathBuildFacts(const fs::path& file)
{
    std::map<std::string, std::vector<std::string>> facts;
    std::istringstream in(DocPathReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        // A key that appears on several lines gathers the words of all of them. A key without
        // words still gets an entry, with an empty list.
        auto& list = facts[key];
        while (words >> w)
            list.push_back(w);
    }
    return facts;
}

// Each case lists the exact paths expected, in order; an empty list means that nothing in the text
// may be taken for a path.
TEST(DocPathsTest, CandidatesAreSpansAndLinksShapedLikePaths)
{
    struct Case {
        const char* markdown;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the hit test in `Platform/Geometry/Polygon.cpp` and `UServices.h`",
         {"Platform/Geometry/Polygon.cpp", "UServices.h"}},
        {"see [the tests](Tests/Support/ServiceDoubles.h#L10) and [up](../README.md)",
         {"Tests/Support/ServiceDoubles.h", "../README.md"}},
        {"a folder `Source/Documents/Workspace/` and a stem `Source/Data/TSNE/tSNEDialog`", {"Source/Documents/Workspace", "Source/Data/TSNE/tSNEDialog"}},
        {"a folder named with a hash `Resources/STR#`, a `#include`", {"Resources/STR#"}},
        {"placeholders `Resources/PPob/<id>.txt`, globs `Source/Analysis/Platforms/*`, `Source/.../U*.h`", {}},
        {"commands `ctest -R Suite`, `--gtest_filter=A.*`, code `FLayoutView::GetData`, `'Trng'`", {}},
        {"addresses [site](https://example.org/a.h), `$XDG_CONFIG_HOME/Qyntel`, `/usr/bin/python3`", {}},
        {"bare names: `Notes.txt` `qyntel` `FSample` `CMakeLists.txt` `CheckLayers.cmake`", {"CheckLayers.cmake"}},
        {"```\n`Source/Inside/Fence.h`\n```\n`Source/After/Fence.h`", {"Source/After/Fence.h"}},
        {"double ``Source/Double/Ticks.h`` and an unclosed `Source/Open.h", {"Source/Double/Ticks.h"}},
        {"| a.fcs | owner/repo@0212f417: `docs/data/a.fcs` | MIT | `Tests/Data/fcs/a.fcs` |", {"Tests/Data/fcs/a.fcs"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const DocPathRef& r : DocPathCandidates(c.markdown))
            got.push_back(r.path);
        EXPECT_EQ(got, c.expected) << c.markdown;
    }
    // The path stands on the third line, so this fails if blank lines are not counted.
    const auto lines = DocPathCandidates("one\n\n`Bench/bench_tsne.cpp`\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, 3);
}

TEST(DocPathsTest, PathsResolveFromTheDocumentsFolderOrTheRoot)
{
    // The process ID keeps test runs at the same time out of each other's folder. Leftovers under
    // the same name are removed before the tree is built.
    const fs::path root = fs::temp_directory_path() / ("qy-docpaths-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Top" / "Sub");
    for (const char* f : {"Top/Sub/Local.h", "Top/Stem.cpp", "Top/Other.txt"})
        std::ofstream(root / f) << "x";
    // The document is placed two levels down, so that paths from its folder and paths from the
    // root lead to different places.
    const fs::path docDir = root / "Top" / "Sub";
    const struct {
        const char* path;
        DocPathVerdict verdict;
    } cases[] = {
        {"Local.h", DocPathVerdict::Exists},             // beside the document
        {"Top/Other.txt", DocPathVerdict::Exists},       // from the root
        {"Top/Stem", DocPathVerdict::Exists},            // a class by its stem
        {"../Stem.cpp", DocPathVerdict::Exists},         // up from the document
        {"Top", DocPathVerdict::Exists},                 // a folder
        {"Top/Gone.h", DocPathVerdict::Missing},         // renamed away
        {"Top/Sub/Gone", DocPathVerdict::Missing},       // a stem under a known folder
        {"Gone.cpp", DocPathVerdict::Missing},           // a bare source name
        {"Nowhere/Gone.md", DocPathVerdict::NotChecked}, // another repository's
        {"k/n", DocPathVerdict::NotChecked},             // a fraction, not a path
        {"build/test_drawing", DocPathVerdict::NotChecked},
        {"screenshots/a.png", DocPathVerdict::NotChecked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocPathResolve(root, docDir, c.path), c.verdict) << c.path;
    fs::remove_all(root);
}

TEST(DocPathsTest, EveryPathTheDocumentsNameExists)
{
    const fs::path root = SourceDir();
    const auto docs = DocPathDocuments(root);
    ASSERT_FALSE(docs.empty()) << "no documents under " << root;
    std::string missing;
    // Counts the paths that were really looked up. Without it, the test would pass if the search
    // for candidates found nothing at all.
    size_t checked = 0;
    for (const fs::path& doc : docs) {
        const std::string rel = fs::relative(doc, root).string();
        for (const DocPathRef& r : DocPathCandidates(DocPathReadFile(doc))) {
            const DocPathVerdict v = DocPathResolve(root, doc.parent_path(), r.path);
            // Missing paths are gathered and reported together, so one run shows every place that
            // needs correcting.
            if (v == DocPathVerdict::Missing)
                missing += "\n  " + rel + ":" + std::to_string(r.line) + ": " + r.path;
            checked += v != DocPathVerdict::NotChecked;
        }
    }
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(missing.empty()) << "paths named in documents that do not exist (document:line: path):" << missing;
}

TEST(DocPathsTest, StatedCountsAreTheBuilds)
{
    // The running executable is found through Linux's /proc, and the facts file is looked for
    // relative to it, whatever the working directory is.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path factsFile = exe.parent_path() / "generated" / "build-facts.txt";
    if (!fs::exists(factsFile))
        QY_FAIL_OR_SKIP_MISSING("the build's facts file " << factsFile);
    // Not const, because operator[] is used on it. An absent key gives an empty list, which the
    // assertions below turn into a failure. Adding the second key leaves the first reference
    // valid, as a std::map does not move its elements.
    auto facts = DocPathBuildFacts(factsFile);
    const auto& executables = facts["test_executables"];
    const auto& layers = facts["layers"];
    ASSERT_FALSE(executables.empty()) << factsFile;
    ASSERT_FALSE(layers.empty()) << factsFile;

    const fs::path root = SourceDir();
    const std::string arch = DocPathReadFile(root / "ARCHITECTURE.md");
    const std::regex layerPhrase(R"(The tree has (\d+) layers)");
    std::smatch m;
    // An assertion that ends the test, because m[1] is read next and holds nothing without a
    // match.
    ASSERT_TRUE(std::regex_search(arch, m, layerPhrase)) << "ARCHITECTURE.md states no \"The tree has N layers\"";
    EXPECT_EQ(std::stoul(m[1].str()), layers.size()) << "ARCHITECTURE.md: " << m[0];
    std::string order;
    // Joins the layers in the order of the facts file, for example "A < B < C". The document must
    // contain exactly this text, so a line break within it counts as a difference.
    for (const auto& l : layers)
        order += (order.empty() ? "" : " < ") + l;
    EXPECT_NE(arch.find(order), std::string::npos) << "ARCHITECTURE.md does not give the layers as " << order;

    // Every document that states the count states the build's.
    const std::regex countPhrase(R"([Tt]he build has (\d+) test executables)");
    bool archStates = false;
    for (const fs::path& doc : DocPathDocuments(root)) {
        const std::string text = DocPathReadFile(doc);
        for (std::sregex_iterator i(text.begin(), text.end(), countPhrase), e; i != e; ++i) {
            // Other documents may leave the count out, but ARCHITECTURE.md in the root has to
            // state it. The folder is compared too, so a file of that name elsewhere does not
            // count.
            archStates |= doc.filename() == "ARCHITECTURE.md" && doc.parent_path() == root;
            EXPECT_EQ(std::stoul((*i)[1].str()), executables.size())
                << fs::relative(doc, root).string() << ": \"" << (*i)[0] << "\"";
        }
    }
    EXPECT_TRUE(archStates) << "ARCHITECTURE.md states no \"The build has N test executables\"";
    // The backticks belong to the search text, so a name that is merely part of a longer one does
    // not pass.
    for (const auto& name : executables)
        EXPECT_NE(arch.find("`" + name + "`"), std::string::npos) << "ARCHITECTURE.md does not name " << name;
}

} // namespace
