#!/bin/sh
# shellcheck disable=SC2046 # the mixing volumes $(v x) are split into words on purpose
# Synthesises the embedded music track, resources/init.mp3: two minutes at 120 beats per minute
# in A minor (Am F C G), built from sox's oscillators and noise only, mixed dense and mastered hot.
#
# The visualiser's bands are linear in frequency (low 0-4.8 kHz, middle 7.2-14.4 kHz, high
# 16.8-23 kHz at the 48 kHz device rate) and the shell boosts the upper bins far more than the
# lower ones, so every band needs broad energy of its own rather than a few loud low notes:
# - low: chords of detuned narrow-pulse and saw voices, overdriven, with a white-noise layer
#   over 300 Hz-5 kHz, pumping against the kick; an overdriven bass; a bright arpeggio;
# - middle: closed hats, a sixteenth shaker, a clap and a noise wash at 7-14 kHz;
# - high: open hats, an "air" layer of noise at 16-20 kHz gated in sixteenths, and a hard
#   14.5-20 kHz tick on every kick, around which the rest of the mix ducks, so that the top
#   bins reach full level on the beats.
# The form has contrast so that the scenes breathe: intro, verse, build, drop, a quieter
# breakdown, a second build and drop, outro. The mix is tilted towards 2-5 kHz (where the low
# band weighs most), compressed, peak-limited (-0.3 dBFS, RMS about 0.26) and encoded by lame at
# 160 kbit/s, its low-pass raised to 20 kHz so the high band survives.
# Check the result with tools/track-levels (per-second band levels as the scenes see them).
# Needs sox and lame. Usage: tools/make-track.sh [output.mp3]
set -eu

