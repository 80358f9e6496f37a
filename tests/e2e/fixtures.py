"""Files the cases give the program, made fresh in each run's scratch directory: the embedded track
decoded independently (ffmpeg), two-tone test files (sox), chained files of several links, and
the table of bad and hostile files for the drops case; and a local port that records any
connection made to it.

Depends on sox and ffmpeg. Main thread only; the Listener serves on a thread of its own.
"""

import array
import math
import os
import shutil
import socket
import struct
import subprocess
import threading

from harness import Failure
from sound import GAIN, RATE
from xserver import need


def run_tool(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(cmd), r.stderr.strip()[-500:]))


def sox(*args):
    run_tool([need("sox")] + [str(a) for a in args])


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    return path


def decode_reference(track, workdir):
    """The embedded track decoded independently (ffmpeg, resampled to the device rate), left
    channel, at the level of the output gain."""
    raw = os.path.join(workdir, "reference.f32")
    run_tool([need("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-i", track, "-f", "f32le", "-ac", "2",
              "-ar", str(RATE), raw])
    a = array.array("f")
    with open(raw, "rb") as f:
        a.frombytes(f.read())
    os.remove(raw)
    return array.array("f", map(GAIN.__mul__, a[0::2]))


def two_tone(path, first_hz, then_hz, seconds, rate=44100):
    """One second of first_hz, then then_hz to the end, at half of full scale, both channels; the
    format follows the extension (Ogg Vorbis or MP3)."""
    base = path + ".parts"
    os.makedirs(base, exist_ok=True)
    a, b = os.path.join(base, "a.wav"), os.path.join(base, "b.wav")
    sox("-n", "-r", rate, "-c", 2, "-b", 16, a, "synth", 1.0, "sine", first_hz, "vol", 0.5)
    sox("-n", "-r", rate, "-c", 2, "-b", 16, b, "synth", seconds - 1.0, "sine", then_hz, "vol", 0.5)
    extra = ["-C", "6"] if path.endswith(".ogg") else (["-C", "192"] if path.endswith(".mp3") else [])
    sox(a, b, *extra, path)
    shutil.rmtree(base)


def wav_header(rate, channels, bits, data_len, fmt_tag=1, riff_len=None, fmt_extra=b""):
    block = channels * bits // 8 if channels and bits else 0
    fmt = struct.pack("<HHIIHH", fmt_tag, channels & 0xFFFF, rate & 0xFFFFFFFF,
                      (rate * block) & 0xFFFFFFFF, block & 0xFFFF, bits & 0xFFFF) + fmt_extra
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data"
            + struct.pack("<I", data_len & 0xFFFFFFFF))
    return b"RIFF" + struct.pack("<I", (riff_len if riff_len is not None else 4 + len(body) - 4 + data_len)
                                 & 0xFFFFFFFF) + body


def pcm16(seconds, rate, channels, freq=440.0):
    n = int(seconds * rate)
    return b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * freq * i / rate))) * channels
                    for i in range(n))


