#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Progress.h"
#include "VideoEncoder.h"
#include "Y4mStream.h"
#include "YuvConverter.h"
#include "platform/SoundFile.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane::capture;
using quorvane::test::readFile;
using quorvane::test::runProcess;
using quorvane::test::TempFolder;
using quorvane::test::writeFile;

namespace {

using Rgb = std::array<std::uint8_t, 3>;

const std::vector<Rgb> colours{{224, 16, 16}, {0, 0, 0},       {255, 255, 255}, {16, 224, 16},
                               {16, 16, 224}, {128, 128, 128}, {250, 180, 20},  {40, 90, 200}};

// A bottom-up BGRA frame of one colour.
std::vector<std::uint8_t> solidBgra(const Rgb& c, int w, int h) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c[2], c[1], c[0], 255});
    return px;
}

}  // namespace

TEST(YuvConverter, AgreesWithFfmpegsBt709LimitedRange) {
    // The same solid colours through ffmpeg's own BT.709 conversion are the reference.
    TempFolder dir("yuv");
    constexpr int w = 16, h = 16;
    std::vector<std::uint8_t> rgb;
    for (const Rgb& c : colours) {
        for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), c.begin(), c.end());
    }
    ASSERT_TRUE(writeFile(dir.file("in.rgb"), rgb));
    const auto r = runProcess({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                               "16x16", "-i", dir.file("in.rgb"), "-vf",
                               "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd",
                               "-pix_fmt", "yuv420p", "-f", "rawvideo", dir.file("out.yuv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto reference = readFile(dir.file("out.yuv"));
    const std::size_t frameSize = yuv420Size(w, h);
    ASSERT_EQ(reference.size(), frameSize * colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto bgra = solidBgra(colours[i], w, h);
        std::vector<std::uint8_t> yuv;
        bgraToYuv420Bt709({bgra.data(), w, h}, w, h, yuv);
        ASSERT_EQ(yuv.size(), frameSize);
        const std::uint8_t* ref = reference.data() + i * frameSize;
        for (std::size_t plane : {std::size_t{0}, std::size_t{w * h}, std::size_t{w * h + 64}}) {
            EXPECT_NEAR(yuv[plane], ref[plane], 1) << "colour " << i << " plane offset " << plane;
        }
    }
}

TEST(YuvConverter, RedGetsTheBt709ValuesNotTheBt601Ones) {
    const auto bgra = solidBgra({224, 16, 16}, 4, 2);
    std::vector<std::uint8_t> yuv;
    bgraToYuv420Bt709({bgra.data(), 4, 2}, 4, 2, yuv);
    // BT.709 limited: Y' 68, Cb 107, Cr 219 (BT.601 would give 83, 97, 219).
    EXPECT_EQ(yuv[0], 68);
    EXPECT_EQ(yuv[8], 107);
    EXPECT_EQ(yuv[10], 219);
}

TEST(YuvConverter, TopRowComesFirstAndOddSidesKeepTheirLastChroma) {
    // 3 x 3, bottom-up: the bottom row red, the rest black.
    constexpr int w = 3, h = 3;
    std::vector<std::uint8_t> bgra(w * h * 4, 0);
    for (int x = 0; x < w; ++x) {
        const std::uint8_t red[4] = {16, 16, 224, 255};
        for (int c = 0; c < 4; ++c) bgra[static_cast<std::size_t>(x * 4 + c)] = red[c];
    }
    std::vector<std::uint8_t> yuv;
    bgraToYuv420Bt709({bgra.data(), w, h}, w, h, yuv);
    ASSERT_EQ(yuv.size(), 9u + 2 * 4);
    EXPECT_EQ(yuv[0], 16);       // top-left: black
    EXPECT_EQ(yuv[6], 68);       // bottom-left: red
    EXPECT_EQ(yuv[9 + 0], 128);  // the chroma of the black top rows
    EXPECT_EQ(yuv[9 + 2], 107);  // the last chroma row covers the red row alone
    EXPECT_EQ(yuv[9 + 3], 107);  // and so does its lone last column
    // Cropping to 2 x 2 keeps the top-left of the picture.
    bgraToYuv420Bt709({bgra.data(), w, h}, 2, 2, yuv);
    ASSERT_EQ(yuv.size(), 4u + 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(yuv[static_cast<std::size_t>(i)], 16);
}

TEST(CaptureProgress, LineNeverReachesTheTerminalsEdge) {
    for (int columns : {20, 40, 60, 80, 200}) {
        for (long done : {0L, 1L, 4251L, 8502L}) {
            const std::string line = progressLine(done, 8502, 12.5, columns);
            EXPECT_LT(static_cast<int>(line.size()), columns) << columns << ": " << line;
            EXPECT_NE(line.find(std::to_string(done) + "/8502"), std::string::npos) << line;
        }
    }
    // Room enough: a bar, and the whole text.
    const std::string wide = progressLine(4251, 8502, 12.5, 100);
    EXPECT_EQ(wide.front(), '[');
    EXPECT_NE(wide.find("340.1 fps"), std::string::npos) << wide;
    EXPECT_NE(wide.find("0:13 left"), std::string::npos) << wide;
    EXPECT_EQ(summaryLine(8502, 400.0, 123456789, "piece.mp4"),
              "8502 frames in 6:40 (400.0 s), 21.3 fps on average, 123.5 MB written to piece.mp4");
}

TEST(CaptureEncoder, ArgumentsTagTheColourAndPickTheCodecs) {
    VideoEncoder::Settings s;
    s.ffmpeg = "ffmpeg";
    s.output = "o.mp4";
    s.music = "data/quorvane.ogg";
    s.width = 64;
    s.height = 48;
    s.rateNum = 30000;
    s.rateDen = 1001;
    auto joined = [](const std::vector<std::string>& a) {
        std::string j;
        for (const auto& x : a) j += x + " ";
        return j;
    };
    const std::string mp4 = joined(VideoEncoder::arguments(s));
    for (const char* part : {"-framerate 30000/1001", "-c:v libx264 -preset veryfast -crf 18",
                             "-colorspace bt709", "-color_primaries bt709", "-color_trc bt709",
                             "-color_range tv", "-movflags +faststart", "-c:a aac", "-f mp4"}) {
        EXPECT_NE(mp4.find(part), std::string::npos) << part << " in " << mp4;
    }
    s.container = Container::Webm;
    const std::string webm = joined(VideoEncoder::arguments(s));
    for (const char* part : {"-c:v libvpx-vp9", "-c:a libopus", "-f webm", "-color_range tv"}) {
        EXPECT_NE(webm.find(part), std::string::npos) << part << " in " << webm;
    }
    EXPECT_EQ(webm.find("faststart"), std::string::npos);
}

TEST(CaptureEncoder, Y4mHeaderNamesSizeRateAndRange) {
    EXPECT_EQ(Y4mStream::header(1920, 1080, 30000, 1001),
              "YUV4MPEG2 W1920 H1080 F30000:1001 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2 "
              "XCOLORRANGE=LIMITED\n");
}

TEST(YuvConverter, AOnePixelLineKeepsItsColumnThroughTheEncoderAndADecoder) {
    // A reddish line one pixel wide on grey of the same luma (so only chroma marks it, and
    // nothing clips), on an even and on an odd column, through the converter and x264
    // (lossless), then decoded by ffmpeg with the siting the stream names.
    const std::string ffmpeg = findProgram("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty());
    TempFolder dir("chroma");
    constexpr int w = 32, h = 16;
    for (int line : {6, 7}) {
        std::vector<std::uint8_t> bgra;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool red = x == line;
                bgra.insert(bgra.end(), {std::uint8_t(128), std::uint8_t(red ? 116 : 128),
                                         std::uint8_t(red ? 170 : 128), 255});
            }
        }
        std::vector<std::uint8_t> yuv;
        bgraToYuv420Bt709({bgra.data(), w, h}, w, h, yuv);
        VideoEncoder::Settings s;
        s.ffmpeg = ffmpeg;
        s.output = dir.file("line.mp4");
        s.width = w;
        s.height = h;
        s.crf = 0;
        s.duration = 1.0 / 60.0;
        VideoEncoder encoder;
        std::string error;
        ASSERT_TRUE(encoder.start(s, error)) << error;
        ASSERT_TRUE(encoder.writeFrame(yuv, error)) << error;
        ASSERT_TRUE(encoder.finish(error)) << error;
        const auto probe = runProcess({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=chroma_location", "-of", "csv=p=0", s.output});
        ASSERT_EQ(probe.out, "left\n");
        // Left siting for ffmpeg's scaler: horizontally on the even pixel, vertically half-way.
        const auto decoded =
            runProcess({"ffmpeg", "-v", "error", "-i", s.output, "-vf",
                        "scale=in_h_chr_pos=0:in_v_chr_pos=128:flags=bilinear+full_chroma_int+"
                        "accurate_rnd",
                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(decoded.out.size(), std::size_t{w * h * 3}) << decoded.err;
        // How much redder than green each column of a middle row is.
        auto redness = [&](int x) {
            const std::size_t at = (std::size_t{h / 2} * w + static_cast<std::size_t>(x)) * 3;
            return static_cast<unsigned char>(decoded.out[at]) -
                   static_cast<unsigned char>(decoded.out[at + 1]);
        };
        // The colour is centred on the line's column and spreads evenly to both sides (on an
        // odd column as a plateau three pixels wide): no half-pixel shift.
        double weighted = 0.0, total = 0.0;
        for (int x = 0; x < w; ++x) {
            weighted += x * redness(x);
            total += redness(x);
        }
        EXPECT_GT(total, 20.0) << "line at " << line;
        EXPECT_NEAR(weighted / total, line, 0.05) << "line at " << line;
        EXPECT_GE(redness(line), redness(line - 1) + (line % 2 == 0 ? 10 : 0)) << line;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(redness(line - k), redness(line + k), 2) << "line at " << line;
        }
    }
}
