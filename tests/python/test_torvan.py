"""The module against the program itself, run in the same test on the same answers: what the
module gives must be what the program writes, bit for bit (singles compared as uint32)."""

import os
import pathlib
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from PIL import Image

import torvan

PROGRAM = os.environ["TORVAN_PROGRAM"]
EXAMPLES = pathlib.Path(os.environ["TORVAN_EXAMPLES"])
SAMPLES = ["ring.txt", "bridge.txt", "whirlpool.txt"]


def program(tmp_path, *args, answers=None):
    """The program headless in tmp_path; answers are the text of an answer file, or a path."""
    if answers is not None and not isinstance(answers, pathlib.Path):
        path = tmp_path / "answers.txt"
        path.write_text(answers)
        answers = path
    command = [PROGRAM, "--headless", *args] + ([str(answers)] if answers is not None else [])
    return subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, timeout=300)


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


def assert_same_states(run, dump):
    assert run.steps.tolist() == dump.steps.tolist()
    for name in ("stars", "centres", "masses"):
        assert np.array_equal(bits(getattr(run, name)), bits(getattr(dump, name))), name


def answer_text(run_keywords):
    """An answer file of run's keywords, written independently of the module's own formatting."""
    k = run_keywords
    return "".join(f"{line}\n" for line in (
        k["rings"], k["stars"], k["mass_ratio"], ", ".join(str(v) for v in k["position"]),
        ", ".join(str(v) for v in k["velocity"]), k["steps"]))


@pytest.mark.parametrize("sample", SAMPLES)
def test_a_sample_ends_on_the_state_its_dump_holds(tmp_path, sample):
    done = program(tmp_path, "--dump", "end.csv", answers=EXAMPLES / sample)
    assert done.returncode == 0, done.stderr
    # The Whirlpool's answers are run's defaults: the keywords' path; the others through the file.
    run = torvan.run() if sample == "whirlpool.txt" else torvan.run(answers=EXAMPLES / sample)
    assert run.status == "ok"
    assert run.steps.tolist() == [run.answers["steps"]]
    assert_same_states(run, torvan.read_dump(tmp_path / "end.csv"))


def test_every_kept_step_is_the_one_dump_every_writes(tmp_path):
    done = program(tmp_path, "--dump", "every.csv", "--dump-every", "10", answers=EXAMPLES / "whirlpool.txt")
    assert done.returncode == 0, done.stderr
    run = torvan.run(every=10)
    assert run.steps.tolist() == list(range(0, 301, 10))
    assert run.stars.shape == (31, 1200, 6) and run.stars.dtype == np.float32
    assert_same_states(run, torvan.read_dump(tmp_path / "every.csv"))


def test_one_thread_and_eight_give_the_same_arrays():
    one, eight = torvan.run(every=25, threads=1), torvan.run(every=25, threads=8)
    for name in ("stars", "centres", "masses"):
        assert np.array_equal(bits(getattr(one, name)), bits(getattr(eight, name))), name
    assert np.array_equal(one.screen(), eight.screen())


def test_runs_side_by_side_in_python_threads_are_each_the_run_alone():
    import concurrent.futures
    alone = torvan.run(every=100)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        runs = list(pool.map(lambda threads: torvan.run(every=100, threads=threads), (1, 2, 3)))
    for run in runs:
        assert np.array_equal(bits(run.stars), bits(alone.stars))


def test_a_thread_left_at_53_bits_rounding_to_zero_computes_as_the_program_and_is_left_so(tmp_path):
    from torvan import _torvan
    program(tmp_path, "--dump", "end.csv", answers=EXAMPLES / "whirlpool.txt")
    before = _torvan.x87_control_word()
    if before == 0:
        pytest.skip("no x87 here")
    # Precision control 53 bits, rounding toward zero: a state a system or a library may leave a thread in.
    # One thread: the calling thread computes the whole step.
    left = (before & ~0x0F00) | 0x0E00
    _torvan.set_x87_control_word(left)
    try:
        run = torvan.run(threads=1)
        assert _torvan.x87_control_word() == left
    finally:
        _torvan.set_x87_control_word(before)
    assert_same_states(run, torvan.read_dump(tmp_path / "end.csv"))


