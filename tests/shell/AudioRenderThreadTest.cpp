// The render thread's contract, checked on the real device callback: while the embedded track
// plays through the program's own graph (the shell's setupAudio, on an application object that
// has no window), files are dropped through the shell's fileDrop and the player is paused and
// resumed through its keyDown (the space key); the render thread must allocate nothing and lock
// nothing but the context's mutex.
//
// This binary replaces the C allocator (malloc and its kin, which operator new calls as well)
// and the pthread lock calls with counting versions that forward to glibc; they count only
// while the kit marks the calling thread as the render thread. A first test proves that the
// hooks see what they count, so that a zero cannot come from a hook that is never reached.
// The sanitizers' runtimes intercept the same calls, so sanitizer builds leave this test out
// (what needs no counting, such as the player's underruns, is tested in tests/audio).
//
// Underruns (blocks the player played short because its read thread had not delivered) are
// counted by the player; this run reports them in its output and as test properties.
//
// Every wait has a deadline, and each test runs under a watchdog that ends the run with a
// message should the graph hang (a render or a source change that never returns).
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "AudioTestSupport.h"
#include "RenderThread.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

struct RenderThreadCounts {
  std::atomic<size_t> allocations{0};   // malloc, calloc, realloc, memalign and friends
  std::atomic<size_t> frees{0};         // free, and realloc to size 0
  std::atomic<size_t> contextLocks{0};  // of the context's mutex: one per callback
  std::atomic<size_t> otherLocks{0};    // of any other mutex or rwlock
};
RenderThreadCounts counts;
std::atomic<const void*> contextMutex{nullptr};

void noteAllocation() {
  if (detail::isRenderThread()) counts.allocations.fetch_add(1, std::memory_order_relaxed);
}
void noteFree(void* p) {
  if (p && detail::isRenderThread()) counts.frees.fetch_add(1, std::memory_order_relaxed);
}
void noteLock(const void* lock) {
  if (!detail::isRenderThread()) return;
  if (lock == contextMutex.load(std::memory_order_relaxed))
    counts.contextLocks.fetch_add(1, std::memory_order_relaxed);
  else
    counts.otherLocks.fetch_add(1, std::memory_order_relaxed);
}

