#!/usr/bin/env python3
"""Writes Quib's vector animations (Lottie JSON) into Story/ beside this script.

    generate.py            write the files
    generate.py --check    fail unless the committed files are exactly what would be written

The drawings are our own: flat shape layers whose transforms are keyframed per marker. The
output is deterministic (fixed key order, rounded numbers, no time stamps). rlottie reads a
shape's "ty" before its other keys, so every object starts with its type.
"""

import json
import sys
from pathlib import Path

STORY = Path(__file__).resolve().parent / "Story"
RATE = 30

EASE = {"i": {"x": [0.42], "y": [1]}, "o": {"x": [0.58], "y": [0]}}


def num(value):
    value = round(float(value), 3)
    return int(value) if value == int(value) else value


def vec(values):
    return [num(v) for v in values] if isinstance(values, (list, tuple)) else num(values)


def still(value):
    return {"a": 0, "k": vec(value)}


def animated(keys):
    """keys: [(frame, value, hold)] in frame order; a property that never changes stays still."""
    if all(k[1] == keys[0][1] for k in keys):
        return still(keys[0][1])
    out = []
    for index, (frame, value, hold) in enumerate(keys):
        key = {"t": num(frame), "s": vec(value) if isinstance(value, (list, tuple)) else [num(value)]}
        if index < len(keys) - 1:
            if hold:
                key["h"] = 1
            else:
                key.update(EASE)
        out.append(key)
    return {"a": 1, "k": out}


def colour(hex_text, alpha=1.0):
    hex_text = hex_text.lstrip("#")
    return [num(int(hex_text[i:i + 2], 16) / 255) for i in (0, 2, 4)] + [num(alpha)]


# Shapes: each a group of one or more paths with a fill or a stroke.
def ellipse(cx, cy, w, h):
    return {"ty": "el", "d": 1, "p": still([cx, cy]), "s": still([w, h])}


def rect(cx, cy, w, h, r=0):
    return {"ty": "rc", "d": 1, "p": still([cx, cy]), "s": still([w, h]), "r": still(r)}


def star(cx, cy, points, outer, inner, rotation=0):
    return {"ty": "sr", "sy": 1, "d": 1, "pt": still(points), "p": still([cx, cy]), "r": still(rotation),
            "ir": still(inner), "is": still(0), "or": still(outer), "os": still(0)}


def polygon(cx, cy, points, radius, rotation=0):
    return {"ty": "sr", "sy": 2, "d": 1, "pt": still(points), "p": still([cx, cy]), "r": still(rotation),
            "or": still(radius), "os": still(0)}


def path(points, closed=False):
    zero = [[0, 0] for _ in points]
    return {"ty": "sh", "ks": still_shape({"i": zero, "o": zero, "v": [vec(p) for p in points], "c": closed})}


def still_shape(shape):
    return {"a": 0, "k": shape}


def fill(hex_text, alpha=1.0):
    return {"ty": "fl", "c": still(colour(hex_text)), "o": still(alpha * 100), "r": 1}


def stroke(hex_text, width):
    return {"ty": "st", "c": still(colour(hex_text)), "o": still(100), "w": still(width), "lc": 2, "lj": 2, "ml": 4}


def group(name, *items):
    transform = {"ty": "tr", "p": still([0, 0]), "a": still([0, 0]), "s": still([100, 100]), "r": still(0),
                 "o": still(100)}
    return {"ty": "gr", "nm": name, "it": list(items) + [transform]}


class Layer:
    """A shape layer whose transform channels get keys per timeline segment."""

    def __init__(self, name, anchor, shapes, parent=None):
        self.name = name
        self.anchor = anchor
        self.shapes = shapes
        self.parent = parent
        self.keys = {"p": [], "s": [], "r": [], "o": []}
        self.index = 0

    def key(self, channel, frame, value, hold=False):
        self.keys[channel].append((frame, value, hold))

    def json(self, frames):
        transform = {}
        defaults = {"p": list(self.anchor), "s": [100, 100], "r": 0, "o": 100}
        for channel in ("o", "r", "p", "s"):
            keys = self.keys[channel] or [(0, defaults[channel], False)]
            transform[channel] = animated(keys)
            if channel == "p":
                transform["a"] = still(list(self.anchor))
        layer = {"ty": 4, "ddd": 0, "ind": self.index, "nm": self.name, "sr": 1, "ks": transform, "ao": 0,
                 "shapes": self.shapes, "ip": 0, "op": frames, "st": 0, "bm": 0}
        if self.parent is not None:
            layer["parent"] = self.parent.index
        return layer


