"""TORVAN's runs from Python: two galaxies colliding, as the program computes them.

Every function here runs the program's own code: ``run`` answers the six
questions as an answer file would and looks on at the run as ``--dump`` does,
``orbit`` is ``--orbit``, ``sweep`` is ``--sweep``. States come as numpy
arrays of the exact singles the program stored, so that they equal a dump's
bit for bit.

    >>> import torvan
    >>> r = torvan.run(**torvan.orbit(pericentre=25), every=10)
    >>> r.stars.shape            # kept steps x stars x (x, y, z, vx, vy, vz)
    >>> r.fates()[-1]            # the shares of torvan.FATES at the last step
"""

import csv
import math
import numbers
import os

import numpy as np

from . import _torvan

__all__ = ["run", "orbit", "sweep", "read_dump", "read_table", "answers_of", "Run", "FATES", "PALETTE"]

#: The fates of a star, in the order of ``Run.fates()``'s columns and the
#: values of ``Run.fate()``: bound to the target, captured by the intruder,
#: bound to the pair (to neither centre alone, but to both together),
#: escaping. Each is told from the star's softened two-body energies, in
#: double, from the stored singles, as ``--stats`` tells them.
FATES = ("bound", "captured", "pair", "escaping")

#: The 16 colours of the screen, 16 x 3 uint8 (red, green, blue), indexed by
#: the values of ``Run.screen()``.
PALETTE = _torvan.palette
PALETTE.setflags(write=False)

_ANSWERS = ("rings", "stars", "mass_ratio", "position", "velocity", "steps")
_COUNTS = ("rings", "stars", "steps")


class Run:
    """One run: the states kept, where the run stopped and why.

    Attributes:
        steps: int32 array of the kept steps: 0, every, 2 every, ... and the
            step where the run stopped (only that one when every is 0).
        stars: float32 array, kept x stars x 6: x, y, z, vx, vy, vz of each
            star at each kept step (length units, and length units a step).
        centres: float32 array, kept x 2 x 6: the target, then the intruder.
        masses: float32 array, kept x 2: the target's and the intruder's mass.
        softening: the softening the force law adds to squared distances.
        answers: the six answers as the program read them (counts as ints,
            the rest as the singles stored, in float).
        closest: the centres' closest approach over every step shown, length
            units, computed in double from the stored singles; None when the
            run took no step or when it is not known (a dump).
        closest_step: the step of that approach, or None.
        status: "ok", or the message of the report the run ended with
            ("Overflow", "Division by zero"); None for a dump, which does not say.
    """

    def __init__(self, steps, stars, centres, masses, softening, answers, closest=None, closest_step=None,
                 status=None, screen=None):
        self.steps = steps
        self.stars = stars
        self.centres = centres
        self.masses = masses
        self.softening = softening
        self.answers = answers
        self.closest = closest
        self.closest_step = closest_step
        self.status = status
        self._screen = screen
        self._counts = None

    def __repr__(self):
        return (f"<torvan.Run: {self.stars.shape[1]} stars, {len(self.steps)} kept steps, "
                f"last {int(self.steps[-1]) if len(self.steps) else None}, status {self.status!r}>")

    def fate_counts(self):
        """The number of stars of each fate (columns as torvan.FATES) at each kept step: int32, kept x 4."""
        if self._counts is None:
            self._counts = _torvan.fate_counts(self.stars, self.centres, self.masses, self.softening)
            self._counts.setflags(write=False)
        return self._counts

    def fates(self):
        """The share of the stars of each fate (columns as torvan.FATES) at each kept step: float64, kept x 4.

        Fractions of all stars, each a count over the star count, so their
        resolution is one star: 1 / stars.shape[1]. The counts are ``fate_counts()``.
        """
        n = self.stars.shape[1]
        return self.fate_counts() / n if n > 0 else np.zeros((len(self.steps), 4))

    def fate(self):
        """Each star's fate at the last kept step, as indices into torvan.FATES: int8, one per star."""
        if len(self.steps) == 0:
            return np.zeros(self.stars.shape[1], dtype=np.int8)
        return _torvan.star_fates(self.stars[-1:], self.centres[-1:], self.masses[-1:], self.softening)[0]

    def screen(self):
        """The screen as the run left it: uint8 palette indices, 480 x 640 (torvan.PALETTE gives the colours).

        It is the picture ``--snapshot`` writes. A run read from a dump has
        none, and raises ValueError.
        """
        if self._screen is None:
            raise ValueError("a dump holds no screen")
        return self._screen


def _answer_text(name, value):
    """One answer line from a keyword, in the text that reads back as the number given."""
    def number(v):
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            raise TypeError(f"{name}: {v!r} is not a number")
        if isinstance(v, numbers.Integral):
            return str(int(v))
        return repr(float(v))

    if name in ("position", "velocity"):
        try:
            values = list(value)
        except TypeError:
            values = [value]
        return ", ".join(number(v) for v in values)
    return number(value)