@pytest.mark.parametrize("sample", ["passage-direct.txt", "passage-retrograde.txt"])
def test_the_shares_are_those_stats_tells(tmp_path, sample):
    done = program(tmp_path, "--stats", answers=EXAMPLES / sample)
    assert done.returncode == 0, done.stderr
    said = re.search(r"Stars at step (\d+): ([\d.]+)% bound to the target, ([\d.]+)% captured by the intruder, "
                     r"([\d.]+)% bound to the pair, ([\d.]+)% escaping", done.stderr)
    assert said, done.stderr
    run = torvan.run(answers=EXAMPLES / sample, every=50)
    assert int(said.group(1)) == run.steps[-1]
    assert [f"{100 * share:.1f}" for share in run.fates()[-1]] == list(said.groups()[1:])
    # Each star's class adds up to the same counts, at the last step.
    assert np.bincount(run.fate(), minlength=4).tolist() == run.fate_counts()[-1].tolist()
    assert run.fate_counts().sum(axis=1).tolist() == [run.stars.shape[1]] * len(run.steps)


@pytest.mark.parametrize("answers", [EXAMPLES / "bridge.txt", "1\n60\n"], ids=["bridge", "one ring"])
def test_the_screen_is_the_snapshot_decoded(tmp_path, answers):
    program(tmp_path, "--snapshot", "end.png", answers=answers)
    picture = Image.open(tmp_path / "end.png")
    assert picture.mode == "P"
    palette = np.array(picture.getpalette()[:48], dtype=np.uint8).reshape(16, 3)
    assert np.array_equal(palette, torvan.PALETTE)
    run = torvan.run(answers=answers if isinstance(answers, pathlib.Path) else tmp_path / "answers.txt")
    screen = run.screen()
    assert screen.shape == (480, 640) and screen.dtype == np.uint8
    assert np.array_equal(screen, np.array(picture))


@pytest.mark.parametrize("elements", [dict(pericentre=25), dict(pericentre=10, inclination=180, eccentricity=0.8),
                                      dict(pericentre=15, argument=45, distance=90, mass_ratio=0.5, rings=10,
                                           stars=30, steps=120)])
def test_orbit_gives_the_answers_orbit_prints(tmp_path, elements):
    listed = ",".join(f"{name.replace('_', '-')}={value}" for name, value in elements.items())
    printed = subprocess.run([PROGRAM, "--orbit", listed], capture_output=True, text=True, check=True).stdout
    lines = printed.splitlines()
    answers = torvan.orbit(**elements)
    assert [answers["rings"], answers["stars"], answers["steps"]] == [int(lines[0]), int(lines[1]), int(lines[5])]
    assert answers["mass_ratio"] == float(lines[2])
    assert answers["position"] == tuple(float(v) for v in lines[3].split(","))
    assert answers["velocity"] == tuple(float(v) for v in lines[4].split(","))


def test_a_run_of_an_orbit_is_the_run_of_its_printed_answers(tmp_path):
    printed = subprocess.run([PROGRAM, "--orbit", "pericentre=20,inclination=150,steps=60"], capture_output=True,
                             text=True, check=True).stdout
    done = program(tmp_path, "--dump", "orbit.csv", answers=printed)
    assert done.returncode == 0, done.stderr
    assert_same_states(torvan.run(**torvan.orbit(pericentre=20, inclination=150, steps=60)),
                       torvan.read_dump(tmp_path / "orbit.csv"))


def test_elements_of_no_orbit_raise_the_programs_reason():
    refused = subprocess.run([PROGRAM, "--orbit", "pericentre=70,distance=60"], capture_output=True, text=True)
    assert refused.returncode == 2
    reason = refused.stderr.strip().removeprefix("torvan: --orbit: ")
    with pytest.raises(ValueError) as raised:
        torvan.orbit(pericentre=70, distance=60)
    assert str(raised.value) == reason


@pytest.mark.parametrize("keyword, value, line", [
    ("rings", 40000, 0),            # beyond 16 bits
    ("stars", -32769, 1),
    ("mass_ratio", 1e39, 2),        # beyond a single
    ("position", (1, 2), 3),        # two components of three
    ("velocity", (0, 0, 0, 1), 4),
    ("steps", 1e5, 5),
])
def test_a_refused_answer_raises_with_the_programs_reason(tmp_path, keyword, value, line):
    with pytest.raises(ValueError) as raised:
        torvan.run(**{keyword: value})
    # The same line, refused by the program: its note on standard error gives the reason.
    lines = answer_text(dict(rings=20, stars=60, mass_ratio=0.25, position=(-30, 30, 0),
                             velocity=(0, -0.34, 0.34), steps=300)).splitlines()
    text = ", ".join(str(v) for v in value) if isinstance(value, tuple) else repr(value)
    done = program(tmp_path, answers="\n".join(lines[:line] + [text]) + "\n")
    note = next(n for n in done.stderr.splitlines() if "refused" in n)
    assert str(raised.value) == f"{keyword}: {note.removeprefix('torvan: ')}"