def composition(name, width, height, frames, layers, markers):
    for index, layer in enumerate(layers, start=1):
        layer.index = index
    return {"v": "5.7.4", "fr": RATE, "ip": 0, "op": frames, "w": width, "h": height, "nm": name, "ddd": 0,
            "assets": [], "layers": [layer.json(frames) for layer in layers],
            "markers": [{"tm": start, "cm": label, "dr": duration} for label, start, duration in markers]}


# Quib: a round violet body with a pale belly, two eyes, a mouth, and per-state props.
PURPLE, BELLY, INK, CHEEK = "#7B61FF", "#B9AAFF", "#1E1A33", "#FF9DBB"


def quib_layers(cx, base, size, prefix=""):
    """Body (anchored at its bottom centre), face layers parented to it, and the waving arm."""
    k = size / 100
    body = Layer(prefix + "body", [cx, base], [
        group("belly", ellipse(cx, base - 34 * k, 56 * k, 44 * k), fill(BELLY)),
        group("shell", ellipse(cx, base - 48 * k, 100 * k, 94 * k), fill(PURPLE)),
        group("shadow", ellipse(cx, base - 2 * k, 70 * k, 10 * k), fill(INK, 0.15)),
    ])
    eyes = Layer(prefix + "eyes", [cx, base - 60 * k], [
        group("pupils", ellipse(cx - 17 * k, base - 60 * k, 9 * k, 11 * k),
              ellipse(cx + 17 * k, base - 60 * k, 9 * k, 11 * k), fill(INK)),
        group("whites", ellipse(cx - 17 * k, base - 60 * k, 20 * k, 22 * k),
              ellipse(cx + 17 * k, base - 60 * k, 20 * k, 22 * k), fill("#FFFFFF")),
    ], parent=body)
    mouth = Layer(prefix + "mouth", [cx, base - 40 * k], [
        group("smile", path([[cx - 9 * k, base - 42 * k], [cx, base - 36 * k], [cx + 9 * k, base - 42 * k]]),
              stroke(INK, 3.5 * k)),
        group("cheeks", ellipse(cx - 30 * k, base - 44 * k, 10 * k, 6 * k),
              ellipse(cx + 30 * k, base - 44 * k, 10 * k, 6 * k), fill(CHEEK, 0.8)),
    ], parent=body)
    arm = Layer(prefix + "arm", [cx + 42 * k, base - 44 * k], [
        group("hand", ellipse(cx + 54 * k, base - 66 * k, 16 * k, 16 * k), fill(PURPLE)),
        group("limb", rect(cx + 48 * k, base - 55 * k, 10 * k, 28 * k, 5 * k), fill(PURPLE)),
    ], parent=body)
    return body, eyes, mouth, arm


