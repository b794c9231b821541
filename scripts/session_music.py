#!/usr/bin/env python3
"""The session music: eight bar-aligned clips of one drum-and-bass piece,
synthesised here from plain waveforms (no samples, nothing taken from
elsewhere) and encoded to AAC in .m4a by FFmpeg at 48 kHz.

  session_music.py generate [--out ui/public/music/sessions]
      writes liquid/{clip}.m4a, manifest.json and CREDITS.txt
  session_music.py check [--out ui/public/music/sessions]
      decodes every clip of the manifest with FFmpeg and fails unless each
      holds exactly its number of frames at its sample rate

The loops ("rest", "l1".."l4", "cooldown") are 8 bars; "fill" is one bar and
"finish" two. A bar is 66207 frames (4 beats at ~174 BPM), so every clip is a
whole number of bars and the loops join without a click: each note fades in
and out inside its own span, and a loop's last bar rings into nothing.
"""
import argparse
import array
import datetime
import json
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 48000
BAR = 66207
BEATS = 4
BPM = 60 * RATE * BEATS / BAR
STYLE = "liquid"
LOOP_BARS = 8
CLIP_BARS = {"rest": 8, "l1": 8, "l2": 8, "l3": 8, "l4": 8, "cooldown": 8, "fill": 1, "finish": 2}
LOOPING = {"rest", "l1", "l2", "l3", "l4", "cooldown"}

# Chords of the 8-bar loop, two bars each (MIDI notes): Fmaj7, Em7, Dm9, Cmaj7.
CHORDS = [(53, 57, 60, 64), (52, 55, 59, 62), (50, 53, 57, 60, 64), (48, 52, 55, 59)]
BASS_ROOTS = [41, 40, 38, 36]


def hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def beat_frame(bar, beat):
    """The first frame of a beat (fractions allowed) within the clip."""
    return int(round((bar * BEATS + beat) * BAR / BEATS))


