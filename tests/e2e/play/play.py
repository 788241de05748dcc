#!/usr/bin/env python3
"""Plays くるみっこ from its title to its result screen as a person would, with
the mouse and the keyboard of the virtual display, and checks what each scene
shows. Used by the play-through scripts:

  play.py references MODE DIR     draws the pictures the screens are compared
                                  with, through the engine (screen_probe.exe),
                                  into DIR/reference
  play.py play MODE WINDOW DIR    plays the game shown in X window WINDOW

MODE "pictures": the game's pictures are in place. MODE "bare": every picture
file is missing, so the screens hold only the cleared background, the texts
and the model stage's shapes.

The play is scripted so that the score is known in advance: every counted
action (a swing, a digit key, a click, an arrow) is repeated until the count
on the screen has gone up by one, and then no further, so the frame rate
(which is low on a loaded machine) cannot change what is counted. Stage model
ends in a deliberate crash into the gate wall, which scores 1. On the way the
player also does what a careless player does: random keys and clicks where
they count nothing, the pointer outside the window, the window minimized and
restored mid-stage.
"""
import ctypes
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tests/e2e
ROOT = os.path.dirname(os.path.dirname(HERE))
PICTURES = "file/picture/"
STAGES = ("get", "fire", "crush", "mix", "model")

# Counted actions per stage, and so the score: get count + 1, 6 × fire
# count + 1, 2 × crush count + 1, 2 × mix count + 1, and 1 for the crash.
PLANS = {
    "pictures": {"get": 125, "fire": 15, "crush": 40, "mix": 100},
    "bare": {"get": 3, "fire": 2, "crush": 2, "mix": 5},
}


# The stage in which the window is minimized and restored.
MINIMIZE_IN = {"pictures": "mix", "bare": "crush"}


def expected_total(plan):
    return (plan["get"] + 1) + (6 * plan["fire"] + 1) + (2 * plan["crush"] + 1) + (2 * plan["mix"] + 1) + 1


def result_picture(total):
    for limit, name in ((500, "cacao"), (700, "choco_d"), (900, "choco_c"), (1100, "choco_b")):
        if total < limit:
            return name
    return "choco_a"


RED = (255, 0, 0)
SCORE_RED = (255, 0, 55)
# Boxes (x, y, width, height) of the 640 × 480 screen. The count text is
# drawn at (450, 20) and the time text below it at (450, 60): the count box
# stops above the time's ink. The fire stage's digit is drawn at (80, 200);
# its box stays left of the fire, which grows to the left as it grows.
COUNT_BOX = (450, 20, 190, 40)
DIGIT_BOX = (70, 195, 60, 60)
SCORE_BOX = (190, 35, 440, 70)
RESULT_PICTURE_BOX = (160, 112, 320, 256)
WHOLE = (0, 0, 640, 480)
TOLERANCE = 24  # per channel, between the probe's back buffer and the screen

# Keys a careless player presses. Alt and F10 are left out: they open the
# window's system menu, where further keys are menu commands (such as Close).
LETTERS = [chr(c) for c in range(ord("a"), ord("z") + 1)]
DIGITS = [str(d) for d in range(10)]
ARROWS = ["Up", "Right", "Down", "Left"]
OTHER_KEYS = ["space", "Return", "BackSpace", "Tab", "Escape", "Shift_L", "Control_L", "F1", "F5", "Home", "Delete"]
ANY_KEY = LETTERS + DIGITS + ARROWS + OTHER_KEYS