# The character's poses: eye offset and squint, mouth scale, body tilt and squash.
POSES = {
    "ready": dict(eyes=(0, 0), blink=100, mouth=(100, 100), tilt=0, squash=(100, 100)),
    "attentive": dict(eyes=(0, -4), blink=115, mouth=(80, 140), tilt=0, squash=(96, 106)),
    "thinking": dict(eyes=(7, -9), blink=100, mouth=(55, 60), tilt=-6, squash=(100, 100)),
    "weather": dict(eyes=(4, -7), blink=105, mouth=(115, 115), tilt=3, squash=(100, 100)),
    "search": dict(eyes=(9, 0), blink=90, mouth=(60, 90), tilt=5, squash=(100, 100)),
    "reading": dict(eyes=(-3, 8), blink=85, mouth=(80, 80), tilt=-3, squash=(100, 100)),
    "connection": dict(eyes=(-6, -2), blink=100, mouth=(120, 100), tilt=0, squash=(102, 98)),
    "writing": dict(eyes=(-5, 7), blink=90, mouth=(70, 80), tilt=4, squash=(100, 100)),
    "location": dict(eyes=(-9, -3), blink=100, mouth=(90, 100), tilt=-4, squash=(100, 100)),
    "places": dict(eyes=(7, -3), blink=105, mouth=(110, 120), tilt=4, squash=(100, 100)),
    "sports": dict(eyes=(0, -3), blink=110, mouth=(130, 140), tilt=8, squash=(104, 96)),
    "noting": dict(eyes=(-7, 6), blink=90, mouth=(70, 90), tilt=-2, squash=(100, 100)),
    "remembering": dict(eyes=(-7, -9), blink=95, mouth=(60, 70), tilt=-5, squash=(100, 100)),
    "review": dict(eyes=(3, 5), blink=80, mouth=(80, 60), tilt=2, squash=(100, 100)),
    "trouble": dict(eyes=(0, 3), blink=70, mouth=(90, -70), tilt=0, squash=(106, 92)),
}
STATES = list(POSES)


def prop(name, at, *shapes):
    return Layer("prop " + name, at, [group(name, *shapes)])


def character_props():
    """One prop per state (none for "ready"), drawn near the head's upper right."""
    return {
        "attentive": prop("attentive", [190, 70], star(190, 62, 4, 13, 4), fill("#FFC83D"),),
        "thinking": prop("thinking", [186, 60], ellipse(166, 86, 10, 10), ellipse(182, 66, 14, 14),
                         ellipse(202, 42, 20, 20), fill("#FFFFFF"), stroke(PURPLE, 2.5)),
        "weather": prop("weather", [188, 58], ellipse(196, 64, 30, 18), ellipse(182, 66, 22, 14), fill("#FFFFFF"),
                        ellipse(178, 52, 26, 26), fill("#FFC83D")),
        "search": prop("search", [188, 62], rect(205, 80, 7, 22, 3), fill(INK), ellipse(188, 60, 30, 30),
                       stroke(INK, 5), ellipse(188, 60, 30, 30), fill("#CFEFFF")),
        "reading": prop("reading", [188, 64], rect(176, 64, 24, 32, 3), rect(200, 64, 24, 32, 3),
                        fill("#3D8BFF")),
        "connection": prop("connection", [190, 60], rect(180, 66, 22, 12, 6), rect(200, 54, 22, 12, 6),
                           stroke("#21B573", 5)),
        "writing": prop("writing", [186, 64], polygon(176, 84, 3, 7, 180), fill(INK),
                        rect(190, 60, 10, 44, 2), fill("#FFC83D")),
        "location": prop("location", [190, 62], ellipse(190, 56, 10, 10), fill("#FFFFFF"),
                         polygon(190, 74, 3, 12, 180), ellipse(190, 56, 28, 28), fill("#FF4D5E")),
        "places": prop("places", [190, 64], rect(190, 76, 30, 24, 2), fill("#FF8A3D"),
                       polygon(190, 56, 3, 22, 0), fill("#C4452B")),
        "sports": prop("sports", [190, 62], path([[176, 62], [204, 62]]), path([[190, 48], [190, 76]]),
                       stroke("#FFFFFF", 3), ellipse(190, 62, 30, 30), fill("#FF8A3D")),
        "noting": prop("noting", [190, 62], path([[180, 56], [200, 56]]), path([[180, 66], [196, 66]]),
                       stroke(INK, 3), rect(190, 62, 32, 32, 4), fill("#FFE27A")),
        "remembering": prop("remembering", [190, 58], star(190, 58, 5, 18, 8), fill("#FFC83D")),
        "review": prop("review", [190, 62], path([[180, 62], [188, 70], [202, 52]]), stroke("#FFFFFF", 5),
                       ellipse(190, 62, 32, 32), fill("#21B573")),
        "trouble": prop("trouble", [190, 60], ellipse(190, 78, 8, 8), rect(190, 54, 8, 28, 4), fill("#FF4D5E")),
    }