class Noise:
    """A fixed linear congruential generator: the same clips on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (1103515245 * self.state + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def add(buf, start, samples, gain=1.0):
    end = min(len(buf), start + len(samples))
    for i in range(start, end):
        buf[i] += gain * samples[i - start]


def kick():
    n = int(0.28 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 45 + 110 * math.exp(-t * 30)
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase) * math.exp(-t * 9) * min(1.0, i / 48))
    return out


def snare(seed=7, length=0.2, tone=190):
    noise = Noise(seed)
    n = int(length * RATE)
    return [
        (0.55 * noise.next() * math.exp(-i / RATE * 22) + 0.45 * math.sin(2 * math.pi * tone * i / RATE) * math.exp(-i / RATE * 30))
        * min(1.0, i / 24)
        for i in range(n)
    ]


def hat(seed=11, length=0.05):
    noise = Noise(seed)
    n = int(length * RATE)
    out, last = [], 0.0
    for i in range(n):
        x = noise.next()
        out.append((x - last) * 0.5 * math.exp(-i / RATE * 90) * min(1.0, i / 12))
        last = x
    return out


def tone(freq, n, attack, release, shape="sine"):
    """A note of n frames that starts and ends at silence."""
    out = []
    step = freq / RATE
    a, r = max(1, int(attack * RATE)), max(1, int(release * RATE))
    for i in range(n):
        p = (i * step) % 1.0
        if shape == "saw":
            x = 2 * p - 1
            x = 0.7 * x + 0.3 * math.sin(2 * math.pi * p)
        elif shape == "tri":
            x = 4 * abs(p - 0.5) - 1
        else:
            x = math.sin(2 * math.pi * p)
        env = min(1.0, i / a, (n - 1 - i) / r)
        out.append(x * max(0.0, env))
    return out


def pad_layer(bars):
    buf = [0.0] * (bars * BAR)
    for k in range(bars // 2):
        chord = CHORDS[k % len(CHORDS)]
        start, end = beat_frame(2 * k, 0), beat_frame(2 * k + 2, 0)
        for note in chord:
            add(buf, start, tone(hz(note), end - start, 0.6, 0.6, "tri"), 0.07)
            add(buf, start, tone(hz(note) * 1.003, end - start, 0.6, 0.6, "sine"), 0.05)
    return buf


def bass_layer(bars, busy):
    buf = [0.0] * (bars * BAR)
    hits = [0, 1.5, 2.5] if busy else [0, 2.5]
    for bar in range(bars):
        root = BASS_ROOTS[(bar // 2) % len(BASS_ROOTS)]
        for j, beat in enumerate(hits):
            nxt = hits[j + 1] if j + 1 < len(hits) else BEATS
            start, end = beat_frame(bar, beat), beat_frame(bar, nxt)
            add(buf, start, tone(hz(root), end - start, 0.005, 0.03, "sine"), 0.32)
            add(buf, start, tone(hz(root + 12), end - start, 0.005, 0.03, "saw"), 0.05 if busy else 0.0)
    return buf


def drum_layer(bars, level):
    buf = [0.0] * (bars * BAR)
    k, s, h, ghost = kick(), snare(), hat(), snare(seed=19, length=0.08, tone=230)
    for bar in range(bars):
        # The two-step pattern: kick on 1 and the "and" of 3, snare on 2 and 4.
        add(buf, beat_frame(bar, 0), k, 0.8)
        add(buf, beat_frame(bar, 2.5), k, 0.7)
        add(buf, beat_frame(bar, 1), s, 0.5)
        add(buf, beat_frame(bar, 3), s, 0.5)
        steps = 8 if level < 3 else 16
        for i in range(steps):
            add(buf, beat_frame(bar, i * BEATS / steps), h, 0.22 if i % 2 == 0 else 0.14)
        if level >= 2:
            add(buf, beat_frame(bar, 1.75), ghost, 0.18)
            add(buf, beat_frame(bar, 3.75), ghost, 0.18)
    return buf


def lead_layer(bars):
    buf = [0.0] * (bars * BAR)
    motif = [0, 7, 12, 7, 3, 7, 12, 14]
    for bar in range(bars):
        root = CHORDS[(bar // 2) % len(CHORDS)][0] + 12
        for i, step in enumerate(motif):
            start, end = beat_frame(bar, i / 2), beat_frame(bar, (i + 1) / 2)
            add(buf, start, tone(hz(root + step), end - start, 0.004, 0.06, "tri"), 0.05)
    return buf


def fill_clip():
    buf = [0.0] * BAR
    s = snare(seed=23, length=0.09, tone=210)
    steps = 16
    add(buf, 0, kick(), 0.8)
    add(buf, beat_frame(0, 2), kick(), 0.7)
    for i in range(steps):
        add(buf, beat_frame(0, i * BEATS / steps), s, 0.3 + 0.6 * i / (steps - 1))
    # A rising tone under the roll: the countdown to the next level.
    n = BAR
    phase = 0.0
    for i in range(n):
        f = 220 * 2 ** (i / n)
        phase += 2 * math.pi * f / RATE
        buf[i] += 0.2 * math.sin(phase) * min(1.0, i / 480, (n - 1 - i) / 480)
    return buf


def finish_clip():
    n = 2 * BAR
    buf = [0.0] * n
    add(buf, 0, kick(), 0.8)
    add(buf, 0, snare(seed=31, length=0.5, tone=180), 0.4)
    for note in (48, 55, 60, 64, 67, 72):
        for i in range(n):
            t = i / RATE
            buf[i] += 0.07 * math.sin(2 * math.pi * hz(note) * t) * math.exp(-t * 1.6) * min(1.0, i / 96, (n - 1 - i) / 960)
    return buf


def mix(*layers):
    return [sum(v) for v in zip(*layers)]


def build_clips():
    bars = LOOP_BARS
    pad = pad_layer(bars)
    clips = {
        "rest": pad,
        "cooldown": mix(pad, bass_layer(bars, False), [0.5 * x for x in drum_layer(bars, 1)]),
    }
    bass, busy_bass = bass_layer(bars, False), bass_layer(bars, True)
    drums = {level: drum_layer(bars, level) for level in (1, 2, 3)}
    lead = lead_layer(bars)
    clips["l1"] = mix(pad, bass, drums[1])
    clips["l2"] = mix(pad, busy_bass, drums[1])
    clips["l3"] = mix(pad, busy_bass, drums[2])
    clips["l4"] = mix(pad, busy_bass, drums[3], lead)
    clips["fill"] = fill_clip()
    clips["finish"] = finish_clip()
    return clips


def write_wav(path, samples, scale):
    data = array.array("h", (int(round(32767 * max(-1.0, min(1.0, x * scale)))) for x in samples))
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def encode(wav_path, m4a_path):
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-i", wav_path, "-c:a", "aac", "-b:a", "96k", "-ar", str(RATE),
         "-ac", "1", "-movie_timescale", str(RATE), "-map_metadata", "-1", "-fflags", "+bitexact",
         "-flags:a", "+bitexact", m4a_path],
        check=True)


def manifest():
    clips = {
        cid: {"file": f"{STYLE}/{cid}.m4a", "bars": bars, "frames": bars * BAR, "sampleRate": RATE, "loop": cid in LOOPING}
        for cid, bars in CLIP_BARS.items()
    }
    return {
        "generated": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "note": "loop points must use frames/sampleRate, not file duration",
        "styles": {
            STYLE: {
                "label": "Liquid DnB",
                "bpm": BPM,
                "beatsPerBar": BEATS,
                "barSeconds": BAR / RATE,
                "barFrames": BAR,
                "clips": clips,
            }
        },
    }


CREDITS = """\
"Liquid DnB", the session music, is the Ventalora project's own work: every
clip is synthesised by scripts/session_music.py from sine, triangle and
sawtooth waves and generated noise, with no sampled instrument, voice or drum
sound. The clips are part of Ventalora and are distributed with it under its
terms. Encoded to AAC with FFmpeg (LGPL-2.1-or-later), used as a tool when the
clips are made; no part of FFmpeg ships with the program.
"""


def generate(out):
    os.makedirs(os.path.join(out, STYLE), exist_ok=True)
    clips = build_clips()
    # One gain for all clips, so that the levels keep their loudness apart
    # and the pad is as loud in "rest" as under the drums.
    scale = 0.8 / max(abs(x) for samples in clips.values() for x in samples)
    with tempfile.TemporaryDirectory() as tmp:
        for cid, samples in clips.items():
            assert len(samples) == CLIP_BARS[cid] * BAR, cid
            wav = os.path.join(tmp, f"{cid}.wav")
            write_wav(wav, samples, scale)
            encode(wav, os.path.join(out, STYLE, f"{cid}.m4a"))
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest(), f, indent=2)
        f.write("\n")
    with open(os.path.join(out, "CREDITS.txt"), "w", encoding="utf-8") as f:
        f.write(CREDITS)


def decoded_frames(path):
    """The number of frames FFmpeg decodes from a clip. The decoder hands out
    whole AAC frames of 1024 samples: the last one runs past the clip's end,
    which the container's edit list and packet durations mark exactly."""
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"],
                         check=True, capture_output=True).stdout
    return len(pcm) // 2