def fail(message):
    print("FAIL: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def note(message):
    print(message, flush=True)


# ---------------------------------------------------------------- pictures


class Picture:
    """RGB pixels, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @staticmethod
    def load_ppm(path):
        with open(path, "rb") as f:
            data = f.read()
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            fail(path + " is not a binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return Picture(width, height, data[at + 1:at + 1 + width * height * 3])

    def crop(self, box):
        x, y, w, h = box
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Picture(w, h, b"".join(rows))

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])


def mismatch(a, b, step=1):
    """The share (0..1) of pixels, taken every `step` pixels both ways, whose
    colours differ by more than TOLERANCE in a channel; also their count."""
    if (a.width, a.height) != (b.width, b.height):
        fail("comparing pictures of different sizes")
    bad = total = 0
    for y in range(0, a.height, step):
        ra = a.rgb[y * a.width * 3:(y + 1) * a.width * 3]
        rb = b.rgb[y * b.width * 3:(y + 1) * b.width * 3]
        if ra == rb:
            total += len(range(0, a.width, step))
            continue
        for i in range(0, a.width * 3, 3 * step):
            total += 1
            if (abs(ra[i] - rb[i]) > TOLERANCE or abs(ra[i + 1] - rb[i + 1]) > TOLERANCE
                    or abs(ra[i + 2] - rb[i + 2]) > TOLERANCE):
                bad += 1
    return bad / max(total, 1), bad


def near(colour, want, tolerance=40):
    return all(abs(c - w) <= tolerance for c, w in zip(colour, want))


def text_red_pixels(picture):
    """Pixels of red text (red, no green, no blue: not a wall, not a ball)."""
    rgb = picture.rgb
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] > 150 and rgb[i + 1] < 60 and rgb[i + 2] < 30)


def dark_share(picture):
    rgb = picture.rgb
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] < 16 and rgb[i + 1] < 16 and rgb[i + 2] < 16) / (len(rgb) // 3)


# ---------------------------------------------------------------- the display

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ZPIXMAP = 2
REVERT_TO_PARENT = 2
X_ERRORS = []
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: X_ERRORS.append(1) or 0)
x11.XSetErrorHandler(ERROR_HANDLER)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The game's client area on the virtual display: pictures of it, and
    the mouse and keyboard as a person uses them."""

    def __init__(self, window):
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            fail("cannot open the display")
        self.root = x11.XDefaultRootWindow(self.display)
        self.window = window
        self.held = set()
        self.pointer = None
        self.locate()

    def locate(self):
        """Finds the client area: the X window is the client area with
        Wine's client edge around it."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        x11.XGetGeometry(self.display, self.window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                         ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
        ax, ay, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x11.XTranslateCoordinates(self.display, self.window, self.root, 0, 0, ctypes.byref(ax), ctypes.byref(ay),
                                  ctypes.byref(child))
        self.left = ax.value + (width.value - 640) // 2
        self.top = ay.value + (height.value - 480) // 2

    def grab(self, box=WHOLE):
        x, y, w, h = box
        image = x11.XGetImage(self.display, self.root, self.left + x, self.top + y, w, h, 0xFFFFFFFF, ZPIXMAP)
        if not image:
            fail("cannot read the screen")
        info = ctypes.cast(image, ctypes.POINTER(XImage)).contents
        if info.bits_per_pixel != 32:
            fail("the display is not a 24-bit TrueColor one")
        data = ctypes.string_at(info.data, info.bytes_per_line * h)
        x11.XDestroyImage(ctypes.c_void_p(image))
        rgb = bytearray(w * h * 3)
        for row in range(h):
            line = data[row * info.bytes_per_line:row * info.bytes_per_line + w * 4]
            out = row * w * 3
            rgb[out:out + w * 3:3] = line[2::4]
            rgb[out + 1:out + w * 3:3] = line[1::4]
            rgb[out + 2:out + w * 3:3] = line[0::4]
        return Picture(w, h, rgb)

    def sync(self):
        x11.XSync(self.display, 0)

    def move(self, x, y):
        """Puts the pointer at client position (x, y) (outside the client
        area too)."""
        xtst.XTestFakeMotionEvent(self.display, -1, self.left + x, self.top + y, 0)
        self.pointer = (x, y)
        self.sync()

    def button(self, number, down):
        xtst.XTestFakeButtonEvent(self.display, number, 1 if down else 0, 0)
        (self.held.add if down else self.held.discard)(("button", number))
        self.sync()

    def key(self, name, down):
        code = x11.XKeysymToKeycode(self.display, x11.XStringToKeysym(name.encode()))
        if code == 0:
            fail("no key for " + name)
        xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        (self.held.add if down else self.held.discard)(("key", name))
        self.sync()

    def release_all(self):
        for kind, what in sorted(self.held, key=str):
            if kind == "button":
                self.button(what, False)
            else:
                self.key(what, False)

    def focus(self):
        """Gives the window the keyboard focus, which without a window
        manager otherwise follows the pointer."""
        x11.XSetInputFocus(self.display, self.window, REVERT_TO_PARENT, 0)
        self.sync()

    def window_manager(self, action):
        subprocess.run([sys.executable, os.path.join(HERE, "wm_standin.py"), action, str(self.window)], check=True)


# ---------------------------------------------------------------- references


def reference_commands(mode, plan):
    """The screen probe's commands, and the files they write."""
    commands = []

    def draw(name, *steps, box=None):
        commands.extend(["clear"])
        for step in steps:
            commands.extend(str(part) for part in step)
        commands.extend(["save", "reference/" + name + ".ppm"] + ([str(v) for v in box] if box else []))

    def background(stage):
        return ("image", PICTURES + "back_" + stage + ".png") if mode == "pictures" else ()

    counted = {"get": plan["get"], "fire": plan["fire"], "crush": plan["crush"], "mix": plan["mix"]}
    for stage in STAGES:
        draw("back-" + stage, background(stage))
        draw("card-" + stage, background(stage), ("sprite", 320, 240, 4.0, PICTURES + "ex_" + stage + ".png"))
        if stage in counted:
            draw("count0-" + stage, background(stage), ("text", 450, 20) + RED + ("回数0",), box=COUNT_BOX)
            draw("count-" + stage, background(stage), ("text", 450, 20) + RED + ("回数%d" % counted[stage],),
                 box=COUNT_BOX)
    for digit in range(10):
        draw("digit-%d" % digit, background("fire"), ("text", 80, 200) + RED + (str(digit),), box=DIGIT_BOX)
    total = expected_total(plan)
    draw("result", background("crush"), ("sprite", 320, 240, 2.0, PICTURES + result_picture(total) + ".png"),
         ("text", 200, 40) + SCORE_RED + ("%d点です！！" % total,))
    return commands


def make_references(mode, folder):
    os.makedirs(os.path.join(folder, "reference"), exist_ok=True)
    build = os.environ.get("E2E_BUILD_DIR") or os.path.join(ROOT, "build")
    # The title as it was reviewed (the same in both modes: it has no
    # picture), through the engine's own decoder like everything else.
    shutil.copy(os.path.join(HERE, "reference", "title.png"), os.path.join(folder, "reference", "title.png"))
    commands = ["clear", "image", "reference/title.png", "save", "reference/title.ppm"]
    commands += reference_commands(mode, PLANS[mode])
    result = subprocess.run([os.path.join(ROOT, "tools", "wine.sh"), os.path.join(build, "screen_probe.exe")] + commands,
                            cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        # The engine refuses to start, for one, while a copy of the game runs.
        log = os.path.join(folder, "Log.txt")
        tail = subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-8", log], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout.splitlines()[-5:]
        fail("screen_probe failed (%d): %s\nits log ends:\n%s" % (result.returncode, result.stdout[-2000:],
                                                                   "\n".join(tail)))


# ---------------------------------------------------------------- the player


class Player:
    def __init__(self, mode, window, folder):
        self.mode, self.plan = mode, PLANS[mode]
        self.folder = folder
        self.screen = Screen(window)
        self.random = random.Random(9)
        self.latencies = []
        self.references = {}

    def ref(self, name):
        if name not in self.references:
            self.references[name] = Picture.load_ppm(os.path.join(self.folder, "reference", name + ".ppm"))
        return self.references[name]

    def save(self, picture, name):
        path = os.path.join(self.folder, name + ".ppm")
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (picture.width, picture.height) + picture.rgb)
        return path

    # -- waiting

    def wait_for(self, what, test, limit):
        """Polls `test` (which returns a true value when done) until it holds."""
        end = time.monotonic() + limit
        while True:
            value = test()
            if value:
                return value
            if time.monotonic() > end:
                path = self.save(self.screen.grab(), "failed")
                fail("%s: not seen within %d s (the screen is in %s)" % (what, limit, path))
            time.sleep(0.04)

    def frame_time(self):
        """A frame's time on the screen, judged by how long the game took to
        show the player's last actions (at least 50 ms)."""
        recent = sorted(self.latencies[-15:])
        return max(0.05, recent[len(recent) // 2]) if recent else 0.1

    def counted(self, act, undo=None, box=COUNT_BOX, what="the count"):
        """Does `act` until the count on the screen changes once: when the
        game missed it (the frame rate is low), `undo` and try again. Returns
        the box's new picture."""
        before = self.screen.grab(box).rgb
        for attempt in range(20):
            start = time.monotonic()
            act()
            end = start + max(2.0, 12 * self.frame_time())
            while time.monotonic() < end:
                now = self.screen.grab(box)
                if now.rgb != before:
                    self.latencies.append(time.monotonic() - start)
                    return now
                time.sleep(0.008)
            if undo:
                undo()
            # As a player would, make sure the window has the keyboard.
            self.screen.focus()
            time.sleep(2 * self.frame_time())
            # Seen late after all: trying again would count twice.
            now = self.screen.grab(box)
            if now.rgb != before:
                return now
        self.save(self.screen.grab(), "failed")
        fail(what + " did not change after 20 tries")

    def unchanged(self, act, undo, what, box=COUNT_BOX):
        """Does `act`, holds it for several frames and undoes it: the count
        must not change."""
        before = self.screen.grab(box).rgb
        act()
        time.sleep(4 * self.frame_time())
        undo()
        time.sleep(2 * self.frame_time())
        if self.screen.grab(box).rgb != before:
            self.save(self.screen.grab(), "failed")
            fail(what + " changed the count")

    def expect_count(self, stage, which):
        """The count text shows the number the reference was drawn with."""
        want = self.ref(which + "-" + stage)
        share, bad = mismatch(self.screen.grab(COUNT_BOX), want)
        if bad > 12:
            path = self.save(self.screen.grab(), stage + "-count")
            fail("%s: the count text differs from the engine's \"%s\" in %d pixels (see %s)" %
                 (stage, which, bad, path))

    # -- careless play

    def fault_burst(self, seconds, keys=ANY_KEY, buttons=(1, 2, 3, 4, 5), inside=None, outside=False):
        """Random keys and clicks for a while, each released at once; the
        pointer wanders inside the box `inside` (default: the whole client
        area) and, with `outside`, off the window, where clicks land on the
        desktop. Ends with nothing held."""
        r = self.random
        x0, y0, w, h = inside or WHOLE
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            choice = r.random()
            if choice < 0.45 and keys:
                name = r.choice(keys)
                self.screen.key(name, True)
                time.sleep(r.uniform(0.01, 0.06))
                self.screen.key(name, False)
            elif choice < 0.8 and buttons:
                self.screen.move(x0 + r.randrange(w), y0 + r.randrange(h))
                number = r.choice(buttons)
                self.screen.button(number, True)
                time.sleep(r.uniform(0.01, 0.06))
                self.screen.button(number, False)
            elif outside:
                # Above or below the window, in the middle third across (where
                # stage get counts nothing).
                self.screen.move(160 + r.randrange(320), r.choice((-100, -30, 520, 600)))
                if buttons:
                    number = r.choice(buttons)
                    self.screen.button(number, True)
                    self.screen.button(number, False)
            else:
                self.screen.move(x0 + r.randrange(w), y0 + r.randrange(h))
            time.sleep(r.uniform(0.0, 0.03))
        self.screen.release_all()

    # -- scenes

    def title(self):
        want = self.ref("title")
        self.wait_for("the title screen", lambda: mismatch(self.screen.grab(), want, 4)[0] < 0.02, 240)
        self.screen.move(320, 240)
        self.screen.focus()
        # Keys, the other buttons and the pointer off the window do not start the game.
        self.fault_burst(1.5, buttons=(2, 3, 4, 5), outside=True)
        time.sleep(0.3)
        share, bad = mismatch(self.screen.grab(), want, 2)
        if share > 0.02:
            fail("the title changed without a left click (%d pixels; see %s)" %
                 (bad, self.save(self.screen.grab(), "title")))
        note("title: shown, unmoved by keys, other buttons and the pointer off the window")
        # The left button, held until the game has moved on.
        self.screen.move(320, 240)
        self.screen.button(1, True)
        self.wait_for("the first explanation after a left click", lambda: self.card_shown("get"), 120)
        self.screen.button(1, False)

    def card_shown(self, stage):
        if self.mode == "pictures":
            return mismatch(self.screen.grab(), self.ref("card-" + stage), 8)[0] < 0.1
        # Without pictures the explanation is the cleared screen; stage model
        # draws its shapes over it.
        if stage == "model":
            return self.model_marks_shown()
        shot = self.screen.grab()
        return text_red_pixels(shot.crop(COUNT_BOX)) == 0 and dark_share(shot) > 0.99

    def stage_card(self, stage, careless):
        """Waits for the stage's explanation, plays carelessly while it is
        shown (the stage does not run yet), then waits for the stage itself."""
        self.wait_for(stage + ": the explanation", lambda: self.card_shown(stage), 600)
        careless()
        note("%s: explanation shown" % stage)
        if self.mode == "pictures":
            back, card = self.ref("back-" + stage), self.ref("card-" + stage)

            def playing():
                shot = self.screen.grab()
                return mismatch(shot, card, 8)[0] > 0.5 and mismatch(shot, back, 8)[0] < 0.3

            self.wait_for(stage + ": the stage after its explanation", playing, 600)
        elif stage == "model":
            # Its time text, where the other stages show their count (balls
            # may cross it, so only its red is looked for).
            self.wait_for("model: the time text", lambda: text_red_pixels(self.screen.grab(COUNT_BOX)) > 40, 600)
        else:
            first = self.ref("count0-" + stage)
            self.wait_for(stage + ": the count text", lambda: mismatch(self.screen.grab(COUNT_BOX), first)[1] <= 12,
                          600)

    def careless_card(self, park):
        def play():
            self.fault_burst(1.0, outside=True)
            self.screen.move(*park)
        return play

    def check_background(self, stage):
        """During play the stage's background fills the screen, but for the
        sprites and texts drawn over it. The screen is kept as
        shot-STAGE.ppm for people to look at."""
        self.save(self.screen.grab(), "shot-" + stage)
        if self.mode == "pictures":
            share, bad = mismatch(self.screen.grab(), self.ref("back-" + stage), 4)
            if share > 0.25:
                fail("%s: the screen is not the stage's background (%.0f%% differs; see %s)" %
                     (stage, 100 * share, self.save(self.screen.grab(), stage)))
        elif stage != "model":
            shot = self.screen.grab()
            # The cleared screen but for the stage's texts.
            rest = [dark_share(shot.crop(box)) for box in ((0, 0, 440, 480), (0, 120, 640, 360))]
            if stage == "fire":
                rest = [dark_share(shot.crop((0, 0, 60, 480))), dark_share(shot.crop((140, 120, 500, 360)))]
            if min(rest) < 0.99:
                fail("%s: without pictures the screen should be cleared but for texts (see %s)" %
                     (stage, self.save(shot, stage)))

    def stage_get(self):
        self.stage_card("get", self.careless_card((320, 240)))
        self.check_background("get")
        self.expect_count("get", "count0")
        started = time.monotonic()
        count = self.plan["get"]
        for i in range(count):
            x = 100 if i % 2 == 0 else 540  # the first swing is to the left
            self.counted(lambda: self.screen.move(x, 240))
            if i == count // 2:
                # Off the window above it, clicking there, in the middle
                # third across: nothing counts; back on the same side.
                self.screen.move(320, -60)
                self.unchanged(lambda: self.screen.button(3, True), lambda: self.screen.button(3, False),
                               "a click off the window")
                self.screen.move(x, 240)
            elif i % 25 == 3:
                self.unchanged(lambda: self.screen.key("space", True), lambda: self.screen.key("space", False),
                               "a key in stage get")
        self.expect_count("get", "count")
        note("get: %d swings counted in %.1f s" % (count, time.monotonic() - started))
        # Keys and clicks count nothing, nor does the pointer between the
        # two sides or off the window above and below them.
        self.fault_burst(0.5, inside=(170, 40, 300, 400), outside=True)
        self.expect_count("get", "count")

    def read_digit(self):
        """The digit stage fire asks for, read from the screen."""
        def best():
            shot = self.screen.grab(DIGIT_BOX)
            scores = sorted((mismatch(shot, self.ref("digit-%d" % d))[1], d) for d in range(10))
            return scores[0][1] if scores[0][0] <= 10 and scores[1][0] > 40 else None

        end = time.monotonic() + 60
        while time.monotonic() < end:
            digit = best()
            if digit is not None:
                return digit
            time.sleep(0.01)
        fail("fire: no digit could be read (see %s)" % self.save(self.screen.grab(), "fire"))

    def stage_fire(self):
        self.stage_card("fire", self.careless_card((320, 240)))
        self.check_background("fire")
        self.expect_count("fire", "count0")
        started = time.monotonic()
        count = self.plan["fire"]
        for i in range(count):
            digit = self.read_digit()
            if i == 0 and digit != 0:
                fail("fire: the first digit asked for is %d, not 0" % digit)
            if i % 4 == 1:
                wrong = str((digit + 1 + self.random.randrange(9)) % 10)
                self.unchanged(lambda: self.screen.key(wrong, True), lambda: self.screen.key(wrong, False),
                               "fire: the wrong digit %s (%d shown)" % (wrong, digit))
            if i % 5 == 2:
                # The pointer wanders off the window; the keyboard stays with it.
                self.screen.move(-80, 200)
                self.unchanged(lambda: self.screen.button(1, True), lambda: self.screen.button(1, False),
                               "fire: a click off the window")
                self.screen.move(320, 240)
            before_digit = self.screen.grab(DIGIT_BOX).rgb
            # Read again on every try: a try that missed may have read a digit
            # about to be replaced.
            self.counted(lambda: self.screen.key(str(self.read_digit()), True), self.screen.release_all)
            self.screen.release_all()
            # The next digit is drawn in the frame after the press and shown
            # in the one after that; it may be the same digit again.
            end = time.monotonic() + 4 * self.frame_time()
            while time.monotonic() < end and self.screen.grab(DIGIT_BOX).rgb == before_digit:
                time.sleep(0.005)
            time.sleep(self.frame_time())
        self.expect_count("fire", "count")
        note("fire: %d digits pressed as shown in %.1f s" % (count, time.monotonic() - started))
        self.fault_burst(0.5, keys=LETTERS + ARROWS, buttons=(1, 2, 3))
        self.expect_count("fire", "count")

    def stage_crush(self):
        self.stage_card("crush", self.careless_card((320, 240)))
        self.check_background("crush")
        self.expect_count("crush", "count0")
        started = time.monotonic()
        count = self.plan["crush"]
        for i in range(count):
            if i == count // 2 and MINIMIZE_IN[self.mode] == "crush":
                self.minimize_and_restore("crush")
            after = self.counted(lambda: self.screen.button(1, True), lambda: self.screen.button(1, False))
            if i == 1:
                # Held on, a click counts once.
                time.sleep(5 * self.frame_time())
                if self.screen.grab(COUNT_BOX).rgb != after.rgb:
                    fail("crush: a button held down counted more than once")
            self.screen.button(1, False)
            # The button must be seen up for a frame before the next click.
            time.sleep(1.5 * self.frame_time())
            if i % 10 == 5:
                self.unchanged(lambda: self.screen.key(self.random.choice(ANY_KEY), True), self.screen.release_all,
                               "crush: a key")
                self.unchanged(lambda: self.screen.button(3, True), lambda: self.screen.button(3, False),
                               "crush: the right button")
        self.expect_count("crush", "count")
        note("crush: %d clicks counted in %.1f s" % (count, time.monotonic() - started))
        self.fault_burst(0.5, buttons=(2, 3), outside=True)
        self.expect_count("crush", "count")

    def stage_mix(self):
        self.stage_card("mix", self.careless_card((320, 240)))
        self.check_background("mix")
        self.expect_count("mix", "count0")
        started = time.monotonic()
        count = self.plan["mix"]
        for i in range(count):
            due = ARROWS[i % 4]
            if i % 7 == 3:
                wrong = ARROWS[(i + 1 + self.random.randrange(3)) % 4]
                self.unchanged(lambda: self.screen.key(wrong, True), lambda: self.screen.key(wrong, False),
                               "mix: %s while %s is due" % (wrong, due))
            if i == count // 2 and MINIMIZE_IN[self.mode] == "mix":
                self.minimize_and_restore("mix")
            self.counted(lambda: self.screen.key(due, True), lambda: self.screen.key(due, False))
            self.screen.key(due, False)
        self.expect_count("mix", "count")
        note("mix: %d arrows counted in %.1f s" % (count, time.monotonic() - started))
        self.fault_burst(0.5, keys=LETTERS + DIGITS, buttons=(1, 2, 3), outside=True)
        self.expect_count("mix", "count")

    def minimize_and_restore(self, stage):
        before = self.screen.grab(COUNT_BOX).rgb
        self.screen.window_manager("iconify")
        time.sleep(2)
        self.screen.window_manager("restore")
        self.screen.focus()
        self.wait_for(stage + ": the window back after a minimize",
                      lambda: self.screen.grab(COUNT_BOX).rgb == before, 60)
        note("%s: minimized for 2 s and restored" % stage)

    def model_marks_shown(self):
        shot = self.screen.grab()
        return near(shot.pixel(300, 150), (255, 255, 0)) and near(shot.pixel(340, 150), RED)

    def stage_model(self):
        self.stage_card("model", self.careless_card((560, 420)))
        self.check_background("model")
        if not self.model_marks_shown():
            fail("model: the start and goal marks are not shown (see %s)" % self.save(self.screen.grab(), "model"))
        # Keys and the right button do nothing while waiting at the start.
        self.fault_burst(1.0, buttons=(3,), inside=(420, 300, 200, 160))
        tries = 0
        while True:
            tries += 1
            if tries > 5:
                fail("model: the crash did not end the stage")
            # Pressed on the start mark, then straight into the gate wall.
            self.screen.move(300, 150)
            self.screen.button(1, True)
            time.sleep(4 * self.frame_time())
            self.screen.move(320, 152)
            # The stage's last frame stays through the pause; then the marks go.
            end = time.monotonic() + 20
            while time.monotonic() < end and self.model_marks_shown():
                time.sleep(0.05)
            if not self.model_marks_shown():
                break
            self.screen.button(1, False)
        self.screen.button(1, False)
        note("model: crashed into the gate wall (%d tries)" % tries)

    def result(self):
        total = expected_total(self.plan)
        want = self.ref("result")

        def check(when):
            shot = self.screen.grab()
            share, bad = mismatch(shot.crop(SCORE_BOX), want.crop(SCORE_BOX))
            if bad > 20:
                fail("result %s: the score text is not \"%d点です！！\" as the engine draws it (%d pixels differ; "
                     "see %s)" % (when, total, bad, self.save(shot, "result")))
            share, bad = mismatch(shot, want, 2)
            if share > 0.01:
                fail("result %s: the screen differs from the expected one in %.1f%% (see %s)" %
                     (when, 100 * share, self.save(shot, "result")))
            if self.mode == "pictures":
                share, bad = mismatch(shot.crop(RESULT_PICTURE_BOX), want.crop(RESULT_PICTURE_BOX))
                if bad > 20:
                    fail("result %s: the picture is not %s (%d pixels differ; see %s)" %
                         (when, result_picture(total), bad, self.save(shot, "result")))

        # First the screen as a whole, loosely (the score text is a small part of it).
        self.wait_for("the result screen", lambda: mismatch(self.screen.grab(), want, 8)[0] < 0.05, 60)
        time.sleep(0.5)
        check("")
        self.save(self.screen.grab(), "shot-result")
        # Nothing a player does on the result screen changes it.
        self.screen.focus()
        self.fault_burst(2.0, outside=True)
        time.sleep(0.5)
        check("after keys and clicks")
        picture = result_picture(total) if self.mode == "pictures" else "no picture"
        note("result: %d points with %s, as the scripted play must score" % (total, picture))

    def play(self):
        began = time.monotonic()
        self.title()
        self.stage_get()
        self.stage_fire()
        self.stage_crush()
        self.stage_mix()
        self.stage_model()
        self.result()
        note("played through in %.0f s (the game showed an action after %.0f ms, median)" %
             (time.monotonic() - began, 1000 * self.frame_time()))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "references" and sys.argv[2] in PLANS:
        make_references(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "play" and sys.argv[2] in PLANS:
        Player(sys.argv[2], int(sys.argv[3], 0), sys.argv[4]).play()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