// glibc's own entry points, found once; dlsym takes the loader's lock through glibc's internal
// mutex functions, not through these hooks, so resolving cannot recurse.
template <typename Fn>
Fn real(const char* name) {
  Fn fn = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
  if (!fn) std::abort();
  return fn;
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  noteAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  noteAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  size == 0 ? noteFree(p) : noteAllocation();
  return __libc_realloc(p, size);
}
void free(void* p) {
  noteFree(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  noteAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  noteAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  noteAllocation();
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) {
  noteAllocation();
  return __libc_memalign(size_t(::sysconf(_SC_PAGESIZE)), size);
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  static const auto fn = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  noteLock(m);
  return fn(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  static const auto fn = real<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  noteLock(m);
  return fn(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  static const auto fn = real<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
  noteLock(m);
  return fn(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  static const auto fn = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  noteLock(l);
  return fn(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  static const auto fn = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  noteLock(l);
  return fn(l);
}
}  // extern "C"

namespace {

// Far beyond what each test takes on a loaded machine (5 s of real time, a few of decoding).
constexpr std::chrono::seconds kWatchdog{120};

struct Snapshot {
  size_t allocations, frees, contextLocks, otherLocks;
  static Snapshot take() {
    return {counts.allocations.load(), counts.frees.load(), counts.contextLocks.load(),
            counts.otherLocks.load()};
  }
};

}  // namespace

TEST(AudioRenderThread, TheHooksCountOnlyOnTheRenderThread) {
  std::mutex someMutex;
  const Snapshot before = Snapshot::take();
  {
    auto* off = new std::vector<int>(100);  // not the render thread: not counted
    std::lock_guard<std::mutex> lock(someMutex);
    delete off;
  }
  EXPECT_EQ(Snapshot::take().allocations, before.allocations);
  EXPECT_EQ(Snapshot::take().otherLocks, before.otherLocks);
  {
    const detail::RenderThreadScope rendering;
    auto* on = new std::vector<int>(100);
    void* raw = std::malloc(16);
    std::free(raw);
    { std::lock_guard<std::mutex> lock(someMutex); }
    delete on;
  }
  const Snapshot after = Snapshot::take();
  EXPECT_EQ(after.allocations - before.allocations, 3u) << "the vector, its elements and the malloc";
  EXPECT_EQ(after.frees - before.frees, 3u);
  EXPECT_EQ(after.otherLocks - before.otherLocks, 1u);
  EXPECT_FALSE(detail::isRenderThread()) << "the mark ends with its scope";
}

// Five seconds on the dummy driver, which calls back at the pace of real time: the program's
// graph, its own handlers for a drop and for the space key, and a spectrum request every 12.5 ms
// as the frames make.
TEST(AudioRenderThread, PlaysDropsAndPausesWithoutAllocatingOrLocking) {
  withWatchdog(
      [] {
        const std::string wav = scratch("dropped-44100.wav");
        writeWav(wav, 44100, 2, sine(440.0, 44100, 3 * 44100, 2));
        const std::string mp3 = scratch("dropped-mono.mp3");
        run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=660:sample_rate=32000:duration=3' "
            "-c:a libmp3lame -b:a 96k '" +
            mp3 + "'");

        Context* ctx = Context::master();
        contextMutex = ctx->getMutex().native_handle();
        const size_t rate = ctx->getSampleRate();
        VelmoApp app;
        VelmoAppProbe shell{app};

        auto drop = [&](const std::string& path) {
          const SourceFileRef before = shell.player()->getSourceFile();
          app.fileDrop(cinder::app::FileDropEvent({path}));
          EXPECT_NE(shell.player()->getSourceFile(), before) << "the shell took the drop of " << path;
        };
        auto space = [&] { app.keyDown(cinder::app::KeyEvent(cinder::app::KeyEvent::KEY_SPACE, ' ', 0)); };

        // At these update counts (80 a second), the user acts.
        struct Action {
          int update;
          const char* what;
          std::function<void()> act;
        };
        const std::vector<Action> actions = {
            {120, "drop a 44.1 kHz WAV", [&] { drop(wav); }},
            {200, "space: pause", space},
            {240, "space: resume", space},
            {280, "drop a 32 kHz mono MP3", [&] { drop(mp3); }},
            {320, "space: pause", space},
            {336, "space: resume", space},
        };
        constexpr int kUpdates = 400;

        const Snapshot before = Snapshot::take();
        shell.setupAudio();  // enables the context and the player
        const FilePlayerNodeRef player = shell.player();
        const MonitorSpectralNodeRef monitor = shell.monitor();
        std::vector<size_t> underrunsAt(kUpdates + 1, 0);
        const auto begin = std::chrono::steady_clock::now();
        size_t next = 0;
        float loudest = 0.0f;
        for (int update = 0; update < kUpdates; ++update) {
          std::this_thread::sleep_until(begin + std::chrono::microseconds(12500) * update);
          while (next < actions.size() && actions[next].update == update) actions[next++].act();
          for (float value : monitor->getMagnitudeSpectrum()) loudest = std::max(loudest, value);
          underrunsAt[update] = player->getNumUnderruns();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        player->disable();
        ctx->disable();
        const Snapshot after = Snapshot::take();
        underrunsAt[kUpdates] = player->getNumUnderruns();

        const size_t callbacks = after.contextLocks - before.contextLocks;
        const size_t blocksExpected = size_t(seconds * double(rate) / double(ctx->getFramesPerBlock()));
        std::printf(
            "render thread over %.2f s: %zu callbacks (%zu blocks of %zu frames in real time), "
            "%zu allocations, %zu frees, %zu locks of other mutexes\n",
            seconds, callbacks, blocksExpected, ctx->getFramesPerBlock(),
            after.allocations - before.allocations, after.frees - before.frees,
            after.otherLocks - before.otherLocks);
        std::printf("underruns: %zu in all; at start-up %zu", underrunsAt[kUpdates],
                    underrunsAt[actions[0].update - 1]);
        for (size_t i = 0; i < actions.size(); ++i) {
          const int until = i + 1 < actions.size() ? actions[i + 1].update - 1 : kUpdates;
          std::printf("; after '%s' %zu", actions[i].what,
                      underrunsAt[until] - underrunsAt[actions[i].update - 1]);
        }
        std::printf("\n");
        ::testing::Test::RecordProperty("underruns", int(underrunsAt[kUpdates]));
        ::testing::Test::RecordProperty("callbacks", int(callbacks));

        EXPECT_GT(callbacks, blocksExpected / 4) << "the device called back: the hooks saw the render thread";
        EXPECT_GT(loudest, 0.01f) << "the graph played";
        EXPECT_EQ(after.allocations - before.allocations, 0u) << "allocations on the render thread";
        EXPECT_EQ(after.frees - before.frees, 0u) << "frees on the render thread";
        EXPECT_EQ(after.otherLocks - before.otherLocks, 0u)
            << "locks other than the context's on the render thread";
      },
      kWatchdog);
}
