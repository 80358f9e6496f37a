// The file player's underruns: blocks it played short because its read thread had not yet
// delivered, rendered by hand so that the read thread and the rendering meet as on the device.
// Here, not beside the render-thread test (which counts allocations and locks and so is left out
// of the sanitizer builds), so that ThreadSanitizer sees the read thread and the rendering meet.
#include <algorithm>

#include "AudioTestSupport.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

// A seek far into a long file makes the read thread decode from the start before it delivers
// again: the blocks rendered meanwhile are short, and each one counts; the end of a source does
// not.
TEST(AudioPlayerUnderruns, CountTheBlocksTheReadThreadHadNotFilled) {
  // Opened on the main thread, as the program opens it: SDL keeps state for the thread that
  // opens the device, which the watchdog's thread would leave behind, unfreed, when it ends.
  Context* ctx = Context::master();
  withWatchdog(
      [ctx] {
        const size_t rate = ctx->getSampleRate();
        const std::string path = scratch("long.wav");
        writeWav(path, uint32_t(rate), 2, sine(440.0, double(rate), 30 * rate, 2));
        FilePlayerNodeRef player = ctx->makeNode(new FilePlayerNode(load(cinder::loadFile(path), rate)));
        player->connect(ctx->getOutput());
        std::vector<float> block(512 * 2);
        // True once the read thread has that many frames ready; false (and a failure) after 10 s.
        const auto waitQueued = [&](size_t frames) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (player->getNumFramesQueued() < frames) {
            if (std::chrono::steady_clock::now() > deadline) {
              ADD_FAILURE() << "the read thread did not deliver " << frames << " frames within 10 s";
              return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          return true;
        };
        ASSERT_TRUE(waitQueued(4096));
        player->enable();
        ctx->render(block.data(), 512);
        EXPECT_EQ(player->getNumUnderruns(), 0u) << "decoded ahead: a full block";

        player->seek(29 * rate);
        ctx->render(block.data(), 512);
        EXPECT_EQ(player->getNumUnderruns(), 1u) << "nothing decoded for the new position yet";

        // The rest, each block once the read thread has it, as in real time; the end must come
        // within the file's length in blocks.
        const size_t before = player->getNumUnderruns();
        size_t blocksLeft = (30 * rate - player->getReadPosition()) / 512 + 2;
        while (player->isEnabled()) {
          ASSERT_GT(blocksLeft--, 0u) << "the player did not end at the end of its source";
          ASSERT_TRUE(waitQueued(std::min<size_t>(512, 30 * rate - player->getReadPosition())));
          ctx->render(block.data(), 512);
        }
        EXPECT_EQ(player->getNumUnderruns(), before) << "the end is not an underrun";
        EXPECT_TRUE(player->isEof());
      },
      std::chrono::seconds(120));
}

}  // namespace
