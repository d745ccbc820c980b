// Files dragged from a file manager: the text/uri-list lines that name local
// files, and the file flavour they become.
#include "Platform/PowerPlant/UDragAndDrop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each row goes through the parser alone with a CR LF added and must give exactly its one path, or
// none at all when the path column is empty. Escapes are decoded to raw bytes: %20 becomes a
// space, %23 a '#', and %C3%A9 two UTF-8 bytes.
TEST(URIListDrop, OnlyLocalFileURLsBecomePaths)
{
    char host[256] = {0};
    // A name cut to fit may come back without its terminator; the last byte is kept out of the
    // call and stays zero.
    gethostname(host, sizeof host - 1);
    struct Row {
        std::string line;
        std::string path;  // empty: left out
    } rows[] = {
        {"file:///data/a.fcs", "/data/a.fcs"},
        {"file://localhost/data/a.fcs", "/data/a.fcs"},
        {"file://" + std::string(host) + "/data/a.fcs", "/data/a.fcs"},
        {"FILE:///data/a.fcs", "/data/a.fcs"},
        {"file:/data/a.fcs", "/data/a.fcs"},
        {"file:///data/My%20Run%2301.fcs", "/data/My Run#01.fcs"},
        {"file:///data/caf%C3%A9.fcs", "/data/caf\xC3\xA9.fcs"},
        {"file:///data/a.fcs?x=1", "/data/a.fcs"},
        {"file://fileserver/data/a.fcs", ""},  // another host
        {"http://example.org/a.fcs", ""},
        {"smb://server/share/a.fcs", ""},
        {"# file:///data/a.fcs", ""},          // a comment
        {"file:///data/bad%2", ""},             // cut escape
        {"file:///data/bad%zz.fcs", ""},
        {"file:///data/nul%00.fcs", ""},        // no NUL inside a path
        {"file:relative/a.fcs", ""},
        {"file://", ""},
    };
    for (const Row& r : rows) {
        const std::vector<std::string> paths = LocalPathsOfURIList(r.line + "\r\n");
        if (r.path.empty()) EXPECT_TRUE(paths.empty()) << r.line;
        else EXPECT_EQ(paths, std::vector<std::string>{r.path}) << r.line;
    }
    // Several lines, CR LF or LF, the last without a line end.
    EXPECT_EQ(LocalPathsOfURIList("file:///a.fcs\r\nhttp://x/y\nfile:///b.fcs"),
              (std::vector<std::string>{"/a.fcs", "/b.fcs"}));
}

TEST(URIListDrop, AnotherProgramsFilesBecomeOneFileItemEach)
{
    SCarriedDrag carried;  // no origin mark: another program
    carried.plainTextUTF8 = "file:///data/a.fcs\nfile:///data/b.fcs";
    carried.localFilePaths = {"/data/a.fcs", "/data/b.fcs"};
    Boolean isNew = false;
    DragRef drag = ReceiveCarriedDrag(carried, isNew);
    ASSERT_TRUE(isNew);
    UInt16 count = 0;
    CountDragItems(drag, &count);
    ASSERT_EQ(count, 2);
    // Drag items count from 1 and the carried paths from 0, hence the i - 1 below.
    for (UInt16 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        Size size = 0;
        // The size is asked first because the buffer is made to fit it; the fetch then takes the
        // same variable as its limit.
        ASSERT_EQ(GetFlavorDataSize(drag, item, kFileFlavorType, &size), noErr);
        std::string data(static_cast<size_t>(size), '\0');
        GetFlavorData(drag, item, kFileFlavorType, data.data(), &size, 0);
        std::string path;
        EXPECT_TRUE(ReadFileFlavorPath(data, path));
        EXPECT_EQ(path, carried.localFilePaths[i - 1]);
        // Files only: the text is not offered beside them.
        EXPECT_NE(GetFlavorDataSize(drag, item, 'TEXT', &size), noErr);
    }
    DisposeDrag(drag);
}

TEST(URIListDrop, FileFlavourDataHoldAnAbsolutePath)
{
    std::string path;
    EXPECT_TRUE(ReadFileFlavorPath(MakeFileFlavorData("/data/a.fcs"), path));
    EXPECT_EQ(path, "/data/a.fcs");
    // A failed read must also clear the path: on the first round it still holds "/data/a.fcs" from
    // above. The explicit length 9 keeps the NUL and the b behind it, where a plain literal would
    // end at "/data/a".
    for (const std::string& bad : {std::string(), std::string(10, '\0'), MakeFileFlavorData("data/a.fcs"),
                                   MakeFileFlavorData(std::string("/data/a\0b", 9))}) {
        // The message gives the length, since the strings themselves may be empty or hold NULs.
        EXPECT_FALSE(ReadFileFlavorPath(bad, path)) << bad.size();
        EXPECT_TRUE(path.empty());
    }
}

}  // namespace
