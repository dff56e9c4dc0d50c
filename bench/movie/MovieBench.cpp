// Raw-frame export of a rotation movie as the document does it (the AVI read frame by frame, each
// frame flipped to top-first rows and turned into 8-bit grey) beside FFmpeg's libraries on the same
// file (libavformat reading the packets, libavcodec's raw video decoder, libswscale to GRAY8). The
// movie is what the engine writes: 360 uncompressed 24-bit frames of 512 x 512, through our AVI
// writer. Neither side writes the frames to disk. Single-threaded on both sides.
// A second pair reads every frame of a 300-frame movie of the same kind as 8-bit grey through the
// AVI movie reader (CAviInput::ReadFrame, mode 1) beside the same FFmpeg pipeline.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "platform/text/Text.h"
#include "platform/vfw/AviFile.h"
#include "viewer/core/AviInput.h"
#include "viewer/document/MovieFrames.h"

namespace {

// Two pairs of benchmarks decode a generated AVI file to grey, each pair sharing one movie and one
// frame count. The movies are written on first use, before the timed loop starts, and stay on disk
// until the process ends. An iteration opens the file, walks through its frames and closes it
// again, so opening costs are part of the result on both sides. One grey sample per frame goes
// into a sum that is handed to DoNotOptimize, which keeps the decoding from being optimised away.
constexpr int kFrames = 360, kReaderFrames = 300, kSide = 512;

// Owns a temporary AVI file: the constructor writes it in full and the destructor deletes it.
struct Movie {
  std::string path;
  explicit Movie(int iFrames) {
    // The process id and frame count in the name keep the two movies, and benches running at the
    // same time, from overwriting each other.
    path = (std::filesystem::temp_directory_path() /
            ("bench_movie_" + std::to_string(getpid()) + "_" + std::to_string(iFrames) + ".avi"))
               .string();
    plat::AVIFileInit();
    plat::PAVIFILE file = nullptr;
    plat::AVIFileOpenW(&file, plat::FromUtf8(path).c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr);
    plat::AVISTREAMINFOA info{};
    info.fccType = plat::streamtypeVIDEO;
    // The frame rate is dwRate / dwScale, here 30 frames per second.
    info.dwScale = 1, info.dwRate = 30;
    info.rcFrame = {0, 0, kSide, kSide};
    plat::PAVISTREAM stream = nullptr;
    plat::AVIFileCreateStream(file, &stream, &info);
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format, format.biWidth = kSide, format.biHeight = kSide;
    format.biPlanes = 1, format.biBitCount = 24;
    // A row takes 512 x 3 = 1536 bytes, already a multiple of 4, so the DIB rows need no padding;
    // a frame is 786432 bytes.
    format.biSizeImage = kSide * kSide * 3;
    plat::AVIStreamSetFormat(stream, 0, &format, sizeof format);
    std::vector<unsigned char> frame(format.biSizeImage);
    for (int n = 0; n < iFrames; ++n) {
      // The pattern shifts with the frame number, so frames differ: byte 100 of frame 2 is (700 +
      // 26) >> 3 = 90.
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>((i * 7 + n * 13) >> 3);
      // A start position of -1 appends the frame to the stream.
      plat::AVIStreamWrite(stream, -1, 1, frame.data(), static_cast<LONG>(frame.size()), plat::AVIIF_KEYFRAME, nullptr,
                           nullptr);
    }
    // The stream is released before the file that holds it, and the library is closed last.
    plat::AVIStreamRelease(stream);
    plat::AVIFileRelease(file);
    plat::AVIFileExit();
  }
  ~Movie() { std::filesystem::remove(path); }
};
// The static local is built on the first call and reused when the benchmark function is run again
// with another iteration count.
const Movie& TheMovie() {
  static Movie movie(kFrames);
  return movie;
}
const Movie& TheReaderMovie() {
  static Movie movie(kReaderFrames);
  return movie;
}

void BM_RawFrameExport_Ours(benchmark::State& state) {
  const std::wstring path = plat::FromUtf8(TheMovie().path);
  for (auto _ : state) {
    CAviInput avi(path);
    BITMAPINFOHEADER format{};
    LONG cbFormat = sizeof format;
    plat::AVIStreamReadFormat(avi.m_pStream, 0, &format, &cbFormat);
    // The buffer and the image live outside the frame loop, so their storage can be reused from
    // frame to frame.
    std::string dib;
    CMovieFrameImage image;
    std::uint64_t sum = 0;
    for (int n = avi.GetFirstFrame(); n < avi.GetEndFrame(); ++n) {
      LONG cbFrame = 0;
      // A read without a buffer only reports the frame's size, which sizes the buffer for the real
      // read below.
      plat::AVIStreamRead(avi.m_pStream, n, 1, nullptr, 0, &cbFrame, nullptr);
      dib.resize(static_cast<std::size_t>(cbFrame));
      if (plat::AVIStreamRead(avi.m_pStream, n, 1, dib.data(), cbFrame, nullptr, nullptr) != plat::AVIERR_OK ||
          !MakeMovieFrameImage(format, dib, false, image)) {
        state.SkipWithError("bad frame");
        break;
      }
      sum += image.bits[image.bits.size() / 2];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_AviInputGreyFrames_Ours(benchmark::State& state) {
  const std::wstring path = plat::FromUtf8(TheReaderMovie().path);
  for (auto _ : state) {
    CAviInput avi(path);
    std::uint64_t sum = 0;
    for (int n = avi.GetFirstFrame(); n < avi.GetEndFrame(); ++n) {
      const CBmp_<0>& bmp = avi.ReadFrame(n, 1);
      // Stride x 512 / 2 is the start of row 256, the middle of the picture; the cast comes first
      // so that the product is computed in size_t.
      sum += bmp.Pixels()[static_cast<std::size_t>(bmp.m_iStride) * kSide / 2];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kReaderFrames);
}

// Every frame of the movie to GRAY8 through libavformat, libavcodec and libswscale.
void FFmpegGreyFrames(benchmark::State& state, const std::string& path, int iFrames) {
  for (auto _ : state) {
    AVFormatContext* pFormat = nullptr;
    if (avformat_open_input(&pFormat, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(pFormat, nullptr) < 0) {
      state.SkipWithError("ffmpeg cannot open the movie");
      break;
    }
    const AVStream* pStream = pFormat->streams[0];
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    AVCodecContext* pDecoder = avcodec_alloc_context3(pCodec);
    avcodec_parameters_to_context(pDecoder, pStream->codecpar);
    // The thread count has to be set before avcodec_open2, which sets up the decoder's threading.
    pDecoder->thread_count = 1;
    avcodec_open2(pDecoder, pCodec, nullptr);
    SwsContext* pScale = nullptr;
    AVPacket* pPacket = av_packet_alloc();
    AVFrame* pFrame = av_frame_alloc();
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kSide) * kSide);
    std::uint64_t sum = 0;
    int frames = 0;
    // Takes every frame the decoder has ready. A packet need not yield exactly one frame, so the
    // loop runs until the decoder asks for more input or reports its end.
    auto drain = [&] {
      while (avcodec_receive_frame(pDecoder, pFrame) == 0) {
        // The scaler is made at the first decoded frame, when size and pixel format are known, and
        // the cached call returns the same context while they stay unchanged.
        pScale =
            sws_getCachedContext(pScale, pFrame->width, pFrame->height, static_cast<AVPixelFormat>(pFrame->format),
                                 pFrame->width, pFrame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* planes[1] = {grey.data()};
        const int strides[1] = {pFrame->width};
        sws_scale(pScale, pFrame->data, pFrame->linesize, 0, pFrame->height, planes, strides);
        // Index 262144 / 2 = 131072 is column 0 of row 256.
        sum += grey[grey.size() / 2];
        ++frames;
      }
    };
    while (av_read_frame(pFormat, pPacket) >= 0) {
      if (avcodec_send_packet(pDecoder, pPacket) == 0) drain();
      // The packet object is reused, so its data reference must be dropped before the next read.
      av_packet_unref(pPacket);
    }
    // A null packet marks the end of input; the drain after it collects frames the decoder still
    // holds back.
    avcodec_send_packet(pDecoder, nullptr);
    drain();
    // The item rate below assumes iFrames per iteration, so a different count would make the
    // comparison meaningless.
    if (frames != iFrames) state.SkipWithError("ffmpeg decoded another frame count");
    benchmark::DoNotOptimize(sum);
    av_frame_free(&pFrame);
    av_packet_free(&pPacket);
    sws_freeContext(pScale);
    avcodec_free_context(&pDecoder);
    avformat_close_input(&pFormat);
  }
  // Items are frames, so the reported rate is frames per second and movies of different length can
  // be compared.
  state.SetItemsProcessed(state.iterations() * iFrames);
}

void BM_RawFrameExport_FFmpeg(benchmark::State& state) { FFmpegGreyFrames(state, TheMovie().path, kFrames); }
void BM_AviInputGreyFrames_FFmpeg(benchmark::State& state) {
  FFmpegGreyFrames(state, TheReaderMovie().path, kReaderFrames);
}

}  // namespace

BENCHMARK(BM_RawFrameExport_Ours)->Apply(benchcommon::Timing);
BENCHMARK(BM_RawFrameExport_FFmpeg)->Apply(benchcommon::Timing);
BENCHMARK(BM_AviInputGreyFrames_Ours)->Apply(benchcommon::Timing);
BENCHMARK(BM_AviInputGreyFrames_FFmpeg)->Apply(benchcommon::Timing);
BENCHMARK_MAIN();