def run(rings=20, stars=60, mass_ratio=0.25, position=(-30, 30, 0), velocity=(0, -0.34, 0.34), steps=300,
        every=0, substeps=1, phase=0.0, threads=None, answers=None):
    """Runs one encounter as the program does, headless, and returns its Run.

    The six answers are those of the program's questions: rings and stars
    per ring (whole numbers to 32767), the intruder's mass over the
    target's, its position and velocity relative to the target (three
    numbers each, length units and length units a step) and the number of
    steps. Each is given to the questions as the text of the number
    (``repr`` of a float), so the program reads it exactly as if typed.
    ``answers`` names an answer file to read them from instead, one a line,
    as the program reads one.

    every: also keep the state of every Nth step (0: only where the run stops),
        as --dump-every does.
    substeps: each step taken as this many steps of 1/substeps, a power of two
        from 1 to 64, as --substeps does; one state a step is still kept.
    phase: every ring turned at the start by this fraction of its star
        spacing, 0 to below 1, as --phase does.
    threads: the threads each step's stars are computed on, 1 to 64 (None:
        the machine's cores, at most 8); the arrays are the same for every count.

    An answer the questions refuse raises ValueError with the program's
    reason, after the keyword it came from
    ('rings: No. of Rings in Target Galaxy: "40000" refused: Overflow, Redo from start').
    A fatal error of the set-up or of the run does not raise: it is the
    Run's status, with the states kept up to it. Ctrl+C (KeyboardInterrupt)
    breaks the run off within 256 steps (those it takes together). The GIL
    is released while it runs.
    """
    substeps = _whole("substeps", substeps, 1, 64)
    if substeps & (substeps - 1):
        raise ValueError(f"substeps: {substeps} is not a power of two from 1 to 64")
    phase = _fraction("phase", phase)
    every = _whole("every", every, 0, 32767)
    threads = 0 if threads is None else _whole("threads", threads, 1, 64)
    given = dict(rings=rings, stars=stars, mass_ratio=mass_ratio, position=position, velocity=velocity, steps=steps)
    if answers is not None:
        defaults = run.__defaults__
        for i, name in enumerate(_ANSWERS):
            if given[name] != defaults[i]:
                raise TypeError(f"run: {name} and answers both given")
        # The file's bytes go in as they are, as the program reads them (a CR before an LF dropped).
        with open(answers, "rb") as f:
            lines = f.read()
        names = None
    else:
        lines = "".join(_answer_text(name, given[name]) + "\n" for name in _ANSWERS)
        names = _ANSWERS
    got = _torvan.run_answers(lines, every, threads, substeps, phase)
    if "refused" in got:
        note = got["refused"].removeprefix("torvan: ")
        line = got["refused_line"]
        where = names[line - 1] if names is not None and 0 < line <= len(names) else f"{answers}, line {line}"
        raise ValueError(f"{where}: {note}")
    a = got["answers"]
    read = dict(rings=a[0], stars=a[1], mass_ratio=a[2], position=a[3], velocity=a[4], steps=a[5])
    for name in ("steps", "stars", "centres", "masses", "screen"):
        got[name].setflags(write=False)
    return Run(got["steps"], got["stars"], got["centres"], got["masses"], got["softening"], read,
               got["closest"], got["closest_step"], got["status"], got["screen"])


def _fraction(name, value):
    # As the program stores it: a single, which must stay below 1.
    if isinstance(value, bool) or not isinstance(value, numbers.Real) or not 0 <= value < 1:
        raise ValueError(f"{name}: {value!r} is not a number from 0 to below 1")
    single = float(np.float32(value))
    if single >= 1:
        raise ValueError(f"{name}: the fraction must be below 1, not {value!r}")
    return single