out=$(realpath -m "${1:-$(dirname "$0")/../resources/init.mp3}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

rate=44100
# Intermediate files are 32-bit float stereo. gen's noise differs between the channels (wide);
# gen1 makes a mono layer in both channels. The visualiser analyses the mean of the channels,
# so the layers that must carry the low band are kept centred: wide noise loses 3 dB there.
gen() { sox -n -r $rate -c 2 -e floating-point -b 32 "$@"; }
gen1() { # file effects...
  f=$1; shift
  sox -n -r $rate -c 1 -e floating-point -b 32 "m_$f" "$@"
  sox "m_$f" "$f" remix 1 1
  rm "m_$f"
}
mul() { echo "$1 * $2" | bc -l; }

# One beat is 0.5 s, one bar 2 s; a sixteenth is 0.125 s.

# --- drums --------------------------------------------------------------------------------
# kick: a falling sine with a little drive, a short bright click and the tick on top
gen kbody.wav synth 0.30 sine 160:45 overdrive 8 gain -12 fade h 0.001 0.30 0.22
gen1 kclick.wav synth 0.03 whitenoise gain -8 sinc 1500-20000 fade h 0 0.03 0.026
# tick: a hard 14.5-20 kHz transient, 50 ms so that it fills several analysis windows
gen1 tick.wav synth 0.05 whitenoise gain -2 sinc 14500-20000 fade h 0.001 0.05 0.035
sox -m -v 0.8 kbody.wav -v 0.8 kclick.wav -v 1 tick.wav kick1.wav pad 0 0.20
sox kick1.wav kick.wav repeat 3 # four on the floor
# clap on beats two and four: a noise burst, 1-16 kHz, with a short tail
gen1 clap1.wav synth 0.18 whitenoise gain -4 sinc 1000-16000 fade h 0.002 0.18 0.15
sox clap1.wav clapbeat.wav pad 0.5 0.32
sox clapbeat.wav clap.wav repeat 1
# closed hats on the sixteenths, the off-beat eighths accented
gen ch1.wav synth 0.05 whitenoise gain -6 sinc 7000-16000 fade h 0 0.05 0.045
sox ch1.wav ch16.wav pad 0 0.075
sox -v 1.6 ch16.wav ch16a.wav
sox ch16.wav ch16a.wav ch16.wav ch16a.wav chbeat.wav
sox chbeat.wav hats.wav repeat 3
# open hats on the off-beats, bright: 10-20 kHz
gen oh1.wav synth 0.22 whitenoise gain -8 sinc 10000-20000 fade h 0.002 0.22 0.18
sox oh1.wav ohbeat.wav pad 0.25 0.03
sox ohbeat.wav ohats.wav repeat 3
# shaker: noise 6.5-14.5 kHz in sixteenths with a soft attack
gen1 shk1.wav synth 0.1 whitenoise gain -4 sinc 6500-14500 fade h 0.02 0.1 0.06
sox shk1.wav shk16.wav pad 0 0.025
sox shk16.wav shaker.wav repeat 15
# air: 16-20 kHz noise gated in sixteenths, carrying the top band through the drops
gen air1.wav synth 0.125 whitenoise gain -2 sinc 16000-20000 fade h 0.005 0.125 0.08
sox air1.wav air.wav repeat 15
# wash: a steady 7-14 kHz noise bed, with a slow tremolo
gen1 wash.wav synth 2 whitenoise gain -8 sinc 7000-14500 tremolo 2 30
# snare roll for the builds: quarters, eighths, sixteenths, thirty-seconds over four bars
gen sn1.wav synth 0.06 whitenoise gain -10 sinc 800-12000 fade h 0.001 0.06 0.05
roll() { # step-length output
  sox sn1.wav sn.wav pad 0 "$(echo "$1 - 0.06" | bc -l)"
  n=$(echo "2 / $1 - 1" | bc)
  sox sn.wav "$2" repeat "$n"
}
roll 0.5 roll1.wav
roll 0.25 roll2.wav
roll 0.125 roll3.wav
roll 0.0625 roll4.wav

# --- tonal layers ---------------------------------------------------------------------------
# bass: eighth notes on the chord's root, a saw and a pulse an octave up, overdriven for
# harmonics that reach a few kHz
bass() { # root name
  gen b1.wav synth 0.25 sawtooth "$1" square "$(mul "$1" 2.003)" 0 0 10 remix 1,2 1,2 gain -8 highpass 30 \
    overdrive 14 gain -10 lowpass 5000 fade h 0.004 0.25 0.06
  sox b1.wav "bass_$2.wav" repeat 7
}
# chords: for every note a centred pair of detuned narrow pulses (3 % duty), whose harmonics
# stay level up to several kHz, and a wide pair of saws an octave up (left sharp, right flat);
# driven, then a white-noise layer over 300 Hz-5 kHz that gives the chord a breathy, dense top.
# The pumped version swells after every beat where the kick sits; the held version sustains
# (intro, builds, breakdown).
chord() { # name notes...
  name=$1; shift
  for f in "$@"; do
    gen "v_$f.wav" synth 2 square "$(mul "$f" 1.006)" 0 0 3 square "$(mul "$f" 0.994)" 0 0 3 \
      remix 1,2 1,2 gain -18
    gen "o_$f.wav" synth 2 sawtooth "$(mul "$f" 2.002)" sawtooth "$(mul "$f" 1.998)" gain -22
  done
  sox -m v_*.wav o_*.wav held.wav gain -12 highpass 200 overdrive 16 gain -2 treble 6 3000
  gen1 pn.wav synth 2 whitenoise gain -8 sinc 300-5000 treble 6 2500
  sox -m -v 1 held.wav -v 1 pn.wav "chord_$name.wav" fade h 0.05 2 0.2
  sox "chord_$name.wav" cb.wav trim 0 0.5 fade q 0.16 0.5 0.04
  sox cb.wav cb.wav cb.wav cb.wav "pump_$name.wav"
  rm -f v_*.wav o_*.wav held.wav pn.wav cb.wav
}
# arpeggio: sixteenths of bright squares two octaves above the chord, up and down
arp() { # name notes...
  name=$1; shift
  i=0
  for f in "$@"; do
    gen "a_$i.wav" synth 0.125 square "$(mul "$f" 4)" gain -26 fade h 0.003 0.125 0.07
    i=$((i + 1))
  done
  sox a_0.wav a_1.wav a_2.wav a_1.wav a_0.wav a_1.wav a_2.wav a_1.wav \
      a_0.wav a_1.wav a_2.wav a_1.wav a_0.wav a_1.wav a_2.wav a_1.wav "arp_$name.wav"
  rm -f a_*.wav
}

chord am 220.00 261.63 329.63 440.00
chord f 174.61 220.00 261.63 349.23
chord c 196.00 261.63 329.63 392.00
chord g 196.00 246.94 293.66 392.00
bass 55.00 am
bass 43.65 f
bass 65.41 c
bass 49.00 g
arp am 220.00 261.63 329.63
arp f 174.61 220.00 261.63
arp c 196.00 261.63 329.63
arp g 196.00 246.94 293.66

# --- sections -------------------------------------------------------------------------------
# One bar of a section: layers mixed with their own volumes (sox -m would otherwise scale),
# all scaled by mixlevel so that the sum stays below full scale until mastering.
# $(v x) expands to the two words "-v" and the scaled volume: it is left unquoted on purpose.
mixlevel=0.2
v() { echo "-v $(mul "$1" $mixlevel)"; }
bar() { # section chord
  s=$1 c=$2
  case $s in
    intro) sox -m $(v 1.8) "chord_$c.wav" $(v 0.8) shaker.wav $(v 0.6) wash.wav $(v 0.5) hats.wav \
             "bar_${s}_$c.wav" ;;
    verse) sox -m $(v 0.9) "bass_$c.wav" $(v 2.5) "pump_$c.wav" $(v 1) hats.wav \
             $(v 0.8) shaker.wav $(v 0.7) clap.wav $(v 0.6) wash.wav $(v 0.5) air.wav "bar_${s}_$c.wav" ;;
    build) sox -m $(v 0.9) "bass_$c.wav" $(v 2.2) "chord_$c.wav" $(v 1) hats.wav $(v 0.9) shaker.wav \
             $(v 0.8) wash.wav $(v 0.6) air.wav "bar_${s}_$c.wav" ;;
    drop)  sox -m $(v 1.2) "bass_$c.wav" $(v 3) "pump_$c.wav" $(v 1) hats.wav \
             $(v 0.7) ohats.wav $(v 0.9) shaker.wav $(v 0.8) clap.wav $(v 0.8) wash.wav $(v 0.6) air.wav \
             $(v 2) "arp_$c.wav" "bar_${s}_$c.wav" ;;
    break) sox -m $(v 1.3) "chord_$c.wav" $(v 0.5) "bass_$c.wav" $(v 0.6) shaker.wav \
             $(v 0.4) wash.wav $(v 0.2) air.wav $(v 0.8) "arp_$c.wav" "bar_${s}_$c.wav" ;;
  esac
}
for s in intro verse build drop break; do
  for c in am f c g; do bar "$s" $c; done