def joined(path, links):
    """Links made one by one and joined end to end, as `cat` joins files (recorders and internet
    radio write chained Ogg files so): each (seconds, rate, channels, hz) a sine at half of full
    scale, in the format the extension names (Opus is made by ffmpeg, and always decodes at 48 kHz;
    the rest by sox)."""
    ext = os.path.splitext(path)[1]
    parts = []
    for i, (seconds, rate, channels, hz) in enumerate(links):
        parts.append("%s.%d%s" % (path, i, ext))
        if ext == ".opus":
            run_tool([need("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=%d:sample_rate=48000:duration=%s" % (hz, seconds), "-af", "volume=2",
                      "-ac", str(channels), "-c:a", "libopus", parts[-1]])
        else:
            sox("-n", "-r", rate, "-c", channels, parts[-1], "synth", seconds, "sine", hz, "vol", 0.5)
    with open(path, "wb") as out:
        for part in parts:
            with open(part, "rb") as f:
                out.write(f.read())
            os.remove(part)
    return path


# Chained files whose every link must be heard in order, at its pitch, for its length: (name,
# file name, links). Pitches make whole cycles in 10 ms, so that each block of 480 frames holds
# one link's tone exactly.
LINKED = (
    ("first link on one page", "one-page first.ogg", ((1.0, 8000, 1, 300), (1.0, 44100, 2, 600),
                                                      (0.8, 8000, 1, 1200))),
    ("first link of many pages", "many pages first.ogg", ((2.0, 44100, 2, 300), (1.0, 22050, 1, 600))),
    ("links changing rate and channels", "rates and channels.ogg", ((1.5, 44100, 2, 600), (1.5, 11025, 1, 900),
                                                                    (1.5, 48000, 6, 300))),
    ("chained Opus", "chained.opus", ((1.0, 48000, 1, 300), (1.0, 48000, 2, 600), (0.8, 48000, 1, 1200))),
)


def linked_files(d):
    """LINKED, each made in d: (name, path, links)."""
    return [(name, joined(os.path.join(d, file), links), links) for name, file, links in LINKED]


def hostile_files(d, good_ogg, good_mp3, port):
    """(name, paths, expectation): 'reject' must be reported and leave the playing tone untouched;
    'survive' may play (the file is audio of a kind) but must not stop the program or its sound.
    Playlists and scripts name 127.0.0.1:port, where a Listener waits. Random bytes are fresh
    every run; the files are kept on failure."""
    with open(good_mp3, "rb") as fh:
        good = fh.read()
    with open(good_ogg, "rb") as fh:
        good_o = fh.read()
    joined(os.path.join(d, "mixed.mp3"), ((1.5, 44100, 1, 600), (1.5, 22050, 2, 900), (1.5, 8000, 1, 300)))
    return (_not_audio(d, good, good_o, good_ogg, good_mp3, port) + _not_regular_files(d)
            + _names_and_permissions(d, good, good_ogg, good_mp3) + _audio_of_a_kind(d, good, good_o))


def _in(d, name, data, mode=None):
    return write(os.path.join(d, name), data, mode)


def _not_audio(d, good, good_o, good_ogg, good_mp3, port):
    """Empty files, text, playlists and scripts that name other files or the network, noise,
    pictures, cut headers."""
    return [
        ("empty .mp3", [_in(d, "empty.mp3", b"")], "reject"),
        ("empty .ogg", [_in(d, "empty.ogg", b"")], "reject"),
        ("text renamed .mp3", [_in(d, "notes.mp3", b"Not music, just words.\n" * 40)], "reject"),
        ("text renamed .ogg", [_in(d, "notes.ogg", b"Not music, just words.\n" * 40)], "reject"),
        ("m3u playlist renamed .mp3",
         [_in(d, "list.mp3", ("#EXTM3U\n#EXTINF:1,x\n%s\nhttp://127.0.0.1:%d/x.mp3\n" % (good_mp3, port))
              .encode())], "reject"),
        ("m3u8 (HLS) playlist renamed .mp3",
         [_in(d, "hls.mp3", ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:%d/seg.ts\n"
                             "#EXTINF:10,\n%s\n#EXT-X-ENDLIST\n" % (port, good_mp3)).encode())], "reject"),
        ("pls playlist renamed .ogg",
         [_in(d, "list.ogg", ("[playlist]\nFile1=%s\nNumberOfEntries=1\n" % good_ogg).encode())], "reject"),
        ("ffconcat script renamed .mp3",
         [_in(d, "concat.mp3", ("ffconcat version 1.0\nfile '%s'\nfile 'http://127.0.0.1:%d/a.mp3'\n"
                                % (good_mp3, port)).encode())], "reject"),
        ("SDP file renamed .mp3",
         [_in(d, "sdp.mp3", ("v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\n"
                             "t=0 0\nm=audio %d RTP/AVP 0\n" % port).encode())], "reject"),
        ("random bytes .ogg", [_in(d, "noise.ogg", os.urandom(256 * 1024))], "reject"),
        ("random bytes .mp3", [_in(d, "noise.mp3", os.urandom(256 * 1024))], "survive"),
        ("PNG picture renamed .mp3", [_in(d, "picture.mp3", bytes.fromhex(
            "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360000002"
            "0001e221bc330000000049454e44ae426082"))], "reject"),
        ("Ogg header only (first 100 bytes)", [_in(d, "head.ogg", good_o[:100])], "reject"),
        ("MP3 content renamed .ogg", [_in(d, "really-mp3.ogg", good[:200000])], "reject"),
        ("WAV header cut at 30 bytes", [_in(d, "cut.wav", wav_header(44100, 2, 16, 1000)[:30])], "reject"),
        ("WAV rate 0", [_in(d, "rate0.wav", wav_header(0, 2, 16, 4000) + bytes(4000))], "reject"),
    ]


def _not_regular_files(d):
    """A directory, a FIFO, links to devices, to nothing and to standard input, a missing file."""
    os.makedirs(os.path.join(d, "folder.mp3"))
    fifo = os.path.join(d, "pipe.mp3")
    os.mkfifo(fifo)
    for name, target in (("zero.mp3", "/dev/zero"), ("urandom.ogg", "/dev/urandom"),
                         ("dangling.mp3", os.path.join(d, "gone")), ("stdin.mp3", "/proc/self/fd/0")):
        os.symlink(target, os.path.join(d, name))
    return [
        ("directory named .mp3", [os.path.join(d, "folder.mp3")], "reject"),
        ("FIFO named .mp3 (no writer)", [fifo], "reject"),
        ("link to /dev/zero", [os.path.join(d, "zero.mp3")], "reject"),
        ("link to /dev/urandom", [os.path.join(d, "urandom.ogg")], "reject"),
        ("dangling link", [os.path.join(d, "dangling.mp3")], "reject"),
        ("link to /proc/self/fd/0", [os.path.join(d, "stdin.mp3")], "reject"),
        ("missing file", [os.path.join(d, "never-was.mp3")], "reject"),
    ]