def character():
    size, cx, base = 200, 120, 228
    body, eyes, mouth, arm = quib_layers(cx, base, size)
    props = character_props()
    sparkles = Layer("sparkles", [120, 60], [
        group("sparkles", star(70, 70, 4, 14, 4), star(170, 50, 4, 18, 5), star(120, 26, 4, 11, 3),
              fill("#FFC83D"))])
    frame = [0]
    markers = []

    def pose_keys(t, name, hold=False, bob=0, glance=(0, 0), blink=None):
        pose = POSES[name]
        sx, sy = pose["squash"]
        body.key("p", t, [cx, base - bob], hold)
        body.key("s", t, [sx, sy], hold)
        body.key("r", t, pose["tilt"], hold)
        ex, ey = pose["eyes"]
        eyes.key("p", t, [cx + (ex + glance[0]) * 1.6, base - 120 + (ey + glance[1]) * 1.6], hold)
        eyes.key("s", t, [100, pose["blink"] if blink is None else blink], hold)
        mouth.key("s", t, list(pose["mouth"]), hold)

    def prop_keys(t, shown, scale=100, turn=0, hold=False):
        for state, layer in props.items():
            visible = state == shown
            layer.key("o", t, 100 if visible else 0, True)
            layer.key("s", t, [scale, scale] if visible else [0, 0], hold)
            layer.key("r", t, turn if visible else 0, hold)

    def segment(label, length, draw):
        start = frame[0]
        draw(start, length)
        markers.append((label, start, length))
        # One spare frame after each marker holds its last pose.
        frame[0] = start + length + 1

    def quiet_extras(t, hold=False):
        arm.key("o", t, 0, True)
        arm.key("r", t, 0, hold)
        sparkles.key("o", t, 0, True)
        sparkles.key("s", t, [0, 0], hold)

    for state in STATES:
        def loop(t, n, state=state):
            pose_keys(t, state)
            prop_keys(t, state)
            quiet_extras(t)
            pose_keys(t + n * 0.3, state, bob=5, glance=(1, 0))
            prop_keys(t + n * 0.3, state, 108, 6)
            pose_keys(t + n * 0.5, state, bob=2, blink=12)
            pose_keys(t + n * 0.56, state, bob=2)
            prop_keys(t + n * 0.7, state, 100, -6)
            pose_keys(t + n, state, hold=True)
            prop_keys(t + n, state, hold=True)
            quiet_extras(t + n, hold=True)
        segment(state, 48, loop)
        if state == "ready":
            continue

        def enter(t, n, state=state):
            pose_keys(t, "ready")
            prop_keys(t, state, 0)
            quiet_extras(t)
            pose_keys(t + n * 0.6, state, bob=6)
            prop_keys(t + n * 0.7, state, 115)
            pose_keys(t + n, state, hold=True)
            prop_keys(t + n, state, hold=True)
            quiet_extras(t + n, hold=True)

        def leave(t, n, state=state):
            pose_keys(t, state)
            prop_keys(t, state)
            quiet_extras(t)
            prop_keys(t + n * 0.3, state, 115)
            pose_keys(t + n * 0.5, "ready", bob=4)
            prop_keys(t + n * 0.8, state, 0)
            pose_keys(t + n, "ready", hold=True)
            prop_keys(t + n, None, hold=True)
            quiet_extras(t + n, hold=True)

        segment(state + " in", 12, enter)
        segment(state + " out", 12, leave)

    def wave(t, n):
        pose_keys(t, "ready")
        prop_keys(t, None)
        sparkles.key("o", t, 0, True)
        sparkles.key("s", t, [0, 0])
        arm.key("o", t, 100, True)
        for i, angle in enumerate([0, -40, 10, -40, 10, -30, 0]):
            arm.key("r", t + n * i / 6, angle, i == 6)
        pose_keys(t + n * 0.5, "ready", bob=3, glance=(2, -2))
        pose_keys(t + n, "ready", hold=True)
        prop_keys(t + n, None, hold=True)
        arm.key("o", t + n, 0, True)
        sparkles.key("o", t + n, 0, True)
        sparkles.key("s", t + n, [0, 0], True)

    def done(t, n):
        pose_keys(t, "ready")
        prop_keys(t, None)
        arm.key("o", t, 0, True)
        arm.key("r", t, 0)
        sparkles.key("o", t, 100, True)
        sparkles.key("s", t, [0, 0])
        body.keys["s"].append((t + n * 0.2, [108, 90], False))
        pose_keys(t + n * 0.45, "ready", bob=24, blink=30)
        sparkles.key("s", t + n * 0.5, [120, 120])
        pose_keys(t + n * 0.75, "ready", bob=0, blink=30)
        sparkles.key("s", t + n * 0.9, [0, 0], True)
        pose_keys(t + n, "ready", hold=True)
        prop_keys(t + n, None, hold=True)
        arm.key("o", t + n, 0, True)
        arm.key("r", t + n, 0, True)
        sparkles.key("o", t + n, 0, True)
        sparkles.key("s", t + n, [0, 0], True)

    segment("wave", 36, wave)
    segment("done", 36, done)
    layers = [sparkles] + list(props.values()) + [eyes, mouth, arm, body]
    for layer in layers:
        for channel in layer.keys:
            layer.keys[channel].sort(key=lambda k: k[0])
    return composition("chat_quib", 240, 240, frame[0], layers, markers)


