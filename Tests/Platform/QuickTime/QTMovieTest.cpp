// Movies written through the Animation codec and read back by FFmpeg's own
// demuxer and decoder; frame-list editing; the playing clock.
#include "Platform/Framework/LException.h"
#include "Platform/QuickTime/QTMovie.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

// A scratch folder for one test.
class QTScratchFolder {
public:
    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor. mkdtemp fills in the name in place, so templ is copied to fPath only
    // afterwards.
    QTScratchFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-movie-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(templ.data()), nullptr);
        fPath = templ;
    }
    ~QTScratchFolder()
    {
        std::error_code ec;
        // The error_code form reports a failure through ec, so the destructor does not throw while
        // a test is being unwound.
        std::filesystem::remove_all(fPath, ec);
    }
    std::string File(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

void PutMovieTestFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string MovieTestFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A frame of noise: any lossy step would show.
std::vector<UInt8> NoiseFrame(SInt32 w, SInt32 h, unsigned seed)
{
    // The generator's sequence is fixed by the C++ standard, so one seed gives the same frame on
    // each run.
    std::mt19937 rng(seed);
    std::vector<UInt8> rgb(static_cast<size_t>(w) * h * 3);
    for (auto& b : rgb) b = static_cast<UInt8>(rng());
    // Runs of one colour too, which the codec packs differently.
    for (SInt32 x = 0; x < w / 2; ++x) rgb[static_cast<size_t>(x) * 3] = rgb[1] = rgb[2] = 7;
    return rgb;
}

std::unique_ptr<QTMovie> NoiseMovie(SInt32 w, SInt32 h, int frames)
{
    auto movie = std::make_unique<QTMovie>(w, h, 600);
    for (int i = 0; i < frames; ++i) {
        // Each frame has its own seed, so swapped or repeated frames would show up in a
        // comparison.
        const auto rgb = NoiseFrame(w, h, static_cast<unsigned>(i + 1));
        movie->AddFrameRGB24(rgb.data(), w * 3, 60);
    }
    return movie;
}

// Turns a thrown LException into its code, and a normal return into noErr. Other exceptions are
// not caught, so a failure of the wrong type fails the test.
OSErr QTErrorCodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const LException& e) {
        return static_cast<OSErr>(e.GetErrorCode());
    }
    return noErr;
}

}  // namespace

TEST(QTMovieTest, WrittenMoviesReadBackExactlyThroughFFmpeg)
{
    ASSERT_TRUE(QuickTimeIsPresent());
    QTScratchFolder folder;
    // Odd sizes as well: rows of the codec are not padded like ours.
    const struct {
        // A row of the 33 wide movie is 99 bytes, which is not a multiple of four, and 1 by 1 is
        // the smallest frame.
        SInt32 w, h;
        int frames;
    } kSizes[] = {{32, 24, 3}, {33, 7, 14}, {1, 1, 1}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(size.w);
        auto movie = NoiseMovie(size.w, size.h, size.frames);
        const std::string path = folder.File("m" + std::to_string(size.w) + ".mov");
        movie->WriteFile(path);

        // The probe looks at the stream as FFmpeg reports it, apart from ReadFile, so the codec,
        // time base and timing are checked on the file itself.
        const QTMovieFileInfo info = QTProbeMovieFile(path);
        EXPECT_NE(info.container.find("mov"), std::string::npos);
        EXPECT_EQ(info.codecName, "qtrle");
        EXPECT_EQ(info.codecTag, kAnimationCodecType);
        EXPECT_EQ(info.timeBaseNum, 1);
        EXPECT_EQ(info.timeBaseDen, 600);
        EXPECT_EQ(info.width, size.w);
        EXPECT_EQ(info.height, size.h);
        EXPECT_EQ(info.pixelFormat, "rgb24");
        // Fatal on a mismatch, because the loop below indexes durations and pts by frame number.
        ASSERT_EQ(info.durations.size(), static_cast<size_t>(size.frames));
        for (int i = 0; i < size.frames; ++i) {
            EXPECT_EQ(info.durations[static_cast<size_t>(i)], 60);
            // Frames follow each other without gaps: frame 2 starts at 120, where frame 1, from 60
            // to 120, ends.
            EXPECT_EQ(info.pts[static_cast<size_t>(i)], 60 * i);
        }

        auto back = QTMovie::ReadFile(path);
        EXPECT_EQ(back->GetTimeScale(), 600);
        EXPECT_EQ(back->GetDuration(), 60 * size.frames);
        ASSERT_EQ(back->FrameCount(), size.frames);
        for (int i = 0; i < size.frames; ++i)
            EXPECT_TRUE(*back->Frames()[static_cast<size_t>(i)].rgb == *movie->Frames()[static_cast<size_t>(i)].rgb)
                << "frame " << i;
    }
}