def test_a_refused_line_of_an_answer_file_is_named_by_its_line_and_read_as_its_bytes(tmp_path):
    path = tmp_path / "answers.txt"
    path.write_bytes(b"20\r\n6\xe90\r\n")  # a byte outside ASCII, and CR LF line ends
    done = program(tmp_path, answers=path)
    note = next(n for n in done.stderr.splitlines() if "refused" in n)
    assert "\\xE9" in note
    with pytest.raises(ValueError) as raised:
        torvan.run(answers=path)
    assert str(raised.value) == f"{path}, line 2: {note.removeprefix('torvan: ')}"


@pytest.mark.parametrize("answers, status", [
    ("1\n60\n0.25\n0, 30, 0\n0, 0, 0\n10\n", "Division by zero"),         # one ring
    ("200\n100\n0.25\n0, 30, 0\n0, 0, 0\n10\n", "Subscript out of range"),  # more than 16384 stars
    ("20\n60\n1E38\n7.5, 0, 35\n0, 0, -1\n10\n", "Overflow"),             # an intruder too heavy
    ("2\n5\n1\n1E13, 0, 0\n0, 0, 0\n5\n", "Overflow"),                     # centres too far apart: a step fails
], ids=["one ring", "too many stars", "heavy intruder", "failing step"])
def test_a_fatal_error_is_the_status_with_the_states_up_to_it(tmp_path, answers, status):
    done = program(tmp_path, "--dump", "fatal.csv", "--dump-every", "1", answers=answers)
    assert done.stdout.strip().startswith(f"{status} in module TORVAN"), done.stdout
    (tmp_path / "answers.txt").write_text(answers)
    run = torvan.run(answers=tmp_path / "answers.txt", every=1)
    assert run.status == status
    if (tmp_path / "fatal.csv").exists():
        dump = torvan.read_dump(tmp_path / "fatal.csv")
        assert len(dump.steps) > 0
        assert_same_states(run, dump)
    else:
        assert "the run did not begin" in done.stderr
        assert len(run.steps) == 0


def test_substeps_and_phase_give_the_states_the_options_dump(tmp_path):
    done = program(tmp_path, "--substeps", "4", "--phase", "0.5", "--dump", "fine.csv", "--dump-every", "25",
                   answers=EXAMPLES / "passage-direct.txt")
    assert done.returncode == 0, done.stderr
    run = torvan.run(answers=EXAMPLES / "passage-direct.txt", every=25, substeps=4, phase=0.5)
    assert_same_states(run, torvan.read_dump(tmp_path / "fine.csv"))
    plain = torvan.run(answers=EXAMPLES / "passage-direct.txt", every=25)
    assert not np.array_equal(bits(run.stars), bits(plain.stars))


@pytest.mark.parametrize("keywords, reason", [
    (dict(substeps=3), "substeps: 3 is not a power of two from 1 to 64"),
    (dict(substeps=128), "substeps: 128 is not a whole number from 1 to 64"),
    (dict(phase=1.0), "phase: 1.0 is not a number from 0 to below 1"),
    (dict(phase=0.99999999), "phase: the fraction must be below 1"),
    (dict(phase=float("nan")), "phase: nan is not a number from 0 to below 1"),
])
def test_substeps_and_phase_the_options_refuse_raise(keywords, reason):
    with pytest.raises(ValueError, match=reason.replace("(", r"\(")):
        torvan.run(steps=1, **keywords)


