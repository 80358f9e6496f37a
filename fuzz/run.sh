#!/usr/bin/env bash
# Builds the audio source fuzzer (clang 14, libFuzzer, ASan + UBSan), makes its seeds and runs it.
#   fuzz/run.sh [SECONDS] [PROCESSES]     defaults: 180 s, 1 process (the CI run)
# PROCESSES > 1 runs libFuzzer's fork mode, which goes on past crashes, leaks, out-of-memory
# reports and timeouts and keeps each reproducer in build-fuzz/artifacts/. The corpus grows in
# build-fuzz/corpus. Exit status 1 when anything was found.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
dir=$repo/build-fuzz
seconds=${1:-180}
procs=${2:-1}

cmake -S "$repo/fuzz" -B "$dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$dir" -j4 --target fuzz_audio_source

# Seeds: one short file per container the readers meet, each behind the selector byte that names
# it (0 .mp3, 1 .ogg, 2 .wav, 3 .flac; +8 converts to 48 kHz; +32 reads it from a file on disk).
seeds=$dir/seeds
mkdir -p "$seeds" "$dir/corpus" "$dir/artifacts"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gen() { sox -n -r "$1" -c "$2" "$tmp/$3" synth 0.1 sine 440 sine 660 >/dev/null 2>&1; }
gen 44100 2 a.mp3; gen 22050 1 b.mp3; gen 44100 2 a.ogg; gen 11025 1 b.ogg
gen 8000 1 a.wav; gen 48000 2 b.wav; gen 44100 2 a.flac
seed() { { printf '%b' "\\x$(printf %02x "$1")"; cat "$2"; } > "$seeds/$(basename "$2").$1"; }
seed 0 "$tmp/a.mp3"; seed 8 "$tmp/b.mp3"; seed 1 "$tmp/a.ogg"; seed 9 "$tmp/b.ogg"
seed 2 "$tmp/a.wav"; seed 10 "$tmp/b.wav"; seed 3 "$tmp/a.flac"; seed 4 "$tmp/a.wav"; seed 5 "$tmp/a.ogg"
cat "$tmp/a.ogg" "$tmp/b.ogg" > "$tmp/chained.ogg"; seed 1 "$tmp/chained.ogg"
cat "$tmp/a.mp3" "$tmp/b.mp3" > "$tmp/mixed.mp3"; seed 0 "$tmp/mixed.mp3"
# What the media decoder's reader reads itself before the demuxer: an Ogg chain, an ID3v2 tag and
# a FLAC picture block.
seed 5 "$tmp/chained.ogg"
ff() { ffmpeg -nostdin -loglevel error -y "$@" >/dev/null 2>&1; }
ff -f lavfi -i color=c=red:s=8x8 -frames:v 1 "$tmp/cover.png"
ff -i "$tmp/a.mp3" -metadata title=x -c copy -id3v2_version 3 "$tmp/tagged.mp3"; seed 0 "$tmp/tagged.mp3"
ff -i "$tmp/a.flac" -i "$tmp/cover.png" -map 0:a -map 1:v -c copy -disposition:v attached_pic "$tmp/covered.flac"
seed 3 "$tmp/covered.flac"
seed 40 "$tmp/a.mp3"; seed 41 "$tmp/b.ogg"; seed 42 "$tmp/a.wav"; seed 35 "$tmp/a.flac"

opts=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 -max_len=65536
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
# A small quarantine: FFmpeg allocates large zeroed tables per open, and with the default 256 MB
# quarantine every one is a fresh mapping; use-after-free is still caught within 4 MB of reuse.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=4:thread_local_quarantine_size_kb=64
export LSAN_OPTIONS=suppressions=$repo/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1
cd "$dir"
# Every input that once crashed the readers (fuzz/regressions, one file each, named for the fault in
# fuzz/regressions.txt)
# runs first; one that crashes again fails the run before any fuzzing.
regressions=("$repo"/fuzz/regressions/*)
echo "fuzz: replaying ${#regressions[@]} regression inputs"
"$dir/fuzz_audio_source" -runs=1 "${regressions[@]}" 2>&1 | tail -3

if [ "$procs" -gt 1 ]; then
  "$dir/fuzz_audio_source" "${opts[@]}" -fork="$procs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    "$dir/corpus" "$seeds" 2>&1 | tee "$dir/fuzz.log" | grep -E "^#|INFO: fuzzed|crash|oom|timeout|Done" || true
else
  "$dir/fuzz_audio_source" "${opts[@]}" "$dir/corpus" "$seeds" 2>&1 | tee "$dir/fuzz.log" | tail -25
fi
found=$(find "$dir/artifacts" -type f | wc -l)
echo "fuzz: $found reproducers in $dir/artifacts"
[ "$found" -eq 0 ]