# Scenes: 460 × 400 (aspect 1.15), a soft backdrop, props that pop in, and a small Quib.
SCENES = {
    "family_home": ("#EAF4FF", lambda: [
        prop("roof", [150, 150], polygon(150, 150, 3, 90, 0), fill("#C4452B")),
        prop("house", [150, 250], rect(150, 250, 150, 130, 8), fill("#FFB870"),
             rect(150, 280, 34, 70, 4), fill("#7B4A2A")),
        prop("family", [275, 290], ellipse(255, 300, 40, 60), ellipse(298, 296, 46, 70), fill("#3D8BFF"),
             ellipse(255, 258, 26, 26), ellipse(298, 250, 30, 30), fill("#FFD2B0")),
    ]),
    "family_invite": ("#FFF3E8", lambda: [
        prop("envelope", [160, 220], path([[90, 180], [160, 230], [230, 180]]), stroke("#C4452B", 5),
             rect(160, 220, 140, 96, 10), fill("#FFFFFF")),
        prop("heart", [160, 140], star(160, 140, 5, 20, 9), fill("#FF4D5E")),
    ]),
    "connectors_board": ("#EEF9F2", lambda: [
        prop("board", [170, 210], rect(170, 210, 220, 160, 14), fill("#FFFFFF")),
        prop("tiles", [170, 210], rect(120, 170, 50, 50, 10), fill("#3D8BFF"), rect(185, 170, 50, 50, 10),
             fill("#21B573"), rect(120, 240, 50, 50, 10), fill("#FFC83D"), rect(185, 240, 50, 50, 10),
             fill("#FF8A3D")),
    ]),
    "unlocking_chats": ("#F1EEFF", lambda: [
        prop("bubbles", [140, 150], rect(120, 130, 120, 56, 24), fill("#FFFFFF"), rect(170, 200, 110, 50, 22),
             fill("#B9AAFF")),
        prop("padlock", [300, 170], rect(300, 150, 44, 50, 22), stroke(INK, 8), rect(300, 190, 70, 56, 10),
             fill("#FFC83D")),
    ]),
    "note_ping": ("#FFFBE6", lambda: [
        prop("note", [160, 210], path([[120, 180], [200, 180]]), path([[120, 210], [190, 210]]),
             path([[120, 240], [170, 240]]), stroke(INK, 5), rect(160, 210, 140, 150, 12), fill("#FFE27A")),
        prop("bell", [270, 130], ellipse(270, 158, 14, 14), fill("#C4452B"), polygon(270, 128, 3, 30, 0),
             fill("#FF8A3D")),
    ]),
    "waitlist_mailbox": ("#EAF4FF", lambda: [
        prop("post", [150, 290], rect(150, 290, 16, 110, 4), fill("#7B4A2A")),
        prop("mailbox", [150, 200], rect(150, 200, 130, 80, 30), fill("#3D8BFF"),
             rect(228, 176, 8, 44, 2), fill("#FF4D5E")),
        prop("letter", [150, 120], rect(150, 120, 70, 46, 6), fill("#FFFFFF")),
    ]),
}


