// mp3_info_test.cpp - the rate and exact length read from frame headers and
// the LAME tag (what the WebAssembly build has instead of libmpg123) agree
// with libmpg123's gapless decoding, and the cut for decoders that keep the
// encoder's delay lands on the track's first sample.
#include "platform/sound/mp3_info.h"
#include "support/files.h"
#include "support/sound_test.h"

namespace {

using support::ReadBytes;

class Mp3Reading : public SoundTest {};

TEST_F(Mp3Reading, AgreesWithLibmpg123) {
    std::vector<uint8_t> track = ReadBytes(SoundFixture("track.mp3"));
    ASSERT_FALSE(track.empty());
    // An ID3v2 tag in front, with a stray frame sync inside it.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    for (int i = 0; i < 20; i++) tagged.push_back(i == 4 ? 0xFF : i == 5 ? 0xFB : 0);
    tagged.insert(tagged.end(), track.begin(), track.end());
    support::TempDir dir;
    const std::string taggedPath = dir / "tagged.mp3";
    ASSERT_TRUE(support::WriteFile(taggedPath, tagged));

    ASSERT_TRUE(FSOUND_Init(22050, 16, 8));
    for (const std::string& path : {support::SourcePath("data/Ombrelune.mp3"), SoundFixture("track.mp3"),
                                    SoundFixture("low.mp3"), taggedPath}) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = ReadBytes(path);
        Mp3Info info;
        const char* problem = nullptr;
        ASSERT_TRUE(ReadMp3Info(bytes.data(), bytes.size(), info, &problem)) << problem;
        EXPECT_TRUE(info.lameTag);
        ASSERT_NE(FSOUND_Sample_Load(-1, path.c_str(), 304, 0, 0), nullptr);
        EXPECT_EQ(info.rate, SoundTrackRate());
        EXPECT_EQ(info.length, SoundTrackLength());
        EXPECT_EQ(info.audioFrames * info.samplesPerFrame, info.length + info.encoderDelay + info.encoderPadding);
    }
}

TEST_F(Mp3Reading, RefusesFilesWithoutFrames) {
    const std::vector<uint8_t> track = ReadBytes(SoundFixture("track.mp3"));
    const std::string text = "not an mp3 at all";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"the tag frame only", std::vector<uint8_t>(track.begin(), track.begin() + 417)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3Info info;
        const char* problem = nullptr;
        EXPECT_FALSE(ReadMp3Info(c.bytes.data(), c.bytes.size(), info, &problem));
        EXPECT_NE(problem, nullptr);
    }
}

TEST(Mp3LeadingSamples, CutsOnlyWhatTheDecoderKept) {
    Mp3Info info;
    info.encoderDelay = 576;
    info.encoderPadding = 1200;
    info.length = 100000;
    const int64_t lead = 576 + MP3_DECODER_DELAY;
    EXPECT_EQ(Mp3LeadingSamples(info, 100000), 0);                 // gapless already
    EXPECT_EQ(Mp3LeadingSamples(info, 99000), 0);                  // short: nothing to cut
    EXPECT_EQ(Mp3LeadingSamples(info, 100000 + 1200 - 529), 0);    // only the end kept
    EXPECT_EQ(Mp3LeadingSamples(info, 100000 + 576 + 1200), lead); // every frame's samples
}

}  // namespace
