from os import PathLike
from typing import Any, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, PathLike[str]]
_Triple = Union[float, Sequence[float]]

FATES: tuple[str, str, str, str]
PALETTE: npt.NDArray[np.uint8]

class Run:
    steps: npt.NDArray[np.int32]
    stars: npt.NDArray[np.float32]
    centres: npt.NDArray[np.float32]
    masses: npt.NDArray[np.float32]
    softening: float
    answers: dict[str, Any]
    closest: float | None
    closest_step: int | None
    status: str | None
    def fate_counts(self) -> npt.NDArray[np.int32]: ...
    def fates(self) -> npt.NDArray[np.float64]: ...
    def fate(self) -> npt.NDArray[np.int8]: ...
    def screen(self) -> npt.NDArray[np.uint8]: ...

def run(rings: int = 20, stars: int = 60, mass_ratio: float = 0.25, position: _Triple = (-30, 30, 0),
        velocity: _Triple = (0, -0.34, 0.34), steps: int = 300, every: int = 0, substeps: int = 1,
        phase: float = 0.0, threads: int | None = None, answers: _Path | None = None) -> Run: ...
def orbit(pericentre: float = 25, eccentricity: float = 1, inclination: float = 0, argument: float = 0,
          distance: float = 60, mass_ratio: float = 1, rings: int = 20, stars: int = 60,
          steps: int | None = None) -> dict[str, Any]: ...
def answers_of(text: str) -> dict[str, Any]: ...
def read_table(path: _Path) -> dict[str, npt.NDArray[Any]]: ...
def sweep(description: _Path, out: _Path, threads: int | None = None) -> Any: ...
def read_dump(path: _Path) -> Run: ...