QUIB_X = 385


def scene(name):
    backdrop_colour, make_props = SCENES[name]
    backdrop = Layer("backdrop", [230, 200], [group("backdrop", rect(230, 200, 440, 380, 40), fill(backdrop_colour))])
    props = make_props()
    body, eyes, mouth, arm = quib_layers(QUIB_X, 360, 120, "quib ")
    markers = []
    intro, loop = 45, 90

    def rest(t, hold=False, bob=0, lift=0, turn=0):
        body.key("p", t, [QUIB_X, 360 - bob], hold)
        body.key("s", t, [100, 100], hold)
        eyes.key("s", t, [100, 100], hold)
        for index, layer in enumerate(props):
            layer.key("s", t, [100 + lift, 100 + lift], hold)
            layer.key("r", t, turn * (1 if index % 2 == 0 else -1), hold)
            layer.key("o", t, 100, True)
        arm.key("o", t, 0, True)

    # intro: everything pops in, Quib hops up.
    t = 0
    body.key("p", t, [QUIB_X, 440])
    body.key("s", t, [60, 60])
    eyes.key("s", t, [100, 100])
    arm.key("o", t, 0, True)
    for index, layer in enumerate(props):
        layer.key("o", t, 0, True)
        layer.key("s", t, [0, 0])
        layer.key("r", t, 0)
        layer.key("o", t + 6 + index * 6, 100, True)
        layer.key("s", t + 6 + index * 6, [0, 0])
        layer.key("s", t + 24 + index * 6, [112, 112])
    body.key("p", t + 28, [QUIB_X, 340])
    body.key("s", t + 28, [96, 106])
    rest(intro, hold=True)
    markers.append(("intro", 0, intro))
    start = intro + 1

    def cycle(start, length, lift, turn, bob):
        rest(start)
        rest(start + length * 0.25, bob=bob, lift=lift, turn=turn)
        eyes.key("s", start + length * 0.5, [100, 12])
        eyes.key("s", start + length * 0.55, [100, 100])
        rest(start + length * 0.75, bob=0, lift=-lift / 2, turn=-turn)
        rest(start + length, hold=True)

    cycle(start, loop, 4, 2, 10)
    markers.append(("loop", start, loop))
    start += loop + 1
    if name == "unlocking_chats":
        for stage, lift, turn in (("unlocking", 8, 6), ("loading", 3, 0)):
            rest(start)
            rest(start + 8, bob=20, lift=12)
            rest(start + 15, hold=True)
            markers.append((stage + " in", start, 15))
            start += 16
            cycle(start, 60, lift, turn, 6)
            markers.append((stage, start, 60))
            start += 61
    layers = [eyes, mouth, arm, body] + props[::-1] + [backdrop]
    for layer in layers:
        for channel in layer.keys:
            layer.keys[channel].sort(key=lambda k: k[0])
    return composition(name, 460, 400, start, layers, markers)