def probe(path):
    """Codec, sample rate, duration in samples and the sum of the durations of
    the packets that are played (the priming packet has a negative time)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=codec_name,sample_rate,duration_ts:packet=pts,duration", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    info = data["streams"][0]
    info["played"] = sum(int(p["duration"]) for p in data.get("packets", []) if int(p["pts"]) >= 0)
    return info


def check(out):
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        style = json.load(f)["styles"][STYLE]
    failures = []
    for cid, clip in style["clips"].items():
        path = os.path.join(out, clip["file"])
        if not os.path.isfile(path):
            failures.append(f"{cid}: {path} is missing")
            continue
        info = probe(path)
        frames = decoded_frames(path)
        want = clip["frames"]
        print(f"{cid}: {info['codec_name']} {info['sample_rate']} Hz, {info.get('duration_ts')} frames long, "
              f"{info['played']} in packets, {frames} decoded, {want} expected")
        if info["codec_name"] != "aac" or int(info["sample_rate"]) != clip["sampleRate"]:
            failures.append(f"{cid}: not AAC at {clip['sampleRate']} Hz")
        if int(info.get("duration_ts", -1)) != want or info["played"] != want:
            failures.append(f"{cid}: {info.get('duration_ts')} frames long, {info['played']} in packets, {want} expected")
        if not want <= frames < want + 1024:
            failures.append(f"{cid}: {frames} frames decoded, {want} to {want + 1023} expected")
        if clip["frames"] != clip["bars"] * style["barFrames"]:
            failures.append(f"{cid}: {clip['frames']} frames is not {clip['bars']} bars")
    if set(style["clips"]) != set(CLIP_BARS):
        failures.append(f"clips {sorted(style['clips'])}, expected {sorted(CLIP_BARS)}")
    for line in failures:
        print(line, file=sys.stderr)
    return 1 if failures else 0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["generate", "check"])
    parser.add_argument("--out", default=os.path.join(root, "ui", "public", "music", "sessions"))
    args = parser.parse_args()
    if args.command == "generate":
        generate(args.out)
        return check(args.out)
    return check(args.out)


if __name__ == "__main__":
    sys.exit(main())
