"""The worked notebook runs from the first cell to the last without an error, and draws the
pictures the README shows."""

import os
import pathlib

import nbclient
import nbformat
import numpy as np
from PIL import Image

EXAMPLES = pathlib.Path(os.environ["TORVAN_EXAMPLES"])
DOCS = EXAMPLES.parent / "docs"
FIGURES = ["tidal_tails_final.png", "tidal_tails_shares.png", "tidal_tails_sweep.png"]


def test_the_notebook_runs_and_draws_the_readmes_pictures(tmp_path, monkeypatch):
    monkeypatch.setenv("TORVAN_FIGURES", str(tmp_path / "figures"))
    monkeypatch.setenv("TORVAN_SWEEP_OUT", str(tmp_path / "sweep"))
    notebook = nbformat.read(EXAMPLES / "tidal_tails.ipynb", as_version=4)
    # A cell that raises fails here, with the cell and its traceback.
    nbclient.NotebookClient(notebook, timeout=300, resources={"metadata": {"path": str(EXAMPLES)}}).execute()
    assert (tmp_path / "sweep" / "cells" / "cells.csv").is_file()
    for name in FIGURES:
        drawn = np.array(Image.open(tmp_path / "figures" / name).convert("RGB"))
        shown = np.array(Image.open(DOCS / name).convert("RGB"))
        # docs/ keeps the pictures of the notebook as it is: run it again from examples/ when a run changes.
        assert drawn.shape == shown.shape and np.array_equal(drawn, shown), f"docs/{name} is not what the notebook draws"
