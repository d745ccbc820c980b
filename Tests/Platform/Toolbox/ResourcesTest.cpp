/*
 * Checks how string-list text is split into items and what lookups by ID give for embedded and for
 * absent resources. The embedded-list test walks the table of built-in resources, splits the first
 * string list with the splitter the first test covers, and expects the indexed calls to serve the
 * same items. The other tests fix the results when nothing is found: an empty string, a count of
 * 0, a null handle or the key itself.
 */
#include "Platform/Toolbox/Resources.h"

#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <gtest/gtest.h>

TEST(Resources, StringListLinesAreItemsWithEscapesUndone)
{
    // The carriage return before a line feed is dropped, an empty line stays an item so that later
    // items keep their numbers, and the last line feed adds none. An unknown escape such as \q
    // keeps its backslash.
    const std::vector<std::string> items =
        QySplitStringListText("a\\tb\nline\\r\\n2\r\n\n\\\\x\\q\ncaf\xC3\xA9\n");
    const std::vector<std::string> expected = {"a\tb", "line\r\n2", "", "\\x\\q", "caf\xC3\xA9"};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(QySplitStringListText("last line without end"), std::vector<std::string>{"last line without end"});
    EXPECT_TRUE(QySplitStringListText("").empty());
    EXPECT_EQ(QyUnescapeResourceText("\\\\r"), "\\r");   // an escaped backslash, then a plain r
}

TEST(Resources, EmbeddedStringListsAreServedAsMacRoman)
{
    // Find any embedded string list and check each item against its file.
    const EmbeddedResource* list = nullptr;
    for (const EmbeddedResource* r = QyEmbeddedResources(); r->name; ++r)
        if (std::string(r->name).rfind("STR#/", 0) == 0) {
            list = r;
            break;
        }
    ASSERT_NE(list, nullptr) << "no string list is embedded";
    const std::string name = list->name;
    // "STR#/" is five characters long, so the ID starts at index 5.
    const SInt16 id = static_cast<SInt16>(std::stoi(name.substr(5)));
    const std::vector<std::string> items =
        QySplitStringListText(std::string(reinterpret_cast<const char*>(list->data), list->size));
    ASSERT_EQ(QyCountIndStrings(id), static_cast<SInt16>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        Str255 s;
        GetIndString(s, id, static_cast<SInt16>(i + 1));
        // The embedded text is UTF-8 but is served as Mac Roman, and a Str255 holds at most 255
        // bytes, so a longer item is compared by its start.
        const std::string mac = UTF8ToMacRoman(items[i]);
        EXPECT_EQ(PStringToStd(s), mac.substr(0, 255)) << name << " item " << i + 1;
    }
    // Filled beforehand, so a length of 0 shows that the call cleared it. Items count from 1,
    // which puts both size + 1 and 0 out of range.
    Str255 s = {3, 'x', 'y', 'z'};
    GetIndString(s, id, static_cast<SInt16>(items.size() + 1));
    EXPECT_EQ(s[0], 0);
    GetIndString(s, id, 0);
    EXPECT_EQ(s[0], 0);
}

TEST(Resources, MissingResourcesAreEmptyOrNull)
{
    Str255 s = {1, 'x'};
    GetIndString(s, -31999, 1);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(QyCountIndStrings(-31999), 0);
    EXPECT_EQ(GetString(-31999), nullptr);
    EXPECT_EQ(GetResource('PICT', -31999), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    // Both an unknown table and an unknown key hand back the key as the text.
    EXPECT_EQ(QyCopyLocalizedString("Undo", "NoSuchTable"), "Undo");
    EXPECT_EQ(QyCopyLocalizedString("No such key", "UndoStrings"), "No such key");
}

TEST(Resources, ResourceForkCallsAreHarmless)
{
    FSSpec spec;
    FSClearSpec(&spec);
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), -1);
    EXPECT_EQ(ResError(), eofErr);
    FSpCreateResFile(&spec, 'QyTl', 'TEXT', smSystemScript);
    EXPECT_EQ(ResError(), noErr);
    UseResFile(CurResFile());
    CloseResFile(-1);
}
