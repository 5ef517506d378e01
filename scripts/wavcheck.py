#!/usr/bin/env python3
"""Measures a match's mix (matchsim --wav) against its audio log
(matchsim --audio-log): 1 s RMS levels of open play, clipping, and the crowd
3 s after each goal against the 10 s before it. Prints one line a figure.

wavcheck.py --scorers LOG...: over the logs of matches mixed with --wav, the
share of goals whose scorer's name was spoken in the 10 s before."""
import array, math, re, sys, wave

def scorers(logs):
    goals = named = 0
    for path in logs:
        lines = open(path, encoding="utf-8").read().splitlines()
        for i, line in enumerate(lines):
            m = re.search(r" w([0-9.]+) crowd-event ([012]) ", line)
            if not m:
                continue
            t = float(m.group(1))
            # The goal's line names the scorer.
            who = None
            for later in lines[i:i + 12]:
                k = re.search(r" say \S+ p\d <([^>]+)>", later)
                if k:
                    who = k.group(1)
                    break
            if not who:
                continue
            goals += 1
            for earlier in lines[max(0, i - 400):i]:
                e = re.search(r" w([0-9.]+) name (.+?)( \(urgent\))?( \(not queued\))?( \[fig -?\d+ run \d+\])?$", earlier)
                if e and e.group(2) == who and not e.group(4) and t - float(e.group(1)) <= 10:
                    named += 1
                    break
    print("goals %d scorer_named_before %d share %.0f%%" % (goals, named, 100.0 * named / max(1, goals)))
    return 0

def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--scorers":
        return scorers(sys.argv[2:])
    if len(sys.argv) != 3:
        print("usage: wavcheck.py MIX.wav AUDIO.log", file=sys.stderr)
        return 2
    w = wave.open(sys.argv[1], "rb")
    rate, ch = w.getframerate(), w.getnchannels()
    data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    n = len(data) // ch
    def rms(a, b):  # seconds
        i0, i1 = int(a * rate) * ch, int(b * rate) * ch
        i0, i1 = max(0, i0), min(len(data), i1)
        if i1 <= i0:
            return -200.0
        s = sum(x * x for x in data[i0:i1]) / (i1 - i0)
        return 10 * math.log10(s / 32768.0 ** 2) if s > 0 else -200.0
    clipped = sum(1 for x in data if x >= 32767 or x <= -32768)
    print("length_s %.2f rate %d channels %d" % (n / rate, rate, ch))
    print("clipped %d of %d samples (%.4f%%)" % (clipped, len(data), 100.0 * clipped / max(1, len(data))))
    goals = []
    for line in open(sys.argv[2], encoding="utf-8"):
        m = re.search(r" w([0-9.]+) crowd-event ([012]) ", line)
        if m:
            goals.append(float(m.group(1)))
    secs = int(n / rate)
    levels = [rms(t, t + 1) for t in range(secs)]
    # Open play: every whole second not within 15 s of a goal.
    open_play = [l for t, l in enumerate(levels) if all(abs(t - g) > 15 for g in goals)]
    lo, hi = min(open_play), max(open_play)
    outside = sum(1 for l in open_play if l < -30 or l > -12)
    print("open_play_seconds %d rms_min %.1f rms_max %.1f dBFS outside_-30..-12 %d" % (len(open_play), lo, hi, outside))
    print("overall_rms %.1f dBFS" % rms(0, n / rate))
    for g in goals:
        before, after = rms(g - 10, g), rms(g, g + 3)
        print("goal at %.1f s: 10 s before %.1f dBFS, 3 s after %.1f dBFS, +%.1f dB" % (g, before, after, after - before))
    return 0

sys.exit(main())
