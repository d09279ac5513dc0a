#!/usr/bin/env python3
"""The start a machine with a graphics device gets, on a virtual display.

    opengl_start_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                        [--session-services PATH]

Every other test draws with Qt Quick's software renderer (a virtual display has no render node).
This one starts a real vorla against a real vorla-local-services under Xvfb with
QT_QUICK_BACKEND=rhi, which takes the start that a graphics device takes (Mesa then draws
OpenGL on the processor, with llvmpipe): the OpenGL driver loaded ahead of Qt, the shared OpenGL
context made on a thread of its own, the windows drawn with OpenGL. The first frame shows, drawn
with OpenGL, with Mesa's driver loaded; after the sign-in (as the first run goes: the story, the
address and its mailed code, the name, the PIN, the terms, the family step), the sidebar's Agents
row opens the sheet, Claude's row its setup page, and the page loads from the stand-in and is
drawn in the window: the web view's part of the window's screenshot shows the page's dark text on
the sheet. It then quits and starts again on the same state with QSG_RHI_BACKEND=vulkan alone:
the variable picks the windows' graphics interface (Mesa's Vulkan on the processor, lavapipe),
and the setup page loads and is drawn there too. Screenshots go to DIR.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" opengl_start_e2e.py ...`.
"""

import argparse
import os
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_run_e2e as e2e  # noqa: E402
from first_run_e2e import SELECTORS, StepFailed  # noqa: E402

SELECTORS.update({
    "sidebarAgents": {"name": "sidebarDestination_agents"},
    "agentsScreen": {"name": "agentsView"},
    "agentClaudeRow": {"name": "agentAvailableRow_CLAUDE"},
    "agentSetupPage": {"name": "agentSetupPage"},
})

# How each start asks for its drawing, over the run's environment.
GRAPHICS = ("QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE", "QT_XCB_FORCE_SOFTWARE_OPENGL",
            "QT_XCB_GL_INTEGRATION", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")


def read_png(path, last=None):
    """The picture at `path` (8-bit RGB or RGBA, not interlaced, as Qt writes a screenshot):
    (width, height, channels, its rows of bytes, down to row `last` when given)."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise StepFailed("%s is not a PNG file" % path)
    at, packed, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            packed += body
        elif kind == b"IEND":
            break
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise StepFailed("%s: a PNG of depth %d, colour type %d, interlace %d" % (path, depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(packed)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height if last is None else min(height, last + 1)):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b, c = previous[i], previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, channels, rows


def ink(path, box):
    """In the screenshot at `path`, within `box` (x, y, width, height), the pixels that stand out
    from the box's most common colour (its background) by more than a third of the range: text
    and pictures. (count, pixels in the box)."""
    width, height, channels, rows = read_png(path, int(box[1] + box[3]))
    x0, y0 = max(0, int(box[0])), max(0, int(box[1]))
    x1, y1 = min(width, int(box[0] + box[2])), min(len(rows), int(box[1] + box[3]))
    pixels = [tuple(rows[y][x * channels:x * channels + 3]) for y in range(y0, y1) for x in range(x0, x1)]
    if not pixels:
        return 0, 0
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    standing = sum(1 for pixel in pixels if max(abs(a - b) for a, b in zip(pixel, background)) > 85)
    return standing, len(pixels)


class OpenGlStart(e2e.Run):
    def environment(self):
        env = super().environment()
        for name in GRAPHICS:
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "xcb"
        return env

    def start_drawing(self, name, graphics):
        """Starts the application with `graphics` over the run's environment; its first frame."""
        self.env = dict(self.base_env, **graphics)
        self.start_app(name)
        self.begin("%s: first frame" % name)
        deadline = time.monotonic() + 180 * self.slow
        while True:
            self.check_alive()
            frame = self.driver.ask(cmd="firstFrame")
            if frame.get("shown"):
                break
            if time.monotonic() > deadline:
                raise StepFailed("no first frame within %d s" % (180 * self.slow))
            time.sleep(0.25)
        self.log("first frame %.0f ms after the start, drawn with %s" % (frame["sinceStartMs"], frame.get("graphicsApi")))
        return frame

    def mapped(self, part):
        """The files the application has mapped whose names hold `part`."""
        with open("/proc/%d/maps" % self.app.pid) as maps:
            return sorted({line.split()[-1] for line in maps if part in line.split()[-1]})

    def setup_page_drawn(self, name):
        """The Agents row, Claude's row, its setup page loaded and drawn in the window."""
        self.begin("%s: agents setup page" % name)
        self.wait_for("sidebarAgents", 120)
        self.click("sidebarAgents")
        self.wait_for("agentsScreen", 30)
        self.click("agentClaudeRow")
        self.wait_for("agentSetupPage", 30)
        self.wait_until("Claude's setup page to load", lambda: self.prop("agentSetupPage", "phase") == "loaded", 90,
                        describe=lambda: self.prop("agentSetupPage", "phase"))
        page = self.find("agentSetupPage")
        box = (page["x"], page["y"], page["width"], page["height"])
        # The page paints a moment after it has loaded: screenshots until its text shows.
        deadline = time.monotonic() + 60 * self.slow
        while True:
            self.check_alive()
            self.shots += 1
            path = os.path.join(self.out, "%02d-%s-setup-page.png" % (self.shots, name))
            self.ask(cmd="screenshot", path=path)
            standing, pixels = ink(path, box)
            if standing >= 400:
                break
            if time.monotonic() > deadline:
                raise StepFailed("the setup page loaded but its part of the window (%s) shows %d of %d pixels "
                                 "off its background, no page: see %s" % (box, standing, pixels, path))
            time.sleep(1)
        self.log("the setup page is drawn: %d of %d pixels of its part of the window off the background (%s)"
                 % (standing, pixels, path))
        self.click("connectorsClose")
        self.wait_until("the agents sheet to close", lambda: self.find("agentsScreen") is None, 30)

    def run(self):
        return self.run_with_stand_ins(self.starts, "the OpenGL start")

    def starts(self):
        self.base_env = dict(self.env)

        # The start that a graphics device takes.
        frame = self.start_drawing("opengl", {"QT_QUICK_BACKEND": "rhi"})
        if frame.get("graphicsApi") != "opengl":
            raise StepFailed("the first frame was drawn with %s, not OpenGL" % frame.get("graphicsApi"))
        drivers = self.mapped("_dri.so")
        if not drivers:
            raise StepFailed("the first frame showed without Mesa's OpenGL driver loaded")
        self.log("Mesa's driver is loaded: %s" % ", ".join(drivers))
        self.onboarding()
        self.setup_page_drawn("opengl")
        self.quit()

        # The variable picks the graphics interface; the start sets none over it.
        frame = self.start_drawing("vulkan", {"QSG_RHI_BACKEND": "vulkan"})
        if frame.get("graphicsApi") != "vulkan":
            raise StepFailed("with QSG_RHI_BACKEND=vulkan the first frame was drawn with %s"
                             % frame.get("graphicsApi"))
        self.log("Vulkan's drivers are loaded: %s" % ", ".join(self.mapped("libvulkan_")))
        self.setup_page_drawn("vulkan")
        self.quit()


def main():
    parser = e2e.arguments(__doc__.splitlines()[0])
    parser.add_argument("--push-preview", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.share = None
    args.press_keys = None
    return OpenGlStart(args).run()


if __name__ == "__main__":
    sys.exit(main())
