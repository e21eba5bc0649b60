# Types of durhost's Python module, for editors and type checkers.
import os
from typing import Any, Mapping, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

class InputError(ValueError):
    """A bad input: the message names the file, the line and what was expected."""

class RunError(RuntimeError):
    """A failure that is not the input's: a plug-in that cannot be loaded, a folder that cannot be written."""

class Model:
    """An own model, from a model file ([model] library, export, inputs, result)."""
    def __init__(self, file: str) -> None: ...
    @property
    def info(self) -> dict[str, Any]: ...

class Results(np.ndarray):
    """durhost.evaluate's results, one per row; `logs`: the plug-in's log lines for inadmissible rows."""
    logs: list[str]

Inputs = Union[npt.ArrayLike, Mapping[str, npt.ArrayLike], Any]

def exports() -> list[dict[str, Any]]:
    """Each export: name, plugin, result ("depth", "time", "limit_state"), unit, log and inputs."""

def evaluate(export: Union[str, Model], x: Inputs, threads: Optional[int] = None,
             log_dir: Optional[Union[str, os.PathLike[str]]] = None) -> Results:
    """Calls the export once per row of x (a 2-D array, a dict of 1-D arrays or a DataFrame by symbol)."""

class Result:
    """A study's results."""
    folder: Optional[str]  # a design's run folder; None for a study held in memory
    summary: dict[str, Any]
    curve: Any
    samples: Optional[dict[str, np.ndarray]]
    form: Optional[list[dict[str, Any]]]
    updated: Optional[dict[str, Any]]
    design: Optional[dict[str, Any]]
    def write(self, folder: Union[str, os.PathLike[str]]) -> None:
        """Writes the results folder there, whole or not at all."""

class Study:
    """A study from a file, a TOML string or a dict with the study file's keys; checked at once."""
    name: str
    def __init__(self, source: Union[str, os.PathLike[str], Mapping[str, Any]], name: str = "study.toml") -> None: ...
    def run(self, threads: Optional[int] = None, keep_samples: bool = False) -> Result:
        """Runs the study as `durhost study` does; Ctrl-C raises KeyboardInterrupt and leaves nothing."""

def design(study: Union[Study, str, os.PathLike[str], Mapping[str, Any]], solve: str, beta: float,
           at: Optional[float] = None, method: Optional[str] = None, range: Optional[tuple[float, float]] = None,
           threads: Optional[int] = None, keep_samples: bool = False) -> Result:
    """The value of `solve` (a symbol or "symbol.parameter") at which beta meets `beta` at `at` years."""