# The onboarding story: one 1800 × 1300 scene whose content stays in the band 330-1120, 600 wide
# (x 600-1200), one tableau per page over a tinted blob, Quib below. Markers: "life_in", then per
# page its resting loop and the transition to the next page.
STORY_SIZE = (1800, 1300)
STORY_CX, STORY_CY = 900, 700
STORY_PAGES = [
    ("life_loop", "to_tidy", "#FFE4D6", lambda: [
        group("calendar", rect(760, 492, 150, 34, 10), fill("#FF4D5E"), rect(760, 540, 150, 130, 14), fill("#FFFFFF")),
        group("bag", rect(1050, 580, 130, 150, 18), fill("#FFB870"), ellipse(1050, 505, 70, 40), stroke("#C4452B", 8)),
        group("clock", path([[720, 780], [720, 745]]), path([[720, 780], [748, 790]]), stroke("#FFFFFF", 8),
              ellipse(720, 780, 110, 110), fill("#3D8BFF")),
        group("sock", rect(1080, 800, 60, 110, 26), fill("#21B573")),
        group("stars", star(900, 430, 4, 26, 8), star(640, 650, 4, 18, 6), star(1160, 700, 4, 20, 6), fill("#FFC83D")),
    ]),
    ("tidy_loop", "to_chats", "#E3F6EA", lambda: [
        group("ticks", path([[700, 480], [716, 496], [742, 466]]), path([[700, 600], [716, 616], [742, 586]]),
              path([[700, 720], [716, 736], [742, 706]]), stroke("#FFFFFF", 8)),
        group("boxes", ellipse(720, 480, 52, 52), ellipse(720, 600, 52, 52), ellipse(720, 720, 52, 52), fill("#21B573")),
        group("lines", rect(930, 480, 300, 26, 13), rect(910, 600, 260, 26, 13), rect(950, 720, 340, 26, 13),
              fill("#9ADBB5")),
        group("cards", rect(900, 480, 420, 90, 22), rect(900, 600, 420, 90, 22), rect(900, 720, 420, 90, 22),
              fill("#FFFFFF")),
    ]),
    ("chats_loop", "to_host", "#ECE8FF", lambda: [
        group("dots", ellipse(730, 520, 22, 22), ellipse(780, 520, 22, 22), ellipse(830, 520, 22, 22), fill("#7B61FF")),
        group("family", rect(790, 520, 300, 130, 48), fill("#FFFFFF")),
        group("lock", rect(1050, 700, 40, 44, 18), stroke(INK, 7), rect(1050, 734, 56, 44, 10), fill("#FFC83D")),
        group("private", rect(1020, 720, 240, 120, 44), fill("#B9AAFF")),
    ]),
    ("host_loop", "to_home", "#E1EEFF", lambda: [
        group("lights", ellipse(820, 610, 18, 18), fill("#21B573"), ellipse(860, 610, 18, 18), fill("#3D8BFF")),
        group("slots", rect(960, 560, 180, 16, 8), rect(960, 610, 180, 16, 8), rect(960, 660, 180, 16, 8), fill("#9FB8E0")),
        group("host", rect(900, 610, 380, 220, 36), fill("#FFFFFF")),
        group("shield", polygon(900, 440, 3, 60, 180), fill("#3D8BFF")),
        group("glow", ellipse(900, 610, 560, 380), fill("#BFD8FF", 0.6)),
    ]),
    ("home_loop", None, "#FFF2CF", lambda: [
        group("heart", star(900, 470, 5, 26, 12), fill("#FF4D5E")),
        group("door", rect(900, 790, 80, 120, 10), fill("#7B4A2A")),
        group("window", rect(800, 680, 70, 70, 10), rect(1000, 680, 70, 70, 10), fill("#FFE27A")),
        group("house", rect(900, 720, 400, 260, 20), fill("#FFB870")),
        group("roof", polygon(900, 500, 3, 170, 0), fill("#C4452B")),
    ]),
]
STORY_INTRO, STORY_LOOP, STORY_MOVE = 60, 60, 30