TEST(QTMovieTest, BytesRoundTripForTheClipboard)
{
    auto movie = NoiseMovie(8, 8, 2);
    const std::string bytes = movie->WriteBytes();
    // Checked first because substr throws when its start lies beyond the end of the string. The
    // file opens with a four-byte size, and the type follows at byte 4.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    auto back = QTMovie::ReadBytes(bytes);
    ASSERT_EQ(back->FrameCount(), 2);
    EXPECT_TRUE(*back->Frames()[1].rgb == *movie->Frames()[1].rgb);
}

TEST(QTMovieTest, FailuresAreFrameworkExceptionsWithACode)
{
    QTScratchFolder folder;
    PutMovieTestFile(folder.File("junk.mov"), "this is no movie at all, only text");
    PutMovieTestFile(folder.File("empty.mov"), "");
    auto movie = NoiseMovie(4, 4, 1);
    // A movie cut short: its index is at the end of the file.
    movie->WriteFile(folder.File("whole.mov"));
    const std::string whole = MovieTestFileText(folder.File("whole.mov"));
    // Keeping only the first half drops the index but leaves a valid beginning, unlike the junk
    // file, which is wrong from its first byte.
    PutMovieTestFile(folder.File("cut.mov"), whole.substr(0, whole.size() / 2));
    const struct {
        const char* what;
        // The calls are stored and run only in the loop below, inside QTErrorCodeOf. They capture
        // folder and movie by reference, and both live until the end of the test.
        std::function<void()> call;
        OSErr code;
    } kCases[] = {
        {"missing", [&] { QTMovie::ReadFile(folder.File("none.mov")); }, fnfErr},
        {"not a movie", [&] { QTMovie::ReadFile(folder.File("junk.mov")); }, invalidMovie},
        {"empty file", [&] { QTMovie::ReadFile(folder.File("empty.mov")); }, invalidMovie},
        {"cut short", [&] { QTMovie::ReadFile(folder.File("cut.mov")); }, invalidMovie},
        {"garbage bytes", [&] { QTMovie::ReadBytes(std::string(64, '\x01')); }, invalidMovie},
        {"missing folder", [&] { movie->WriteFile(folder.File("no/such/m.mov")); }, fnfErr},
        {"no frames", [&] { QTMovie(4, 4, 600).WriteFile(folder.File("e.mov")); }, paramErr},
        {"wrong frame size", [&] {
             // The 4 by 4 movie fits m; the 5 by 5 one differs in frame size and is refused.
             QTMovie m(4, 4, 600);
             m.InsertMovie(0, *movie);
             m.InsertMovie(0, *NoiseMovie(5, 5, 1));
         }, paramErr},
    };
    for (const auto& c : kCases) EXPECT_EQ(QTErrorCodeOf(c.call), c.code) << c.what;
}

// FFmpeg and its many libraries come only with the codec module, loaded on
// first use, never as a dependency of the program itself.
TEST(QTMovieTest, FFmpegIsLoadedOnlyWithTheCodecModule)
{
    auto loaded = [](const char* part) {
        bool found = false;
        // dl_iterate_phdr takes a plain function, so its lambda cannot capture anything. The text
        // to look for and the address of the result travel through the data pointer instead.
        std::pair<const char*, bool*> look(part, &found);
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* look = static_cast<std::pair<const char*, bool*>*>(data);
                if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, look->first) != nullptr)
                    *look->second = true;
                // Zero continues to the next loaded module; any other value would end the walk.
                return 0;
            },
            &look);
        return found;
    };
    // An earlier test in the same process may already have loaded FFmpeg. That is fine only if the
    // codec module is there as well, so the check depends on it.
    if (loaded("libavcodec")) {
        EXPECT_TRUE(loaded("libqy_movie_codec")) << "FFmpeg is linked into the program";
    }
    // This call loads the module if nothing has yet, so the two checks after it must not come
    // earlier.
    EXPECT_TRUE(QuickTimeIsPresent());
    EXPECT_TRUE(loaded("libqy_movie_codec"));
    EXPECT_TRUE(loaded("libavcodec"));
}