def _names_and_permissions(d, good, good_ogg, good_mp3):
    """An unreadable file, names that need quoting or have no extension, a bad file first of
    several."""
    return [
        ("unreadable file (mode 000)", [_in(d, "locked.mp3", good[:100000], 0)], "reject"),
        ("name with spaces and non-ASCII, text inside",
         [_in(d, "Schöne Grüße 日本 ♫.mp3", b"just text\n" * 20)], "reject"),
        ("name with %, # and ? in it, text inside", [_in(d, "100% #1?.ogg", b"just text\n" * 20)], "reject"),
        ("no extension, text inside", [_in(d, "README", b"just text\n" * 20)], "reject"),
        ("several at once, the first one bad", [os.path.join(d, "notes.mp3"), good_ogg, good_mp3], "reject"),
    ]


def _audio_of_a_kind(d, good, good_o):
    """Cut, renamed, absurdly described and format-changing audio: it may play, and must not stop
    the program or its sound."""
    rnd = os.urandom
    return [
        ("MP3 cut in half", [_in(d, "half.mp3", good[: len(good) // 2])], "survive"),
        ("MP3 cut mid-frame after 2 kB", [_in(d, "2k.mp3", good[:2000])], "survive"),
        ("Ogg cut mid-page", [_in(d, "cut.ogg", good_o[: len(good_o) // 3 + 17])], "survive"),
        ("Ogg renamed .mp3", [_in(d, "really-ogg.mp3", good_o)], "survive"),
        ("WAV rate 1 Hz", [_in(d, "rate1.wav", wav_header(1, 1, 16, 200) + bytes(200))], "survive"),
        ("WAV rate 4294967295 Hz", [_in(d, "ratemax.wav", wav_header(0xFFFFFFFF, 2, 16, 4000) + bytes(4000))],
         "survive"),
        ("WAV 0 channels", [_in(d, "ch0.wav", wav_header(44100, 0, 16, 4000) + bytes(4000))], "survive"),
        ("WAV 65535 channels", [_in(d, "ch65535.wav", wav_header(8000, 65535, 16, 65535 * 2 * 4)
                                    + rnd(65535 * 2 * 4))], "survive"),
        ("WAV 64 channels of 8 bits", [_in(d, "ch64.wav", wav_header(22050, 64, 8, 64 * 22050)
                                           + rnd(64 * 22050))], "survive"),
        ("WAV 7 bits per sample", [_in(d, "bits7.wav", wav_header(44100, 2, 7, 4000) + rnd(4000))],
         "survive"),
        ("WAV float with NaN and infinity",
         [_in(d, "nan.wav", wav_header(48000, 2, 32, 48000 * 8, fmt_tag=3)
              + (struct.pack("<ff", math.nan, math.inf) * 24000))], "survive"),
        ("WAV float at 1e30", [_in(d, "huge.wav", wav_header(48000, 2, 32, 48000 * 8, fmt_tag=3)
                                   + struct.pack("<ff", 1e30, -1e30) * 24000)], "survive"),
        ("WAV data size 4 GB, 1 kB present",
         [_in(d, "liar.wav", wav_header(44100, 2, 16, 0xFFFFFFF0) + pcm16(0.005, 44100, 2))], "survive"),
        ("WAV with a 16 MB unknown chunk before the data",
         [_in(d, "bighead.wav", wav_header(44100, 2, 16, 0)[:36] + b"junk" + struct.pack("<I", 16 << 20)
              + bytes(16 << 20) + b"data" + struct.pack("<I", 44100 * 4) + pcm16(1.0, 44100, 2))],
         "survive"),
        ("MP3 behind a 16 MB ID3v2 tag",
         [_in(d, "bigtag.mp3", b"ID3\x04\x00\x00" + bytes([0x08, 0, 0, 0]) + bytes(16 << 20)
              + good[:300000])],
         "survive"),
        ("ID3v2 tag claiming 256 MB, nothing behind",
         [_in(d, "tagonly.mp3", b"ID3\x04\x00\x00\x7f\x7f\x7f\x7f" + rnd(1000))], "survive"),
        ("MP3 changing rate and channels mid-stream", [os.path.join(d, "mixed.mp3")], "survive"),
        ("WAV format changing mid-file (second RIFF inside)",
         [_in(d, "two.wav", wav_header(44100, 2, 16, 44100) + pcm16(0.25, 44100, 2)
              + wav_header(8000, 1, 8, 8000) + rnd(8000))], "survive"),
    ]


class Listener:
    """A TCP port on 127.0.0.1 that counts connections: the program uses no network, whatever it
    is given."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.hits = 0
        self._stop = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.sock.accept()
                self.hits += 1
                conn.close()
            except OSError:
                pass

    def close(self, keep=False):
        self._stop.set()
        self.thread.join(5)
        self.sock.close()
        return None