def test_ctrl_c_breaks_the_run_off_with_keyboard_interrupt():
    # The longest run on one thread, seconds long, and SIGINT to the process, as a notebook's
    # kernel is interrupted, a tenth of a second after it started.
    script = textwrap.dedent("""
        import os, signal, threading, torvan
        threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            torvan.run(rings=128, stars=128, steps=32767, threads=1)
        except KeyboardInterrupt:
            print("interrupted")
        else:
            print("ran to the end")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.stdout.strip() == "interrupted", done.stderr


def test_ctrl_c_stops_a_sweep_between_cells_and_running_it_again_ends_the_table(tmp_path):
    # A hundred cells of about a tenth of a second, two at a time, and SIGINT after 0.3 s:
    # KeyboardInterrupt once the cells under way are done, their rows in the table, which
    # running the sweep again completes as an uninterrupted sweep writes it.
    description = tmp_path / "d.sweep"
    description.write_text("orbit = pericentre=25,rings=20,stars=100,steps=12000\n"
                           "vary inclination = 0:180:10\nvary mass-ratio = 0.25:1:10\n")
    script = textwrap.dedent(f"""
        import os, signal, threading, time, torvan
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            torvan.sweep({str(description)!r}, {str(tmp_path / "stopped")!r}, threads=2)
        except KeyboardInterrupt:
            print("interrupted after", round(time.monotonic() - start, 1))
        else:
            print("ran to the end")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.stdout.startswith("interrupted after"), done.stdout + done.stderr
    assert float(done.stdout.split()[-1]) < 5, "the sweep went on long after Ctrl+C"
    stopped = (tmp_path / "stopped" / "cells.csv").read_text().splitlines()
    torvan.sweep(description, tmp_path / "whole", threads=2)
    whole = (tmp_path / "whole" / "cells.csv").read_text().splitlines()
    assert 1 < len(stopped) < len(whole), "some cells, not all, before the interruption"
    assert stopped == whole[:len(stopped)], "the rows in are those of the whole sweep"
    torvan.sweep(description, tmp_path / "stopped", threads=2)
    assert (tmp_path / "stopped" / "cells.csv").read_text().splitlines() == whole


@pytest.mark.parametrize("orbit, varied, cells, threads", [
    # Six thousand tiny cells on fifteen threads, which outrun the thread that writes their
    # screens: many wait to be written when the sweep stops.
    ("rings=2,stars=5,steps=5", "inclination = 0:180:30\nvary mass-ratio = 0.5:1:200", 6000, 15),
    # Three cells of a second or more on two threads: two are under way when it stops.
    ("rings=128,stars=128,steps=32767", "inclination = 0, 90, 180", 3, 2),
], ids=["screens waiting", "cells under way"])
def test_ctrl_c_keeps_every_cell_that_ran(tmp_path, orbit, varied, cells, threads):
    # SIGINT a fifth of a second in: every cell that ran, its screen written or waiting to be,
    # has its row, so the screens are those of the table's rows, no more and no fewer.
    description = tmp_path / "d.sweep"
    description.write_text(f"orbit = pericentre=25,{orbit}\nvary {varied}\n")
    script = textwrap.dedent(f"""
        import os, signal, threading, torvan
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            torvan.sweep({str(description)!r}, {str(tmp_path / "stopped")!r}, threads={threads})
        except KeyboardInterrupt:
            print("interrupted")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.stdout.strip() == "interrupted", done.stdout + done.stderr
    rows = len((tmp_path / "stopped" / "cells.csv").read_text().splitlines()) - 1
    screens = sorted(p.name for p in (tmp_path / "stopped" / "screens").iterdir())
    assert 0 < rows < cells, "some cells, not all, before the interruption"
    assert screens == [f"cell-{k:05d}.png" for k in range(1, rows + 1)]


def test_a_sweeps_table_is_the_table_pandas_reads(tmp_path):
    # The table as the module reads it and as pandas' own reader does: the same columns, a
    # varied count that comes again among the answers named as pandas names it (rings, then
    # rings.1), the same values to the bit; the counts as integers, the status as text.
    pandas = pytest.importorskip("pandas")
    description = tmp_path / "d.sweep"
    description.write_text("orbit = pericentre=25,rings=2,stars=5,steps=5\n"
                           "vary rings = 2, 3\nvary mass-ratio = 0.5, 1\n")
    table = torvan.sweep(description, tmp_path / "out", threads=2)
    read = pandas.read_csv(tmp_path / "out" / "cells.csv", float_precision="round_trip")
    assert isinstance(table, pandas.DataFrame)
    assert list(table.columns) == list(read.columns) and list(table.columns)[:3] == ["rings", "mass-ratio", "rings.1"]
    pandas.testing.assert_frame_equal(table, read, check_dtype=False, check_exact=True)
    assert [table[c].dtype for c in ("rings", "rings.1", "stars", "steps", "z0", "status")] == \
        [np.int64, np.int64, np.int64, np.int64, np.float64, object]
    # Empty fields, as a cell that never ran leaves them: a number's nan, a count's too, as
    # pandas reads them; a text's stays empty text.
    (tmp_path / "gaps.csv").write_text("rings,x0,status\n2,-10,ok\n,,\n")
    gaps = torvan.read_table(tmp_path / "gaps.csv")
    expected = pandas.read_csv(tmp_path / "gaps.csv", float_precision="round_trip")
    pandas.testing.assert_frame_equal(pandas.DataFrame(gaps)[["rings", "x0"]], expected[["rings", "x0"]],
                                      check_exact=True)
    assert list(gaps["status"]) == ["ok", ""]