TEST(QTMovieTest, EditingWorksOnWholeFrames)
{
    auto movie = NoiseMovie(2, 2, 5);   // frames at 0, 60, 120, 180, 240
    // Names each frame by its place in movie. It compares the rgb pointers and not the pixels, so
    // it relies on copies and edited movies sharing the frame data of movie.
    const auto id = [&](const QTMovie& m) {
        std::vector<int> ids;
        for (const auto& f : m.Frames())
            for (int i = 0; i < 5; ++i)
                if (f.rgb == movie->Frames()[static_cast<size_t>(i)].rgb) ids.push_back(i);
        return ids;
    };
    // A frame belongs to a range if its start does, and the end is excluded: 60 for 120 takes the
    // frames at 60 and 120 but not the one at 180. One unit from 0 takes all of frame 0.
    const struct {
        TimeValue start, duration;
        std::vector<int> copied, left;
    } kCases[] = {
        {60, 120, {1, 2}, {0, 3, 4}},
        {0, 1, {0}, {1, 2, 3, 4}},
        {30, 60, {1}, {0, 2, 3, 4}},   // frames that start inside the range
        {240, 1000, {4}, {0, 1, 2, 3}},
        {300, 60, {}, {0, 1, 2, 3, 4}},
        {0, 0, {}, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        // Each case edits its own copy, since movie must stay whole as the reference for id.
        QTMovie copy = *movie;
        EXPECT_EQ(id(*copy.CopyRange(c.start, c.duration)), c.copied);
        copy.RemoveRange(c.start, c.duration);
        EXPECT_EQ(id(copy), c.left);
    }
    QTMovie m = *movie;
    auto part = m.CopyRange(0, 120);
    m.InsertMovie(130, *part);   // inside frame 2: before frame 3
    EXPECT_EQ(id(m), (std::vector<int>{0, 1, 2, 0, 1, 3, 4}));
    m.InsertMovie(99999, *part);
    // A time past the end appends: seven frames and the two of part make nine.
    EXPECT_EQ(id(m).size(), 9u);
    // Another time scale: durations are converted.
    QTMovie slow(2, 2, 60);
    slow.InsertMovie(0, *part);
    // Each frame of 60 units at scale 600 becomes 6 at scale 60, so two frames last 12.
    EXPECT_EQ(slow.GetDuration(), 12);
}

TEST(QTMovieTest, TheClockFollowsTicksAndRate)
{
    auto movie = NoiseMovie(2, 2, 10);   // one second
    EXPECT_EQ(movie->FrameIndexAt(0), 0);
    EXPECT_EQ(movie->FrameIndexAt(59), 0);
    EXPECT_EQ(movie->FrameIndexAt(60), 1);
    // A time past the end gives the last frame, index 9, and not an index out of range.
    EXPECT_EQ(movie->FrameIndexAt(5000), 9);
    movie->SetRate(kQTFixedOne);
    EXPECT_FALSE(movie->Task(1000));   // the clock starts
    EXPECT_TRUE(movie->Task(1030));    // half a second
    EXPECT_EQ(movie->GetTime(), 300);
    movie->SetRate(kQTFixedOne / 4);   // 2.5 units a tick: fractions carry over
    movie->Task(1031);
    movie->Task(1032);
    // Two ticks of 2.5 units go from 300 through 302.5 to 305. Dropping the fraction at each tick
    // would give 304.
    EXPECT_EQ(movie->GetTime(), 305);
    movie->SetRate(2 * kQTFixedOne);
    movie->Task(1100);
    // The 68 ticks since 1032 at 20 units each would add 1360, so the time is held at 600.
    EXPECT_EQ(movie->GetTime(), 600);   // stops at the end
    EXPECT_TRUE(movie->IsDone());
    movie->SetRate(-kQTFixedOne);
    movie->Task(1101);
    movie->Task(1107);
    // Changing the rate does not restart the clock: it counts from tick 1100, so the seven ticks
    // to 1107 take 70 units off 600.
    EXPECT_EQ(movie->GetTime(), 530);
    EXPECT_FALSE(movie->IsDone());
    movie->SetRate(0);
    // At rate 0 Task reports no change and the time stays, however many ticks have passed.
    EXPECT_FALSE(movie->Task(2000));
    EXPECT_EQ(movie->GetTime(), 530);
}
