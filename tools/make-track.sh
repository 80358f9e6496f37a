#!/bin/sh
# Synthesises the embedded music track, resources/init.mp3: about two minutes at 120 beats per
# minute in A minor (Am F C G), built from sox's oscillators and noise only. The visualiser's bands
# are linear in frequency (low 0-4.4 kHz, middle 6.6-13 kHz, high 15-21 kHz at 44.1 kHz), so the
# kick and bass fill the low band, bright saw chords and a shaker the middle, and open hi-hats the
# high band; lame's low-pass is raised to 20 kHz so the high band survives the encoding.
# Needs sox and lame. Usage: tools/make-track.sh [output.mp3]
set -eu

out=$(realpath -m "${1:-$(dirname "$0")/../resources/init.mp3}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

rate=44100
# Intermediate files are 32-bit float so that the layers never clip before the final level.
gen() { sox -n -r $rate -c 1 -e floating-point -b 32 "$@"; }

# One beat is 0.5 s, one bar 2 s.
gen kick1.wav synth 0.32 sine 130:42 gain -8 fade h 0.002 0.32 0.28 pad 0 0.18
sox kick1.wav kick.wav repeat 3

gen hat1.wav synth 0.09 whitenoise gain -3 highpass 9000 highpass 9000 fade h 0 0.09 0.085
sox hat1.wav hatbeat.wav pad 0.25 0.16
sox hatbeat.wav hats.wav repeat 3

gen shk1.wav synth 0.06 pinknoise gain -2 bandpass 9500 3000 fade h 0.004 0.06 0.05
sox shk1.wav shk16.wav pad 0 0.065
sox shk16.wav shaker.wav repeat 15

# bass: eighth notes on the chord's root, a saw through a gentle low-pass
bass() {
  gen b1.wav synth 0.25 sawtooth "$1" gain -12 lowpass 700 fade h 0.004 0.25 0.08
  sox b1.wav "bass_$2.wav" repeat 7
}
# chords: three detuned saw voices for the whole bar, a tremolo for movement
chord() {
  name=$1; shift
  for f in "$@"; do
    gen "v_$f.wav" synth 2 sawtooth "$f" sawtooth "$(echo "$f * 1.004" | bc -l)" remix - \
      gain -20 fade h 0.02 2 0.3
  done
  sox -m v_*.wav "chord_$name.wav" tremolo 4 40 highpass 150
  rm -f v_*.wav
}
# arpeggio: sixteenths of square waves one octave above the chord, for the second half
arp() {
  name=$1; shift
  for f in "$@"; do
    gen "a_$f.wav" synth 0.125 square "$(echo "$f * 2" | bc -l)" gain -22 fade h 0.003 0.125 0.06
  done
  set -- a_*.wav
  sox "$@" "$@" "$@" "$@" "$@" "$1" "arp_$name.wav" pad 0 0.01 trim 0 2
  rm -f a_*.wav
}

chord am 220.00 261.63 329.63
chord f 174.61 220.00 261.63
chord c 196.00 261.63 329.63
chord g 196.00 246.94 293.66
bass 55.00 am
bass 43.65 f
bass 65.41 c
bass 49.00 g
arp am 220.00 261.63 329.63
arp f 174.61 220.00 261.63
arp c 196.00 261.63 329.63
arp g 196.00 246.94 293.66

# One bar of a section: layers mixed with their own volumes; sox -m would otherwise scale.
bar() { # section chord
  case $1 in
    intro) sox -m -v 1 "chord_$2.wav" -v 0.8 hats.wav "bar_$1_$2.wav" ;;
    verse) sox -m -v 1 kick.wav -v 0.8 "bass_$2.wav" -v 0.8 "chord_$2.wav" -v 0.7 hats.wav \
             -v 0.5 shaker.wav "bar_$1_$2.wav" ;;
    break) sox -m -v 0.9 "bass_$2.wav" -v 1 "chord_$2.wav" -v 0.6 shaker.wav "bar_$1_$2.wav" ;;
    drop)  sox -m -v 1 kick.wav -v 0.8 "bass_$2.wav" -v 0.7 "chord_$2.wav" -v 0.7 hats.wav \
             -v 0.5 shaker.wav -v 0.8 "arp_$2.wav" "bar_$1_$2.wav" ;;
  esac
}
for s in intro verse break drop; do
  for c in am f c g; do bar $s $c; done
done

# Form: intro 4 bars, verse 16, break 8, drop 24, verse 4, intro 4 as the outro: 60 bars, 2 minutes.
list=""
add() { # section repeats
  i=0
  while [ $i -lt "$2" ]; do
    list="$list bar_$1_am.wav bar_$1_f.wav bar_$1_c.wav bar_$1_g.wav"
    i=$((i + 1))
  done
}
add intro 1
add verse 4
add break 2
add drop 6
add verse 1
add intro 1

# shellcheck disable=SC2086
sox $list mono.wav
# A touch of stereo: the left channel a few milliseconds later than the right.
sox mono.wav delayed.wav pad 0.004 trim 0 120
sox -M delayed.wav mono.wav stereo.wav trim 0 120 fade t 0.5 120 3 norm -1

sox stereo.wav -e signed -b 16 stereo16.wav
lame --quiet -m j -b 128 --lowpass 20 -q 2 stereo16.wav "$out"