def story():
    width, height = STORY_SIZE
    blobs, tableaus = [], []
    for index, (_, _, tint, make) in enumerate(STORY_PAGES):
        blobs.append(Layer("blob %d" % index, [STORY_CX, STORY_CY],
                           [group("blob", ellipse(STORY_CX, STORY_CY, 660, 640), fill(tint))]))
        tableaus.append(Layer("page %d" % index, [STORY_CX, STORY_CY], make()))
    body, eyes, mouth, arm = quib_layers(STORY_CX, 1100, 200, "quib ")
    markers = []

    def show(t, page, hold=False, lift=0, turn=0, bob=0):
        """Page `page` at rest (the others hidden) at frame t."""
        for index, (blob, tableau) in enumerate(zip(blobs, tableaus)):
            shown = index == page
            blob.key("o", t, 100 if shown else 0, hold)
            blob.key("s", t, [100 + lift, 100 + lift] if shown else [80, 80], hold)
            tableau.key("o", t, 100 if shown else 0, hold)
            tableau.key("s", t, [100 + lift, 100 + lift] if shown else [0, 0], hold)
            tableau.key("r", t, turn if shown else 0, hold)
        body.key("p", t, [STORY_CX, 1100 - bob], hold)
        body.key("s", t, [100, 100], hold)
        eyes.key("s", t, [100, 100], hold)
        arm.key("o", t, 100 if page == len(STORY_PAGES) - 1 else 0, True)

    # life_in: the first page pops in and Quib hops up.
    show(0, -1)
    body.key("p", 0, [STORY_CX, 1180])
    body.key("s", 0, [60, 60])
    blobs[0].key("o", 12, 100)
    blobs[0].key("s", 12, [40, 40])
    tableaus[0].key("o", 18, 100)
    tableaus[0].key("s", 18, [0, 0])
    tableaus[0].key("s", 42, [110, 110])
    body.key("p", 34, [STORY_CX, 1060])
    body.key("s", 34, [96, 106])
    show(STORY_INTRO, 0, hold=True)
    markers.append(("life_in", 0, STORY_INTRO))
    start = STORY_INTRO + 1
    for page, (rest, move, _, _) in enumerate(STORY_PAGES):
        show(start, page)
        show(start + STORY_LOOP * 0.25, page, lift=4, turn=2, bob=12)
        eyes.key("s", start + STORY_LOOP * 0.5, [100, 12])
        eyes.key("s", start + STORY_LOOP * 0.55, [100, 100])
        show(start + STORY_LOOP * 0.75, page, lift=-2, turn=-2)
        show(start + STORY_LOOP, page, hold=True)
        markers.append((rest, start, STORY_LOOP))
        start += STORY_LOOP + 1
        if move is None:
            continue
        # The page shrinks away while the next one grows in; Quib hops across.
        show(start, page)
        for index, (blob, tableau) in enumerate(zip(blobs, tableaus)):
            if index == page:
                tableau.key("s", start + STORY_MOVE * 0.5, [0, 0])
                tableau.key("o", start + STORY_MOVE * 0.5, 0)
                blob.key("o", start + STORY_MOVE * 0.6, 0)
            elif index == page + 1:
                tableau.key("s", start + STORY_MOVE * 0.4, [0, 0])
                tableau.key("o", start + STORY_MOVE * 0.4, 100)
                tableau.key("s", start + STORY_MOVE * 0.85, [108, 108])
                blob.key("o", start + STORY_MOVE * 0.3, 100)
        body.key("p", start + STORY_MOVE * 0.5, [STORY_CX, 1020])
        body.key("s", start + STORY_MOVE * 0.5, [94, 108])
        show(start + STORY_MOVE, page + 1, hold=True)
        markers.append((move, start, STORY_MOVE))
        start += STORY_MOVE + 1
    layers = [eyes, mouth, arm, body] + tableaus[::-1] + blobs[::-1]
    for layer in layers:
        for channel in layer.keys:
            layer.keys[channel].sort(key=lambda k: k[0])
    return composition("onboarding_story", width, height, start, layers, markers)


def outputs():
    files = {"chat_quib.json": character()}
    for name in SCENES:
        files[name + ".json"] = scene(name)
    files["onboarding_story.json"] = story()
    return {name: json.dumps(content, separators=(",", ":")) + "\n" for name, content in files.items()}


def main(arguments):
    files = outputs()
    if arguments[1:] == ["--check"]:
        stale = [name for name, text in files.items()
                 if not (STORY / name).is_file() or (STORY / name).read_text() != text]
        if stale:
            print("not what generate.py writes: " + ", ".join(stale), file=sys.stderr)
            return 1
        print("artwork reproduced")
        return 0
    STORY.mkdir(exist_ok=True)
    for name, text in files.items():
        (STORY / name).write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
