// The audio device backend on SDL2: the default output device (its callback is the render
// thread), the device list with channel counts, and capture streams for live input (their
// callbacks run on SDL's capture thread). Opening, listing and closing: main thread.
#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "AudioBackend.h"

namespace cinder::audio::backend {

namespace {

// The rate asked of the output device only; SDL_AUDIO_ALLOW_FREQUENCY_CHANGE lets it answer with
// its own, read back into sampleRate.
constexpr int kPreferredRate = 48000;
// Buffer size asked of both output and capture devices, in frames; the output device reports what
// it actually uses through have.samples.
constexpr int kPreferredFrames = 512;

// Used only in error messages: the running driver, else the one requested through the environment,
// else a placeholder.
std::string driverName() {
  if (const char* name = SDL_GetCurrentAudioDriver()) return name;
  if (const char* wanted = std::getenv("SDL_AUDIODRIVER")) return wanted;
  return "(none)";
}

bool startSdlAudio() {
  // A function-local static, so SDL_InitSubSystem is tried once per process; a failure is
  // remembered and never retried.
  static const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return started;
}

class SdlOutputDevice : public OutputDevice {
 public:
  SdlOutputDevice(RenderFn render, void* user) : mRender(render), mUser(user) {
    if (!startSdlAudio())
      throw std::runtime_error("SDL audio: the driver '" + driverName() +
                               "' does not start: " + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = kPreferredRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kPreferredFrames;
    want.callback = &SdlOutputDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the frequency may change, so SDL converts to 32-bit float and two channels itself; the
    // callback's frame count relies on that format. The device opens paused, so no callback runs
    // before start().
    mId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (mId == 0)
      throw std::runtime_error("SDL audio: no output device opens on the driver '" + driverName() +
                               "': " + SDL_GetError());
    // Context reads these after construction to size its blocks and output node.
    sampleRate = size_t(have.freq);
    channels = have.channels;
    framesPerBlock = have.samples;
  }
  ~SdlOutputDevice() override { SDL_CloseAudioDevice(mId); }
  void start() override { SDL_PauseAudioDevice(mId, 0); }

 private:
  // Runs on SDL's audio thread. Bytes become frames by the frame size: 4096 bytes of stereo float
  // give 4096 / (4 × 2) = 512 frames.
  static void SDLCALL callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlOutputDevice*>(user);
    self->mRender(self->mUser, reinterpret_cast<float*>(stream),
                  size_t(bytes) / (sizeof(float) * self->channels));
  }
  RenderFn mRender;
  void* mUser;
  SDL_AudioDeviceID mId = 0;
};

class SdlCaptureStream : public CaptureStream {
 public:
  SdlCaptureStream(const Device& device, size_t sampleRate, size_t channels, CaptureFn capture, void* user)
      : mCapture(capture), mUser(user), mChannels(channels) {
    // On failure mId stays 0, which isOpen() reports and openCapture turns into an empty result.
    if (!startSdlAudio()) return;
    SDL_AudioSpec want{};
    want.freq = int(sampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(channels);
    want.samples = kPreferredFrames;
    want.callback = &SdlCaptureStream::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed, so SDL delivers exactly the rate and channel count asked for, which the
    // callback's division by mChannels needs. Capture starts at once.
    mId = SDL_OpenAudioDevice(device.getName().c_str(), 1, &want, &have, 0);
    if (mId != 0) SDL_PauseAudioDevice(mId, 0);
  }
  ~SdlCaptureStream() override {
    if (mId != 0) SDL_CloseAudioDevice(mId);
  }
  bool isOpen() const { return mId != 0; }

 private:
  // For example, 2048 bytes of mono float give 512 frames.
  static void SDLCALL callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlCaptureStream*>(user);
    self->mCapture(self->mUser, reinterpret_cast<const float*>(stream),
                   size_t(bytes) / (sizeof(float) * self->mChannels));
  }
  CaptureFn mCapture;
  void* mUser;
  size_t mChannels;
  SDL_AudioDeviceID mId = 0;
};

}  // namespace

std::unique_ptr<OutputDevice> openDefaultOutput(RenderFn render, void* user) {
  return std::make_unique<SdlOutputDevice>(render, user);
}

std::vector<DeviceRef> enumerateDevices() {
  std::vector<DeviceRef> devices;
  if (!startSdlAudio()) return devices;
  // Capture devices are listed first, then output devices, as AudioBackend.h promises.
  for (int capture : {1, 0}) {
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, capture);
      SDL_AudioSpec spec{};
      // A device whose spec cannot be read is listed with 0 channels.
      const size_t channels = SDL_GetAudioDeviceSpec(i, capture, &spec) == 0 ? spec.channels : 0;
      devices.push_back(std::make_shared<Device>(name ? name : "", capture == 1, channels));
    }
  }
  return devices;
}

DeviceRef defaultCaptureDevice(const std::vector<DeviceRef>& devices) {
  char* name = nullptr;
  SDL_AudioSpec spec{};
  // The final 1 asks for the capture default; SDL allocates the name, so it is copied before
  // SDL_free.
  if (SDL_GetDefaultAudioInfo(&name, &spec, 1) == 0 && name) {
    const std::string wanted = name;
    SDL_free(name);
    for (const DeviceRef& device : devices)
      if (device->isCapture() && device->getName() == wanted) return device;
    // The default is not in the list: a fresh Device is built from SDL's spec, so it is not one of
    // the listed entries.
    return std::make_shared<Device>(wanted, true, spec.channels);
  }
  // The driver names no default: the first capture device stands in, as SDL itself opens.
  for (const DeviceRef& device : devices)
    if (device->isCapture()) return device;
  return nullptr;
}

std::unique_ptr<CaptureStream> openCapture(const Device& device, size_t sampleRate, size_t channels,
                                           CaptureFn capture, void* user) {
  // A stream that failed to open is still built and destroyed here; its destructor skips the close
  // because mId is 0.
  auto stream = std::make_unique<SdlCaptureStream>(device, sampleRate, channels, capture, user);
  if (!stream->isOpen()) return nullptr;
  return stream;
}

}  // namespace cinder::audio::backend