def _whole(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or not low <= value <= high:
        raise ValueError(f"{name}: {value!r} is not a whole number from {low} to {high}")
    return int(value)


def orbit(pericentre=25, eccentricity=1, inclination=0, argument=0, distance=60, mass_ratio=1, rings=20, stars=60,
          steps=None):
    """The six answers of an encounter from the elements of the intruder's orbit, as --orbit gives them.

    Returns a dict of run's keywords, so that ``torvan.run(**torvan.orbit(pericentre=25))``
    runs it. The disc lies in the x-y plane and turns anticlockwise seen
    from +z; inclination 0 goes round with the disc, 180 against it (degrees);
    argument turns the pericentre from +x; the intruder starts at distance
    on the way in. steps None lasts as long again past the pericentre.
    Elements that describe no orbit raise ValueError with the reason.
    """
    elements = dict(rings=rings, stars=stars, **{"mass-ratio": mass_ratio}, pericentre=pericentre,
                    eccentricity=eccentricity, inclination=inclination, argument=argument, distance=distance,
                    steps=steps)
    parts = []
    for name, value in elements.items():
        if value is None:
            continue
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{name}: {value!r} is not a number")
        parts.append(f"{name}={int(value) if isinstance(value, numbers.Integral) else repr(float(value))}")
    return answers_of(_torvan.orbit_text(",".join(parts)))


def answers_of(text):
    """run's keywords from the text of an answer file (six lines, as --orbit prints them)."""
    lines = text.splitlines()
    if len(lines) < 6:
        raise ValueError("an answer file has six lines")

    def numbers_of(line):
        return tuple(float(v) for v in line.split(","))

    return dict(rings=int(lines[0]), stars=int(lines[1]), mass_ratio=float(lines[2]),
                position=numbers_of(lines[3]), velocity=numbers_of(lines[4]), steps=int(lines[5]))


def _column(name, values):
    if name in _COUNTS:
        try:
            return np.array([int(v) for v in values], dtype=np.int64)
        except ValueError:
            pass
    try:
        return np.array([float(v) if v != "" else math.nan for v in values], dtype=np.float64)
    except ValueError:
        return np.array(values, dtype=object)


def read_table(path):
    """A CSV table (a sweep's cells.csv) as a dict of numpy columns: the counts (rings, stars, steps)
    as int, the other numbers as float (an empty field, a cell that never ran, as nan), anything
    else (the status) as str. A name the header gives twice (a varied answer, then the same answer
    as read) is NAME.1 the second time."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows:
        raise ValueError(f"{path}: an empty table")
    header, body = rows[0], rows[1:]
    table = {}
    for i, name in enumerate(header):
        # A varied answer (x0) comes again among the answers: the second is x0.1, as pandas names it.
        key, again = name, 0
        while key in table:
            again += 1
            key = f"{name}.{again}"
        table[key] = _column(name, [row[i] for row in body])
    return table


def sweep(description, out, threads=None):
    """Runs a sweep as ``torvan --sweep DESCRIPTION --out OUT`` does, into the same folder and files,
    and returns its table, cells.csv, as columns.

    threads: the cells run at once (None: the machine's cores). A folder that
    already holds some cells of the same description runs only the others.
    Returns a pandas DataFrame when pandas imports, else a dict of numpy
    columns (torvan.read_table). A bad description, or a folder of another
    one, raises ValueError with the program's message; a file that could
    not be written raises OSError. Ctrl+C starts no more cells: once the
    cells under way are done and their rows in the table, KeyboardInterrupt
    is raised, and the same call later runs the cells still missing.
    """
    threads = 0 if threads is None else _whole("threads", threads, 1, 4096)
    status, said = _torvan.run_sweep(os.fspath(description), os.fspath(out), threads)
    message = said.strip().replace("torvan: ", "")
    if status == 2:
        raise ValueError(message)
    if status != 0:
        raise OSError(message)
    table = read_table(os.path.join(out, "cells.csv"))
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame(table)


def read_dump(path):
    """The Run a --dump file holds: its kept steps, states and answers, read back to the same singles.

    A dump keeps neither the screen, the status nor the closest approach:
    those are None (screen() raises ValueError).
    """
    heading = {}
    with open(path) as f:
        for line in f:
            if not line.startswith("#"):
                break
            parts = line[1:].split()
            if len(parts) >= 2:
                heading[parts[0]] = parts[1:]
        else:
            raise ValueError(f"{path}: no header row")
        if line.strip() != "body,x,y,z,vx,vy,vz,mass,step":
            raise ValueError(f"{path}: not a dump: {line.strip()!r}")
        rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
    try:
        rings, per_ring = int(heading["ring_count"][0]), int(heading["stars_per_ring"][0])
        softening = np.float32(heading["softening"][0])
        read = dict(rings=rings, stars=per_ring, mass_ratio=float(np.float32(heading["mass_ratio"][0])),
                    position=tuple(float(np.float32(v)) for v in heading["initial_position"]),
                    velocity=tuple(float(np.float32(v)) for v in heading["initial_velocity"]),
                    steps=int(heading["step_count"][0]))
    except (KeyError, IndexError, ValueError) as e:
        raise ValueError(f"{path}: a heading line is missing or wrong ({e})") from None
    n = rings * per_ring
    block = n + 2
    if len(rows) % block != 0:
        raise ValueError(f"{path}: {len(rows)} rows are no whole blocks of {block}")
    kept = len(rows) // block
    values = np.array([r[1:7] for r in rows], dtype=np.float32).reshape(kept, block, 6)
    steps = np.array([int(rows[i * block][8]) for i in range(kept)], dtype=np.int32)
    masses = np.array([[float(rows[i * block + c][7]) for c in (0, 1)] for i in range(kept)], dtype=np.float32)
    return Run(steps, np.ascontiguousarray(values[:, 2:]), np.ascontiguousarray(values[:, :2]), masses,
               float(softening), read)