done
# Sidechain feel: in the sections with a kick, everything else ducks for a moment on each beat,
# so that the kick and its tick stand out (and light up the top of the spectrum).
duck() { # file
  sox "$1" d0.wav trim 0 0.5 fade q 0.09 0.5 0
  sox "$1" d1.wav trim 0.5 0.5 fade q 0.09 0.5 0
  sox "$1" d2.wav trim 1 0.5 fade q 0.09 0.5 0
  sox "$1" d3.wav trim 1.5 0.5 fade q 0.09 0.5 0
  sox d0.wav d1.wav d2.wav d3.wav "$1.ducked.wav"
  mv "$1.ducked.wav" "$1"
}
for s in verse drop; do
  for c in am f c g; do
    duck "bar_${s}_$c.wav"
    sox -m -v 1 "bar_${s}_$c.wav" $(v 2.4) kick.wav "bar_${s}_$c.kick.wav"
    mv "bar_${s}_$c.kick.wav" "bar_${s}_$c.wav"
  done
done
# The builds' four bars each carry a denser snare roll than the one before.
i=1
for c in am f c g; do
  sox -m -v 1 "bar_build_$c.wav" $(v 0.6) "roll$i.wav" "barb_$c.wav"
  i=$((i + 1))
done

# Form (60 bars, 2 minutes): intro 4, verse 12, build 4, drop 16, breakdown 8, build 4,
# drop 8, outro 4 (the intro's bars again).
list=""
add() { # section repeats
  i=0
  while [ $i -lt "$2" ]; do
    list="$list bar_$1_am.wav bar_$1_f.wav bar_$1_c.wav bar_$1_g.wav"
    i=$((i + 1))
  done
}
builds() { list="$list barb_am.wav barb_f.wav barb_c.wav barb_g.wav"; }
add intro 1
add verse 3
builds
add drop 4
add break 2
builds
add drop 2
add intro 1

# shellcheck disable=SC2086 # $list is the parts' file names, split into words on purpose
sox $list mix.wav
# The intro fades in over its first bars; the outro fades out.
sox mix.wav faded.wav fade q 3 120 5

# --- mastering ------------------------------------------------------------------------------
# Less sub, more top and a presence lift at 3.5 kHz; a bus compressor (3:1 above -24 dB, with
# make-up gain); then a peak limiter (instant attack, 2 ms look-ahead) that adds 7 dB and holds
# the peaks near -1 dB; the final level leaves 0.3 dB of headroom.
sox faded.wav comp.wav gain -n -4 bass -3 120 treble 3 3000 equalizer 3500 1q 5 gain -n -1 compand 0.005,0.15 3:-80,-80,-24,-24,0,-14 6 -90
sox comp.wav limited.wav compand 0,0.05 -90,-83,-8,-1,0,-0.9 0 -90 0.002
sox limited.wav mastered.wav gain -n -0.3
sox mastered.wav -e signed -b 16 master16.wav dither -s
lame --quiet -m j -b 160 --lowpass 20 -q 2 master16.wav "$out"
